/*
 * Offers the choices for a new version and reports the one taken. The card acts on nothing itself:
 * each click is passed on as a signal of the card, and the card stays up until its owner removes
 * it. UpdateNoticeLayer connects these signals when it creates the card.
 */
#include "ui/update/update_card.h"

#include "ui/update/update_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ostreva {

UpdateCard::UpdateCard(const QString& version, QWidget* parent)
    : GlassContainer(QStringLiteral("OSTREVA App Update Available"), parent) {
    setObjectName(QStringLiteral("updateCard"));
    auto* text = new QLabel(this);
    text->setTextFormat(Qt::PlainText); // the version is the server's text
    text->setText(QStringLiteral("A new version (") + version +
                  QStringLiteral(") is available for OSTREVA."));
    text->setObjectName(QStringLiteral("updateCardText"));
    text->setWordWrap(true);
    content()->addWidget(text);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Adds to the row in call order, from left to right, and returns the button so that its click
    // can be connected in the same statement.
    const auto add = [this, row](const char* name, const QString& label, bool filled) {
        auto* b = new UpdateButton(label, filled, this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    connect(add("updateButton", QStringLiteral("Update"), true), &UpdateButton::clicked, this,
            &UpdateCard::updateClicked);
    connect(add("downloadButton", QStringLiteral("Download"), false), &UpdateButton::clicked, this,
            &UpdateCard::downloadClicked);
    connect(add("changelogButton", QStringLiteral("View Changelog"), false), &UpdateButton::clicked, this,
            &UpdateCard::changelogClicked);
    // Takes up the spare width, so Cancel sits at the right edge, apart from the other three.
    row->addStretch(1);
    connect(add("cancelButton", QStringLiteral("Cancel"), false), &UpdateButton::clicked, this,
            &UpdateCard::cancelClicked);
    content()->addLayout(row);
}

} // namespace ostreva

/*
 * Builds the dialog without showing it: a wrapped heading and message above a default OK button
 * whose click ends the dialog as accepted.
 */
#include "ui/wifi/wifi_result_dialog.h"

#include "ui/widgets/text_size.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva {

// Nothing here sets delete-on-close, so the dialog outlives its closing until the caller or its
// parent deletes it.
QDialog* makeWifiResultDialog(QWidget* parent, const QString& title, const QString& message) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("wifiResultDialog"));
    dialog->setWindowTitle(title);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(28, 24, 28, 16);
    col->setSpacing(14);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setAlignment(Qt::AlignCenter);
    // Left to itself QLabel guesses whether a text is markup; this keeps characters such as <
    // literal.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont hf = designFont(heading->font(), 17);
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    col->addWidget(heading);
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("dialogText"));
    text->setAlignment(Qt::AlignCenter);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // A wrapped label can shrink to a tall, narrow column, which this floor prevents.
    text->setMinimumWidth(280);
    col->addWidget(text);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("dialogAccept"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    col->addWidget(ok, 0, Qt::AlignHCenter);
    return dialog;
}

} // namespace ostreva

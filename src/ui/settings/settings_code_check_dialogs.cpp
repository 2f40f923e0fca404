/*
 * Provides the two dialogs of a code check: one with a spinner for the time the server is asked,
 * and one that reports the verdict. Both only build their contents; showing them, and closing the
 * first before the second appears, is up to the caller.
 */
#include "ui/settings/settings_code_check_dialogs.h"

#include "ui/settings/settings_card_style.h"
#include "ui/settings/settings_card_widgets.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/icons.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva::settingsparts {

// The flags ask for a title bar without the default buttons, so the window offers no close button
// while the check runs. The constructor does not make the dialog modal; that depends on how it is
// opened.
ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("validationProgressDialog"));
    setWindowTitle(QStringLiteral("Validating"));
    setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* spinner = new BusySpinner(40, false, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto* text = new QLabel(QStringLiteral("Connecting to server\nChecking code…"), this);
    text->setObjectName(QStringLiteral("dialogText"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
}

QDialog* validationResultDialog(QWidget* parent, CodeVerdict verdict) {
    QIcon icon;
    QString text;
    // Each verdict sets icon and text together. A verdict without a case here would leave both
    // empty.
    switch (verdict) {
    case CodeVerdict::valid:
        icon = icons::checkCircle(kGreen);
        text = QStringLiteral("Code is correct.");
        break;
    case CodeVerdict::invalid:
        icon = icons::cancelCircle(kRed);
        text = QStringLiteral("Code is wrong, please consult supplier.");
        break;
    case CodeVerdict::noAnswer:
        icon = icons::warning(kOrange);
        text = QStringLiteral("No connection to server. Check internet or code.");
        break;
    }
    // The dialog is not set to delete itself on closing, so it stays until its parent or the
    // caller deletes it.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("validationResultDialog"));
    dialog->setWindowTitle(QStringLiteral("Code validation"));
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(32, 24, 32, 16);
    layout->addWidget(iconLabel(dialog, icon, 48), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setAlignment(Qt::AlignCenter);
    // Wrapping lets the longer sentences break instead of widening the dialog.
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("dialogAccept"));
    ok->setDefault(true);
    // OK ends the dialog as accepted, whatever the verdict, so the result code says nothing about
    // the code that was checked.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignRight);
    return dialog;
}

} // namespace ostreva::settingsparts

#pragma once

#include "services/code_validation.h"

#include <QDialog>

namespace ostreva::settingsparts {

// The dialogs of the card's device code check.

// The modal "checking" dialog: it cannot be closed by the user, only by the card.
class ProgressDialog : public QDialog {
public:
    explicit ProgressDialog(QWidget* parent);
    void finish() {
        m_closing = true;
        done(QDialog::Accepted);
    }
    void reject() override {
        if (m_closing)
            QDialog::reject();
    }

private:
    bool m_closing = false;
};

// The dialog that reports a code check: green "correct", red "wrong" only when the server said
// so, orange "no connection" for every failure to get the server's verdict.
QDialog* validationResultDialog(QWidget* parent, CodeVerdict verdict);

} // namespace ostreva::settingsparts

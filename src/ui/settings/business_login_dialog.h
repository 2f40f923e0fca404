#pragma once

#include "services/business_import.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QAction;

namespace ostreva {

// "Import devices": the login of the business import. Closes with Accepted only when the user
// name and the password are both given; login() then holds them.
class BusinessLoginDialog : public QDialog {
    Q_OBJECT
public:
    // `username` is shown in its field; "Remember me (7 days)" starts ticked when it is not blank.
    BusinessLoginDialog(const QString& username, QWidget* parent);

    QuillarImportLogin login() const;
    // Whether the password is shown as typed.
    bool passwordShown() const;

private:
    void onImport();
    void togglePassword();

    QLineEdit* m_username;
    QLineEdit* m_password;
    QAction* m_eye;
    QCheckBox* m_remember;
};

} // namespace ostreva

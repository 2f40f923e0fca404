#include "ui/settings/business_login_dialog.h"

#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva {

BusinessLoginDialog::BusinessLoginDialog(const QString& username, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("businessLoginDialog"));
    setWindowTitle(QStringLiteral("Import devices"));
    const ThemeColors c = themeColorsFor(parent);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Import devices"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont tf = designFont(title->font(), 18);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    col->addWidget(title);
    col->addSpacing(6);

    const QString fieldSheet = QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; "
                                              "border-radius: 8px; padding: 6px 10px; color: %3;"
                                              " lineedit-password-character: 8226; }"
                                              "QLineEdit:focus { border: 2px solid %4; }")
                                   .arg(c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#ffffff"),
                                        c.outline.name(), c.text.name(), c.primary.name());

    auto* userLabel = new QLabel(QStringLiteral("Username"), this);
    col->addWidget(userLabel);
    m_username = new QLineEdit(username, this);
    m_username->setObjectName(QStringLiteral("businessUsernameField"));
    m_username->setAccessibleName(QStringLiteral("Username"));
    m_username->setMinimumWidth(300);
    m_username->setMinimumHeight(38);
    m_username->setStyleSheet(fieldSheet);
    userLabel->setBuddy(m_username);
    col->addWidget(m_username);

    auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
    col->addWidget(passwordLabel);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("businessPasswordField"));
    m_password->setAccessibleName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumHeight(38);
    m_password->setStyleSheet(fieldSheet);
    passwordLabel->setBuddy(m_password);
    m_eye = m_password->addAction(icons::eye(c.subtleText), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("togglePasswordVisibility"));
    m_eye->setToolTip(QStringLiteral("Show password"));
    connect(m_eye, &QAction::triggered, this, &BusinessLoginDialog::togglePassword);
    col->addWidget(m_password);
    connect(m_username, &QLineEdit::returnPressed, this,
            [this] { m_password->setFocus(Qt::TabFocusReason); });

    m_remember = new QCheckBox(QStringLiteral("Remember me (7 days)"), this);
    m_remember->setObjectName(QStringLiteral("rememberMeCheck"));
    m_remember->setChecked(!username.trimmed().isEmpty());
    col->addWidget(m_remember);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("dialogReject"));
    cancel->setAutoDefault(false);
    auto* import = new QPushButton(QStringLiteral("Import"), this);
    import->setObjectName(QStringLiteral("dialogAccept"));
    // No default button: the enter key of the user name field only moves on to the password,
    // and the password field's enter key imports (below).
    import->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    col->addSpacing(6);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(import, &QPushButton::clicked, this, &BusinessLoginDialog::onImport);
    connect(m_password, &QLineEdit::returnPressed, this, &BusinessLoginDialog::onImport);

    (username.trimmed().isEmpty() ? m_username : m_password)->setFocus();
}

// Only the user name is trimmed, since spaces can be a real part of a password: " ann " becomes
// "ann", while " pw " stays as typed.
QuillarImportLogin BusinessLoginDialog::login() const {
    return {m_username->text().trimmed(), m_password->text(), m_remember->isChecked()};
}

bool BusinessLoginDialog::passwordShown() const {
    return m_password->echoMode() == QLineEdit::Normal;
}

void BusinessLoginDialog::onImport() {
    const QuillarImportLogin l = login();
    if (l.username.isEmpty() || l.password.isEmpty()) {
        showSnackBar(parentWidget(), QStringLiteral("Please enter username and password."));
        return;
    }
    accept();
}

void BusinessLoginDialog::togglePassword() {
    const bool show = !passwordShown();
    m_password->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    const QColor c = themeColorsFor(this).subtleText;
    // An open eye while the text is hidden: the button shows it.
    m_eye->setIcon(show ? icons::eyeOff(c) : icons::eye(c));
    m_eye->setToolTip(show ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
}

} // namespace ostreva

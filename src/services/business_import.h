#pragma once

#include "core/endpoints.h"
#include "core/import_reply.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace ostreva {

class CredentialStore;
class HttpClient;
class PrefsStore;

// What the business login dialog answers.
struct QuillarImportLogin {
    QString username; // trimmed
    QString password; // as typed
    bool remember = false;
};

// The login remembered for the business import: the user name and the end of the remembered
// period in the preference store, the password in the credential store only.
struct RememberedLogin {
    QString username;
    QString password;
    qint64 untilMs = 0;
    bool current = false; // the period has not ended yet
};

// The business import: the remembered login and the request that lists the devices saved in
// the business control panel ("/app_import_devices.php"). Owns the business login entries of
// the preference store. The password never reaches a log line or the preference file.
class BusinessImport : public QObject {
    Q_OBJECT
public:
    BusinessImport(PrefsStore& prefs, CredentialStore& credentials, HttpClient& http, Endpoints endpoints,
                   QObject* parent = nullptr);

    // Limit for the whole request.
    std::chrono::milliseconds deadline{15000};
    // How long a login stays remembered.
    std::chrono::milliseconds rememberPeriod{std::chrono::seconds(604800)};
    // The current time in milliseconds since 1970-01-01 UTC.
    std::function<qint64()> nowMs;

    // The remembered login. A password left in the preference store by an earlier installation
    // is moved to the credential store first (and removed from the preference store in any
    // case). A login whose period has ended is forgotten and read as none.
    QCoro::Task<RememberedLogin> loadRememberedLogin();

    // A login dialog was confirmed: the remembered login (which could not be used) and the old
    // import user name are removed. The new login is remembered only once it has worked
    // (rememberLogin).
    QCoro::Task<> loginConfirmed();
    // Remembers the login for the period from now. False when the credential store refused the
    // password; then nothing of the login is remembered.
    QCoro::Task<bool> rememberLogin(QString username, QString password);
    // loginConfirmed, then rememberLogin when the dialog asked to remember. False when the
    // password was to be remembered but could not be.
    QCoro::Task<bool> applyLoginChoice(QuillarImportLogin login);

    // Removes the three entries of the remembered login.
    QCoro::Task<> forgetRememberedLogin();
    // Removes every stored business login entry, of this version and of earlier ones.
    QCoro::Task<> clearAllLogins();

    // Asks the server for the saved devices. Never fails to its caller: every failure becomes a
    // reply with its message. When `owner` is destroyed the request is abandoned.
    QCoro::Task<ImportReply> requestDevices(QString username, QString password, QPointer<QObject> owner = {});

    // The credential store entry of the password.
    static QString passwordEntry();

private:
    QCoro::Task<> removeEntries(bool everyLogin);

    PrefsStore& m_prefs;
    CredentialStore& m_credentials;
    HttpClient& m_http;
    Endpoints m_endpoints;
};

} // namespace ostreva

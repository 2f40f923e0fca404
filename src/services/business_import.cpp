/*
 * Keeps a business login between runs and posts a login to the server to list the saved devices. A
 * remembered login is split over two stores, so saving, loading and removing it each deal with
 * both. A confirmed dialog goes through applyLoginChoice, which clears the old login first and
 * then stores the new one if asked. Expiry, refusal and clearing all end in removeEntries.
 * Coroutines that use members after a wait first check a QPointer to this object, since it may be
 * destroyed meanwhile.
 */
#include "services/business_import.h"

#include "core/json.h"
#include "core/log.h"
#include "core/pref_keys.h"
#include "platform/credential_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"

#include <QDateTime>

namespace ostreva {

namespace {

void logLine(const QString& line) {
    qCInfo(lcSettings).noquote() << line;
}

} // namespace

// The two stores and the HTTP client are held by reference and must outlive this object.
BusinessImport::BusinessImport(PrefsStore& prefs, CredentialStore& credentials, HttpClient& http,
                               Endpoints endpoints, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_credentials(credentials), m_http(http),
      m_endpoints(std::move(endpoints)) {
    // Wall-clock time is used because the end of the period is stored and compared again after a
    // restart.
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QString BusinessImport::passwordEntry() {
    // The size is passed along with the data, so the conversion does not depend on a terminating
    // null.
    return QString::fromLatin1(credentialBusinessImportPassword.data(),
                               qsizetype(credentialBusinessImportPassword.size()));
}

QCoro::Task<RememberedLogin> BusinessImport::loadRememberedLogin() {
    QPointer<BusinessImport> self(this);
    RememberedLogin login;
    login.untilMs = m_prefs.read(prefkeys::businessImportUntilMs);
    login.username = m_prefs.read(prefkeys::businessImportUsername).trimmed();

    // A password an earlier installation kept in the preference file moves to the credential
    // store. It leaves the file even when the credential store refuses it.
    if (const auto legacy = m_prefs.get(prefkeys::businessImportPassword)) {
        // Removed before the wait, so the entry is gone even if this object is destroyed while the
        // credential store is writing.
        m_prefs.remove(prefkeys::businessImportPassword);
        const CredentialResult moved = co_await m_credentials.write(passwordEntry(), *legacy);
        if (!self)
            co_return login;
        if (moved.ok)
            logLine(QStringLiteral(
                "Business import: the remembered password was moved to the credential store."));
        else
            qCWarning(lcSettings).noquote()
                << QStringLiteral("Business import: the remembered password could not be moved to the "
                                  "credential store: ") +
                       moved.error;
        // Handed back even when the move was refused, so the login can still be used this time.
        login.password = *legacy;
    } else {
        const CredentialResult read = co_await m_credentials.read(passwordEntry());
        if (!self)
            co_return login;
        if (!read.ok)
            qCWarning(lcSettings).noquote()
                << QStringLiteral("Business import: the credential store could not be read: ") + read.error;
        login.password = read.value;
    }

    // The end itself no longer counts: with untilMs 1000, the login is current at 999 and expired
    // at 1000. An untilMs of 0 is not current either but skips the removal below, so user name and
    // password can be filled while current is false.
    login.current = nowMs() < login.untilMs;
    if (login.untilMs > 0 && !login.current) {
        logLine(QStringLiteral("Business import: the remembered login has expired and is removed."));
        // No check of self is needed after this wait, because only the local login is touched. Its
        // untilMs keeps the past time.
        co_await forgetRememberedLogin();
        login.username.clear();
        login.password.clear();
    }
    co_return login;
}

QCoro::Task<> BusinessImport::loginConfirmed() {
    QPointer<BusinessImport> self(this);
    co_await forgetRememberedLogin();
    if (!self)
        co_return;
    m_prefs.remove(prefkeys::quillarImportUsername);
}

QCoro::Task<bool> BusinessImport::rememberLogin(QString username, QString password) {
    QPointer<BusinessImport> self(this);
    // The password goes first. The user name and end time are written only once it is stored, so a
    // refusal cannot leave them pointing to a password that was not saved.
    const CredentialResult stored = co_await m_credentials.write(passwordEntry(), password);
    if (!self)
        co_return false;
    if (!stored.ok) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("Business import: the password could not be remembered: ") + stored.error;
        // Also clears an earlier remembered login, whose user name and end time would otherwise
        // still be in the preferences.
        co_await forgetRememberedLogin();
        co_return false;
    }
    m_prefs.set(prefkeys::businessImportUsername, username);
    // With the default period of 604800 seconds and a clock at 1000, the stored end is 604801000.
    m_prefs.set(
        prefkeys::businessImportUntilMs,
        qint64(nowMs() + std::chrono::duration_cast<std::chrono::milliseconds>(rememberPeriod).count()));
    co_return true;
}

QCoro::Task<bool> BusinessImport::applyLoginChoice(QuillarImportLogin login) {
    QPointer<BusinessImport> self(this);
    co_await loginConfirmed();
    // Without a wish to remember, the result is true, as nothing was refused. If the object is
    // gone and remembering was asked for, it is false.
    if (!self || !login.remember)
        co_return !login.remember;
    co_return co_await rememberLogin(login.username, login.password);
}

QCoro::Task<> BusinessImport::forgetRememberedLogin() {
    return removeEntries(false);
}

QCoro::Task<> BusinessImport::clearAllLogins() {
    return removeEntries(true);
}

QCoro::Task<> BusinessImport::removeEntries(bool everyLogin) {
    QPointer<BusinessImport> self(this);
    // A QCoro task starts running when called, so these three entries are gone before the first
    // wait, whatever the credential store answers.
    m_prefs.remove(prefkeys::businessImportUsername);
    m_prefs.remove(prefkeys::businessImportUntilMs);
    m_prefs.remove(prefkeys::businessImportPassword);
    const CredentialResult removed = co_await m_credentials.remove(passwordEntry());
    if (!self)
        co_return;
    // A refusal is only logged; with everyLogin set, the remaining entries are still removed.
    if (!removed.ok)
        qCWarning(lcSettings).noquote()
            << QStringLiteral("Business import: the credential store could not remove the password: ") +
                   removed.error;
    if (!everyLogin)
        co_return;
    m_prefs.remove(prefkeys::quillarSessionCookie);
    m_prefs.remove(prefkeys::quillarSavedUsername);
    m_prefs.remove(prefkeys::quillarSavedPassword);
    m_prefs.remove(prefkeys::quillarSessionExpiryMs);
    m_prefs.remove(prefkeys::quillarImportUsername);
    // An earlier version may have kept this password in the credential store as well.
    co_await m_credentials.remove(prefkeys::quillarSavedPassword.qname());
}

QCoro::Task<ImportReply> BusinessImport::requestDevices(QString username, QString password,
                                                        QPointer<QObject> owner) {
    Json body = Json::object();
    body["username"] = toStd(username);
    body["password"] = toStd(password);
    HttpOptions options;
    options.deadline = deadline;
    options.owner = owner;
    options.maxBodyBytes = 4 * 1024 * 1024;
    // Worked out before the wait, because members may not be read afterwards. 15000 ms gives "15"
    // and 1500 ms gives "1.5".
    const QString limit = QString::number(double(deadline.count()) / 1000.0);
    HttpClient& http = m_http;
    const HttpResult reply = co_await http.post(m_endpoints.importDevices(), dumpJson(body).toUtf8(),
                                                QByteArrayLiteral("application/json"), options);
    // Tested before the general error, so a timeout is reported with its limit. Replies with other
    // statuses than 200 are passed on to interpret as well.
    if (reply.timedOut)
        co_return ImportReply::failed(QStringLiteral("no answer within %1 seconds").arg(limit));
    if (!reply.error.isEmpty())
        co_return ImportReply::failed(reply.error);
    co_return ImportReply::interpret(reply.status, reply.body);
}

} // namespace ostreva

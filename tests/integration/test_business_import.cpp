// The business import service against the stand-in server and the real credential store on the
// test's private session bus (run through scripts/test).
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/credential_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/business_import.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "support/log_capture.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace ostreva;

// A QTest column of an enum type needs that type known to the metatype system, so both enums are
// declared before request_data() uses them as columns.
Q_DECLARE_METATYPE(ostreva::sim::FaultKind)
Q_DECLARE_METATYPE(ostreva::sim::ImportReplyShape)

namespace {
const QString kPassword = QStringLiteral("demo-pass");
// One day in milliseconds, 86,400,000. The type is qint64 so that sums with m_now, which is far
// beyond 32 bits, stay exact.
constexpr qint64 kDay = 24 * 3600 * 1000;
} // namespace

// Each test function and each data row gets a new preference store, credential store and log
// capture from init(). The simulator, the HTTP client, the folder and m_now live as long as the
// object, so whatever a test changes there is still changed in the next one unless init() or
// cleanup() puts it back.
class TestBusinessImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rememberedLoginLivesInTheKeyringOnly();
    void rememberedLoginExpires();
    void loginWithoutRememberingForgetsTheOldOne();
    void legacyPasswordIsMovedOnce();
    void clearRemovesEveryLogin();
    void request_data();
    void request();
    void lateReplyIsAnImportError();

private:
    std::unique_ptr<BusinessImport> service();
    QString fileText() const;

    std::unique_ptr<sim::Simulator> m_sim;
    HttpClient m_http;
    QTemporaryDir m_dir;
    std::unique_ptr<PrefsStore> m_prefs;
    std::unique_ptr<CredentialStore> m_credentials;
    // The clock the service sees, in milliseconds since 1970; the start value lies in January
    // 2027. Tests move it forward and nothing resets it, so expected times must be written
    // relative to m_now and not as fixed numbers.
    qint64 m_now = 1'800'000'000'000;
    std::unique_ptr<LogCapture> m_log;
};

// A skip here skips the whole test object, so without a session bus no test touches the credential
// store.
void TestBusinessImport::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus with a keyring: run through scripts/test");
    sim::SimOptions options;
    options.packs = 3;
    options.modules = false;
    m_sim = std::make_unique<sim::Simulator>(options);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
}

void TestBusinessImport::init() {
    m_prefs = PrefsStore::openFile(m_dir.filePath(QStringLiteral("preferences.json")));
    m_credentials = std::make_unique<CredentialStore>(QStringLiteral("ostreva-test-business-import"));
    // The keyring outlives a test, unlike the preference file that cleanup() deletes, so a
    // password left by the previous test has to go first. The result must be ok even when no entry
    // exists, as after clearRemovesEveryLogin().
    QVERIFY(QCoro::waitFor(m_credentials->remove(BusinessImport::passwordEntry())).ok);
    // The simulator is shared by all tests and keeps its faults and reply shape until told
    // otherwise; without these two calls one row of request() would spoil the next.
    m_sim->clearFaults();
    m_sim->setImportReplyShape(sim::ImportReplyShape::Devices);
    m_log = std::make_unique<LogCapture>();
}

void TestBusinessImport::cleanup() {
    // No log line ever holds the password.
    for (const QString& line : LogCapture::lines())
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
    // The capture ends only after its lines were searched. The store is then dropped before its
    // file is deleted, so the next init() starts without stored keys.
    m_log.reset();
    m_prefs.reset();
    QFile::remove(m_dir.filePath(QStringLiteral("preferences.json")));
}

// Builds a service on the current test's stores, aimed at the simulator's address and access
// token. Call it after init() has made the stores, and let the result end with the test function,
// before cleanup() drops them.
std::unique_ptr<BusinessImport> TestBusinessImport::service() {
    auto b = std::make_unique<BusinessImport>(
        *m_prefs, *m_credentials, m_http,
        Endpoints(testsupport::settingsFor(m_sim->serverAddress(), m_sim->accessToken(), buildSettings())));
    // The lambda captures the test object and not the time, so a service that already exists sees
    // each later change of m_now.
    b->nowMs = [this] { return m_now; };
    return b;
}

// Everything written in the preference folder.
QString TestBusinessImport::fileText() const {
    // Hidden files and subfolders are read too, so that a temporary or backup copy of the
    // preferences would be found as well. The files come in no fixed order and unreadable ones are
    // skipped: use the text only to search in it.
    QString all;
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

void TestBusinessImport::rememberedLoginLivesInTheKeyringOnly() {
    auto b = service();
    QVERIFY(QCoro::waitFor(b->applyLoginChoice({QStringLiteral("demo"), kPassword, true})));
    QCOMPARE(m_prefs->get(prefkeys::businessImportUsername), std::optional<QString>(QStringLiteral("demo")));
    // The login is kept for seven days from the moment it was applied: from 1'800'000'000'000 the
    // limit is 1'800'604'800'000.
    QCOMPARE(m_prefs->get(prefkeys::businessImportUntilMs), std::optional<qint64>(m_now + 7 * kDay));
    QVERIFY(!m_prefs->contains(prefkeys::businessImportPassword.qname()));
    QVERIFY(!fileText().contains(kPassword));
    // The user name proves that the preferences have already reached the disk; without it, the
    // password's absence could just mean that nothing was written yet.
    QVERIFY(fileText().contains(QStringLiteral("business_import_username")));

    const CredentialResult stored = QCoro::waitFor(m_credentials->read(BusinessImport::passwordEntry()));
    QVERIFY(stored.found);
    QCOMPARE(stored.value, kPassword);

    // Using it later in the period does not extend it.
    m_now += 7 * kDay - 1;
    const RememberedLogin login = QCoro::waitFor(b->loadRememberedLogin());
    QVERIFY(login.current);
    QCOMPARE(login.username, QStringLiteral("demo"));
    QCOMPARE(login.password, kPassword);
    // The clock now stands one millisecond before the limit, so the untouched limit is m_now + 1.
    // Had loading renewed the period, it would be m_now + 7 * kDay.
    QCOMPARE(m_prefs->get(prefkeys::businessImportUntilMs), std::optional<qint64>(m_now + 1));
}

void TestBusinessImport::rememberedLoginExpires() {
    auto b = service();
    QVERIFY(QCoro::waitFor(b->applyLoginChoice({QStringLiteral("demo"), kPassword, true})));
    // Exactly at the limit the login has expired. With the test above, this fixes the last usable
    // moment at one millisecond before the stored time.
    m_now += 7 * kDay;
    const RememberedLogin login = QCoro::waitFor(b->loadRememberedLogin());
    QVERIFY(!login.current);
    QVERIFY(login.username.isEmpty());
    QVERIFY(login.password.isEmpty());
    // Loading an expired login also deletes it: the user name, the time limit and the keyring
    // entry are all gone afterwards.
    QVERIFY(!m_prefs->contains(prefkeys::businessImportUsername.qname()));
    QVERIFY(!m_prefs->contains(prefkeys::businessImportUntilMs.qname()));
    QVERIFY(!QCoro::waitFor(m_credentials->read(BusinessImport::passwordEntry())).found);
}

void TestBusinessImport::loginWithoutRememberingForgetsTheOldOne() {
    auto b = service();
    QVERIFY(QCoro::waitFor(b->applyLoginChoice({QStringLiteral("demo"), kPassword, true})));
    // A user name under an older key must be forgotten too, although applying the first login did
    // not write it.
    m_prefs->set(prefkeys::quillarImportUsername, QStringLiteral("older"));
    // Applying succeeds although nothing is to be remembered; the new name and its password "x"
    // are stored nowhere.
    QVERIFY(QCoro::waitFor(b->applyLoginChoice({QStringLiteral("other"), QStringLiteral("x"), false})));
    QVERIFY(!m_prefs->contains(prefkeys::businessImportUsername.qname()));
    QVERIFY(!m_prefs->contains(prefkeys::businessImportUntilMs.qname()));
    QVERIFY(!m_prefs->contains(prefkeys::quillarImportUsername.qname()));
    QVERIFY(!QCoro::waitFor(m_credentials->read(BusinessImport::passwordEntry())).found);
}

void TestBusinessImport::legacyPasswordIsMovedOnce() {
    m_prefs->set(prefkeys::businessImportUsername, QStringLiteral("demo"));
    // One day is left, so the login is still current and loading has to move the password instead
    // of dropping it.
    m_prefs->set(prefkeys::businessImportUntilMs, m_now + kDay);
    m_prefs->set(prefkeys::businessImportPassword, kPassword);
    auto b = service();
    const RememberedLogin login = QCoro::waitFor(b->loadRememberedLogin());
    QVERIFY(login.current);
    QCOMPARE(login.password, kPassword);
    // The move has two halves: the password must leave the preferences and their file, and must
    // then be found in the keyring.
    QVERIFY(!m_prefs->contains(prefkeys::businessImportPassword.qname()));
    QVERIFY(!fileText().contains(kPassword));
    QCOMPARE(QCoro::waitFor(m_credentials->read(BusinessImport::passwordEntry())).value, kPassword);
    // Read again, it comes from the keyring.
    QCOMPARE(QCoro::waitFor(b->loadRememberedLogin()).password, kPassword);
}

void TestBusinessImport::clearRemovesEveryLogin() {
    auto b = service();
    QVERIFY(QCoro::waitFor(b->applyLoginChoice({QStringLiteral("demo"), kPassword, true})));
    // Set after the login was applied, so that a password exists both in the preferences and in
    // the keyring when clearing starts.
    m_prefs->set(prefkeys::businessImportPassword, QStringLiteral("old"));
    const QList<QString> older{prefkeys::quillarSessionCookie.qname(), prefkeys::quillarSavedUsername.qname(),
                               prefkeys::quillarSavedPassword.qname(),
                               prefkeys::quillarSessionExpiryMs.qname(),
                               prefkeys::quillarImportUsername.qname()};
    // The same text goes under each key by its plain name, whatever type the key is declared with;
    // clearing has to work by key and not by value.
    for (const QString& key : older)
        m_prefs->setValue(key, PrefValue(QStringLiteral("v")));
    QCoro::waitFor(b->clearAllLogins());
    for (const QString& key : older + QList<QString>{prefkeys::businessImportUsername.qname(),
                                                     prefkeys::businessImportUntilMs.qname(),
                                                     prefkeys::businessImportPassword.qname()})
        QVERIFY2(!m_prefs->contains(key), qPrintable(key));
    QVERIFY(!QCoro::waitFor(m_credentials->read(BusinessImport::passwordEntry())).found);
}

void TestBusinessImport::request_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<sim::ImportReplyShape>("shape");
    QTest::addColumn<sim::FaultKind>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("codes");
    using S = sim::ImportReplyShape;
    using F = sim::FaultKind;
    // The simulator runs three packs, but the demo account's list is expected to hold these two
    // codes, in this order.
    const QStringList saved{"OSV1001", "OSV1002"};
    QTest::newRow("demo account") << kPassword << S::Devices << F::None << "" << saved;
    QTest::newRow("devices under data") << kPassword << S::UnderData << F::None << "" << saved;
    // Elements that are not device objects are passed over without an error, so the result equals
    // that of the clean list.
    QTest::newRow("non-objects and other keys mixed in")
        << kPassword << S::MixedElements << F::None << "" << saved;
    QTest::newRow("wrong password") << "nope" << S::Devices << F::None << "Invalid username or password."
                                    << QStringList{};
    QTest::newRow("empty list")
        << kPassword << S::Empty << F::None
        << "No saved devices found for your Business account. Save them first in the Control "
           "Panel."
        << QStringList{};
    QTest::newRow("status 500") << kPassword << S::Devices << F::Status
                                << "Error 500 loading Control Panel devices." << QStringList{};
    QTest::newRow("a list instead of an object")
        << kPassword << S::Devices << F::JsonArray << "Invalid response from Control Panel." << QStringList{};
    QTest::newRow("not JSON") << kPassword << S::Devices << F::BrokenJson
                              << "Import error: the reply is not valid JSON" << QStringList{};
}

void TestBusinessImport::request() {
    QFETCH(QString, password);
    QFETCH(sim::ImportReplyShape, shape);
    QFETCH(sim::FaultKind, fault);
    QFETCH(QString, message);
    QFETCH(QStringList, codes);
    m_sim->setImportReplyShape(shape);
    if (fault != sim::FaultKind::None)
        m_sim->setFault(QStringLiteral("/app_import_devices.php"), {fault});
    auto b = service();
    const ImportReply reply = QCoro::waitFor(b->requestDevices(QStringLiteral("demo"), password));
    // An empty message stands for success; in the failing rows the device list must be empty as
    // well.
    QCOMPARE(reply.message, message);
    QCOMPARE(importmerge::codesOf(reply.devices), codes);
}

void TestBusinessImport::lateReplyIsAnImportError() {
    sim::Fault late;
    late.kind = sim::FaultKind::Late;
    late.delayMs = 3000;
    m_sim->setFault(QStringLiteral("/app_import_devices.php"), late);
    auto b = service();
    // The reply comes after 3000 ms and the service waits 200 ms, so the deadline ends the request
    // long before any data arrives.
    b->deadline = std::chrono::milliseconds(200);
    const ImportReply reply = QCoro::waitFor(b->requestDevices(QStringLiteral("demo"), kPassword));
    QCOMPARE(int(reply.kind), int(ImportReply::Kind::message));
    // Only the start of the text is fixed, the same one that the "not JSON" row expects.
    QVERIFY2(reply.message.startsWith(QStringLiteral("Import error: ")), qPrintable(reply.message));
}

QTEST_MAIN(TestBusinessImport)
#include "test_business_import.moc"

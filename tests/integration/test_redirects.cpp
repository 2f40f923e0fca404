// Redirects are answers, never followed: the client and its callers against a loopback server
// whose redirect targets would have answered with a success.
#include "core/import_merge.h"
#include "platform/build_settings_defaults.h"
#include "platform/credential_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/business_import.h"
#include "support/build_settings_for.h"
#include "support/redirecting_server.h"

#include <QCoroTask>
#include <QtTest>

using namespace ostreva;
using testsupport::RedirectingServer;

// The request lists of the loopback servers are the evidence here. A redirect that was followed
// would show up as a further request, even if the result handed to the caller looked right.
class TestRedirects : public QObject {
    Q_OBJECT
private slots:
    // Every redirect status, for both verbs, and targets on the same server and elsewhere.
    void clientReturnsTheRedirect_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("absoluteTarget");
        for (const char* verb : {"GET", "POST"}) {
            for (const int status : {301, 302, 303, 307, 308}) {
                // Each pair of verb and status gives two rows, so 2 verbs, 5 statuses and 2 kinds
                // of target make 20. False sends a bare path on the same server, true a full
                // address on the second one.
                QTest::addRow("%s %d", verb, status) << QByteArray(verb) << status << false;
                QTest::addRow("%s %d, absolute target", verb, status) << QByteArray(verb) << status << true;
            }
        }
    }
    void clientReturnsTheRedirect() {
        QFETCH(QByteArray, verb);
        QFETCH(int, status);
        QFETCH(bool, absoluteTarget);
        RedirectingServer target;
        RedirectingServer server;
        QVERIFY(server.isListening() && target.isListening());
        // Both servers answer at /landed, so a client that followed the redirect would return this
        // body instead of failing for some unrelated reason.
        target.serve(QStringLiteral("/landed"), R"({"ok":true})");
        server.serve(QStringLiteral("/landed"), R"({"ok":true})");
        server.redirect(QStringLiteral("/start"), status,
                        absoluteTarget ? target.address() + QStringLiteral("/landed")
                                       : QStringLiteral("/landed"));
        HttpClient http;
        HttpOptions options;
        options.deadline = std::chrono::seconds(20);
        const QString url = server.address() + QStringLiteral("/start");
        // waitFor keeps the event loop running until the request is done.
        const HttpResult r = QCoro::waitFor(
            verb == "GET" ? http.get(url, options)
                          : http.post(url, "a=1", "application/x-www-form-urlencoded", options));
        // A redirect counts as a completed exchange, so there is no error text, yet ok() is false.
        // Callers that look at the error alone would take it for a success.
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, QStringLiteral("Moved"));
        QVERIFY(!r.ok());
        QCOMPARE(server.requests(), QStringList{QString::fromLatin1(verb) + QStringLiteral(" /start")});
        QVERIFY(target.requests().isEmpty());
    }

    // An import answered with a redirect names its status; the devices at the target, which a
    // followed redirect would have imported, are never asked for.
    void importAnsweredWithARedirect() {
        RedirectingServer server;
        QVERIFY(server.isListening());
        server.redirect(QStringLiteral("/app_import_devices.php"), 302, QStringLiteral("/devices.json"));
        const QByteArray devices =
            R"({"success":true,"devices":[{"device_code":"OSV1001","label":"Garage"}]})";
        server.serve(QStringLiteral("/devices.json"), devices);
        // The target's reply is one an import accepts.
        QCOMPARE(importmerge::codesOf(ImportReply::interpret(200, QString::fromUtf8(devices)).devices),
                 QStringList{QStringLiteral("OSV1001")});

        // Points the import at the loopback server while the other build settings keep their
        // defaults.
        const BuildSettings s = testsupport::withServer(server.address(), buildSettings());
        auto prefs = PrefsStore::inMemory();
        CredentialStore credentials(QStringLiteral("ostreva-test-redirects"));
        HttpClient http;
        BusinessImport import(*prefs, credentials, http, Endpoints(s));
        const ImportReply reply =
            QCoro::waitFor(import.requestDevices(QStringLiteral("demo"), QStringLiteral("pw")));
        // The status reaches the user's message, and the device list stays empty although the
        // redirect's target offers OSV1001.
        QCOMPARE(reply.message, QStringLiteral("Error 302 loading Control Panel devices."));
        QVERIFY(reply.devices.empty());
        // Exactly one request: the import neither followed the redirect nor tried again.
        QCOMPARE(server.requests(), QStringList{QStringLiteral("POST /app_import_devices.php")});
    }
};

QTEST_GUILESS_MAIN(TestRedirects)
#include "test_redirects.moc"

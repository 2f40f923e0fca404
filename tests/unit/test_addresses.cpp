#include "core/body_text.h"
#include "core/endpoints.h"
#include "core/pref_value.h"

#include <QTest>

using namespace ostreva;

// Outside addresses, token masking, reply body text and the lenient text reading of preferences.
class TestAddresses : public QObject {
    Q_OBJECT

    static Endpoints endpoints() {
        // The server and download addresses have no final slash, because paths are added with
        // their own. The echo address ends in one, and its query follows directly.
        BuildSettings s;
        s.serverAddress = QStringLiteral("https://srv.example");
        s.downloadAddress = QStringLiteral("https://dl.example");
        s.accessToken = QStringLiteral("Ab3De6_Gh9Jk2m");
        s.echoServiceUrl = QStringLiteral("https://echo.example/");
        return Endpoints(s);
    }

private slots:
    void serverAddresses_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto e = endpoints();
        QTest::newRow("telemetry")
            << e.telemetry(QStringLiteral("https://base.example"), QStringLiteral("OSV1001"), 1700000000123)
            << "https://base.example/data.php?token=Ab3De6_Gh9Jk2m&unique_code=OSV1001&refresh=1700000000123";
        QTest::newRow("telemetry code encoded")
            << e.telemetry(QStringLiteral("https://b"), QStringLiteral("a b&c=d/é"), 1)
            << "https://b/data.php?token=Ab3De6_Gh9Jk2m&unique_code=a%20b%26c%3Dd%2F%C3%A9&refresh=1";
        QTest::newRow("parameters") << e.parameters(QStringLiteral("https://b"), QStringLiteral("X1"), 5)
                                    << "https://b/para.php?token=Ab3De6_Gh9Jk2m&unique_code=X1&refresh=5";
        QTest::newRow("module lookup") << e.moduleLookup(QStringLiteral("X1"))
                                       << "https://srv.example/data.php?token=Ab3De6_Gh9Jk2m&unique_code=X1";
        QTest::newRow("validate") << e.validateCode(QStringLiteral("X 1"))
                                  << "https://srv.example/validate_code.php?token=Ab3De6_Gh9Jk2m&code=X%201";
        QTest::newRow("rules") << e.notificationRules()
                               << "https://srv.example/api/notification_rules.php?token=Ab3De6_Gh9Jk2m";
        QTest::newRow("delete rule") << e.deleteRule()
                                     << "https://srv.example/api/delete_rule.php?token=Ab3De6_Gh9Jk2m";
        QTest::newRow("import") << e.importDevices() << "https://srv.example/app_import_devices.php";
        QTest::newRow("manifest") << e.firmwareManifest() << "https://srv.example/ota/manifest.json";
        QTest::newRow("image") << e.firmwareImage(QStringLiteral("fw_1.2.bin"))
                               << "https://srv.example/ota/fw_1.2.bin";
        QTest::newRow("image name cannot climb")
            << e.firmwareImage(QStringLiteral("../x")) << "https://srv.example/ota/..%2Fx";
        QTest::newRow("desktop manifest")
            << e.desktopManifest() << "https://srv.example/ota/app_pc/manifest.json";
        QTest::newRow("installer") << e.desktopInstaller()
                                   << "https://dl.example/download/Ostreva-BMS-Setup.exe";
        QTest::newRow("portal") << e.businessPortal() << "https://srv.example/quillar.php";
        QTest::newRow("echo") << e.publicAddressEcho() << "https://echo.example/?format=json";
    }
    void serverAddresses() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void moduleAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare ip") << "192.168.1.50" << true << "http://192.168.1.50:7000/data?refresh=7";
        QTest::newRow("slash then /data")
            << "https://192.168.1.50/data/" << true << "https://192.168.1.50:7000/data?refresh=7";
        QTest::newRow("/DATA any case") << "http://h/DATA" << true << "http://h:7000/data?refresh=7";
        QTest::newRow("no strip keeps /data")
            << "http://h/data" << false << "http://h/data:7000/data?refresh=7";
        QTest::newRow("port not recognised")
            << "http://192.168.1.50:80" << true << "http://192.168.1.50:80:7000/data?refresh=7";
        QTest::newRow("capital scheme") << "HTTP://h" << true << "http://HTTP://h:7000/data?refresh=7";
        QTest::newRow("only one slash removed") << "h//" << true << "http://h/:7000/data?refresh=7";
        QTest::newRow("empty") << "" << true << "";
    }
    void moduleAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, strip);
        QFETCH(QString, expected);
        QCOMPARE(Endpoints::moduleTelemetry(address, 7, strip), expected);
    }

    void maskToken_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << "https://b/data.php?token=Ab3De6_Gh9Jk2m&unique_code=X"
                               << "https://b/data.php?token=***&unique_code=X";
        QTest::newRow("last") << "https://b/x?code=1&token=Ab3De6_Gh9Jk2m"
                              << "https://b/x?code=1&token=***";
        QTest::newRow("none") << "https://b/ota/manifest.json"
                              << "https://b/ota/manifest.json";
        QTest::newRow("lookalike key kept") << "https://b/x?mytoken=1"
                                            << "https://b/x?mytoken=1";
        QTest::newRow("two, and a fragment") << "https://b/x?token=a1&k=2&token=b2#top"
                                             << "https://b/x?token=***&k=2&token=***#top";
        QTest::newRow("empty value") << "https://b/x?token=&k=1"
                                     << "https://b/x?token=***&k=1";
    }
    void maskToken() {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(ostreva::maskToken(address), expected);
    }

    void bodyText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        const QByteArray utf8 = QStringLiteral("{\"n\":\"Pärnu\"}").toUtf8();
        // In Latin-1 "ä" is the single byte E4. Followed by "r" that is not valid UTF-8, which
        // triggers the fallback in the second row. In UTF-8 the same letter is C3 A4.
        const QByteArray latin1 = QStringLiteral("{\"n\":\"Pärnu\"}").toLatin1();
        const QString text = QStringLiteral("{\"n\":\"Pärnu\"}");
        QTest::newRow("json without charset is utf-8") << utf8 << "application/json" << text;
        QTest::newRow("json, invalid utf-8 falls back to latin-1") << latin1 << "application/json" << text;
        QTest::newRow("+json media type") << utf8 << "application/problem+json" << text;
        QTest::newRow("named latin-1") << latin1 << "application/json; charset=ISO-8859-1" << text;
        QTest::newRow("named utf-8 quoted") << utf8 << "text/plain; charset=\"utf-8\"" << text;
        // The UTF-8 bytes are read one by one, so "Pärnu" is expected as "PÃ¤rnu". Only the JSON
        // types default to UTF-8.
        QTest::newRow("text without charset is latin-1") << utf8 << "text/html" << QString::fromLatin1(utf8);
        QTest::newRow("no content type is latin-1") << utf8 << "" << QString::fromLatin1(utf8);
        QTest::newRow("unknown charset is latin-1") << latin1 << "text/plain; charset=x-nonsense" << text;
    }
    void bodyText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        QCOMPARE(ostreva::bodyText(bytes, contentType), expected);
    }

    void cutText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short stays") << "230" << 8 << "230";
        QTest::newRow("exactly the limit stays") << "12345678" << 8 << "12345678";
        QTest::newRow("longer ends in an ellipsis") << "123456789" << 8 << QString("1234567…");
        QTest::newRow("a pair is never split") << QString("abcdef\U0001F600xyz") << 8 << QString("abcdef…");
        QTest::newRow("no room") << "abc" << 0 << "";
    }
    void cutText() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        const QString cut = ostreva::cutText(text, max);
        QCOMPARE(cut, expected);
        QVERIFY(cut.size() <= max);
        // A 10 MB text comes back as a short one.
        QCOMPARE(ostreva::cutText(QString(10 << 20, QLatin1Char('2')), 16),
                 QString(15, QLatin1Char('2')) + QChar(0x2026));
    }

    void gridVoltageReadsAsText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << 0 << "230";
        QTest::newRow("whole number") << 1 << "230";
        QTest::newRow("fractional whole") << 2 << "230.0";
        QTest::newRow("fractional") << 3 << "229.5";
    }
    void gridVoltageReadsAsText() {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        const PrefValue v = kind == 0   ? PrefValue(QStringLiteral("230"))
                            : kind == 1 ? PrefValue(qint64(230))
                            : kind == 2 ? PrefValue(230.0)
                                        : PrefValue(229.5);
        QCOMPARE(prefValueAsText(v), std::optional<QString>(expected));
        QVERIFY(!prefValueAsText(PrefValue(true)));
        QVERIFY(!prefValueAsText(std::nullopt));
    }
};

// Runs with a QCoreApplication only, which is enough as nothing here uses a widget.
QTEST_GUILESS_MAIN(TestAddresses)
#include "test_addresses.moc"

#include "core/wifi_rules.h"

#include <QTest>
#include <QUrlQuery>

using namespace ostreva;
using wifirules::InterfaceAddress;

// Lets the list travel through addColumn and QFETCH, which store values by meta-type. The macro
// must stand at global scope, hence the full name, and before the first use.
Q_DECLARE_METATYPE(QList<ostreva::wifirules::InterfaceAddress>)

// Access-point detection, the credentials form and the result dialogs.
class TestWifiRules : public QObject {
    Q_OBJECT

    static InterfaceAddress plain(const char* text) { return {QString::fromLatin1(text), false, false}; }

private slots:
    void detection_data() {
        QTest::addColumn<QList<InterfaceAddress>>("addresses");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("onAp");
        const QString ap = QStringLiteral("192.168.4.");
        QTest::newRow("in the network") << QList<InterfaceAddress>{plain("192.168.4.23")} << ap << true;
        QTest::newRow("module's own address") << QList<InterfaceAddress>{plain("192.168.4.1")} << ap << true;
        QTest::newRow("on any interface")
            << QList<InterfaceAddress>{plain("10.0.0.5"), plain("fd00::1"), plain("192.168.4.100")} << ap
            << true;
        QTest::newRow("40 is not 4") << QList<InterfaceAddress>{plain("192.168.40.5")} << ap << false;
        QTest::newRow("other network") << QList<InterfaceAddress>{plain("192.168.1.4")} << ap << false;
        QTest::newRow("nothing") << QList<InterfaceAddress>{} << ap << false;
        QTest::newRow("loopback never") << QList<InterfaceAddress>{{QStringLiteral("127.0.4.2"), true, false}}
                                        << QStringLiteral("127.0.4.") << false;
        QTest::newRow("link-local never")
            << QList<InterfaceAddress>{{QStringLiteral("169.254.4.9"), false, true}}
            << QStringLiteral("169.254.4.") << false;
        QTest::newRow("loopback marked in the network")
            << QList<InterfaceAddress>{{QStringLiteral("192.168.4.9"), true, false}} << ap << false;
        QTest::newRow("link-local marked in the network")
            << QList<InterfaceAddress>{{QStringLiteral("192.168.4.9"), false, true}} << ap << false;
        QTest::newRow("empty prefix matches nothing")
            << QList<InterfaceAddress>{plain("192.168.4.23")} << QString() << false;
    }
    void detection() {
        QFETCH(QList<InterfaceAddress>, addresses);
        QFETCH(QString, prefix);
        QFETCH(bool, onAp);
        QCOMPARE(wifirules::onAccessPoint(addresses, prefix), onAp);
    }

    void ssid_data() {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << "Enter SSID";
        QTest::newRow("spaces") << "    "
                                << "Enter SSID";
        QTest::newRow("white space") << " \t\n"
                                     << "Enter SSID";
        QTest::newRow("name") << "MyHomeWiFi" << QString();
        QTest::newRow("name with spaces around") << "  My Net " << QString();
    }
    void ssid() {
        QFETCH(QString, ssid);
        QFETCH(QString, error);
        QCOMPARE(wifirules::ssidError(ssid), error);
    }

    // The exact bytes, and a form decoder gets back the trimmed SSID and the password as typed.
    void form_data() {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain") << "Net"
                               << "secret" << QByteArray("ssid=Net&password=secret");
        QTest::newRow("spaces are +, SSID trimmed") << "  My Net  "
                                                    << " a b " << QByteArray("ssid=My+Net&password=+a+b+");
        QTest::newRow("form characters") << "A&B"
                                         << "x&y=z+w%" << QByteArray("ssid=A%26B&password=x%26y%3Dz%2Bw%25");
        QTest::newRow("UTF-8") << "Café"
                               << "pässwörd€"
                               << QByteArray("ssid=Caf%C3%A9&password=p%C3%A4ssw%C3%B6rd%E2%82%AC");
        QTest::newRow("empty password") << "Net"
                                        << "" << QByteArray("ssid=Net&password=");
    }
    void form() {
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(QByteArray, body);
        const QByteArray sent = wifirules::credentialsForm(ssid, password);
        QCOMPARE(sent, body);
        QUrlQuery decoded(QString::fromLatin1(QByteArray(sent).replace('+', ' ')));
        QCOMPARE(decoded.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(decoded.queryItems().first().first, QStringLiteral("ssid"));
        QCOMPARE(decoded.queryItemValue(QStringLiteral("ssid"), QUrl::FullyDecoded), ssid.trimmed());
        QVERIFY(decoded.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) == password);
    }

    void moduleHost_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::newRow("release") << "192.168.4.1:80"
                                 << "192.168.4.1";
        QTest::newRow("loopback") << "127.0.4.1:8041"
                                  << "127.0.4.1";
        QTest::newRow("no port") << "192.168.4.1"
                                 << "192.168.4.1";
        QTest::newRow("IPv6 with port") << "[::1]:8041"
                                        << "::1";
    }
    void moduleHost() {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QCOMPARE(wifirules::moduleHost(address), host);
    }

    void dialogs_data() {
        QTest::addColumn<bool>("replied");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved")
            << true << 200 << QStringLiteral("✅ Credentials saved")
            << QStringLiteral("Your network details were accepted.\nThe module will reboot and try to\n"
                              "join “My Net”.");
        QTest::newRow("refused") << true << 500 << QStringLiteral("⚠️  Error")
                                 << QStringLiteral("The ESP32 responded with HTTP 500.\n"
                                                   "Please retry. If it persists, reset the module.");
        QTest::newRow("redirect is no success")
            << true << 302 << QStringLiteral("⚠️  Error")
            << QStringLiteral("The ESP32 responded with HTTP 302.\n"
                              "Please retry. If it persists, reset the module.");
        QTest::newRow("no reply") << false << 0 << QStringLiteral("⚠️  Timeout")
                                  << QStringLiteral("No reply from 192.168.4.1.\n"
                                                    "Check that you’re still on “ostreva_setup” and retry.");
        QTest::newRow("limit passed")
            << false << 599 << QStringLiteral("⚠️  Timeout")
            << QStringLiteral("No reply from 192.168.4.1.\n"
                              "Check that you’re still on “ostreva_setup” and retry.");
    }
    void dialogs() {
        QFETCH(bool, replied);
        QFETCH(int, status);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const auto d = wifirules::resultDialog({replied, status}, QStringLiteral("My Net"),
                                               QStringLiteral("192.168.4.1"));
        QCOMPARE(d.title, title);
        QCOMPARE(d.message, message);
    }
};

// Generates a main without an application object, so the tested functions must work without an
// event loop. The .moc include below is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_APPLESS_MAIN(TestWifiRules)
#include "test_wifi_rules.moc"

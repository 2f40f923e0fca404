// The rules of the firmware upgrade and the network checks around it.
#include "core/network_check_rules.h"
#include "core/upgrade_rules.h"

#include <QTest>

using namespace ostreva;
namespace ur = upgraderules;

Q_DECLARE_METATYPE(ostreva::UpgradeMode)

class TestUpgradeRules : public QObject {
    Q_OBJECT
private slots:
    void pickIp_data() {
        QTest::addColumn<UpgradeMode>("mode");
        QTest::addColumn<QString>("localIp");
        QTest::addColumn<QString>("ipAddress");
        QTest::addColumn<QString>("expected");
        const QString lan = QStringLiteral("192.168.1.40"), pub = QStringLiteral("203.0.113.9");
        QTest::newRow("local: LAN address first") << UpgradeMode::local << lan << pub << lan;
        QTest::newRow("remote: public address first") << UpgradeMode::remote << lan << pub << pub;
        QTest::newRow("local without LAN: public") << UpgradeMode::local << "" << pub << pub;
        QTest::newRow("remote without public: LAN") << UpgradeMode::remote << lan << "" << lan;
        QTest::newRow("local, none known: caller's") << UpgradeMode::local << "" << "" << "10.0.0.7";
        QTest::newRow("remote, none known: caller's") << UpgradeMode::remote << "" << "" << "10.0.0.7";
    }
    void pickIp() {
        QFETCH(UpgradeMode, mode);
        QFETCH(QString, localIp);
        QFETCH(QString, ipAddress);
        QFETCH(QString, expected);
        QCOMPARE(ur::_pickIp(mode, localIp, ipAddress, QStringLiteral("10.0.0.7")), expected);
    }

    void port_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // -1: refused
        QTest::newRow("empty") << "" << 7000;
        QTest::newRow("blank") << "   " << 7000;
        QTest::newRow("not a number") << "abc" << 7000;
        QTest::newRow("decimal") << "80.5" << 7000;
        QTest::newRow("forwarded port") << " 8000 " << 8000;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("too large") << "70000" << -1;
        QTest::newRow("negative") << "-1" << -1;
    }
    void port() {
        QFETCH(QString, text);
        QFETCH(int, port);
        const auto p = ur::portFromText(text);
        QCOMPARE(p ? int(*p) : -1, port);
    }

    void imageChecks_data() {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("problem");
        const QByteArray good = QByteArray(1, char(0xE9)) + QByteArray(2047, 'x');
        QTest::newRow("ESP32 image") << good << qint64(2048) << "";
        QTest::newRow("no length announced") << good << qint64(-1) << "";
        QTest::newRow("empty") << QByteArray() << qint64(0) << "the file is empty";
        QTest::newRow("HTML page") << QByteArray("<!DOCTYPE html><html>Not found</html>") << qint64(-1)
                                   << "the file is not an ESP32 firmware image";
        QTest::newRow("truncated") << good.left(1000) << qint64(2048)
                                   << "the download is incomplete (1000 of 2048 bytes)";
        QTest::newRow("over 16 MiB") << QByteArray(16 * 1024 * 1024 + 1, char(0xE9)) << qint64(-1)
                                     << "the file is larger than 16 MiB";
        QTest::newRow("exactly 16 MiB") << QByteArray(16 * 1024 * 1024, char(0xE9)) << qint64(-1) << "";
    }
    void imageChecks() {
        QFETCH(QByteArray, image);
        QFETCH(qint64, announced);
        QFETCH(QString, problem);
        QCOMPARE(ur::imageProblem(image, announced), problem);
    }

    void requestHeadIsExact() {
        QCOMPARE(ur::requestHead(QStringLiteral("mod.example.net"), 8000, 1056192),
                 QByteArray("POST /ota HTTP/1.1\r\nHost: mod.example.net:8000\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: 1056192\r\nConnection: close\r\n\r\n"));
    }

    void progress_data() {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("percent");
        QTest::newRow("start") << qint64(0) << qint64(2500) << 30.0;
        QTest::newRow("first slice") << qint64(1024) << qint64(2048) << 65.0;
        QTest::newRow("short last slice") << qint64(2500) << qint64(2500) << 100.0;
        QTest::newRow("empty image") << qint64(0) << qint64(0) << 0.0;
    }
    void progress() {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(double, percent);
        QCOMPARE(ur::progressAfter(sent, total), percent);
    }

    void moduleVerdict_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("message");
        QTest::newRow("200 OK") << "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK" << true << "Upgrade succeeded!";
        QTest::newRow("200 OK further down") << "Update done\n200 OK" << true << "Upgrade succeeded!";
        QTest::newRow("500 keeps its carriage return")
            << "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nfail" << false
            << "Module responded: HTTP/1.1 500 Internal Server Error\r";
        QTest::newRow("one line") << "ERR" << false << "Module responded: ERR";
        QTest::newRow("nothing") << "" << false << "Module responded: ";
        QTest::newRow("200 without OK") << "HTTP/1.1 200 Fine\r\n" << false << "Module responded: HTTP/1.1 200 Fine\r";
    }
    void moduleVerdict() {
        QFETCH(QString, reply);
        QFETCH(bool, succeeded);
        QFETCH(QString, message);
        const auto v = ur::moduleVerdict(reply);
        QCOMPARE(v.succeeded, succeeded);
        QCOMPARE(v.message, message);
    }

    void deviceIps_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isObject");
        QTest::addColumn<QString>("localIp");
        QTest::addColumn<QString>("ipAddress");
        // Starting from local "10.0.0.7" (the caller's) and no public address.
        QTest::newRow("top level") << R"({"local_ip":"192.168.1.40","ip_address":"203.0.113.9"})" << true
                                   << "192.168.1.40" << "203.0.113.9";
        QTest::newRow("sensor overrides") << R"({"local_ip":"192.168.1.40","sensor":{"local_ip":"192.168.1.41"}})"
                                          << true << "192.168.1.41" << "";
        QTest::newRow("null keeps the previous") << R"({"local_ip":null,"ip_address":null})" << true << "10.0.0.7" << "";
        QTest::newRow("number as text") << R"({"ip_address":12})" << true << "10.0.0.7" << "12";
        QTest::newRow("array") << "[1]" << false << "" << "";
        QTest::newRow("not JSON") << "<html>" << false << "" << "";
    }
    void deviceIps() {
        QFETCH(QString, body);
        QFETCH(bool, isObject);
        QFETCH(QString, localIp);
        QFETCH(QString, ipAddress);
        const auto ips = ur::deviceIpsFromReply(body, {QStringLiteral("10.0.0.7"), QString()});
        QCOMPARE(ips.has_value(), isObject);
        if (ips) {
            QCOMPARE(ips->localIp, localIp);
            QCOMPARE(ips->ipAddress, ipAddress);
        }
    }

    void configs() {
        const Json stored = Json::parse(R"([{"uniqueCode":"OSV1001","batteryId":"Garage"},
            {"uniqueCode":"OSV1002","batteryId":null},{"batteryId":"Shed"},7])");
        const auto list = ur::configsFromJson(stored);
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[0], qMakePair(QStringLiteral("OSV1001"), QStringLiteral("Garage")));
        QCOMPARE(list[1], qMakePair(QStringLiteral("OSV1002"), QString()));
        QCOMPARE(list[2], qMakePair(QString(), QStringLiteral("Shed")));
        QCOMPARE(list[3], qMakePair(QString(), QString()));
        QVERIFY(ur::configsFromJson(Json::object()).isEmpty());
    }

    void natVerdict_data() {
        QTest::addColumn<QString>("publicAddress");
        QTest::addColumn<QString>("moduleAddress");
        QTest::addColumn<QString>("verdict");
        const QString ok = QStringLiteral("✅ Congratulations – remote firmware upgrade is possible.");
        const QString nat = QStringLiteral("⚠️ Your module is behind NAT. Upgrades only work on the same LAN.");
        const QString unknown =
            QStringLiteral("Could not verify module IP. Ensure the module reported data and you’re on the same network.");
        QTest::newRow("same address") << "203.0.113.9" << "203.0.113.9" << ok;
        QTest::newRow("different address") << "203.0.113.9" << "198.51.100.4" << nat;
        QTest::newRow("lookup error 503, module known") << "Error 503" << "198.51.100.4" << nat;
        QTest::newRow("Unavailable, module known") << "Unavailable" << "198.51.100.4" << nat;
        QTest::newRow("module unknown") << "203.0.113.9" << "" << unknown;
        QTest::newRow("nothing known") << "" << "" << unknown;
        QTest::newRow("only module known") << "" << "198.51.100.4" << unknown;
        QTest::newRow("exact comparison") << "203.0.113.9" << "203.0.113.9 " << nat;
    }
    void natVerdict() {
        QFETCH(QString, publicAddress);
        QFETCH(QString, moduleAddress);
        QFETCH(QString, verdict);
        QCOMPARE(netcheck::natVerdict(publicAddress, moduleAddress), verdict);
    }

    void publicAddress_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::newRow("address") << 200 << R"({"ip":"203.0.113.9"})" << "203.0.113.9" << false;
        QTest::newRow("no ip") << 200 << R"({"addr":"x"})" << "Unavailable" << false;
        QTest::newRow("null ip") << 200 << R"({"ip":null})" << "Unavailable" << false;
        QTest::newRow("503") << 503 << "busy" << "Error 503" << false;
        QTest::newRow("not JSON") << 200 << "203.0.113.9"
                                  << "Error: FormatException: the reply is not valid JSON" << true;
        QTest::newRow("ip a number") << 200 << R"({"ip":5})" << "Error: TypeError: \"ip\" is number, not text" << true;
        // A text no address is that long shows cut, and is not offered as an address.
        QTest::newRow("ip of 3.5 MB") << 200 << QString("{\"ip\":\"" + QString(3500000, '7') + "\"}")
                                      << QString(63, '7') + QChar(0x2026) << false;
    }
    void publicAddress() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, text);
        QFETCH(bool, isError);
        const auto r = netcheck::publicAddressFromReply(status, body);
        QCOMPARE(r.text, text);
        QCOMPARE(!r.error.isEmpty(), isError);
        QCOMPARE(r.isAddress, QTest::currentDataTag() == QByteArray("address"));
    }

    void moduleAddress_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("address");
        QTest::newRow("top level") << 200 << R"({"ip_address":"198.51.100.4"})" << "198.51.100.4";
        QTest::newRow("only in sensor") << 200 << R"({"sensor":{"ip_address":"198.51.100.5"}})" << "198.51.100.5";
        QTest::newRow("both: top level wins")
            << 200 << R"({"ip_address":"198.51.100.4","sensor":{"ip_address":"198.51.100.5"}})" << "198.51.100.4";
        QTest::newRow("top null: sensor") << 200 << R"({"ip_address":null,"sensor":{"ip_address":"198.51.100.5"}})"
                                          << "198.51.100.5";
        QTest::newRow("neither") << 200 << R"({"sensor":{}})" << "";
        QTest::newRow("status 404") << 404 << R"({"ip_address":"198.51.100.4"})" << "";
        QTest::newRow("malformed") << 200 << R"({"ip_address":)" << "";
        QTest::newRow("3.5 MB address cut") << 200 << QString("{\"ip_address\":\"" + QString(3500000, '7') + "\"}")
                                            << QString(63, '7') + QChar(0x2026);
    }
    void moduleAddress() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, address);
        QCOMPARE(netcheck::moduleAddressFromReply(status, body), address);
    }

    void manifest_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("usable");
        QTest::newRow("version and bin") << R"({"version":"1.5.0","bin":"fw_1.5.0.bin"})" << true;
        QTest::newRow("bin missing") << R"({"version":"1.5.0"})" << false;
        QTest::newRow("version a number") << R"({"version":1.5,"bin":"fw.bin"})" << false;
        QTest::newRow("not an object") << R"(["1.5.0"])" << false;
        QTest::newRow("not JSON") << "<html>" << false;
    }
    void manifest() {
        QFETCH(QString, body);
        QFETCH(bool, usable);
        const auto release = netcheck::releaseFromManifest(body);
        QCOMPARE(release.has_value(), usable);
        if (release) {
            QCOMPARE(release->version, QStringLiteral("1.5.0"));
            QCOMPARE(release->file, QStringLiteral("fw_1.5.0.bin"));
        }
    }
};

QTEST_APPLESS_MAIN(TestUpgradeRules)
#include "test_upgrade_rules.moc"

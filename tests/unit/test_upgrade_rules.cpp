// The rules of the firmware upgrade and the network checks around it.
#include "core/network_check_rules.h"
#include "core/upgrade_rules.h"
#include "support/esp32_image.h"

#include <QTest>
#include <QtEndian>

#include <utility>

using namespace ostreva;
namespace ur = upgraderules;

// Qt Test keeps row values in QVariant, which needs the enum registered as a metatype. The macro
// has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(ostreva::UpgradeMode)

class TestUpgradeRules : public QObject {
    Q_OBJECT
private slots:
    // The mode decides only which address is tried first. The other one is the second choice, and
    // the caller's own address is used when both are empty.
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
        QTest::newRow("local, none known: caller's") << UpgradeMode::local << ""
                                                     << ""
                                                     << "10.0.0.7";
        QTest::newRow("remote, none known: caller's") << UpgradeMode::remote << ""
                                                      << ""
                                                      << "10.0.0.7";
    }
    void pickIp() {
        QFETCH(UpgradeMode, mode);
        QFETCH(QString, localIp);
        QFETCH(QString, ipAddress);
        QFETCH(QString, expected);
        QCOMPARE(ur::_pickIp(mode, localIp, ipAddress, QStringLiteral("10.0.0.7")), expected);
    }

    // Text that is not a whole number falls back to the default 7000, but a number outside the
    // range of ports is refused. A mistyped 70000 therefore does not quietly turn into an upgrade
    // through another port.
    void port_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // -1: refused
        QTest::newRow("empty") << "" << 7000;
        QTest::newRow("blank") << "   " << 7000;
        QTest::newRow("not a number") << "abc" << 7000;
        // "80.5" is not cut to 80; it counts as no number at all.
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
        // A refused port comes back as an empty optional. -1 can stand for it in the table because
        // no accepted port is negative.
        QCOMPARE(p ? int(*p) : -1, port);
    }

    // Images as the ESP32 boot loader reads them: good ones pass, each spoilt field is named.
    void imageChecks_data() {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("problem");
        using testsupport::Esp32Image;
        // The default image has two segments, of 4096 and 1500 data bytes, and an appended digest.
        // The rows below are largely this image with one thing changed, so the expected message
        // can be put down to that change.
        const QByteArray good = Esp32Image().build();
        const qint64 all = good.size();
        const qsizetype checksumAt = Esp32Image().checksumAt();
        // Works on a copy, so the rows stay independent. Checksum and digest are not recomputed,
        // which means that a row expecting another message also shows that its check comes before
        // those two.
        const auto spoilt = [&good](qsizetype at, char with) {
            QByteArray b = good;
            b[at] = with;
            return b;
        };

        // The second column is the length announced for the download; -1 means that none was
        // given, and the completeness check then does not apply.
        QTest::newRow("ESP32 image") << good << all << "";
        QTest::newRow("no length announced") << good << qint64(-1) << "";
        {
            Esp32Image noDigest;
            noDigest.hashAppended = 0;
            QTest::newRow("no digest appended") << noDigest.build() << qint64(-1) << "";
            Esp32Image one;
            one.segments.resize(1);
            QTest::newRow("one segment") << one.build() << qint64(-1) << "";
            // Fourteen segments are added to the two that are already there, which gives 16, the
            // highest count allowed. Their lengths run from 64 to 116 bytes in steps of four.
            Esp32Image sixteen;
            for (int i = 0; i < 14; ++i)
                sixteen.segments.append({0x3FFB0000u + quint32(i) * 0x100u, QByteArray(64 + 4 * i, char(i))});
            QTest::newRow("16 segments") << sixteen.build() << qint64(-1) << "";
            // A segment of length zero is valid: its header is followed directly by the next part
            // of the image.
            Esp32Image empty;
            empty.segments.append({0x3FFB0000u, QByteArray()});
            QTest::newRow("an empty segment") << empty.build() << qint64(-1) << "";
        }
        // Bytes after the digest are tolerated as long as no announced length contradicts them.
        QTest::newRow("bytes after the image") << good + QByteArray(100, '\xFF') << qint64(-1) << "";

        QTest::newRow("empty") << QByteArray() << qint64(0) << "the file is empty";
        QTest::newRow("HTML page") << QByteArray("<!DOCTYPE html><html>Not found</html>") << qint64(-1)
                                   << "the file is not an ESP32 firmware image";
        // The first 1000 bytes end inside segment 1, so without the announced length this would be
        // reported as a segment running past the end. The comparison of lengths comes first and
        // gives the more useful message.
        QTest::newRow("truncated")
            << good.left(1000) << all
            << QStringLiteral("the download is incomplete (1000 of %1 bytes)").arg(all);
        // "été…" in Latin-1 begins with the magic byte; its second byte is no segment count.
        QTest::newRow("Latin-1 text") << QStringLiteral("été 2024: notes de version").toLatin1() << qint64(-1)
                                      << "the image has 116 segments (an ESP32 image has 1 to 16)";
        {
            // An ESP8266 image: its 8-byte header is followed at once by the first segment.
            QByteArray esp8266("\xE9\x01\x02\x20", 4);
            esp8266 += QByteArray("\x04\x00\x10\x40", 4);                              // entry
            esp8266 += QByteArray("\x00\x00\x10\x40", 4);                              // load address
            // These four bytes and the next four fill offsets 8 to 15. An ESP32 header has its
            // chip id at offsets 12 and 13, which is where this image has the low half of its
            // segment length, 0x1A2C. That explains the chip id in the expected message.
            esp8266 += QByteArray("\x2C\x1A\x00\x00", 4) + QByteArray(0x1A2C, '\x11'); // length, data
            // Zeros fill up to the last byte of a 16-byte block, which holds the checksum: 6716
            // bytes leave a remainder of 12, so three zeros and one byte make 6720. The checksum
            // itself is right: it starts at 0xEF, and 6700 equal data bytes cancel in pairs under
            // XOR.
            esp8266 += QByteArray(15 - esp8266.size() % 16, '\0') + QByteArray(1, '\xEF');
            QTest::newRow("ESP8266 image")
                << esp8266 << qint64(-1) << "the image is for chip id 0x1a2c, not a chip of the ESP32 family";
        }
        QTest::newRow("shorter than a header")
            << good.left(20) << qint64(-1) << "the file ends inside the ESP32 image header";
        // The ESP32 header is 24 bytes long, so this cut leaves it whole and fails at the first
        // segment header instead. The 20 bytes of the row above fail one step earlier.
        QTest::newRow("header only") << good.left(24) << qint64(-1)
                                     << "the file ends inside the header of segment 1 of 2";
        // Byte 1 of the header holds the segment count. This row and the next lie just outside the
        // allowed 1 to 16.
        QTest::newRow("no segments") << spoilt(1, 0) << qint64(-1)
                                     << "the image has 0 segments (an ESP32 image has 1 to 16)";
        QTest::newRow("17 segments") << spoilt(1, 17) << qint64(-1)
                                     << "the image has 17 segments (an ESP32 image has 1 to 16)";
        {
            Esp32Image other;
            other.chipId = 0x00FF;
            QTest::newRow("unknown chip")
                << other.build() << qint64(-1)
                << "the image is for chip id 0x00ff, not a chip of the ESP32 family";
            // The same object is changed and built again; build() returned its own bytes for the
            // row before, so that row is not affected.
            other.chipId = 0xFFFF;
            QTest::newRow("invalid chip")
                << other.build() << qint64(-1)
                << "the image is for chip id 0xffff, not a chip of the ESP32 family";
        }
        {
            // The second segment announces more than the file holds.
            QByteArray longer = good;
            // Steps over the first segment (an 8-byte header and 4096 data bytes) and the 4-byte
            // load address of the second, which leads to the second's length field.
            const qsizetype lengthAt = Esp32Image::firstSegmentAt + 8 + 4096 + 4;
            // Guards the offset arithmetic. If the helper's default image changed, the test would
            // stop here rather than overwrite some other field.
            QCOMPARE(qFromLittleEndian<quint32>(longer.constData() + lengthAt), quint32(1500));
            qToLittleEndian<quint32>(0x00100000u, longer.data() + lengthAt);
            QTest::newRow("segment past the end")
                << longer << qint64(-1)
                << QStringLiteral(
                       "segment 2 of 2 runs past the end of the file (1048576 bytes announced, %1 left)")
                       .arg(all - (lengthAt + 4));
            // Keeps 700 of the 1500 data bytes. Here the announced length is right and the file is
            // short, yet the same check catches it.
            QTest::newRow("cut inside a segment")
                << good.left(lengthAt + 4 + 700) << qint64(-1)
                << "segment 2 of 2 runs past the end of the file (1500 bytes announced, 700 left)";
        }
        {
            // Without a digest the checksum is the last byte of the file, so dropping one byte
            // removes exactly that. With a digest the same cut would shorten the digest instead.
            Esp32Image noDigest;
            noDigest.hashAppended = 0;
            const QByteArray image = noDigest.build();
            QTest::newRow("cut in the padding")
                << image.chopped(1) << qint64(-1) << "the file ends before the image's checksum";
        }
        // XOR with a non-zero value is sure to change the byte, whatever it was. Writing a
        // constant could happen to match the old value and leave the image valid.
        QTest::newRow("checksum changed") << spoilt(checksumAt, char(good[checksumAt] ^ 0x01)) << qint64(-1)
                                          << "the image's checksum does not match its contents";
        // Offset 100 lies in the data of the first segment, which starts at 32. The checksum is an
        // XOR over the data bytes, so changing a single one always shows.
        QTest::newRow("data byte changed") << spoilt(100, char(good[100] ^ 0x80)) << qint64(-1)
                                           << "the image's checksum does not match its contents";
        {
            // Two data bytes swapped keep the checksum; only the digest sees it.
            QByteArray swapped = good;
            // One byte is taken from each segment, ten bytes into its data. XOR does not depend on
            // order, so the checksum stays right even across segments.
            const qsizetype a = Esp32Image::firstSegmentAt + 8 + 10,
                            b = Esp32Image::firstSegmentAt + 8 + 4096 + 8 + 10;
            // Swapping two equal bytes would change nothing, and the row would then wrongly expect
            // an error for an intact image.
            QVERIFY(swapped[a] != swapped[b]);
            std::swap(swapped[a], swapped[b]);
            QTest::newRow("data bytes swapped")
                << swapped << qint64(-1) << "the image's SHA-256 digest does not match its contents";
        }
        // The digest is the last 32 bytes of the file, so this touches only the stored value, not
        // the contents it covers.
        QTest::newRow("digest changed") << spoilt(all - 1, char(good[all - 1] ^ 0x01)) << qint64(-1)
                                        << "the image's SHA-256 digest does not match its contents";
        QTest::newRow("digest cut off")
            << good.chopped(5) << qint64(-1) << "the file ends before the image's SHA-256 digest";

        // The first byte is the right magic, but 0xE9 as a segment count would be 233. The size
        // message shows that the limit is tested before the header is read.
        QTest::newRow("over 16 MiB") << QByteArray(16 * 1024 * 1024 + 1, char(0xE9)) << qint64(-1)
                                     << "the file is larger than 16 MiB";
        {
            Esp32Image largest;
            // The 80 bytes held back are everything other than data: 24 of image header, 8 of
            // segment header, 16 of padding with the checksum, and 32 of digest. The image thus
            // lands exactly on the limit, which is still allowed.
            largest.segments = {{0x3F400020u, QByteArray(16 * 1024 * 1024 - 80, '\x33')}};
            const QByteArray image = largest.build();
            QCOMPARE(image.size(), 16 * 1024 * 1024);
            QTest::newRow("exactly 16 MiB") << image << qint64(-1) << "";
        }
    }
    void imageChecks() {
        QFETCH(QByteArray, image);
        QFETCH(qint64, announced);
        QFETCH(QString, problem);
        // An empty text means that the image may be sent; otherwise it is the message itself,
        // compared word for word.
        QCOMPARE(ur::imageProblem(image, announced), problem);
    }

    // Every chip of the family is accepted; the ids between them are not.
    void chipsOfTheFamily_data() {
        QTest::addColumn<int>("chipId");
        QTest::addColumn<bool>("accepted");
        const QList<QPair<const char*, int>> family{
            {"ESP32", 0x0000},     {"ESP32-S2", 0x0002}, {"ESP32-C3", 0x0005},  {"ESP32-S3", 0x0009},
            {"ESP32-C2", 0x000C},  {"ESP32-C6", 0x000D}, {"ESP32-H2", 0x0010},  {"ESP32-P4", 0x0012},
            {"ESP32-C61", 0x0014}, {"ESP32-C5", 0x0017}, {"ESP32-H21", 0x0019}, {"ESP32-H4", 0x001C}};
        for (const auto& [name, id] : family)
            QTest::newRow(name) << id << true;
        // 0x0001, 0x0003 and 0x0011 lie between accepted ids, so a check of range alone would let
        // them through. 0x0100 has a low byte of zero and would pass as ESP32 if only one of its
        // two bytes were read.
        for (const int id : {0x0001, 0x0003, 0x0011, 0x0100, 0xFFFF})
            QTest::addRow("0x%04x", id) << id << false;
    }
    void chipsOfTheFamily() {
        QFETCH(int, chipId);
        QFETCH(bool, accepted);
        testsupport::Esp32Image image;
        image.chipId = quint16(chipId);
        // Only acceptance is compared here; the wording for a refused chip is covered by the image
        // checks.
        QCOMPARE(ur::imageProblem(image.build(), -1).isEmpty(), accepted);
    }

    void requestHeadIsExact() {
        // The head is compared byte for byte. The empty line at its end separates it from the
        // image, and Content-Length has to equal the number of image bytes that follow, or the
        // module would wait for more or stop too soon.
        QCOMPARE(ur::requestHead(QStringLiteral("mod.example.net"), 8000, 1056192),
                 QByteArray("POST /ota HTTP/1.1\r\nHost: mod.example.net:8000\r\nContent-Type: "
                            "application/octet-stream\r\n"
                            "Content-Length: 1056192\r\nConnection: close\r\n\r\n"));
    }

    // Sending covers the range from 30 to 100, that is 30 + 70 * sent / total. With 1024 of 2048
    // bytes sent this gives 65.
    void progress_data() {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("percent");
        QTest::newRow("start") << qint64(0) << qint64(2500) << 30.0;
        QTest::newRow("first slice") << qint64(1024) << qint64(2048) << 65.0;
        QTest::newRow("short last slice") << qint64(2500) << qint64(2500) << 100.0;
        // A total of zero needs its own answer, because the share sent would be 0 / 0. It gives 0,
        // not the 30 of a normal start.
        QTest::newRow("empty image") << qint64(0) << qint64(0) << 0.0;
    }
    void progress() {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(double, percent);
        QCOMPARE(ur::progressAfter(sent, total), percent);
    }

    // Success is a status line "HTTP/1.x 200" that came after the whole image; anything else
    // shows the reply's first line.
    void moduleVerdict_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("wholeImage");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("message");
        QTest::newRow("200 OK") << "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK" << true << true
                                << "Upgrade succeeded!";
        // The status may be followed by a space or a line end, or stand at the very end of the
        // reply, so a missing reason phrase does no harm.
        QTest::newRow("HTTP/1.0, no reason") << "HTTP/1.0 200\r\n\r\n"
                                             << true << true << "Upgrade succeeded!";
        QTest::newRow("200 with another reason") << "HTTP/1.1 200 Fine\r\n"
                                                 << true << true << "Upgrade succeeded!";
        QTest::newRow("status line alone, no line end")
            << "HTTP/1.1 200" << true << true << "Upgrade succeeded!";
        // Searching the whole reply for "200 OK" would take this failure for a success. The first
        // line is cut at the line feed only, so its carriage return stays in the message.
        QTest::newRow("500 that says it expected 200 OK")
            << "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 30\r\n\r\nUpdate failed: expected 200 "
               "OK"
            << true << false << "Module responded: HTTP/1.1 500 Internal Server Error\r";
        // The code has to come directly after the version. Here that is 500, and the 200 belongs
        // to the reason text.
        QTest::newRow("500 with 200 OK in its reason")
            << "HTTP/1.1 500 200 OK\r\n\r\n"
            << true << false << "Module responded: HTTP/1.1 500 200 OK\r";
        QTest::newRow("200 OK further down")
            << "Update done\n200 OK" << true << false << "Module responded: Update done";
        // A module that answers before it has received everything cannot have installed the whole
        // image, so even a correct 200 counts as a failure.
        QTest::newRow("200 before the whole image")
            << "HTTP/1.1 200 OK\r\n\r\n"
            << false << false << "Module responded: HTTP/1.1 200 OK\r";
        QTest::newRow("HTTP/2") << "HTTP/2 200\r\n" << true << false << "Module responded: HTTP/2 200\r";
        // The three digits must end the number: a plain prefix test for "200" would accept 2000,
        // and "200OK" in the next row as well.
        QTest::newRow("status 2000") << "HTTP/1.1 2000 OK\r\n"
                                     << true << false << "Module responded: HTTP/1.1 2000 OK\r";
        QTest::newRow("no space before the reason") << "HTTP/1.1 200OK\r\n"
                                                    << true << false << "Module responded: HTTP/1.1 200OK\r";
        QTest::newRow("space before the version") << " HTTP/1.1 200 OK\r\n"
                                                  << true << false << "Module responded:  HTTP/1.1 200 OK\r";
        QTest::newRow("500 keeps its carriage return")
            << "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nfail" << true << false
            << "Module responded: HTTP/1.1 500 Internal Server Error\r";
        QTest::newRow("one line") << "ERR" << true << false << "Module responded: ERR";
        // An empty reply has an empty first line, so the message ends after the colon and the
        // space.
        QTest::newRow("nothing") << "" << true << false << "Module responded: ";
    }
    void moduleVerdict() {
        QFETCH(QString, reply);
        QFETCH(bool, wholeImage);
        QFETCH(bool, succeeded);
        QFETCH(QString, message);
        const auto v = ur::moduleVerdict(reply, wholeImage);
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
                                   << "192.168.1.40"
                                   << "203.0.113.9";
        // Top-level values are read first and those in "sensor" afterwards, so the later one
        // stands. moduleAddressFromReply gives precedence the other way round.
        QTest::newRow("sensor overrides")
            << R"({"local_ip":"192.168.1.40","sensor":{"local_ip":"192.168.1.41"}})" << true << "192.168.1.41"
            << "";
        // A null counts as not given, so the caller's address is not wiped out by it.
        QTest::newRow("null keeps the previous")
            << R"({"local_ip":null,"ip_address":null})" << true << "10.0.0.7"
            << "";
        // Values that are not text are turned into text instead of being dropped.
        QTest::newRow("number as text") << R"({"ip_address":12})" << true << "10.0.0.7"
                                        << "12";
        // A reply that is not an object gives no result at all. The two address columns are then
        // not compared and are left empty.
        QTest::newRow("array") << "[1]" << false << ""
                               << "";
        QTest::newRow("not JSON") << "<html>" << false << ""
                                  << "";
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
        // Each stored entry gives one pair, even the bare 7, which becomes two empty strings.
        // Position i of the result therefore still belongs to position i of the stored list.
        const auto list = ur::configsFromJson(stored);
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[0], qMakePair(QStringLiteral("OSV1001"), QStringLiteral("Garage")));
        QCOMPARE(list[1], qMakePair(QStringLiteral("OSV1002"), QString()));
        QCOMPARE(list[2], qMakePair(QString(), QStringLiteral("Shed")));
        QCOMPARE(list[3], qMakePair(QString(), QString()));
        // A stored value that is not an array gives an empty list rather than an error.
        QVERIFY(ur::configsFromJson(Json::object()).isEmpty());
    }

    void natVerdict_data() {
        QTest::addColumn<QString>("publicAddress");
        QTest::addColumn<QString>("moduleAddress");
        QTest::addColumn<QString>("verdict");
        const QString ok = QStringLiteral("✅ Congratulations – remote firmware upgrade is possible.");
        const QString nat =
            QStringLiteral("⚠️ Your module is behind NAT. Upgrades only work on the same LAN.");
        const QString unknown = QStringLiteral(
            "Could not verify module IP. Ensure the module reported data and you’re on the same network.");
        QTest::newRow("same address") << "203.0.113.9"
                                      << "203.0.113.9" << ok;
        QTest::newRow("different address") << "203.0.113.9"
                                           << "198.51.100.4" << nat;
        // A failed lookup is passed on as its display text. That text is not empty and differs
        // from any module address, so the verdict is NAT rather than unknown.
        QTest::newRow("lookup error 503, module known") << "Error 503"
                                                        << "198.51.100.4" << nat;
        QTest::newRow("Unavailable, module known") << "Unavailable"
                                                   << "198.51.100.4" << nat;
        QTest::newRow("module unknown") << "203.0.113.9"
                                        << "" << unknown;
        QTest::newRow("nothing known") << ""
                                       << "" << unknown;
        // Both addresses must be present before they are compared; a single empty one already
        // means unknown.
        QTest::newRow("only module known") << ""
                                           << "198.51.100.4" << unknown;
        // The addresses are compared as plain text without trimming, so the space at the end is
        // enough to make them differ.
        QTest::newRow("exact comparison") << "203.0.113.9"
                                          << "203.0.113.9 " << nat;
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
        QTest::newRow("address") << 200 << R"({"ip":"203.0.113.9"})"
                                 << "203.0.113.9" << false;
        QTest::newRow("no ip") << 200 << R"({"addr":"x"})"
                               << "Unavailable" << false;
        QTest::newRow("null ip") << 200 << R"({"ip":null})"
                                 << "Unavailable" << false;
        // Another status than 200 shows as "Error 503" in the text, but the error field stays
        // empty. That field is filled when a reply with status 200 cannot be used.
        QTest::newRow("503") << 503 << "busy"
                             << "Error 503" << false;
        QTest::newRow("not JSON") << 200 << "203.0.113.9"
                                  << "Error: FormatException: the reply is not valid JSON" << true;
        QTest::newRow("ip a number") << 200 << R"({"ip":5})"
                                     << "Error: TypeError: \"ip\" is number, not text" << true;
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
        // Only the row named "address" may yield a usable address, so another row with a valid one
        // needs this line adapted. The QByteArray on the right makes the comparison look at the
        // characters and not at two pointers.
        QCOMPARE(r.isAddress, QTest::currentDataTag() == QByteArray("address"));
    }

    void moduleAddress_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("address");
        QTest::newRow("top level") << 200 << R"({"ip_address":"198.51.100.4"})"
                                   << "198.51.100.4";
        QTest::newRow("only in sensor") << 200 << R"({"sensor":{"ip_address":"198.51.100.5"}})"
                                        << "198.51.100.5";
        QTest::newRow("both: top level wins")
            << 200 << R"({"ip_address":"198.51.100.4","sensor":{"ip_address":"198.51.100.5"}})"
            << "198.51.100.4";
        // A null at the top level does not count as present, so the search goes on in "sensor".
        QTest::newRow("top null: sensor")
            << 200 << R"({"ip_address":null,"sensor":{"ip_address":"198.51.100.5"}})"
            << "198.51.100.5";
        QTest::newRow("neither") << 200 << R"({"sensor":{}})"
                                 << "";
        // The body would be usable, but the status is looked at first and the address stays empty.
        QTest::newRow("status 404") << 404 << R"({"ip_address":"198.51.100.4"})"
                                    << "";
        QTest::newRow("malformed") << 200 << R"({"ip_address":)"
                                   << "";
        // The text is cut to 63 characters and an ellipsis, the same limit as for the public
        // address.
        QTest::newRow("3.5 MB address cut")
            << 200 << QString("{\"ip_address\":\"" + QString(3500000, '7') + "\"}")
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
        // Both fields have to be text. The number 1.5 is not converted, unlike the numeric address
        // in the device reply.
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
            // The values are fixed here and not in the table, so a further usable row would have
            // to carry the same version and file name.
            QCOMPARE(release->version, QStringLiteral("1.5.0"));
            QCOMPARE(release->file, QStringLiteral("fw_1.5.0.bin"));
        }
    }
};

QTEST_APPLESS_MAIN(TestUpgradeRules)
#include "test_upgrade_rules.moc"

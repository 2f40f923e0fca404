// Every fault kind is produced on demand, on the server and on the module, and the stand-in
// survives each of them (including replies that arrive after the client has given up).
#include "support/sim_fixture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

using namespace ostreva;
using namespace ostreva::simtest;
using namespace std::chrono_literals;

// Registers the fault kind with Qt's meta-type system so that a QVariant can hold it. The data
// table's "kind" column and QFETCH in replyFaults both need that, and the macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(ostreva::sim::FaultKind)

class TestSimFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> f;

    QString url(bool module, int pack) const {
        return module ? QStringLiteral("http://") + f->sim.moduleHost(pack) +
                            QStringLiteral(":7000/data?refresh=7")
                      : f->telemetryUrl(pack);
    }

    // Both ends still work after a fault: the faulted pack once cleared, and another pack.
    void expectHealthy(bool module, int pack) {
        // The faults are cleared before the requests, so what is tested is recovery. A failed
        // check in here returns only from this helper, which is why the tests call it as their
        // last step.
        f->sim.clearFaults();
        // The modulo wraps the neighbour round: with three packs, pack 2 is checked together with
        // pack 0.
        for (int p : {pack, (pack + 1) % f->sim.packCount()}) {
            const HttpResult r = f->get(url(module, p));
            QVERIFY2(r.ok(), qPrintable(r.error));
            QVERIFY(parseJson(r.body).is_object());
        }
    }

private slots:
    // The one fixture serves all the tests, so a fault set in one stays in force for the next
    // until clearFaults. If the start fails here, QtTest skips the test functions.
    void initTestCase() {
        f = std::make_unique<SimFixture>();
        QVERIFY2(f->started, qPrintable(f->error));
    }
    void cleanupTestCase() { f.reset(); }

    void replyFaults_data() {
        QTest::addColumn<bool>("module");
        QTest::addColumn<sim::FaultKind>("kind");
        for (bool module : {false, true}) {
            const char* where = module ? "module" : "server";
            // Twelve kinds on two ends give 24 rows. OtaNot200 is left out because it shows only
            // on an upload; otaReplyWithout200 covers it.
            for (auto kind :
                 {sim::FaultKind::Status, sim::FaultKind::Late, sim::FaultKind::Drip,
                  sim::FaultKind::NanWords, sim::FaultKind::Sentinels, sim::FaultKind::BrokenJson,
                  sim::FaultKind::JsonArray, sim::FaultKind::EmptySensor, sim::FaultKind::Latin1,
                  sim::FaultKind::Oversized, sim::FaultKind::DropMidBody, sim::FaultKind::StaleTs})
                QTest::addRow("%s %s", where, qPrintable(sim::faultKindName(kind))) << module << kind;
        }
    }
    void replyFaults() {
        QFETCH(bool, module);
        QFETCH(sim::FaultKind, kind);
        const int pack = 1;
        sim::Fault fault;
        // The same fault is filled in for every row: the Status row checks the 503, and the slow
        // rows base their wait on the 700 ms.
        fault.kind = kind;
        fault.status = 503;
        fault.delayMs = 700;
        f->sim.setFault(f->sim.deviceCode(pack), fault);
        const bool slow = kind == sim::FaultKind::Late || kind == sim::FaultKind::Drip;
        // The slow kinds get 250 ms, well under the 700 ms delay, so the client gives up first.
        // The others get 10 s, so that a timeout cannot pass for the fault under test.
        const HttpResult r = f->get(url(module, pack), slow ? 250ms : 10s);

        switch (kind) {
        case sim::FaultKind::Status:
            QCOMPARE(r.status, 503);
            break;
        case sim::FaultKind::Late:
        case sim::FaultKind::Drip:
            QVERIFY(r.timedOut);
            // A timeout is reported as status 599 along with the flag; no reply carried that
            // number.
            QCOMPARE(r.status, 599);
            // Let the late reply (or a few drops) come due while its client is gone.
            QTest::qWait(fault.delayMs + 500);
            break;
        case sim::FaultKind::NanWords: {
            QVERIFY(r.ok());
            // Bare NaN is not JSON, so the transfer succeeds while the parse is discarded.
            QVERIFY(parseJson(r.body).is_discarded());
            // The colon before and the comma or brace after make sure the word stands as an
            // unquoted value, not inside a string.
            static const QRegularExpression bare(QStringLiteral(":(NaN|nan|NAN)[,}]"));
            QVERIFY2(r.body.contains(bare), qPrintable(r.body.left(300)));
            QString cleaned = r.body;
            cleaned.replace(
                QRegularExpression(QStringLiteral("\\bnan\\b"), QRegularExpression::CaseInsensitiveOption),
                QStringLiteral("0"));
            // With the words replaced by 0 the text has to parse, which shows that they were the
            // only thing wrong with it.
            const Json j = parseJson(cleaned);
            // The readings may sit under "sensor" or at the top level, so both shapes are
            // accepted.
            const Json& readings = j.contains("sensor") ? j["sensor"] : j;
            QVERIFY(readings["current"] == Json(0));
            QVERIFY(readings["power"] == Json(0));
            break;
        }
        case sim::FaultKind::Sentinels: {
            const Json j = parseJson(r.body);
            const Json& readings = j.contains("sensor") ? j["sensor"] : j;
            // One field must arrive as an integer and the other as a float. The search in the raw
            // text then ties the float form to the same number, written with ".0".
            QVERIFY(readings["min_cell_voltage"].is_number_integer());
            QCOMPARE(readings["min_cell_voltage"].get<qint64>(), qint64(2147483647));
            QVERIFY(readings["delta_cell_voltage"].is_number_float());
            QVERIFY(r.body.contains(QLatin1String("2147483647.0")));
            break;
        }
        case sim::FaultKind::BrokenJson:
            QVERIFY(r.ok());
            // An empty body would fail to parse as well, so it is ruled out first.
            QVERIFY(!r.body.isEmpty());
            QVERIFY(parseJson(r.body).is_discarded());
            break;
        case sim::FaultKind::JsonArray:
            QVERIFY(parseJson(r.body).is_array());
            break;
        case sim::FaultKind::EmptySensor: {
            const Json j = parseJson(r.body);
            QVERIFY(j.is_object());
            if (j.contains("sensor"))
                QVERIFY(j["sensor"].is_object() && j["sensor"].empty());
            // Covers the flat shape, where there is no "sensor" object to be empty and the
            // readings must be missing from the top level.
            QVERIFY(!j.contains("state_of_charge") && !j.contains("total_voltage"));
            break;
        }
        case sim::FaultKind::Latin1: {
            QVERIFY2(r.contentType.contains(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive),
                     qPrintable(r.contentType));
            // The bytes really are Latin-1: "ü" is the one byte 0xFC, not the UTF-8 pair.
            QVERIFY(r.bytes.contains("S\xFC"
                                     "d"));
            QVERIFY(!r.bytes.contains("\xC3\xBC"));
            // The body is the decoded text, so the umlauts come out right only if the client went
            // by the declared charset.
            QVERIFY2(r.body.contains(QStringLiteral("Gerätehaus Süd")), qPrintable(r.body.left(200)));
            QVERIFY(parseJson(r.body).is_object());
            break;
        }
        case sim::FaultKind::Oversized: {
            // Under the client's default size limit the reply is cut off and reported as too
            // large.
            QVERIFY(r.tooLarge);
            QVERIFY(!r.ok());
            if (module)
                break; // the module's body is built the same way
            // Read whole, it is tens of megabytes of valid JSON.
            const HttpResult whole = f->get(url(module, pack), 20s, 0);
            // The last argument of 0 lifts that limit for this one request.
            QVERIFY(whole.ok());
            QVERIFY(whole.bytes.size() >= 30 * 1024 * 1024);
            // Past the application's own limit, so read with a larger one.
            const auto decoded = readJson(whole.body, nullptr, JsonLimits{64 * 1024 * 1024, 256});
            QVERIFY(decoded && decoded->is_object());
            break;
        }
        case sim::FaultKind::DropMidBody:
            QVERIFY(!r.ok());
            QVERIFY(!r.error.isEmpty());
            break;
        case sim::FaultKind::StaleTs: {
            const Json j = parseJson(r.body);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            qint64 ts = 0;
            // The timestamp comes either as epoch seconds or as text without a zone. The "Z"
            // appended to the text makes it parse as UTC; otherwise it would be read as local time
            // and be off by the zone's offset.
            if (j["ts"].is_number_integer()) {
                ts = j["ts"].get<qint64>();
            } else {
                ts = QDateTime::fromString(jsonString(j["ts"]) + QStringLiteral("Z"),
                                           QStringLiteral("yyyy-MM-dd HH:mm:sst"))
                         .toSecsSinceEpoch();
                QCOMPARE(jsonString(j["last_update"]), jsonString(j["ts"]));
            }
            // The age must lie between 7200 and 14400 seconds, which leaves room for the time the
            // request takes.
            QVERIFY2(now - ts > 2 * 3600 && now - ts < 4 * 3600, qPrintable(r.body.left(200)));
            break;
        }
        // A kind added to the table without a case of its own fails here instead of passing
        // unchecked.
        default:
            QFAIL("kind not covered");
        }
        expectHealthy(module, pack);
    }

    // A late reply for a client that is gone, for every path that can be faulted, many at once.
    void lateRepliesToVanishedClients() {
        sim::Fault late;
        late.kind = sim::FaultKind::Late;
        // Six times the client's 50 ms deadline, so each request is abandoned long before its
        // reply is due.
        late.delayMs = 300;
        for (int p = 0; p < f->sim.packCount(); ++p)
            f->sim.setFault(f->sim.deviceCode(p), late);
        f->sim.setFault(QStringLiteral("/ota/manifest.json"), late);
        {
            // The client lives only in this block, so it is destroyed before the wait below,
            // during which the last replies come due.
            HttpClient client;
            HttpOptions o;
            o.deadline = 50ms;
            for (int p = 0; p < f->sim.packCount(); ++p) {
                (void)QCoro::waitFor(client.get(f->telemetryUrl(p), o));
                (void)QCoro::waitFor(client.get(url(true, p), o));
                (void)QCoro::waitFor(client.get(
                    QStringLiteral("http://") + f->sim.moduleParamsAddress(p) + QStringLiteral("/data"), o));
            }
            (void)QCoro::waitFor(
                client.get(f->sim.serverAddress() + QStringLiteral("/ota/manifest.json"), o));
        }
        // The last request went out about 50 ms before the block ended, so its reply is due some
        // 250 ms into this wait. qWait keeps the event loop running meanwhile.
        QTest::qWait(600);
        f->sim.clearFaults();
        QVERIFY(f->get(f->sim.serverAddress() + QStringLiteral("/ota/manifest.json")).ok());
        expectHealthy(false, 0);
        expectHealthy(true, 0);
    }

    void serverPathFault() {
        sim::Fault fault;
        fault.kind = sim::FaultKind::Status;
        fault.status = 502;
        // A fault can be keyed by a server path as well as by a device code.
        f->sim.setFault(QStringLiteral("/app_import_devices.php"), fault);
        QCOMPARE(f->post(f->sim.serverAddress() + QStringLiteral("/app_import_devices.php"),
                         R"({"username":"demo","password":"demo-pass"})")
                     .status,
                 502);
        f->sim.clearFaults();
    }

    void otaReplyWithout200() {
        const int pack = 2;
        sim::Fault fault;
        fault.kind = sim::FaultKind::OtaNot200;
        fault.status = 500;
        f->sim.setFault(f->sim.deviceCode(pack), fault);
        const QString host = f->sim.moduleHost(pack);
        const QByteArray image = f->sim.firmwareImage();
        // The request is written by hand so that the reply can be checked as raw bytes.
        // Content-Length must match the image exactly, and "Connection: close" lets the end of the
        // connection mark the end of the reply.
        const QByteArray head =
            QStringLiteral("POST /ota HTTP/1.1\r\nHost: %1:7000\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Length: %2\r\nConnection: close\r\n\r\n")
                .arg(host)
                .arg(image.size())
                .toUtf8();
        const QByteArray reply = rawExchange(host, 7000, head + image);
        QVERIFY2(reply.startsWith("HTTP/1.1 500"), reply.constData());
        QVERIFY(!reply.contains("200 OK"));
        // The upload is recorded even though the answer was 500. The count of one also relies on
        // no earlier test having uploaded to this pack.
        QCOMPARE(f->sim.otaUploads(pack).size(), 1);
        f->sim.clearFaults();
    }

    void accessPointStatus() {
        sim::Fault fault;
        fault.kind = sim::FaultKind::Status;
        fault.status = 500;
        f->sim.setFault(QStringLiteral("ap"), fault);
        const HttpResult r =
            f->post(QStringLiteral("http://") + f->sim.accessPointAddress() + QStringLiteral("/wifi_save"),
                    "ssid=a&password=b", "application/x-www-form-urlencoded");
        QCOMPARE(r.status, 500);
        // Unlike the upload above, a faulted save leaves no record. This needs the list to be
        // empty beforehand, so a test that saves successfully must not run earlier on the same
        // fixture.
        QVERIFY(f->sim.wifiSaves().isEmpty());
        f->sim.clearFaults();
    }
};

QTEST_GUILESS_MAIN(TestSimFaults)
#include "test_sim_faults.moc"

/*
 * Runs the detail screen's poller against the simulator or a stub server and checks what it keeps,
 * shows and logs after good, failed and odd replies. Apart from unwrapRules(), the tests build a
 * Detail, store the battery list as JSON in the preferences, open a DetailPoller at a position in
 * that list and wait for pollFinished. The list must be stored before the poller starts, because
 * the poller reads it then and on each reload. The default period is an hour, so further polls are
 * started by calling _fetchData() directly. Every row has its own log capture, which is searched
 * for the access token at the end.
 */
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/sim_services.h"
#include "support/stub_server.h"

#include <QCoroTask>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

// The simulator gets this as its access token, so cleanup() has one known text to look for in the
// log.
const QString kToken = QStringLiteral("Dt4_tokenValue");

// Fixed telemetry and manifest, for payloads the simulator never sends.
struct Stub : testsupport::StubServer {
    // The handlers read the fields when a request arrives, so a test may fill in telemetry after
    // building the stub, as long as it does so before the first poll.
    Stub() {
        server.route(QStringLiteral("/data.php"), [this] {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), telemetry);
        });
        server.route(QStringLiteral("/ota/manifest.json"),
                     [this] { return QHttpServerResponse(QByteArrayLiteral("application/json"), manifest); });
    }
    QByteArray telemetry;
    // The version differs from the 1.0.0 that readingWithoutCurrent() reports, so that test sees
    // an update on offer.
    QByteArray manifest = QByteArrayLiteral(R"({"version":"9.9.9","bin":"fw.bin"})");
};

// The simulator on loopback, an in-memory preference store, the real HTTP client and one detail
// poller with short waits and a long period, so that only the polls a test starts run.
struct Detail : testsupport::SimServices {
    Detail() : SimServices(simOptions()) { useServer(sim.serverAddress()); }
    // Static because its result is an argument of the base class constructor, which runs before
    // the rest of this object exists.
    static sim::SimOptions simOptions() {
        sim::SimOptions o;
        o.packs = 3;
        o.token = kToken;
        return o;
    }
    // The vendor server (telemetry base and manifest) the poller talks to.
    void useServer(const QString& address) {
        // The old poller was built on the services that are about to be connected elsewhere, so it
        // goes first.
        poller.reset();
        connect(address);
        // The address is stored before the settings are loaded, so that the loaded ones name this
        // server. The grid voltage can follow later: the poller reads it when it starts.
        prefs->set(prefkeys::baseUrl, address);
        app->configStore().loadGlobalSettings();
        prefs->set(prefkeys::gridVoltage, QStringLiteral("230V"));
    }
    QString code(int pack) const { return sim.deviceCode(pack); }
    Json direct(int pack) const {
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), code(pack), QStringLiteral("B%1").arg(pack),
                             true, ConnectionMethod::directServer, {}, false)
            .toJson();
    }
    Json custom(int pack) const {
        // Blanks and a trailing "/" around the stored module address are tolerated.
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), code(pack), {}, true,
                             ConnectionMethod::customDNS,
                             QStringLiteral(" ") + sim.moduleHost(pack) + QStringLiteral("/ "), true)
            .toJson();
    }
    // Replaces the whole list. A poller that is already open learns of it only through
    // _loadConfigAndStartFetching().
    void setConfigs(const std::vector<Json>& configs) {
        Json array = Json::array();
        for (const auto& c : configs)
            array.push_back(c);
        prefs->set(prefkeys::batteryConfigs, dumpJson(array));
    }
    // Makes the poller without starting it, so that a test can still change its waits. The index
    // is a position in the stored list, not a pack number. The connect wait of two hours cannot
    // end during a test unless the test shortens it.
    DetailPoller& open(int index) {
        poller = std::make_unique<DetailPoller>(*app, index);
        poller->pollPeriod = 1h;
        poller->connectWait = 2h;
        return *poller;
    }
    // Opens the poller at `index` and waits for its first poll.
    bool openAndPoll(int index) {
        DetailPoller& p = open(index);
        // The spy must exist before start(), since a poll that sends no request may finish inside
        // that call. For the same reason the count is looked at first: wait() only notices a
        // signal that comes after it was called.
        QSignalSpy done(&p, &DetailPoller::pollFinished);
        p.start();
        return done.count() > 0 || done.wait(15000);
    }
    // Counts running timers by their interval: 3,600,000 ms for the default period. The connect
    // wait has 7,200,000 ms and is not counted, so the two values must stay different.
    int activePollTimers() const {
        const auto timers = poller->findChildren<QTimer*>();
        return int(std::count_if(timers.begin(), timers.end(), [this](QTimer* t) {
            return t->isActive() && t->interval() == int(poller->pollPeriod.count());
        }));
    }
    // Closing the poller aborts its requests; the client is then given time to finish with them
    // while the services of the base class still exist.
    ~Detail() {
        poller.reset();
        waitForIdleClient();
    }

    std::unique_ptr<DetailPoller> poller;
};

} // namespace

// Several tables below carry the fault as a column of its own type.
Q_DECLARE_METATYPE(sim::FaultKind)

// The detail screen's polling loop against the stand-in server and modules over real HTTP.
class TestDetailPoller : public QObject {
    Q_OBJECT

    LogCapture* m_log = nullptr;

private slots:
    void init() { m_log = new LogCapture; }
    void cleanup() {
        // The test function has returned and its Detail is gone, so lines written while the poller
        // closed are searched too. The capture is deleted only afterwards.
        for (const QString& line : LogCapture::lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
        delete m_log;
    }

    // How the detail screen unwraps a reply, and the warning lines of an unusable one.
    void unwrapRules_data() {
        // 0 is the direct server and 1 the module's own address, the numbers that stored
        // configurations use for connectionMethod.
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("map"); // compact JSON, kept even when unusable
        QTest::addColumn<QStringList>("lines");
        const QString sensorEmpty =
            QStringLiteral("Warning: 'sensor' key found but data is empty/unexpected.");
        const QString noSensor = QStringLiteral("Warning: Direct Server data missing 'sensor' Map.");
        const QString customEmpty = QStringLiteral("Warning: Custom DNS payload empty/unexpected.");
        // For the direct server only the content of "sensor" counts: the version and the time
        // beside it stay out of the map.
        QTest::newRow("direct copies nothing")
            << 0 << R"({"sensor":{"state_of_charge":50},"firmware_version":"1.2","ts":"x"})" << true
            << R"({"state_of_charge":50})" << QStringList();
        // A "sensor" object without any main reading is unusable, but its map is still handed
        // back, here with cell_count.
        QTest::newRow("direct without main readings") << 0 << R"({"sensor":{"cell_count":16}})" << false
                                                      << R"({"cell_count":16})" << QStringList{sensorEmpty};
        QTest::newRow("direct empty sensor")
            << 0 << R"({"sensor":{}})" << false << "{}" << QStringList{sensorEmpty};
        // Readings at the top level are refused from the direct server, though the flat module row
        // below accepts the same layout.
        QTest::newRow("direct flat") << 0 << R"({"total_voltage":52})" << false << "{}"
                                     << QStringList{noSensor};
        QTest::newRow("direct sensor not object")
            << 0 << R"({"sensor":[1]})" << false << "{}" << QStringList{noSensor};
        // From a module, the version beside "sensor" is copied into the map as text, so the number
        // 2 becomes "2"; in the next row null becomes an empty text.
        QTest::newRow("module nested, version as text")
            << 1 << R"({"sensor":{"total_voltage":52},"firmware_version":2})" << true
            << R"({"total_voltage":52,"firmware_version":"2"})" << QStringList();
        QTest::newRow("module nested, null version")
            << 1 << R"({"sensor":{"total_voltage":52},"firmware_version":null})" << true
            << R"({"total_voltage":52,"firmware_version":""})" << QStringList();
        // Nothing is copied when the readings are already at the top level, so the version keeps
        // its type and stays the number 2.
        QTest::newRow("module flat keeps its own version")
            << 1 << R"({"total_voltage":52,"firmware_version":2})" << true
            << R"({"total_voltage":52,"firmware_version":2})" << QStringList();
        // The version is copied before the map is judged, which is why it appears in the list of
        // keys although the reply is unusable.
        QTest::newRow("module without readings lists its keys")
            << 1 << R"({"sensor":{"uptime":5},"firmware_version":"1.0"})" << false
            << R"({"uptime":5,"firmware_version":"1.0"})"
            << QStringList{customEmpty, QStringLiteral("Custom DNS keys: [uptime, firmware_version]")};
        QTest::newRow("module empty object")
            << 1 << "{}" << false << "{}" << QStringList{customEmpty, QStringLiteral("Custom DNS keys: []")};
    }
    void unwrapRules() {
        QFETCH(int, method);
        QFETCH(QString, body);
        QFETCH(bool, usable);
        QFETCH(QString, map);
        QFETCH(QStringList, lines);
        // Calls the unwrapping directly with the options the poller uses for this method. The log
        // is compared as a whole, so an extra warning fails the row too.
        const auto out = TelemetryClient::unwrapSensorMap(
            Json::parse(body.toStdString()),
            method == 0 ? ConnectionMethod::directServer : ConnectionMethod::customDNS, QStringLiteral("C1"),
            body, DetailPoller::unwrapOptions(method));
        QCOMPARE(out.usable, usable);
        QCOMPARE(dumpJson(out.map), map);
        QCOMPARE(LogCapture::lines(), lines);
    }

    void goodReading_data() {
        QTest::addColumn<bool>("module");
        QTest::addColumn<bool>("flat");
        QTest::addColumn<sim::FaultKind>("fault");
        QTest::newRow("direct") << false << false << sim::FaultKind::None;
        QTest::newRow("module") << true << false << sim::FaultKind::None;
        QTest::newRow("flat module") << true << true << sim::FaultKind::None;
        QTest::newRow("direct nan words") << false << false << sim::FaultKind::NanWords;
        QTest::newRow("module nan words") << true << false << sim::FaultKind::NanWords;
    }
    void goodReading() {
        QFETCH(bool, module);
        QFETCH(bool, flat);
        QFETCH(sim::FaultKind, fault);
        Detail d;
        QVERIFY(d.started);
        // Also set in the direct rows, where flat is false and the module is not asked.
        d.sim.setModuleFlat(0, flat);
        d.sim.setFault(d.code(0), {fault});
        d.setConfigs({module ? d.custom(0) : d.direct(0)});
        QVERIFY(d.openAndPoll(0));

        const DetailPoller& p = *d.poller;
        QVERIFY(!p.isLoadingConfig());
        QVERIFY(p.hasReading());
        QVERIFY(p.isOnline());
        QCOMPARE(p.gridVoltage(), QStringLiteral("230V"));
        QVERIFY(sensorNumber(p.readings(), "state_of_charge"));
        QVERIFY(p.readings().contains("cell_voltage_1"));
        QVERIFY(!p.moduleFirmware().isEmpty());
        // The module's address is known both ways, whether the readings came from the server or
        // from the module itself.
        QCOMPARE(p.moduleLocalIp(), d.sim.moduleHost(0));
        QVERIFY(p.pollTimer() && p.pollTimer()->isActive());
        // Both words must be stored as JSON null. A zero would look like a real measurement of no
        // current.
        if (fault == sim::FaultKind::NanWords) {
            // A "nan" word is no reading: held as null, never as 0.
            QCOMPARE(dumpJson(p.readings().at("current")), QStringLiteral("null"));
            QCOMPARE(dumpJson(p.readings().at("power")), QStringLiteral("null"));
        }
        if (module) {
            // The configured address has blanks and a slash around it; the logged one must be
            // trimmed, with the port and path added.
            const QString url =
                QStringLiteral("http://") + d.sim.moduleHost(0) + QStringLiteral(":7000/data?refresh=");
            QVERIFY(LogCapture::hasPrefix(QStringLiteral("Attempting Custom DNS fetch from URL: ") + url));
            QVERIFY(LogCapture::has(QStringLiteral("Custom DNS URL: http://") + d.sim.moduleHost(0)));
        } else {
            QVERIFY(!p.readingTimeText().isEmpty()); // the server's "ts" is text
            // The address is logged with the token replaced by "***", while the device code stays
            // readable.
            QVERIFY(LogCapture::hasPrefix(QStringLiteral("Attempting Direct Server fetch from URL: ") +
                                          d.sim.serverAddress() +
                                          QStringLiteral("/data.php?token=***&unique_code=") + d.code(0)));
            QVERIFY(LogCapture::has(QStringLiteral("Base URL: ") + d.sim.serverAddress() +
                                    QStringLiteral(", Unique Code: ") + d.code(0)));
        }
        QVERIFY(LogCapture::has(QStringLiteral("[Grid] Loaded grid voltage: \"230V\"")));
    }

    // A stored grid voltage of 10 MB is logged cut (and kept whole for the reading rules).
    void hugeGridVoltageIsLoggedCut() {
        Detail d;
        QVERIFY(d.started);
        // 10 << 20 is 10,485,760 characters. It is stored after the Detail was built, because
        // useServer() writes "230V" there.
        const QString huge(10 << 20, QLatin1Char('2'));
        d.prefs->set(prefkeys::gridVoltage, huge);
        d.setConfigs({d.direct(0)});
        QVERIFY(d.openAndPoll(0));
        QCOMPARE(d.poller->gridVoltage().size(), huge.size());
        // The log shows the first 15 characters and an ellipsis, while the line above checks that
        // the poller kept the full length.
        QVERIFY(LogCapture::has(QStringLiteral("[Grid] Loaded grid voltage: \"") +
                                QString(15, QLatin1Char('2')) + QChar(0x2026) + QStringLiteral("\"")));
        // Covers the other lines as well, in case the text gets into one of them; the failure
        // message itself is cut to 200 characters.
        for (const QString& line : LogCapture::lines())
            QVERIFY2(line.size() < 400, qPrintable(line.left(200)));
    }

    // Failures mark the battery offline, log one line and keep the previous reading.
    void failureKeepsReading_data() {
        QTest::addColumn<sim::FaultKind>("fault");
        // The status code in the "status" row and the delay in milliseconds in the "late" row; the
        // other rows do not need it.
        QTest::addColumn<int>("arg");
        QTest::addColumn<QString>("line");
        QTest::newRow("status") << sim::FaultKind::Status << 503 << "Warning: HTTP status code 503 from ";
        QTest::newRow("late") << sim::FaultKind::Late << 3000 << "Error fetching data from ";
        QTest::newRow("broken json") << sim::FaultKind::BrokenJson << 0 << "Error fetching data from ";
        QTest::newRow("array") << sim::FaultKind::JsonArray << 0 << "Error fetching data from ";
        QTest::newRow("empty sensor") << sim::FaultKind::EmptySensor << 0
                                      << "Warning: 'sensor' key found but data is empty/unexpected.";
    }
    void failureKeepsReading() {
        QFETCH(sim::FaultKind, fault);
        QFETCH(int, arg);
        QFETCH(QString, line);
        Detail d;
        QVERIFY(d.started);
        d.setConfigs({d.direct(0)});
        QVERIFY(d.openAndPoll(0));
        DetailPoller& p = *d.poller;
        QVERIFY(p.isOnline());
        const Json before = p.readings();

        sim::Fault f{fault};
        f.status = arg;
        f.delayMs = arg;
        d.sim.setFault(d.code(0), f);
        // Shortened only after the first good poll, so that poll had its normal time. The late row
        // answers after 3000 ms and so runs into this deadline.
        p.requestDeadline = 500ms;
        QSignalSpy done(&p, &DetailPoller::pollFinished);
        // The next tick is an hour away, so the failing poll is started by hand.
        p._fetchData();
        QVERIFY(done.count() > 0 || done.wait(15000));

        // hasReading() and readings() part ways here: the flag falls with the failed poll, while
        // the old values can still be read.
        QVERIFY(!p.hasReading());
        QVERIFY(!p.isOnline());
        QVERIFY2(LogCapture::hasPrefix(line), qPrintable(LogCapture::lines().join(u'\n')));
        // An empty sensor is a reply that arrived and was unwrapped, so its empty map takes the
        // place of the old one. In the other rows no map was produced and the old one stays.
        if (fault == sim::FaultKind::EmptySensor)
            QVERIFY(p.readings() == Json::object()); // an unusable reading still replaces it
        else
            QVERIFY(p.readings() == before);
        if (line.startsWith(QLatin1String("Error fetching data from ")) ||
            line.startsWith(QLatin1String("Warning: HTTP")))
            QVERIFY(
                LogCapture::hasPrefix(line + d.sim.serverAddress() + QStringLiteral("/data.php?token=***&")));
    }

    // A payload with charge and voltage but no current is a reading, but not online; a firmware
    // version only at the top level feeds the check while the shown version stays empty.
    void readingWithoutCurrent() {
        Detail d;
        Stub stub;
        QVERIFY(stub.port);
        stub.telemetry =
            R"({"sensor":{"state_of_charge":50,"total_voltage":52.1},"firmware_version":"1.0.0","ts":"2024-05-01 10:11:12"})";
        // Points the services at the stub in place of the simulator that the Detail was built
        // with.
        d.useServer(stub.address());
        d.setConfigs({d.direct(0)});
        QVERIFY(d.openAndPoll(0));
        const DetailPoller& p = *d.poller;
        QVERIFY(p.hasReading());
        QVERIFY(!p.isOnline());
        // The shown version comes from the sensor map, and nothing is copied into that map from
        // the top level of a direct reply. The check still sees 1.0.0, finds 9.9.9 released and
        // offers the update.
        QCOMPARE(p.moduleFirmware(), QString());
        QCOMPARE(p.releasedFirmware(), QStringLiteral("9.9.9"));
        QVERIFY(p.firmwareUpdateAvailable());
        QCOMPARE(p.readingTimeText(), QStringLiteral("2024-05-01 10:11:12"));
    }

    // A JSON null is an absent value: the notes are empty text and the method is the first one,
    // and the poll succeeds as it does when the key is missing.
    void nullsAreAbsentValues_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArray>("telemetry");
        QTest::addColumn<QString>("localIp");
        QTest::addColumn<QString>("lastUpdate");
        const QString direct = QStringLiteral(R"({"id":"a","uniqueCode":"OSV1001","connectionMethod":0})");
        QTest::newRow("local_ip null")
            << direct
            << QByteArray(
                   R"({"sensor":{"state_of_charge":50,"total_voltage":52.1,"current":3},"local_ip":null,"last_update":"2024-05-01 10:11:12"})")
            << ""
            << "2024-05-01 10:11:12";
        QTest::newRow("last_update null")
            << direct
            << QByteArray(
                   R"({"sensor":{"state_of_charge":50,"total_voltage":52.1,"current":3},"local_ip":"10.0.0.5","last_update":null})")
            << "10.0.0.5"
            << "";
        QTest::newRow("connectionMethod null")
            << QStringLiteral(R"({"id":"a","uniqueCode":"OSV1001","connectionMethod":null})")
            << QByteArray(
                   R"({"sensor":{"state_of_charge":50,"total_voltage":52.1,"current":3},"local_ip":"10.0.0.5"})")
            << "10.0.0.5"
            << "";
    }
    void nullsAreAbsentValues() {
        QFETCH(QString, config);
        QFETCH(QByteArray, telemetry);
        QFETCH(QString, localIp);
        QFETCH(QString, lastUpdate);
        Detail d;
        Stub stub;
        QVERIFY(stub.port);
        stub.telemetry = telemetry;
        d.useServer(stub.address());
        // The text is stored as written instead of going through BatteryConfig, so that the null
        // reaches the poller.
        d.prefs->set(prefkeys::batteryConfigs, QString(QStringLiteral("[") + config + QStringLiteral("]")));
        QVERIFY(d.openAndPoll(0));
        const DetailPoller& p = *d.poller;
        QVERIFY2(p.isOnline(), qPrintable(LogCapture::lines().join(u'\n')));
        QCOMPARE(p.moduleLocalIp(), localIp);
        QCOMPARE(p.lastUpdateNote(), lastUpdate);
        QVERIFY(!LogCapture::hasPrefix(QStringLiteral("Error")));
    }

    // The battery was deleted in the settings screen: the reload finds its position out of
    // range, stops polling, and a poll still under way does not bring the reading back.
    void deletedBatteryStopsPolling() {
        Detail d;
        QVERIFY(d.started);
        d.setConfigs({d.direct(0), d.direct(1)});
        QVERIFY(d.openAndPoll(1));
        DetailPoller& p = *d.poller;
        QVERIFY(p.isOnline());
        QVERIFY(p.pollTimer()->isActive());

        sim::Fault slow{sim::FaultKind::Late};
        // Long enough for the reply to arrive after the reload, yet still a good reply: it must be
        // ignored because the battery is gone, not because the poll failed.
        slow.delayMs = 300;
        d.sim.setFault(d.code(1), slow);
        QSignalSpy done(&p, &DetailPoller::pollFinished);
        p._fetchData(); // still under way when the settings screen closes
        // One battery is left, so position 1 no longer exists.
        d.setConfigs({d.direct(0)});
        QCoro::waitFor(p._loadConfigAndStartFetching());
        QVERIFY(LogCapture::has(
            QStringLiteral("Error: Battery config index 1 is out of bounds. Total configs: 1")));
        QVERIFY(!p.hasReading());
        // The timer stopped but the object remains, unlike in configErrors(), where no timer was
        // ever made.
        QVERIFY(!p.pollTimer()->isActive());
        QCOMPARE(d.activePollTimers(), 0);

        // The outdated poll still reports that it finished. Only after that do the checks below
        // show that its reading was not taken over.
        QVERIFY(done.count() > 0 || done.wait(15000));
        QVERIFY(!p.hasReading());
        QVERIFY(!p.isOnline());
    }

    void firmwareCheck_data() {
        QTest::addColumn<int>("pack");
        QTest::addColumn<sim::FaultKind>("manifestFault");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("released");
        QTest::addColumn<bool>("failureLogged");
        // Pack 1 runs the released firmware; the others an older one.
        QTest::newRow("equal") << 1 << sim::FaultKind::None << false << true << false;
        QTest::newRow("different") << 0 << sim::FaultKind::None << true << true << false;
        // A manifest that is not there is a normal case: no released version, no update and no
        // error line. Only an unreadable manifest is logged.
        QTest::newRow("missing") << 0 << sim::FaultKind::Status << false << false << false;
        QTest::newRow("broken") << 0 << sim::FaultKind::BrokenJson << false << false << true;
    }
    void firmwareCheck() {
        QFETCH(int, pack);
        QFETCH(sim::FaultKind, manifestFault);
        QFETCH(bool, update);
        QFETCH(bool, released);
        QFETCH(bool, failureLogged);
        Detail d;
        QVERIFY(d.started);
        sim::Fault f{manifestFault};
        // Takes effect in the "missing" row, whose fault is a status.
        f.status = 404;
        d.sim.setFault(QStringLiteral("/ota/manifest.json"), f);
        // The chosen pack is the only entry in the list, so the poller opens position 0 whatever
        // the pack number is.
        d.setConfigs({d.direct(pack)});
        QVERIFY(d.openAndPoll(0));
        const DetailPoller& p = *d.poller;
        QVERIFY(p.isOnline()); // the poll completes whatever the manifest did
        QCOMPARE(p.firmwareUpdateAvailable(), update);
        QCOMPARE(p.releasedFirmware(), released ? d.sim.latestFirmwareVersion() : QString());
        QCOMPARE(LogCapture::hasPrefix(QStringLiteral("Error fetching manifest.json: ")), failureLogged);
        // The line names the telemetry address although the telemetry itself arrived: the failure
        // of the manifest is reported under the address of the poll it belongs to.
        if (failureLogged)
            QVERIFY(LogCapture::hasPrefix(QStringLiteral("OSTREVA DIRECT FETCH FAILED URL: ") +
                                          d.sim.serverAddress() + QStringLiteral("/data.php?token=***&")));
    }

    void configErrors_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("line");
        // Positions start at 0, so with one battery an index of 1 is already the first invalid
        // one.
        QTest::newRow("index = length") << R"([{"id":"a","uniqueCode":"OSV1001"}])" << 1
                                        << "Error: Battery config index 1 is out of bounds. Total configs: 1";
        QTest::newRow("negative index")
            << R"([{"id":"a","uniqueCode":"OSV1001"}])" << -1
            << "Error: Battery config index -1 is out of bounds. Total configs: 1";
        // Valid JSON of the wrong kind ends with the same message as text that is no JSON at all.
        QTest::newRow("not a list") << R"({"id":"a"})" << 0 << "Error decoding battery_configs: ";
        QTest::newRow("not json") << "[{" << 0 << "Error decoding battery_configs: ";
    }
    void configErrors() {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, line);
        Detail d;
        d.prefs->set(prefkeys::batteryConfigs, stored);
        DetailPoller& p = d.open(index);
        QSignalSpy changed(&p, &DetailPoller::changed);
        p.start();
        // No waiting here: a faulty list must be reported before start() returns.
        QVERIFY(changed.count() > 0);
        QVERIFY(!p.isLoadingConfig());
        QVERIFY(p.batteryConfig().empty());
        QVERIFY(!p.hasReading());
        QVERIFY(LogCapture::hasPrefix(line));
        // With no battery to show there is nothing to repeat, so the timer is not even created and
        // no request goes out.
        QCOMPARE(p.pollTimer(), nullptr);
        QCOMPARE(d.http.inFlight(), 0);
    }

    void unknownMethodAndMissingAddress_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("line");
        // A code made of blanks counts as missing, and so does the blank module address in the
        // next row.
        QTest::newRow("no code")
            << R"({"id":"a","uniqueCode":"  ","connectionMethod":0})"
            << "Error: Direct Server configuration missing Unique Code, Secret Token, or Base URL.";
        QTest::newRow("no module address")
            << R"({"id":"a","uniqueCode":"OSV1001","connectionMethod":1,"dnsUrl":" "})"
            << "Error: Custom DNS URL not configured for this battery.";
        QTest::newRow("unknown method") << R"({"id":"a","uniqueCode":"OSV1001","connectionMethod":7})"
                                        << "Error: Unknown connection method configured for this battery.";
    }
    void unknownMethodAndMissingAddress() {
        QFETCH(QString, config);
        QFETCH(QString, line);
        Detail d;
        d.prefs->set(prefkeys::batteryConfigs, QString(QStringLiteral("[") + config + QStringLiteral("]")));
        // A poll that cannot be sent must still emit pollFinished; otherwise whoever waits for it
        // would hang until the timeout.
        QVERIFY(d.openAndPoll(0));
        QVERIFY(!d.poller->hasReading());
        QVERIFY(LogCapture::has(line));
        QCOMPARE(d.http.inFlight(), 0);
    }

    // Returning from the settings screen several times leaves one running poll timer.
    void reloadKeepsOneTimer() {
        Detail d;
        QVERIFY(d.started);
        d.setConfigs({d.direct(0)});
        QVERIFY(d.openAndPoll(0));
        // Each reload starts a poll of its own. A timer added instead of restarted would bring the
        // count below to five.
        for (int i = 0; i < 4; ++i)
            QCoro::waitFor(d.poller->_loadConfigAndStartFetching());
        QCOMPARE(d.activePollTimers(), 1);
        // The polls from the reloads may still be running, so the test waits until the client has
        // nothing left in flight.
        QVERIFY(QTest::qWaitFor([&] { return d.http.inFlight() == 0; }, 15000));
    }

    // The connect wait: without a reading it ends in "unable to connect", after one it never does.
    void connectWait_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("failing") << true;
        QTest::newRow("answering") << false;
    }
    void connectWait() {
        QFETCH(bool, failing);
        Detail d;
        QVERIFY(d.started);
        if (failing)
            d.sim.setFault(d.code(0), {sim::FaultKind::Status});
        d.setConfigs({d.direct(0)});
        DetailPoller& p = d.open(0);
        // Set before start(), which begins the wait.
        p.connectWait = 400ms;
        QSignalSpy done(&p, &DetailPoller::pollFinished);
        p.start();
        // With a real request the signal can only come from the event loop after start() has
        // returned, so the count need not be checked first.
        QVERIFY(done.wait(15000));
        if (!failing) {
            // Later polls fail: still no "unable to connect".
            d.sim.setFault(d.code(0), {sim::FaultKind::Status});
            p._fetchData();
            QVERIFY(done.wait(15000));
            QVERIFY(!p.hasReading());
        }
        // 600 ms on top of the polls is longer than the wait of 400 ms, so the wait has run out by
        // now if it was still active.
        QTest::qWait(600);
        QCOMPARE(p.connectWaitOver(), failing);
    }

    // Ticks start polls without waiting for the previous one; closing aborts what is in flight.
    void ticksOverlapAndCloseAborts() {
        Detail d;
        QVERIFY(d.started);
        d.setConfigs({d.direct(0)});
        sim::Fault slow{sim::FaultKind::Late};
        // With a reply after 4000 ms and a tick every 50 ms, the requests pile up. Three at once
        // could never be reached if a tick waited for the poll before it.
        slow.delayMs = 4000;
        d.sim.setFault(d.code(0), slow);
        DetailPoller& p = d.open(0);
        p.pollPeriod = 50ms;
        p.start();
        QTRY_VERIFY_WITH_TIMEOUT(d.http.inFlight() >= 3, 5000);
        d.poller.reset();
        QTRY_COMPARE_WITH_TIMEOUT(d.http.inFlight(), 0, 5000);
    }
};

// The poller needs an event loop for its timers and HTTP, but no display, so the test runs without
// a GUI application.
QTEST_GUILESS_MAIN(TestDetailPoller)
#include "test_detail_poller.moc"

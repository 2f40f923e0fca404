#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/network_info.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/sim_services.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("Fl3_tokenValue");

// The simulator on loopback, an in-memory preference store, the real HTTP client and one
// poller held by the test, with a long period so that only the cycles a test
// starts run.
struct Fleet : testsupport::SimServices {
    explicit Fleet(int packs) : SimServices(simOptions(packs)) {
        connect(sim.serverAddress());
        // The application's own loop is taken over and let go, so that it stops: the poller
        // under test is the only one sending requests.
        app->fleetPoller().hold(&holder);
        app->fleetPoller().release(&holder);
        poller = std::make_unique<FleetPoller>(app->configStore(), http, app->endpoints());
        poller->setPeriod(1h);
        poller->hold(&holder);
        QObject::connect(poller.get(), &FleetPoller::cycleFinished, &holder,
                         [this](const std::vector<SensorMap>& readings) { handedOn.push_back(readings); });
    }

    static sim::SimOptions simOptions(int packs) {
        sim::SimOptions o;
        o.packs = packs;
        o.token = kToken;
        return o;
    }

    QString code(int pack) const { return sim.deviceCode(pack); }
    Json direct(int pack) const {
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), code(pack), {}, true,
                             ConnectionMethod::directServer, {}, false)
            .toJson();
    }
    Json custom(int pack) const {
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), code(pack), {}, true,
                             ConnectionMethod::customDNS, sim.moduleHost(pack), true)
            .toJson();
    }
    void setConfigs(const std::vector<Json>& configs) {
        Json array = Json::array();
        for (const auto& c : configs)
            array.push_back(c);
        prefs->set(prefkeys::batteryConfigs, dumpJson(array));
    }

    // What a reload of the home screen does with the poller: the stored configurations read
    // again, the per-battery lists sized to them, polling restarted.
    void reload() {
        app->configStore().loadGlobalSettings();
        app->configStore().loadBatteryConfigs();
        poller->_initializeBatteryStates();
        poller->_startDataFetching();
    }

    // A reload, then the cycle it starts.
    bool reloadAndCycle() {
        QSignalSpy finished(poller.get(), &FleetPoller::cycleFinished);
        reload();
        return finished.wait(30000);
    }

    int activeTimers() const {
        const auto timers = poller->findChildren<QTimer*>();
        return int(std::count_if(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); }));
    }

    ~Fleet() {
        // Gone before the client, as a screen goes before the application: let aborted
        // requests finish.
        poller.reset();
        waitForIdleClient();
    }

    QObject holder; // stands for the home screen
    std::unique_ptr<FleetPoller> poller;
    // What every end-of-cycle signal carried, in order.
    std::vector<std::vector<SensorMap>> handedOn;
};

} // namespace

Q_DECLARE_METATYPE(sim::FaultKind)

// The fleet polling loop against the stand-in server and modules over real HTTP.
class TestFleetPoller : public QObject {
    Q_OBJECT

    LogCapture* m_log = nullptr;

private slots:
    void init() { m_log = new LogCapture; }
    void cleanup() {
        // The access token never reaches a log line.
        for (const QString& line : LogCapture::lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
        delete m_log;
    }

    void directAndCustomDnsSucceed_data() {
        QTest::addColumn<bool>("flatModule");
        QTest::addColumn<sim::FaultKind>("fault");
        QTest::newRow("plain") << false << sim::FaultKind::None;
        QTest::newRow("flat module") << true << sim::FaultKind::None;
        QTest::newRow("nan words") << false << sim::FaultKind::NanWords;
        QTest::newRow("sentinels") << false << sim::FaultKind::Sentinels;
        QTest::newRow("latin1") << false << sim::FaultKind::Latin1;
    }
    void directAndCustomDnsSucceed() {
        QFETCH(bool, flatModule);
        QFETCH(sim::FaultKind, fault);
        Fleet f(2);
        QVERIFY(f.started);
        f.sim.setModuleFlat(1, flatModule);
        f.sim.setFault(f.code(0), {fault});
        f.sim.setFault(f.code(1), {fault});
        f.setConfigs({f.direct(0), f.custom(1)});
        QVERIFY(f.reloadAndCycle());

        auto& s = *f.poller;
        QCOMPARE(s.batteryConnected(), (std::vector<bool>{true, true}));
        for (int i = 0; i < 2; ++i) {
            const SensorMap& m = s.batteryData()[size_t(i)];
            QVERIFY(sensorNumber(m, "state_of_charge"));
            QVERIFY(sensorNumber(m, "total_voltage"));
            QVERIFY(sensorText(m, "firmware_version"));
            QVERIFY(s.lastUpdate()[size_t(i)].has_value());
            if (fault == sim::FaultKind::NanWords) {
                // A "nan" word is no reading: held as null, never as 0.
                QCOMPARE(dumpJson(m.at("current")), QStringLiteral("null"));
                QCOMPARE(dumpJson(m.at("power")), QStringLiteral("null"));
                QVERIFY(s.absentKeys()[size_t(i)].contains(QStringLiteral("current")));
            }
            if (fault == sim::FaultKind::Sentinels) {
                // The marker, whole or written as a fraction, is no reading: null for every consumer.
                QCOMPARE(dumpJson(m.at("min_cell_voltage")), QStringLiteral("null"));
                QCOMPARE(dumpJson(m.at("delta_cell_voltage")), QStringLiteral("null"));
                QVERIFY(s.absentKeys()[size_t(i)].contains(QStringLiteral("delta_cell_voltage")));
            }
        }
        const QString addr = f.sim.serverAddress();
        QVERIFY(LogCapture::hasPrefix(
            QStringLiteral("[_fetch] Direct Server: ") + f.code(0) + QStringLiteral(" @ ") + addr +
            QStringLiteral("/data.php?token=***&unique_code=") + f.code(0) + QStringLiteral("&refresh=")));
        QVERIFY(LogCapture::hasPrefix(QStringLiteral("[_fetch] Custom DNS: ") + f.code(1) +
                                      QStringLiteral(" @ http://") + f.sim.moduleHost(1) +
                                      QStringLiteral(":7000/data?refresh=")));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(0)));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(1)));
        if (fault == sim::FaultKind::Sentinels)
            QVERIFY(LogCapture::has(
                QStringLiteral("[_fetch] Sanitized sentinel value for key 'min_cell_voltage' in ") +
                f.code(0)));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetchDataForAllBatteries] Fetch cycle complete.")));
        QVERIFY(!s.isFetching());
        QCOMPARE(f.activeTimers(), 1); // the next cycle is scheduled
    }

    // A failing battery is marked not connected, keeps its previous reading and time, and the
    // next battery is still polled.
    void failureKeepsPreviousReading_data() {
        QTest::addColumn<bool>("module");
        QTest::addColumn<sim::FaultKind>("fault");
        QTest::addColumn<int>("arg");
        QTest::addColumn<QString>("line"); // the start of the log line for the failure
        QTest::newRow("404") << false << sim::FaultKind::Status << 404 << "[_fetch] HTTP 404 for OSV1002";
        QTest::newRow("late") << false << sim::FaultKind::Late << 20000 << "[_fetch] HTTP 599 for OSV1002";
        QTest::newRow("drip") << false << sim::FaultKind::Drip << 0 << "[_fetch] HTTP 599 for OSV1002";
        QTest::newRow("broken json") << false << sim::FaultKind::BrokenJson << 0
                                     << "[_fetch] JSON/Processing Error for OSV1002: ";
        QTest::newRow("array")
            << false << sim::FaultKind::JsonArray << 0
            << "[_fetch] Warning: Unexpected Direct Server data structure for OSV1002. Body=[";
        QTest::newRow("empty sensor")
            << false << sim::FaultKind::EmptySensor << 0
            << "[_fetch] Warning: Unexpected Direct Server data structure for OSV1002. Body={";
        QTest::newRow("oversized") << false << sim::FaultKind::Oversized << (5 << 20)
                                   << "[_fetch] Network/Timeout Error for OSV1002: ";
        QTest::newRow("dropped") << false << sim::FaultKind::DropMidBody << 0
                                 << "[_fetch] Network/Timeout Error for OSV1002: ";
        QTest::newRow("module 404") << true << sim::FaultKind::Status << 404
                                    << "[_fetch] HTTP 404 for OSV1002";
        QTest::newRow("module late") << true << sim::FaultKind::Late << 20000
                                     << "[_fetch] HTTP 599 for OSV1002";
        QTest::newRow("module dropped")
            << true << sim::FaultKind::DropMidBody << 0 << "[_fetch] Network/Timeout Error for OSV1002: ";
        QTest::newRow("module broken json")
            << true << sim::FaultKind::BrokenJson << 0 << "[_fetch] JSON/Processing Error for OSV1002: ";
    }
    void failureKeepsPreviousReading() {
        QFETCH(bool, module);
        QFETCH(sim::FaultKind, fault);
        QFETCH(int, arg);
        QFETCH(QString, line);
        Fleet f(3);
        QVERIFY(f.started);
        QCOMPARE(f.code(1), QStringLiteral("OSV1002"));
        // A short limit where the reply is late, instead of waiting for the real 7 s; the other
        // faults keep the real one, so that a slow machine does not turn them into timeouts.
        if (fault == sim::FaultKind::Late || fault == sim::FaultKind::Drip)
            f.poller->setFetchDeadline(400ms);
        f.setConfigs({f.direct(0), module ? f.custom(1) : f.direct(1), f.direct(2)});
        QVERIFY(f.reloadAndCycle());
        QCOMPARE(f.poller->batteryConnected(), (std::vector<bool>{true, true, true}));
        const SensorMap before = f.poller->batteryData()[1];
        const auto beforeTime = f.poller->lastUpdate()[1];

        sim::Fault injected{fault};
        if (fault == sim::FaultKind::Status)
            injected.status = arg;
        if (fault == sim::FaultKind::Late)
            injected.delayMs = arg;
        if (fault == sim::FaultKind::Oversized)
            injected.sizeBytes = arg;
        f.sim.setFault(f.code(1), injected);
        LogCapture::clear();
        QVERIFY(f.reloadAndCycle());

        QCOMPARE(f.poller->batteryConnected(), (std::vector<bool>{true, false, true}));
        QCOMPARE(dumpJson(f.poller->batteryData()[1]), dumpJson(before));
        QCOMPARE(f.poller->lastUpdate()[1], beforeTime);
        QVERIFY2(LogCapture::hasPrefix(line), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for OSV1003")));
        QVERIFY(!LogCapture::has(QStringLiteral("[_fetch] Success for OSV1002")));
    }

    // Each answer is published as it arrives: the first battery before the second is asked,
    // and a failing middle battery shows as not connected from the next publication on.
    void publishesAsTheyArrive() {
        Fleet f(3);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1), f.direct(2)});
        QVERIFY(f.reloadAndCycle());
        f.sim.setFault(f.code(1), {sim::FaultKind::Status, 500});

        int served = 0;
        connect(&f.sim, &sim::Simulator::requestServed, this, [&](const QString&, const QString& path, int) {
            if (path.startsWith(QLatin1String("/data.php")))
                ++served;
        });
        struct Seen {
            int index, servedSoFar;
            std::vector<bool> connected;
        };
        std::vector<Seen> seen;
        connect(f.poller.get(), &FleetPoller::readingChanged, this, [&](int i) {
            seen.push_back({i, served, f.poller->batteryConnected()});
        });
        QVERIFY(f.reloadAndCycle());

        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(seen[0].index, 0);
        QCOMPARE(seen[0].servedSoFar, 1);
        QCOMPARE(seen[0].connected, (std::vector<bool>{true, true, true}));
        QCOMPARE(seen[1].index, 2);
        QCOMPARE(seen[1].servedSoFar, 3);
        QCOMPARE(seen[1].connected, (std::vector<bool>{true, false, true}));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] HTTP 500 for OSV1002")));
    }

    void skipsWithoutAddress_data() {
        QTest::addColumn<QString>("entry"); // "direct-nocode", ...
        QTest::addColumn<bool>("globalCustom");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("line");
        QTest::newRow("direct without code")
            << "direct-nocode" << false << false << "[_fetch] Skipping Direct Server 0: Missing info.";
        QTest::newRow("custom without address")
            << "custom-empty" << false << false << "[_fetch] Skipping Custom DNS 0: Missing dnsUrl.";
        QTest::newRow("custom falls back to global")
            << "custom-blank" << true << true << "[_fetch] Custom DNS: OSV1001 @ http://";
        QTest::newRow("custom without code")
            << "custom-nocode" << false << true << "[_fetch] Custom DNS: no-uniqueCode @ http://";
        QTest::newRow("unknown method")
            << "method-2" << false << false << "[_fetch] Skipping 0: Unknown method.";
        QTest::newRow("not an object")
            << "number" << false << false << "[_fetch] Skipping Direct Server 0: Missing info.";
        QTest::newRow("address that is no request")
            << "custom-port" << false << false << "[_fetch] Network/Timeout Error for OSV1001: ";
    }
    void skipsWithoutAddress() {
        QFETCH(QString, entry);
        QFETCH(bool, globalCustom);
        QFETCH(bool, connected);
        QFETCH(QString, line);
        Fleet f(1);
        QVERIFY(f.started);
        Json c = f.custom(0);
        if (entry == QLatin1String("direct-nocode")) {
            c = f.direct(0);
            c["uniqueCode"] = "";
        } else if (entry == QLatin1String("custom-empty"))
            c["dnsUrl"] = "";
        else if (entry == QLatin1String("custom-blank"))
            c["dnsUrl"] = "   ";
        else if (entry == QLatin1String("custom-nocode"))
            c["uniqueCode"] = "";
        else if (entry == QLatin1String("method-2"))
            c["connectionMethod"] = 2;
        else if (entry == QLatin1String("number"))
            c = 5;
        else if (entry == QLatin1String("custom-port"))
            c["dnsUrl"] = toStd(f.sim.moduleHost(0) + QStringLiteral(":1"));
        if (globalCustom) {
            f.prefs->set(prefkeys::connectionMethod, QStringLiteral("custom"));
            f.prefs->set(prefkeys::customDns, f.sim.moduleHost(0));
        }
        // Two entries, so that the single-battery jump stays out of the way.
        f.setConfigs({c, f.direct(0)});
        QVERIFY(f.reloadAndCycle());
        QCOMPARE(f.poller->batteryConnected()[0], connected);
        QCOMPARE(f.poller->batteryData()[0].empty(), !connected);
        QVERIFY(f.poller->batteryConnected()[1]);
        QVERIFY2(LogCapture::hasPrefix(line), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    void noConfigurations() {
        Fleet f(1);
        f.setConfigs({});
        f.reload();
        QVERIFY(LogCapture::has(QStringLiteral("[_startDataFetching] No batteries. Not starting fetch.")));
        QVERIFY(!f.poller->fetchTimer());
        QCOMPARE(f.activeTimers(), 0);
        QVERIFY(f.poller->batteryData().empty());
    }

    // A reload that changes the configuration list while a cycle waits for a reply: the lists
    // take the new length, each position keeps its own slot, and a reply for a position that
    // now holds another configuration is dropped.
    void reloadDuringCycle_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("grows") << 1 << 3;
        QTest::newRow("shrinks") << 3 << 2;
        QTest::newRow("same length") << 2 << 2;
    }
    void reloadDuringCycle() {
        QFETCH(int, before);
        QFETCH(int, after);
        Fleet f(4);
        QVERIFY(f.started);
        f.poller->setFetchDeadline(5s);
        // The first battery answers late but well within the limit, after the reload.
        f.sim.setFault(f.code(0), {sim::FaultKind::Late, 500, 1000});
        std::vector<Json> first, second;
        for (int i = 0; i < before; ++i)
            first.push_back(f.direct(i));
        for (int i = 1; i <= after; ++i)
            second.push_back(f.direct(i)); // every position now holds another battery
        f.setConfigs(first);

        QSignalSpy finished(f.poller.get(), &FleetPoller::cycleFinished);
        f.reload();
        QTRY_COMPARE(f.http.inFlight(), 1); // the first battery's late reply is awaited
        f.setConfigs(second);
        f.reload();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 1);

        const auto& s = *f.poller;
        QCOMPARE(s.batteryData().size(), size_t(after));
        QCOMPARE(s.batteryConnected().size(), size_t(after));
        QCOMPARE(s.lastUpdate().size(), size_t(after));
        // Position 0 was being asked for under the old list: that reply is not put there.
        QVERIFY(!LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(0)));
        QVERIFY(!s.batteryConnected()[0]);
        QVERIFY(s.batteryData()[0].empty());
        for (int i = 1; i < after; ++i) {
            QVERIFY(s.batteryConnected()[size_t(i)]);
            QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(i + 1)));
        }
        QCOMPARE(f.activeTimers(), 1); // one chain of cycles, not two
    }

    // A reload that reads the same configurations again while a reply is awaited: the list is
    // a new one, but the entry is the same, so the reply is kept.
    void reloadOfSameListKeepsReply() {
        Fleet f(2);
        QVERIFY(f.started);
        f.poller->setFetchDeadline(5s);
        f.sim.setFault(f.code(0), {sim::FaultKind::Late, 500, 1000});
        f.setConfigs({f.direct(0), f.direct(1)});

        QSignalSpy finished(f.poller.get(), &FleetPoller::cycleFinished);
        f.reload();
        QTRY_COMPARE(f.http.inFlight(), 1);
        f.reload();
        QVERIFY(finished.wait(30000));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(0)));
        QVERIFY(f.poller->batteryConnected()[0]);
        QVERIFY(!f.poller->batteryData()[0].empty());
    }

    // The end-of-cycle signal comes once per cycle, after the cycle is over, and carries the
    // readings as published.
    void cycleFinishedCarriesReadings() {
        Fleet f(2);
        QVERIFY(f.started);
        f.sim.setFault(f.code(1), {sim::FaultKind::Status, 500});
        f.setConfigs({f.direct(0), f.direct(1)});
        bool overWhenHanded = true;
        connect(f.poller.get(), &FleetPoller::cycleFinished, this, [&] {
            overWhenHanded =
                overWhenHanded && !f.poller->isFetching() &&
                LogCapture::has(QStringLiteral("[_fetchDataForAllBatteries] Fetch cycle complete."));
        });
        QVERIFY(f.reloadAndCycle());
        QVERIFY(f.reloadAndCycle());
        const auto& handed = f.handedOn;
        QCOMPARE(handed.size(), size_t(2));
        QVERIFY(overWhenHanded);
        for (const auto& readings : handed) {
            QCOMPARE(readings.size(), size_t(2));
            QVERIFY(sensorNumber(readings[0], "state_of_charge"));
            QVERIFY(readings[1].empty()); // the failing battery never had a reading
        }
        QCOMPARE(dumpJson(handed[1][0]), dumpJson(f.poller->batteryData()[0]));
        QCOMPARE(f.activeTimers(), 1); // and the next cycle is scheduled
    }

    // The holder goes while a request is in flight (the home screen removed): the cycle is
    // abandoned without publishing or scheduling, and hands on the readings published before,
    // once.
    void releaseMidCycle() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        connect(f.poller.get(), &FleetPoller::readingChanged, this, [&](int i) {
            if (i == 0)
                f.poller->release(&f.holder);
        });
        f.reload();
        QTRY_COMPARE_WITH_TIMEOUT(f.handedOn.size(), size_t(1), 30000);
        QTRY_COMPARE(f.http.inFlight(), 0);
        QTest::qWait(50); // let anything queued after the release run
        QCOMPARE(f.handedOn.size(), size_t(1));
        const auto& handed = f.handedOn[0];
        QCOMPARE(handed.size(), size_t(2));
        QVERIFY(!handed[0].empty());
        QVERIFY(handed[1].empty());
        QVERIFY(!f.poller->isFetching());
        QCOMPARE(f.poller->batteryConnected(), (std::vector<bool>{true, false}));
        QVERIFY(!LogCapture::has(QStringLiteral("[_fetchDataForAllBatteries] Fetch cycle complete.")));
        QCOMPARE(f.activeTimers(), 0);
        // A reload that ends after removal starts nothing.
        f.reload();
        QCOMPARE(f.activeTimers(), 0);
        // A release by someone who no longer holds the poller changes nothing for the new holder.
        QObject next;
        f.poller->hold(&next);
        f.poller->release(&f.holder);
        QVERIFY(f.poller->isHeldBy(&next));
    }

    // Destroyed while a request is in flight: the request is aborted and nothing is published;
    // the cycle's readings published before are handed on once.
    void destroyedMidRequest() {
        Fleet f(2);
        QVERIFY(f.started);
        f.sim.setFault(f.code(0), {sim::FaultKind::Late, 500, 20000});
        f.setConfigs({f.direct(0), f.direct(1)});
        f.reload();
        QTRY_COMPARE(f.http.inFlight(), 1);
        LogCapture::clear();
        f.poller.reset();
        QTRY_COMPARE(f.http.inFlight(), 0);
        QTest::qWait(50); // let anything queued after the abort run
        QCOMPARE(f.handedOn.size(), size_t(1));
        QCOMPARE(f.handedOn[0].size(), size_t(2));
        QVERIFY(f.handedOn[0][0].empty() && f.handedOn[0][1].empty());
        QVERIFY2(!LogCapture::hasPrefix(QStringLiteral("[_fetch")),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    // Destroyed by a receiver of its own end-of-cycle signal: the cycle has been handed on
    // already, nothing is handed on a second time.
    void destroyedWhileHandingOn() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        connect(f.poller.get(), &FleetPoller::cycleFinished, this, [&] { f.poller.reset(); });
        f.reload();
        QTRY_VERIFY_WITH_TIMEOUT(!f.poller, 30000);
        QTest::qWait(50); // let anything queued after the destruction run
        QCOMPARE(f.handedOn.size(), size_t(1));
    }

    // The next cycle starts only after the previous one has ended, and restarts (while idle
    // and during a cycle) leave a single chain of cycles: no other start is pending when a
    // cycle begins.
    void cyclesFollowEachOther() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        f.poller->setPeriod(10ms);
        QStringList events;
        QList<int> pendingAtStart;
        auto ends = [&] { return events.count(QStringLiteral("end")); };
        connect(f.poller.get(), &FleetPoller::cycleStarted, this, [&] {
            events << QStringLiteral("start");
            pendingAtStart << f.activeTimers();
        });
        connect(f.poller.get(), &FleetPoller::cycleFinished, this, [&] {
            events << QStringLiteral("end");
            if (ends() == 1)
                f.poller->_startDataFetching();
        });
        connect(f.poller.get(), &FleetPoller::readingChanged, this, [&](int i) {
            if (i == 0 && ends() == 2) {
                f.poller->_startDataFetching();
                f.poller->_startDataFetching();
            }
        });
        f.reload();
        QTRY_VERIFY_WITH_TIMEOUT(ends() >= 5, 30000);
        f.poller->_stopDataFetching();
        QTRY_VERIFY(!f.poller->isFetching());
        QCOMPARE(f.activeTimers(), 0);
        for (qsizetype i = 0; i < events.size(); ++i)
            QCOMPARE(events[i], i % 2 ? QStringLiteral("end") : QStringLiteral("start"));
        QCOMPARE(pendingAtStart, QList<int>(pendingAtStart.size(), 0));
    }

    // After a sleep (the wall clock ran ahead of the monotonic one) the next cycle starts at
    // once, and every reading counts as stale until its battery answers again; a late timer or
    // a small clock correction is no sleep.
    void wakeFromSleep_data() {
        QTest::addColumn<qint64>("wallMs");
        QTest::addColumn<bool>("woke");
        QTest::addColumn<bool>("secondFails");
        QTest::newRow("an hour asleep") << qint64(3600000) << true << false;
        QTest::newRow("asleep, one battery gone meanwhile") << qint64(3600000) << true << true;
        QTest::newRow("a timer 10 s late") << qint64(15000) << false << false;
    }
    void wakeFromSleep() {
        QFETCH(qint64, wallMs);
        QFETCH(bool, woke);
        QFETCH(bool, secondFails);
        Fleet f(2);
        QVERIFY(f.started);
        QDateTime wall = QDateTime::currentDateTimeUtc();
        qint64 monotonic = 0;
        f.poller->setClock([&] { return wall; });
        f.poller->setMonotonicClock([&] { return monotonic; });
        f.setConfigs({f.direct(0), f.direct(1)});
        QVERIFY(f.reloadAndCycle());
        QVERIFY(!f.poller->staleAgeSecs(0) && !f.poller->staleAgeSecs(1));
        QVERIFY(f.poller->fetchTimer() && f.poller->fetchTimer()->remainingTime() > 60000);
        if (secondFails)
            f.sim.setFault(f.code(1), {sim::FaultKind::Status, 500});

        QSignalSpy wokeUp(f.poller.get(), &FleetPoller::wokeUp);
        QSignalSpy finished(f.poller.get(), &FleetPoller::cycleFinished);
        monotonic += 5000;
        wall = wall.addMSecs(wallMs);
        f.poller->checkForWake();
        QCOMPARE(wokeUp.count(), woke ? 1 : 0);
        if (!woke) {
            QCOMPARE(f.poller->fromBeforeSleep(), (std::vector<bool>{false, false}));
            QVERIFY(f.poller->fetchTimer()->remainingTime() > 60000); // the period runs on
            return;
        }
        // Stale at once, however young the readings look against the period.
        QCOMPARE(f.poller->fromBeforeSleep(), (std::vector<bool>{true, true}));
        QVERIFY(f.poller->staleAgeSecs(0).value_or(0) >= 3600);
        QVERIFY(LogCapture::has(
            QStringLiteral("[_fetchDataForAllBatteries] Woke after about 3595 s asleep; fetching now.")));
        // The next cycle starts at once, not after the hour's period.
        QVERIFY(finished.wait(20000));
        QCOMPARE(f.poller->fromBeforeSleep(), (std::vector<bool>{false, secondFails}));
        QVERIFY(!f.poller->staleAgeSecs(0));
        QCOMPARE(f.poller->staleAgeSecs(1).has_value(), secondFails);
        QCOMPARE(f.poller->batteryConnected(), (std::vector<bool>{true, !secondFails}));
    }

    // The network came back: the application's loop starts its next cycle at once.
    void networkBackStartsCycle() {
        Fleet f(1);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0)});
        FleetPoller& loop = f.app->fleetPoller();
        QObject other;
        loop.hold(&other); // running again, for this test
        loop.setPeriod(std::chrono::hours(1));
        QSignalSpy finished(&loop, &FleetPoller::cycleFinished);
        f.app->configStore().loadBatteryConfigs();
        QVERIFY(finished.wait(20000));
        QVERIFY(loop.fetchTimer()->remainingTime() > 60000);
        emit f.app->networkInfo().reachabilityRestored();
        QVERIFY(
            LogCapture::has(QStringLiteral("[_fetchDataForAllBatteries] Network is back; fetching now.")));
        QVERIFY(finished.wait(20000));
        loop.release(&other);
    }

    // With no screen at all the loop follows what the store announces: a saved list restarts it
    // on the new batteries; the same list saved again, or another setting, starts nothing.
    void followsStoreWrites() {
        Fleet f(3);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0)});
        QVERIFY(f.reloadAndCycle());
        QSignalSpy started(f.poller.get(), &FleetPoller::cycleStarted);
        QSignalSpy finished(f.poller.get(), &FleetPoller::cycleFinished);
        auto config = [&](int pack) {
            return BatteryConfig(QStringLiteral("id-%1").arg(pack), f.code(pack), {}, true,
                                 ConnectionMethod::directServer, {}, false);
        };
        QVERIFY(f.app->configStore().saveConfigs({config(0), config(2)}));
        QVERIFY(finished.wait(20000));
        QCOMPARE(f.poller->batteryConnected(), (std::vector<bool>{true, true}));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(2)));
        const qsizetype cycles = started.count();
        LogCapture::clear();
        QVERIFY(f.app->configStore().saveConfigs({config(0), config(2)}));
        QVERIFY(f.app->configStore().setGridVoltage(QStringLiteral("230")));
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), cycles);
        QVERIFY(!LogCapture::has(QStringLiteral("[_startDataFetching] Starting data fetching...")));
        QVERIFY(f.poller->fetchTimer()->remainingTime() > 60000);
    }
};

QTEST_GUILESS_MAIN(TestFleetPoller)
#include "test_fleet_poller.moc"

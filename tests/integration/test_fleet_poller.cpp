#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/main_screen_state.h"
#include "simulator.h"
#include "support/log_capture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QCoroSignal>
#include <QCoroTask>

#include <algorithm>
#include <stdexcept>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("Fl3_tokenValue");


// The simulator on loopback, an in-memory preference store, the real HTTP client and one
// poller, with a long period so that only the cycles a test starts run.
struct Fleet {
    explicit Fleet(int packs) : sim(simOptions(packs)), prefs(PrefsStore::inMemory()) {
        QString error;
        started = sim.start(&error);
        if (!started)
            qWarning("simulator did not start: %s", qPrintable(error));
        BuildSettings s;
        s.serverAddress = sim.serverAddress();
        s.accessToken = kToken;
        app = std::make_unique<AppServices>(*prefs, http, s);
        state = std::make_unique<MainScreenState>(*app);
        state->period = 1h;
    }

    static sim::SimOptions simOptions(int packs) {
        sim::SimOptions o;
        o.packs = packs;
        o.token = kToken;
        return o;
    }

    QString code(int pack) const { return sim.deviceCode(pack); }
    Json direct(int pack) const {
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), code(pack), {}, true, ConnectionMethod::directServer, {}, false)
            .toJson();
    }
    Json custom(int pack) const {
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), code(pack), {}, true, ConnectionMethod::customDNS,
                             sim.moduleHost(pack), true)
            .toJson();
    }
    void setConfigs(const std::vector<Json>& configs) {
        Json array = Json::array();
        for (const auto& c : configs)
            array.push_back(c);
        prefs->set(prefkeys::batteryConfigs, dumpJson(array));
    }

    // A full reload, then the cycle it starts.
    bool reloadAndCycle() {
        QSignalSpy finished(state.get(), &MainScreenState::cycleFinished);
        QCoro::waitFor(state->_loadAllSettingsAndInitialize());
        return finished.wait(30000);
    }

    int activeTimers() const {
        const auto timers = state->findChildren<QTimer*>();
        return int(std::count_if(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); }));
    }

    ~Fleet() {
        // Gone before the client, as a screen goes before the application: let aborted
        // requests finish.
        state.reset();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }

    sim::Simulator sim;
    bool started = false;
    std::unique_ptr<PrefsStore> prefs;
    HttpClient http;
    std::unique_ptr<AppServices> app;
    std::unique_ptr<MainScreenState> state;
};

} // namespace

Q_DECLARE_METATYPE(sim::FaultKind)

// The home screen's polling loop against the stand-in server and modules over real HTTP.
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

        auto& s = *f.state;
        QCOMPARE(s._batteryConnected, (std::vector<bool>{true, true}));
        for (int i = 0; i < 2; ++i) {
            const SensorMap& m = s._batteryData[size_t(i)];
            QVERIFY(sensorNumber(m, "state_of_charge"));
            QVERIFY(sensorNumber(m, "total_voltage"));
            QVERIFY(sensorText(m, "firmware_version"));
            QVERIFY(s._lastUpdate[size_t(i)].has_value());
            if (fault == sim::FaultKind::NanWords) {
                QCOMPARE(dumpJson(m.at("current")), QStringLiteral("0"));
                QCOMPARE(dumpJson(m.at("power")), QStringLiteral("0"));
            }
            if (fault == sim::FaultKind::Sentinels) {
                QCOMPARE(dumpJson(m.at("min_cell_voltage")), QStringLiteral("0"));
                QVERIFY(m.at("delta_cell_voltage").is_number_float());
                QCOMPARE(m.at("delta_cell_voltage").get<double>(), 2147483647.0);
            }
        }
        const QString addr = f.sim.serverAddress();
        QVERIFY(LogCapture::hasPrefix(QStringLiteral("[_fetch] Direct Server: ") + f.code(0) + QStringLiteral(" @ ") + addr +
                                      QStringLiteral("/data.php?token=***&unique_code=") + f.code(0) + QStringLiteral("&refresh=")));
        QVERIFY(LogCapture::hasPrefix(QStringLiteral("[_fetch] Custom DNS: ") + f.code(1) + QStringLiteral(" @ http://") +
                                      f.sim.moduleHost(1) + QStringLiteral(":7000/data?refresh=")));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(0)));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(1)));
        if (fault == sim::FaultKind::Sentinels)
            QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Sanitized sentinel value for key 'min_cell_voltage' in ") + f.code(0)));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetchDataForAllBatteries] Fetch cycle complete.")));
        QVERIFY(!s._isFetching);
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
        QTest::newRow("broken json") << false << sim::FaultKind::BrokenJson << 0 << "[_fetch] JSON/Processing Error for OSV1002: ";
        QTest::newRow("array") << false << sim::FaultKind::JsonArray << 0
                               << "[_fetch] Warning: Unexpected Direct Server data structure for OSV1002. Body=[";
        QTest::newRow("empty sensor") << false << sim::FaultKind::EmptySensor << 0
                                      << "[_fetch] Warning: Unexpected Direct Server data structure for OSV1002. Body={";
        QTest::newRow("oversized") << false << sim::FaultKind::Oversized << (5 << 20)
                                   << "[_fetch] Network/Timeout Error for OSV1002: ";
        QTest::newRow("dropped") << false << sim::FaultKind::DropMidBody << 0 << "[_fetch] Network/Timeout Error for OSV1002: ";
        QTest::newRow("module 404") << true << sim::FaultKind::Status << 404 << "[_fetch] HTTP 404 for OSV1002";
        QTest::newRow("module late") << true << sim::FaultKind::Late << 20000 << "[_fetch] HTTP 599 for OSV1002";
        QTest::newRow("module dropped") << true << sim::FaultKind::DropMidBody << 0 << "[_fetch] Network/Timeout Error for OSV1002: ";
        QTest::newRow("module broken json") << true << sim::FaultKind::BrokenJson << 0 << "[_fetch] JSON/Processing Error for OSV1002: ";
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
            f.state->fetchDeadline = 400ms;
        f.setConfigs({f.direct(0), module ? f.custom(1) : f.direct(1), f.direct(2)});
        QVERIFY(f.reloadAndCycle());
        QCOMPARE(f.state->_batteryConnected, (std::vector<bool>{true, true, true}));
        const SensorMap before = f.state->_batteryData[1];
        const auto beforeTime = f.state->_lastUpdate[1];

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

        QCOMPARE(f.state->_batteryConnected, (std::vector<bool>{true, false, true}));
        QCOMPARE(dumpJson(f.state->_batteryData[1]), dumpJson(before));
        QCOMPARE(f.state->_lastUpdate[1], beforeTime);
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
        connect(f.state.get(), &MainScreenState::batteryUpdated, this,
                [&](int i) { seen.push_back({i, served, f.state->_batteryConnected}); });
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
        QTest::newRow("direct without code") << "direct-nocode" << false << false << "[_fetch] Skipping Direct Server 0: Missing info.";
        QTest::newRow("custom without address") << "custom-empty" << false << false << "[_fetch] Skipping Custom DNS 0: Missing dnsUrl.";
        QTest::newRow("custom falls back to global") << "custom-blank" << true << true << "[_fetch] Custom DNS: OSV1001 @ http://";
        QTest::newRow("custom without code") << "custom-nocode" << false << true << "[_fetch] Custom DNS: no-uniqueCode @ http://";
        QTest::newRow("unknown method") << "method-2" << false << false << "[_fetch] Skipping 0: Unknown method.";
        QTest::newRow("not an object") << "number" << false << false << "[_fetch] Skipping Direct Server 0: Missing info.";
        QTest::newRow("address that is no request") << "custom-port" << false << false
                                                    << "[_fetch] Network/Timeout Error for OSV1001: ";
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
        }
        else if (entry == QLatin1String("custom-empty"))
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
        QCOMPARE(f.state->_batteryConnected[0], connected);
        QCOMPARE(f.state->_batteryData[0].empty(), !connected);
        QVERIFY(f.state->_batteryConnected[1]);
        QVERIFY2(LogCapture::hasPrefix(line), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    void noConfigurations() {
        Fleet f(1);
        f.setConfigs({});
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QVERIFY(LogCapture::has(QStringLiteral("[_startDataFetching] No batteries. Not starting fetch.")));
        QVERIFY(!f.state->_fetchTimer);
        QCOMPARE(f.activeTimers(), 0);
        QVERIFY(f.state->_batteryData.empty());
        QVERIFY(!f.state->_hasSummaryData);
        QCOMPARE(f.state->_summaryTotalPower, 0.0);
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
        f.state->fetchDeadline = 5s;
        // The first battery answers late but well within the limit, after the reload.
        f.sim.setFault(f.code(0), {sim::FaultKind::Late, 500, 1000});
        std::vector<Json> first, second;
        for (int i = 0; i < before; ++i)
            first.push_back(f.direct(i));
        for (int i = 1; i <= after; ++i)
            second.push_back(f.direct(i)); // every position now holds another battery
        f.setConfigs(first);

        QSignalSpy finished(f.state.get(), &MainScreenState::cycleFinished);
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QTRY_COMPARE(f.http.inFlight(), 1); // the first battery's late reply is awaited
        f.setConfigs(second);
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 1);

        const auto& s = *f.state;
        QCOMPARE(s._batteryData.size(), size_t(after));
        QCOMPARE(s._batteryConnected.size(), size_t(after));
        QCOMPARE(s._lastUpdate.size(), size_t(after));
        // Position 0 was being asked for under the old list: that reply is not put there.
        QVERIFY(!LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(0)));
        QVERIFY(!s._batteryConnected[0]);
        QVERIFY(s._batteryData[0].empty());
        for (int i = 1; i < after; ++i) {
            QVERIFY(s._batteryConnected[size_t(i)]);
            QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(i + 1)));
        }
        QCOMPARE(f.activeTimers(), 1); // one chain of cycles, not two
    }

    // Removal while a request is in flight: the cycle finishes without publishing or
    // scheduling, and its alert check runs on the readings published before.
    void disposeMidCycle() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        int checks = 0;
        std::vector<SensorMap> checked;
        f.state->checkRules = [&](const std::vector<SensorMap>& data, const std::vector<Json>& configs) -> QCoro::Task<> {
            ++checks;
            checked = data;
            if (configs.size() != 2)
                throw std::runtime_error("wrong configurations");
            co_return;
        };
        connect(f.state.get(), &MainScreenState::batteryUpdated, this, [&](int i) {
            if (i == 0)
                f.state->dispose();
        });
        QSignalSpy finished(f.state.get(), &MainScreenState::cycleFinished);
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QVERIFY(finished.wait(30000));
        QCOMPARE(checks, 1);
        QCOMPARE(checked.size(), size_t(2));
        QVERIFY(!checked[0].empty());
        QVERIFY(checked[1].empty());
        QCOMPARE(f.state->_batteryConnected, (std::vector<bool>{true, false}));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetch] Success for ") + f.code(1))); // polled, not published
        QCOMPARE(f.activeTimers(), 0);
        // A reload that ends after removal starts nothing.
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QCOMPARE(f.activeTimers(), 0);
    }

    // Destroyed while a request is in flight: the request is aborted and nothing is published;
    // the cycle's alert check runs on the readings published before.
    void destroyedMidRequest() {
        Fleet f(2);
        QVERIFY(f.started);
        f.sim.setFault(f.code(0), {sim::FaultKind::Late, 500, 20000});
        f.setConfigs({f.direct(0), f.direct(1)});
        int checks = 0;
        std::vector<SensorMap> checked;
        f.state->checkRules = [&](const std::vector<SensorMap>& data, const std::vector<Json>&) -> QCoro::Task<> {
            ++checks;
            checked = data;
            co_return;
        };
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QTRY_COMPARE(f.http.inFlight(), 1);
        LogCapture::clear();
        f.state.reset();
        QTRY_COMPARE(f.http.inFlight(), 0);
        QTest::qWait(50); // let anything queued after the abort run
        QCOMPARE(checks, 1);
        QCOMPARE(checked.size(), size_t(2));
        QVERIFY(checked[0].empty() && checked[1].empty());
        QVERIFY2(!LogCapture::hasPrefix(QStringLiteral("[_fetch")), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    // Destroyed while the cycle awaits its own alert check: that check was the cycle's one,
    // no second check starts.
    void destroyedDuringAlertCheck() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        int checks = 0;
        auto release = std::make_shared<QTimer>();
        release->setSingleShot(true);
        f.state->checkRules = [&checks, release](const std::vector<SensorMap>&, const std::vector<Json>&) -> QCoro::Task<> {
            ++checks;
            auto keep = release; // this frame holds the timer while it waits
            co_await qCoro(keep.get(), &QTimer::timeout);
        };
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QTRY_COMPARE_WITH_TIMEOUT(checks, 1, 30000);
        f.state.reset();
        release->start(0);
        QTRY_VERIFY(!release->isActive());
        QTest::qWait(50); // let anything queued after the destruction run
        QCOMPARE(checks, 1);
    }

    // A failing alert check is logged and the cycle still completes.
    void alertCheckFailure() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        f.state->checkRules = [](const std::vector<SensorMap>&, const std::vector<Json>&) -> QCoro::Task<> {
            throw std::runtime_error("rules broke");
            co_return;
        };
        QVERIFY(f.reloadAndCycle());
        QVERIFY(LogCapture::has(QStringLiteral("[_fetchDataForAllBatteries] Notification check error: rules broke")));
        QVERIFY(LogCapture::has(QStringLiteral("[_fetchDataForAllBatteries] Fetch cycle complete.")));
        QVERIFY(!f.state->_isFetching);
        QCOMPARE(f.activeTimers(), 1);
    }

    // The next cycle starts only after the previous one has ended, and restarts (while idle
    // and during a cycle) leave a single chain of cycles: no other start is pending when a
    // cycle begins.
    void cyclesFollowEachOther() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        f.state->period = 10ms;
        QStringList events;
        QList<int> pendingAtStart;
        auto ends = [&] { return events.count(QStringLiteral("end")); };
        connect(f.state.get(), &MainScreenState::cycleStarted, this, [&] {
            events << QStringLiteral("start");
            pendingAtStart << f.activeTimers();
        });
        connect(f.state.get(), &MainScreenState::cycleFinished, this, [&] {
            events << QStringLiteral("end");
            if (ends() == 1)
                f.state->_startDataFetching();
        });
        connect(f.state.get(), &MainScreenState::batteryUpdated, this, [&](int i) {
            if (i == 0 && ends() == 2) {
                f.state->_startDataFetching();
                f.state->_startDataFetching();
            }
        });
        QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        QTRY_VERIFY_WITH_TIMEOUT(ends() >= 5, 30000);
        f.state->_stopDataFetching();
        QTRY_VERIFY(!f.state->_isFetching);
        QCOMPARE(f.activeTimers(), 0);
        for (qsizetype i = 0; i < events.size(); ++i)
            QCOMPARE(events[i], i % 2 ? QStringLiteral("end") : QStringLiteral("start"));
        QCOMPARE(pendingAtStart, QList<int>(pendingAtStart.size(), 0));
    }

    void singleBatteryJump_data() {
        QTest::addColumn<int>("configs");
        QTest::addColumn<bool>("atHome");
        QTest::addColumn<bool>("reevaluate");
        QTest::addColumn<bool>("jumps");
        QTest::newRow("one at home") << 1 << true << false << true;
        QTest::newRow("one elsewhere") << 1 << false << false << false;
        QTest::newRow("two") << 2 << true << false << false;
        QTest::newRow("one, back from detail") << 1 << true << true << true;
    }
    void singleBatteryJump() {
        QFETCH(int, configs);
        QFETCH(bool, atHome);
        QFETCH(bool, reevaluate);
        QFETCH(bool, jumps);
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs(configs == 1 ? std::vector<Json>{f.direct(0)} : std::vector<Json>{f.direct(0), f.direct(1)});
        f.state->isShownAtHomeRoute = [atHome] { return atHome; };
        QSignalSpy jump(f.state.get(), &MainScreenState::singleBatteryJumpRequested);
        if (reevaluate) {
            QCoro::waitFor(f.app->configStore()._loadBatteryConfigs());
            QCoro::waitFor(f.state->_loadBatteryConfigsAndReevaluate());
        } else {
            QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
        }
        QCOMPARE(jump.wait(jumps ? 5000 : 100), jumps);
        QCOMPARE(f.state->_hasAutoNavigated, jumps);
        if (jumps) {
            QCOMPARE(jump.takeFirst().at(0).toInt(), 0);
            QVERIFY(LogCapture::has(
                reevaluate ? QStringLiteral("[_loadBatteryConfigsAndReevaluate] Navigating to Detail Page for single battery after re\u2011evaluation.")
                           : QStringLiteral("[_loadAllSettingsAndInitialize] Navigating to Detail Page for single battery after loading.")));
            // Once per screen: a second reload does not jump again.
            QCoro::waitFor(f.state->_loadAllSettingsAndInitialize());
            QVERIFY(!jump.wait(100));
        }
    }

    void summary_data() {
        QTest::addColumn<QString>("readings");  // JSON array, one map per configuration
        QTest::addColumn<QString>("connected"); // "110": per configuration
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QList<double>>("figures"); // voltage, current, power, grid current, soc

        QTest::newRow("voltage missing on one, grid 230")
            << R"([{"total_voltage":52.0,"current":5,"power":260,"state_of_charge":60},{"current":-1,"power":200,"state_of_charge":40}])"
            << "11" << QStringList{"a", "b"} << "230" << true << QList<double>{52.0, 4, 460, 2, 50};
        QTest::newRow("grid text with unit") << R"([{"total_voltage":50,"power":440}])" << "1" << QStringList{"a"} << "220 V" << true
                                             << QList<double>{50, 0, 440, 2, 0};
        QTest::newRow("grid not a number") << R"([{"power":440}])" << "1" << QStringList{"a"} << "2.3.0" << true
                                           << QList<double>{0, 0, 440, 0, 0};
        QTest::newRow("soc clamped") << R"([{"state_of_charge":150},{"state_of_charge":-20}])" << "11" << QStringList{"a", "b"}
                                     << "" << true << QList<double>{0, 0, 0, 0, 50};
        QTest::newRow("unselected, offline and empty left out")
            << R"([{"power":1},{"power":10},{"power":100},{}])" << "1011" << QStringList{"b", "c", "d"} << "" << true
            << QList<double>{0, 0, 100, 0, 0};
        QTest::newRow("none selected") << R"([{"power":1}])" << "1" << QStringList{} << "230" << false
                                       << QList<double>{0, 0, 0, 0, 0};
        QTest::newRow("text readings count as 0") << R"([{"total_voltage":"52","power":"9"}])" << "1" << QStringList{"a"} << ""
                                                  << true << QList<double>{0, 0, 0, 0, 0};
    }
    void summary() {
        QFETCH(QString, readings);
        QFETCH(QString, connected);
        QFETCH(QStringList, selected);
        QFETCH(QString, grid);
        QFETCH(bool, hasData);
        QFETCH(QList<double>, figures);
        Fleet f(1);
        auto& s = *f.state;
        const Json maps = Json::parse(readings.toStdString());
        std::vector<Json> configs;
        s._batteryData.clear();
        s._batteryConnected.clear();
        for (size_t i = 0; i < maps.size(); ++i) {
            configs.push_back(Json{{"id", std::string(1, char('a' + i))}});
            s._batteryData.push_back(maps[i]);
            s._batteryConnected.push_back(connected[qsizetype(i)] == QLatin1Char('1'));
        }
        f.setConfigs(configs);
        f.app->configStore().loadBatteryConfigs();
        s._summaryBatteryIds = selected;
        s._gridVoltage = grid;
        s._calculateSummary();
        QCOMPARE(s._hasSummaryData, hasData);
        QCOMPARE(s._summaryAvgVoltage, figures[0]);
        QCOMPARE(s._summaryTotalCurrent, figures[1]);
        QCOMPARE(s._summaryTotalPower, figures[2]);
        QCOMPARE(s._summaryGridCurrent, figures[3]);
        QCOMPARE(s._summaryAvgSoc, figures[4]);
    }

    // Settings reads of a reload: the startup option opens the panel, the selection keeps only
    // known ids in stored order, the grid voltage is read as text.
    void reloadReadsSettings() {
        Fleet f(2);
        QVERIFY(f.started);
        f.setConfigs({f.direct(0), f.direct(1)});
        f.prefs->set(prefkeys::openOverviewOnStartup, true);
        f.prefs->set(prefkeys::summaryBatteryIds, QStringList{QStringLiteral("id-1"), QStringLiteral("gone"), QStringLiteral("id-0")});
        f.prefs->setValue(prefkeys::gridVoltage.qname(), 230.0);
        QVERIFY(f.reloadAndCycle());
        auto& s = *f.state;
        QVERIFY(s._isSummaryPanelExpanded);
        QCOMPARE(s._summaryBatteryIds, (QStringList{QStringLiteral("id-1"), QStringLiteral("id-0")}));
        QCOMPARE(s._gridVoltage, QStringLiteral("230.0"));
        QVERIFY(s._hasSummaryData);
        QVERIFY(s._summaryAvgVoltage > 0);
        QVERIFY(LogCapture::has(QStringLiteral("[_loadStartupSettings] Loaded open_overview_on_startup: true")));
        QVERIFY(LogCapture::has(QStringLiteral("[_initializeBatteryStates] Initialized states for 2 batteries.")));
        // A second reload with the same number of configurations keeps the readings.
        s.setSummaryPanelExpanded(false);
        QVERIFY(f.reloadAndCycle());
        QVERIFY(s._isSummaryPanelExpanded);
        QVERIFY(LogCapture::has(QStringLiteral("[_initializeBatteryStates] Re-using existing sensor data for 2 batteries.")));
    }
};

QTEST_GUILESS_MAIN(TestFleetPoller)
#include "test_fleet_poller.moc"

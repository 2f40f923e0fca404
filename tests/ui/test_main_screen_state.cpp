// The home screen's own state against the stand-in server: the settings a reload reads, the
// single-battery jump, the System Overview figures at the end of a cycle, and the reload after
// the stored settings changed while the screen was covered.
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/sim_services.h"
#include "ui/home/main_screen_state.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

// Runs MainScreenState without any widgets against a simulated server. Each test builds a Home,
// writes configurations into its in-memory preferences, runs the state's reload or re-evaluation
// coroutine with QCoro::waitFor, and then reads getters, signals and captured log lines. Which of
// the two paths ran is told by the log text alone, so rewording a log line in the state class
// breaks these tests. The token below goes to the simulator and to the client settings, so both
// sides agree on it.
const QString kToken = QStringLiteral("St4_tokenValue");

struct Home : testsupport::SimServices {
    explicit Home(int packs) : SimServices(simOptions(packs)) {
        connect(sim.serverAddress());
        app->fleetPoller().setPeriod(1h);
        state = std::make_unique<MainScreenState>(*app);
    }
    ~Home() {
        state.reset();
        app.reset();
        waitForIdleClient();
    }
    static sim::SimOptions simOptions(int packs) {
        sim::SimOptions o;
        o.packs = packs;
        o.token = kToken;
        return o;
    }
    BatteryConfig config(int pack) const {
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), sim.deviceCode(pack), {}, true,
                             ConnectionMethod::directServer, {}, false);
    }
    void setConfigs(int count) {
        Json array = Json::array();
        for (int i = 0; i < count; ++i)
            array.push_back(config(i).toJson());
        prefs->set(prefkeys::batteryConfigs, dumpJson(array));
    }
    bool reloadAndCycle() {
        QSignalSpy finished(state.get(), &MainScreenState::cycleFinished);
        QCoro::waitFor(state->_loadAllSettingsAndInitialize());
        return finished.wait(30000);
    }

    std::unique_ptr<MainScreenState> state;
};

} // namespace

class TestMainScreenState : public QObject {
    Q_OBJECT

    LogCapture* m_log = nullptr;

private slots:
    // Qt Test calls init and cleanup around each data row as well, so log lines of one row are not
    // kept for the next.
    void init() { m_log = new LogCapture; }
    void cleanup() { delete m_log; }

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
        Home h(2);
        QVERIFY(h.started);
        h.setConfigs(configs);
        h.state->setPlacement(atHome ? MainScreenState::Placement::onTopAtHome
                                     : MainScreenState::Placement::onTopElsewhere);
        QSignalSpy jump(h.state.get(), &MainScreenState::singleBatteryJumpRequested);
        if (reevaluate) {
            QCoro::waitFor(h.app->configStore()._loadBatteryConfigs());
            QCoro::waitFor(h.state->_loadBatteryConfigsAndReevaluate());
        } else {
            QCoro::waitFor(h.state->_loadAllSettingsAndInitialize());
        }
        QCOMPARE(jump.wait(jumps ? 5000 : 100), jumps);
        QCOMPARE(h.state->hasAutoNavigated(), jumps);
        if (jumps) {
            QCOMPARE(jump.takeFirst().at(0).toInt(), 0);
            QVERIFY(LogCapture::has(
                reevaluate ? QStringLiteral("[_loadBatteryConfigsAndReevaluate] Navigating to Detail Page "
                                            "for single battery after re\u2011evaluation.")
                           : QStringLiteral("[_loadAllSettingsAndInitialize] Navigating to Detail Page for "
                                            "single battery after loading.")));
            // Once per screen: a second reload does not jump again.
            QCoro::waitFor(h.state->_loadAllSettingsAndInitialize());
            QVERIFY(!jump.wait(100));
        }
    }

    // Settings reads of a reload: the startup option opens the panel, the selection keeps only
    // known ids in stored order, the grid voltage is read as text; the figures follow the cycle.
    void reloadReadsSettings() {
        Home h(2);
        QVERIFY(h.started);
        h.setConfigs(2);
        h.prefs->set(prefkeys::openOverviewOnStartup, true);
        h.prefs->set(prefkeys::summaryBatteryIds,
                     QStringList{QStringLiteral("id-1"), QStringLiteral("gone"), QStringLiteral("id-0")});
        h.prefs->setValue(prefkeys::gridVoltage.qname(), 230.0);
        QVERIFY(h.reloadAndCycle());
        auto& s = *h.state;
        QVERIFY(s.isSummaryPanelExpanded());
        QCOMPARE(s.summaryBatteryIds(), (QStringList{QStringLiteral("id-1"), QStringLiteral("id-0")}));
        QCOMPARE(s.gridVoltage(), QStringLiteral("230.0"));
        QVERIFY(s.summary().hasData);
        QVERIFY(s.summary().avgVoltage > 0);
        QCOMPARE(s.summary().reportingCount, 2);
        QVERIFY(
            LogCapture::has(QStringLiteral("[_loadStartupSettings] Loaded open_overview_on_startup: true")));
        QVERIFY(LogCapture::has(
            QStringLiteral("[_initializeBatteryStates] Initialized states for 2 batteries.")));
        // A second reload with the same configurations keeps the readings; the application's
        // poller runs on by itself and is not restarted by it.
        s.setSummaryPanelExpanded(false);
        QSignalSpy started(&h.app->fleetPoller(), &FleetPoller::cycleStarted);
        QCoro::waitFor(h.state->_loadAllSettingsAndInitialize());
        QVERIFY(s.isSummaryPanelExpanded());
        QVERIFY(LogCapture::has(
            QStringLiteral("[_initializeBatteryStates] Re-using existing sensor data for 2 batteries.")));
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 0);
        QCOMPARE(h.app->fleetPoller().batteryConnected(), (std::vector<bool>{true, true}));
    }

    // No configurations: no polling, the figures stay at zero.
    void noConfigurations() {
        Home h(1);
        h.setConfigs(0);
        // reloadAndCycle would not do here: with no cycle started, its wait would run the full 30
        // s and return false.
        QCoro::waitFor(h.state->_loadAllSettingsAndInitialize());
        QVERIFY(LogCapture::has(QStringLiteral("[_startDataFetching] No batteries. Not starting fetch.")));
        QVERIFY(!h.app->fleetPoller().fetchTimer());
        QVERIFY(!h.state->summary().hasData);
        QCOMPARE(h.state->summary().totalPower, 0.0);
    }

    // Back from a detail screen: a re-evaluation, unless the stored configurations were saved
    // while the home screen was covered (settings opened from the detail screen), then the
    // full reload, so that a deleted battery is gone from home.
    void reevaluateAfterCoveredChange_data() {
        QTest::addColumn<bool>("savedWhileCovered");
        QTest::addColumn<bool>("savedWhileOnTop");
        QTest::addColumn<int>("configsAfter");
        QTest::newRow("nothing saved") << false << false << 3;
        QTest::newRow("saved while covered") << true << false << 2;
        QTest::newRow("saved while on top") << false << true << 3;
    }
    void reevaluateAfterCoveredChange() {
        QFETCH(bool, savedWhileCovered);
        QFETCH(bool, savedWhileOnTop);
        QFETCH(int, configsAfter);
        Home h(3);
        QVERIFY(h.started);
        h.setConfigs(3);
        QVERIFY(h.reloadAndCycle());
        const std::vector<BatteryConfig> two{h.config(0), h.config(2)};
        if (savedWhileOnTop)
            h.app->configStore().setSummarySelection({QStringLiteral("id-0")}); // home's own change
        h.state->setPlacement(MainScreenState::Placement::covered);
        if (savedWhileCovered)
            h.app->configStore().saveConfigs(two);
        h.state->setPlacement(MainScreenState::Placement::onTopAtHome);
        LogCapture::clear();
        QCoro::waitFor(h.state->_loadBatteryConfigsAndReevaluate());
        QVERIFY(LogCapture::has(QStringLiteral("[_loadBatteryConfigsAndReevaluate] Called.")));
        QCOMPARE(LogCapture::has(QStringLiteral("[_loadAllSettingsAndInitialize] Called.")),
                 savedWhileCovered);
        QCOMPARE(h.app->configStore().batteryConfigs().size(), size_t(configsAfter));
        QCOMPARE(h.app->fleetPoller().batteryData().size(), size_t(configsAfter));
        // Remembered once: the next return re-evaluates only.
        LogCapture::clear();
        QCoro::waitFor(h.state->_loadBatteryConfigsAndReevaluate());
        QVERIFY(!LogCapture::has(QStringLiteral("[_loadAllSettingsAndInitialize] Called.")));
    }
};

// Creates only a QCoreApplication, so no display is needed and no widget may be created in these
// tests.
QTEST_GUILESS_MAIN(TestMainScreenState)
#include "test_main_screen_state.moc"

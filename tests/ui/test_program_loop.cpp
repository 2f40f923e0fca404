// The fleet loop belongs to the running program: started as the program starts, against the
// stand-in server, with one battery (the home screen replaces itself by the detail screen) or
// twenty (a detail screen pushed on top), shown or hidden in the tray, a stored rule fires its
// desktop notification, the history grows and the tray shows the battery's level.
#include "app/app_startup.h"
#include "app/ostreva_bms_monitor_app.h"
#include "core/pref_keys.h"
#include "integration/support/fake_notifications.h"
#include "platform/build_settings_defaults.h"
#include "platform/desktop_notifier.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/fleet_poller.h"
#include "services/history/history_recorder.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/home/main_screen.h"
#include "ui/tray/tray_controller.h"
#include "ui/widgets/navigator.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace ostreva;
using namespace std::chrono_literals;
using ostreva::testing::FakeNotifications;

class TestProgramLoop : public QObject {
    Q_OBJECT
private slots:
    void ruleFiresWhateverTheWindowShows_data() {
        QTest::addColumn<int>("packs");
        QTest::addColumn<int>("watched"); // the battery with the rule
        QTest::addColumn<bool>("hidden");
        QTest::newRow("one battery, detail screen shown") << 1 << 0 << false;
        QTest::newRow("one battery, window hidden in the tray") << 1 << 0 << true;
        QTest::newRow("twenty, detail screen of the last on top") << 20 << 19 << false;
        QTest::newRow("twenty, window hidden in the tray") << 20 << 19 << true;
    }
    void ruleFiresWhateverTheWindowShows() {
        QFETCH(int, packs);
        QFETCH(int, watched);
        QFETCH(bool, hidden);
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (the test runner provides one)");

        // The program's own files in a home of this row's.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));

        sim::SimOptions options;
        options.packs = packs;
        options.modules = false;
        sim::Simulator sim(options);
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));
        const QString code = sim.deviceCode(watched);
        auto sensor = [&](const char* key) {
            return sim.telemetryPayload(watched)["sensor"][key].get<double>();
        };

        // A rule just beyond the watched pack's charge, on the side it is moving to (a rising
        // charge crosses a "charge" rule, a falling one an "any" rule).
        const double start = sensor("state_of_charge");
        const bool rising = sensor("current") > 0;
        const double threshold = rising ? start + 0.3 : start - 0.3;
        {
            auto prefs = PrefsStore::openFile(PrefsStore::defaultPath());
            Json list = Json::array();
            for (int i = 0; i < packs; ++i)
                list.push_back({{"id", toStd(QStringLiteral("id-%1").arg(i))},
                                {"uniqueCode", toStd(sim.deviceCode(i))},
                                {"batteryId", toStd(QStringLiteral("Pack %1").arg(i + 1))},
                                {"isSaved", true},
                                {"connectionMethod", 0},
                                {"dnsUrl", ""},
                                {"dnsSaved", false}});
            QVERIFY(prefs->set(prefkeys::batteryConfigs, dumpJson(list)));
            QVERIFY(prefs->set(prefkeys::notificationRules,
                               QStringLiteral(R"([{"batteryUniqueCode":"%1","stateTrigger":"%2",)"
                                              R"("sensorType":"state_of_charge","thresholdValue":%3}])")
                                   .arg(code, rising ? QStringLiteral("charge") : QStringLiteral("any"))
                                   .arg(threshold, 0, 'f', 3)));
        }

        FakeNotifications desktop;
        const QString bus = QStringLiteral("org.ostreva.TestProgramLoop.p%1.r%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(packs * 2 + int(hidden));
        QVERIFY(desktop.start(bus));

        auto startup = std::make_unique<AppStartup>(testsupport::withUpdateServer(
            testsupport::settingsFor(sim.serverAddress(), sim.accessToken(), buildSettings())));
        AppServices& services = startup->services();
        OstrevaBMSMonitorApp& root = startup->root();
        services.desktopNotifier().serviceName = bus;
        FleetPoller& fleet = services.fleetPoller();
        fleet.setPeriod(20ms);
        QSignalSpy passes(&services, &AppServices::alertPassFinished);
        root.startTray(true); // a tray as on a desktop, whatever the test platform says
        startup->show();

        auto top = [&] { return root.navigator().top(); };
        if (packs == 1) {
            // The home screen replaced itself by the detail screen: it is gone.
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BatteryDetailPage*>(top()), 10000);
            QVERIFY(root.findChildren<MainScreen*>().isEmpty());
        } else {
            root.openBattery(watched);
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BatteryDetailPage*>(top()), 10000);
        }
        if (hidden) {
            root.close(); // with a tray the window goes, the program stays
            QVERIFY(!root.isVisible());
        }

        // A pass has seen the charge on this side of the threshold: the next crossing fires.
        QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 2, 20000);
        QCOMPARE(desktop.shown.size(), size_t(0));
        auto historyRows = [&] {
            return services.history().isEnabled()
                       ? services.history().rows(code, 0, std::numeric_limits<qint64>::max()).size()
                       : size_t(0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(historyRows() > 0, 10000);
        const size_t rowsBefore = historyRows();

        for (int i = 0; i < 200000 && (rising ? sensor("state_of_charge") < threshold + 0.01
                                              : sensor("state_of_charge") > threshold - 0.01);
             ++i)
            sim.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.shown.size(), size_t(1), 20000);
        QCOMPARE(desktop.shown[0].summary,
                 QStringLiteral("Battery Pack %1 Notification Alert").arg(watched + 1));
        QVERIFY2(desktop.shown[0].body.startsWith(QStringLiteral("State Of Charge is ")),
                 qPrintable(desktop.shown[0].body));
        QVERIFY(qobject_cast<BatteryDetailPage*>(top()));
        QCOMPARE(root.isVisible(), !hidden);

        // The history grew with the cycles.
        QTRY_VERIFY_WITH_TIMEOUT(historyRows() > rowsBefore + 1, 10000);

        // The tray shows the watched battery's level (alone, or in the combined level of all).
        TrayController* tray = root.tray();
        QVERIFY(tray);
        QTRY_VERIFY_WITH_TIMEOUT(tray->status().anyConnected, 10000);
        const QString line = QStringLiteral("Pack %1: ").arg(watched + 1);
        QVERIFY2(tray->status().tooltip.contains(line + QString::number(sensor("state_of_charge"), 'f', 0)) ||
                     tray->status().tooltip.contains(line + QString::number(threshold, 'f', 0)),
                 qPrintable(tray->status().tooltip));
        QVERIFY(!tray->status().tooltip.contains(QStringLiteral("not connected")));
        if (packs == 1)
            QVERIFY(std::abs(tray->status().soc - sensor("state_of_charge")) < 1.0);

        startup.reset();
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
};

QTEST_MAIN(TestProgramLoop)
#include "test_program_loop.moc"

// A pack's state of charge falls through a stored rule's threshold while the fleet loop polls
// the stand-in server: the desktop's notification service is asked exactly once, and a second
// crossing of the same rule key within the cooldown asks nothing.
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/desktop_notifier.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/alerts/notification_service.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "simulator.h"
#include "support/fake_notifications.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QCoroTask>

using namespace ostreva;
using ostreva::testing::FakeNotifications;

// The poller is driven by hand, one pass at a time, and the simulated day is advanced between
// passes, so the test decides which level each pass sees.
class TestAlertsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void fallThroughThreshold() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        sim::SimOptions options;
        options.packs = 2;
        options.modules = false;
        sim::Simulator sim(options);
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));
        const int pack = 1; // discharging at the start of the simulated day
        const QString code = sim.deviceCode(pack);
        // Reads the level straight from the simulator, independently of what the poller last
        // fetched.
        auto soc = [&] { return sim.telemetryPayload(pack)["sensor"]["state_of_charge"].get<double>(); };

        auto prefs = PrefsStore::inMemory();
        prefs->set(prefkeys::batteryConfigs,
                   QStringLiteral(R"([{"id":"a","uniqueCode":"%1","batteryId":"Shed","isSaved":true,"connectionMethod":0,)"
                                  R"("dnsUrl":"","dnsSaved":false}])")
                       .arg(code));
        prefs->set(prefkeys::baseUrl, sim.serverAddress());
        const double start = soc();
        // Both thresholds are relative to the starting level, so they lie below it whatever it is.
        // From 80.0 they become 79.8 and 78.0, and a discharging pack passes them one after the
        // other.
        const double t1 = start - 0.2, t2 = start - 2.0;
        // The first arg() fills %1 in both rules, so they differ only in their threshold. Three
        // fixed decimals keep the numbers plain JSON.
        prefs->set(prefkeys::notificationRules,
                   QStringLiteral(R"([{"batteryUniqueCode":"%1","stateTrigger":"any","sensorType":"state_of_charge","thresholdValue":%2},)"
                                  R"({"batteryUniqueCode":"%1","stateTrigger":"any","sensorType":"state_of_charge","thresholdValue":%3}])")
                       .arg(code)
                       .arg(t1, 0, 'f', 3)
                       .arg(t2, 0, 'f', 3));

        FakeNotifications desktop;
        // The process id keeps two runs on the same bus from claiming one name.
        const QString name = QStringLiteral("org.ostreva.TestAlerts.p%1").arg(QCoreApplication::applicationPid());
        QVERIFY(desktop.start(name));

        HttpClient http;
        BuildSettings s = buildSettings();
        s.serverAddress = sim.serverAddress();
        s.accessToken = sim.accessToken();
        AppServices services(*prefs, http, s);
        // Points the notifier at the fake, so the alerts are recorded there and not shown on a
        // real desktop.
        services.desktopNotifier().serviceName = name;
        services.configStore().loadGlobalSettings();
        services.configStore().loadBatteryConfigs();
        QCoro::waitFor(services.notificationService().init());
        FleetPoller& fleet = services.fleetPoller();
        QObject holder;
        fleet.hold(&holder);
        fleet._initializeBatteryStates();
        QSignalSpy passes(&services, &AppServices::alertPassFinished);

        // The count is taken before the fetch because the spy keeps the signals of earlier passes.
        // Waiting for one more, for up to 20 seconds, keeps the event loop running so that the
        // replies can arrive.
        auto cycle = [&] {
            const int before = int(passes.count());
            fleet._fetchDataForAllBatteries();
            QTRY_VERIFY_WITH_TIMEOUT(passes.count() > before, 20000);
        };
        // Advances the simulation in steps of one until the level is reached. The step limit ends
        // the loop with a readable failure if the pack stops discharging.
        auto runDownTo = [&](double level) {
            for (int i = 0; i < 200000 && soc() > level; ++i)
                sim.advance(1);
            QVERIFY2(soc() <= level, qPrintable(QStringLiteral("state of charge stays at %1").arg(soc())));
        };

        cycle(); // first sight: nothing fires
        QCOMPARE(desktop.shown.size(), size_t(0));
        runDownTo(t1 - 0.01);
        // The first descent must stop between the thresholds. With a start of 80.0 that means at
        // most 79.79 but above 78.0; below that, both rules would be crossed in one pass.
        QVERIFY(soc() > t2);
        cycle();
        QCOMPARE(desktop.shown.size(), size_t(1));
        QCOMPARE(desktop.shown[0].summary, QStringLiteral("Battery Shed Notification Alert"));
        QVERIFY2(desktop.shown[0].body.startsWith(QStringLiteral("State Of Charge is ")) &&
                     desktop.shown[0].body.endsWith(QLatin1Char('%')),
                 qPrintable(desktop.shown[0].body));
        QCOMPARE(desktop.shown[0].appName, QStringLiteral("Ostreva-BMS Monitor"));

        // The second rule shares the first one's key: its crossing within the cooldown is quiet.
        runDownTo(t2 - 0.01);
        cycle();
        // cycle() has waited for a finished alert pass, so an unchanged count means the crossing
        // was evaluated and kept quiet.
        QCOMPARE(desktop.shown.size(), size_t(1));
        fleet.release(&holder);
    }
};

// Runs without a GUI but with an application object, whose event loop the network and bus traffic
// need.
QTEST_GUILESS_MAIN(TestAlertsEndToEnd)
#include "test_alerts_end_to_end.moc"

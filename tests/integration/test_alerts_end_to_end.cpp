// The real services poll the stand-in server and hand each cycle to the stored rules; the
// desktop's notification service on the session bus shows what fires. A fall through a threshold
// is one notification with its text; a frame of markers, or another battery's reading after a
// reorder, is none.
#include "core/pref_keys.h"
#include "platform/desktop_notifier.h"
#include "services/alerts/notification_service.h"
#include "support/fake_notifications.h"
#include "support/fleet_desk.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace ostreva;
using ostreva::testing::FakeNotifications;

namespace {

// The stand-in notification service, outliving the services that talk to it.
struct DesktopStandIn {
    FakeNotifications desktop;
};

// The simulator with `packs` packs (its clock moves only when told), the services polling it,
// and a notification service of our own that reads markup in bodies.
struct Desk : DesktopStandIn, ostreva::testing::FleetDesk {
    std::unique_ptr<QSignalSpy> passes;

    explicit Desk(int packs) : FleetDesk(packs, QStringLiteral("id")) {}

    bool start(const QString& rules) {
        if (!startSimulator())
            return false;
        prefs->set(prefkeys::notificationRules, rules);
        desktop.capabilities << QStringLiteral("body-markup");
        const QString name =
            QStringLiteral("org.ostreva.TestAlerts.p%1").arg(QCoreApplication::applicationPid());
        if (!desktop.start(name))
            return false;
        startServices([&name](AppServices& s) { s.desktopNotifier().serviceName = name; });
        QCoro::waitFor(services->notificationService().init());
        holdFleet();
        passes = std::make_unique<QSignalSpy>(services.get(), &AppServices::alertPassFinished);
        return true;
    }
    double soc(int p) const { return sim.telemetryPayload(p)["sensor"]["state_of_charge"].get<double>(); }
    bool cycle() {
        const int before = int(passes->count());
        fleet()._fetchDataForAllBatteries();
        return QTest::qWaitFor([&] { return passes->count() > before; }, 20000);
    }
};

} // namespace

class TestAlertsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test provides one)");
    }

    // A pack's state of charge falls through a stored rule's threshold: the service is asked
    // exactly once, with the reading and the rule's own message (escaped for a service that
    // reads markup); a second crossing of the same rule key within the cooldown asks nothing.
    void fallThroughThreshold() {
        Desk d(2);
        const int pack = 1; // discharging at the start of the simulated day
        const QString code = d.sim.deviceCode(pack);
        const double start = d.soc(pack);
        const double t1 = start - 0.2, t2 = start - 2.0;
        QVERIFY(d.start(
            QStringLiteral(
                R"([{"batteryUniqueCode":"%1","stateTrigger":"any","sensorType":"state_of_charge",)"
                R"("thresholdValue":%2,"customMessage":"Shed <b>low</b> & falling"},)"
                R"({"batteryUniqueCode":"%1","stateTrigger":"any","sensorType":"state_of_charge","thresholdValue":%3}])")
                .arg(code)
                .arg(t1, 0, 'f', 3)
                .arg(t2, 0, 'f', 3)));
        auto runDownTo = [&](double level) {
            for (int i = 0; i < 200000 && d.soc(pack) > level; ++i)
                d.sim.advance(1);
            QVERIFY2(d.soc(pack) <= level,
                     qPrintable(QStringLiteral("state of charge stays at %1").arg(d.soc(pack))));
        };

        QVERIFY(d.cycle()); // first sight: nothing fires
        QCOMPARE(d.desktop.shown.size(), size_t(0));
        runDownTo(t1 - 0.01);
        QVERIFY(d.soc(pack) > t2);
        const double polled = d.soc(pack);
        QVERIFY(d.cycle());
        QCOMPARE(d.desktop.shown.size(), size_t(1));
        QCOMPARE(d.desktop.shown[0].summary, QStringLiteral("Battery Pack 1 Notification Alert"));
        QCOMPARE(d.desktop.shown[0].body, QStringLiteral("State Of Charge is ") +
                                              QString::number(polled, 'f', 1) +
                                              QStringLiteral("%\nShed &lt;b&gt;low&lt;/b&gt; &amp; falling"));
        QCOMPARE(d.desktop.shown[0].appName, QStringLiteral("Ostreva-BMS Monitor"));
        QCOMPARE(d.desktop.shown[0].replacesId, 0u);

        // The second rule shares the first one's key: its crossing within the cooldown is quiet.
        runDownTo(t2 - 0.01);
        QVERIFY(d.cycle());
        QCOMPARE(d.desktop.shown.size(), size_t(1));
    }

    // The pack sends its not-available markers (2147483647 and 2147483647.0) for a few frames
    // and then its readings again: no rule on those sensors fires, on the way there or back.
    void markerFramesFireNothing() {
        Desk d(1);
        const QString code = d.sim.deviceCode(0);
        QStringList rules;
        for (const char* sensor : {"delta_cell_voltage", "min_cell_voltage", "power_tube_temperature"})
            for (const char* trigger : {"charge", "any"})
                rules
                    << QStringLiteral(
                           R"({"batteryUniqueCode":"%1","stateTrigger":"%2","sensorType":"%3","thresholdValue":1000.0})")
                           .arg(code, QLatin1String(trigger), QLatin1String(sensor));
        QVERIFY(d.start(QLatin1Char('[') + rules.join(QLatin1Char(',')) + QLatin1Char(']')));
        QVERIFY(d.cycle());
        sim::Fault markers;
        markers.kind = sim::FaultKind::Sentinels;
        d.sim.setFault(code, markers);
        QVERIFY(d.cycle());
        QVERIFY(d.fleet().batteryData()[0]["delta_cell_voltage"].is_null()); // the marker frame was taken
        QVERIFY(d.fleet().batteryConnected()[0]);
        QVERIFY(d.cycle());
        d.sim.clearFaults();
        QVERIFY(d.cycle());
        QVERIFY(d.fleet().batteryData()[0]["delta_cell_voltage"].is_number());
        QCOMPARE(d.desktop.shown.size(), size_t(0));
    }

    // Alpha below a rule's threshold at position 0, Bravo above it at 1, the rule on Bravo. Then
    // Bravo's server answers 500 and the list is reordered to [Bravo, Alpha]: no alert (Alpha's
    // reading is not Bravo's, and Bravo's kept reading is not new). Bravo's card keeps Bravo's
    // reading. When Bravo answers again, its own reading is compared with its own.
    void reorderAfterAFailedPoll() {
        Desk d(3);
        int alpha = 0, bravo = 1;
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                if (d.soc(q) - d.soc(p) > d.soc(bravo) - d.soc(alpha))
                    alpha = p, bravo = q;
        const double low = d.soc(alpha), high = d.soc(bravo);
        QVERIFY2(high - low > 2, qPrintable(QStringLiteral("%1 and %2").arg(low).arg(high)));
        const double threshold = (low + high) / 2;
        const QString bravoCode = d.sim.deviceCode(bravo);
        QVERIFY(d.start(
            QStringLiteral(
                R"([{"batteryUniqueCode":"%1","stateTrigger":"any","sensorType":"state_of_charge","thresholdValue":%2}])")
                .arg(bravoCode)
                .arg(threshold, 0, 'f', 3)));
        // Only Alpha and Bravo, in that order.
        d.prefs->set(prefkeys::batteryConfigs, QString(QLatin1Char('[') + d.config(alpha) + QLatin1Char(',') +
                                                       d.config(bravo) + QLatin1Char(']')));
        d.services->configStore().loadBatteryConfigs();
        d.fleet()._initializeBatteryStates();
        QVERIFY(d.cycle());
        QCOMPARE(d.fleet().batteryData()[1]["state_of_charge"].get<double>(), high);

        sim::Fault refused;
        refused.kind = sim::FaultKind::Status;
        refused.status = 500;
        d.sim.setFault(bravoCode, refused);
        d.prefs->set(prefkeys::batteryConfigs, QString(QLatin1Char('[') + d.config(bravo) + QLatin1Char(',') +
                                                       d.config(alpha) + QLatin1Char(']')));
        d.services->configStore().loadBatteryConfigs();
        d.fleet()._initializeBatteryStates();
        QVERIFY(d.cycle());
        QCOMPARE(d.desktop.shown.size(), size_t(0));
        QVERIFY(!d.fleet().batteryConnected()[0]);
        QCOMPARE(d.fleet().batteryData()[0]["state_of_charge"].get<double>(), high); // Bravo's own, kept
        QCOMPARE(d.fleet().batteryData()[1]["state_of_charge"].get<double>(), low);

        d.sim.clearFaults();
        QVERIFY(d.cycle());
        QVERIFY(d.fleet().batteryConnected()[0]);
        QCOMPARE(d.desktop.shown.size(), size_t(0));
    }
};

// Runs without a GUI but with an application object, whose event loop the network and bus traffic
// need.
QTEST_GUILESS_MAIN(TestAlertsEndToEnd)
#include "test_alerts_end_to_end.moc"

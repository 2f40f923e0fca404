// A rule made on the alert editor, while the fleet loop polls the stand-in server, fires a
// desktop notification when the simulated pack's state of charge falls through it: no restart,
// nothing stored by hand.
#include "core/json.h"
#include "core/pref_keys.h"
#include "integration/support/fake_notifications.h"
#include "platform/build_settings_defaults.h"
#include "platform/desktop_notifier.h"
#include "platform/prefs_store.h"
#include "services/alerts/notification_service.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "simulator.h"
#include "support/screen_fixture.h"
#include "ui/alerts/notification_automation_page.h"
#include "ui/alerts/sensor_search_page.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace ostreva;
using ostreva::testing::FakeNotifications;

namespace {

// The program's services against the simulator with a stand-in notification service on the
// session bus, one battery configured ("Shed", a pack discharging at the start of the simulated
// day), and the rule editor opened for it. `error` says why it could not be set up.
struct EditorOnSimulator {
    explicit EditorOnSimulator(const QString& busSuffix) : sim(options()) {
        if (!sim.start(&error))
            return;
        code = sim.deviceCode(pack);
        const QString name =
            QStringLiteral("org.ostreva.%1.p%2").arg(busSuffix).arg(QCoreApplication::applicationPid());
        if (!desktop.start(name)) {
            error = QStringLiteral("the stand-in notification service did not start");
            return;
        }
        screen = std::make_unique<testsupport::ScreenFixture>(testsupport::ScreenOptions{
            .settings = testsupport::settingsFor(sim.serverAddress(), sim.accessToken(), buildSettings()),
            .seed =
                [this](PrefsStore& prefs) {
                    prefs.set(
                        prefkeys::batteryConfigs,
                        QStringLiteral(R"([{"id":"a","uniqueCode":"%1","batteryId":"Shed","isSaved":true,)"
                                       R"("connectionMethod":0,"dnsUrl":"","dnsSaved":false}])")
                            .arg(code));
                    prefs.set(prefkeys::baseUrl, sim.serverAddress());
                },
            .systemDark = false});
        AppServices& services = *screen->app;
        services.desktopNotifier().serviceName = name;
        services.configStore().loadGlobalSettings();
        services.configStore().loadBatteryConfigs();
        QCoro::waitFor(services.notificationService().init());
        services.fleetPoller().hold(&holder);
        services.fleetPoller()._initializeBatteryStates();

        page = new NotificationAutomationPage(screen->ctx, code);
        page->resize(480, 900);
        page->show();
        if (!QTest::qWaitForWindowExposed(page))
            error = QStringLiteral("the editor was not shown");
    }
    ~EditorOnSimulator() {
        if (screen)
            screen->app->fleetPoller().release(&holder);
        delete page;
    }
    static sim::SimOptions options() {
        sim::SimOptions o;
        o.packs = 2;
        o.modules = false;
        return o;
    }
    double soc() { return sim.telemetryPayload(pack)["sensor"]["state_of_charge"].get<double>(); }

    static constexpr int pack = 1;
    sim::Simulator sim;
    QString error;
    QString code;
    FakeNotifications desktop;
    QObject holder;
    // Built once the stand-in notification service is up.
    std::unique_ptr<testsupport::ScreenFixture> screen;
    NotificationAutomationPage* page = nullptr;
};

} // namespace

class TestAlertEditorEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void ruleMadeOnScreenFires() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        EditorOnSimulator d(QStringLiteral("TestAlertEditor"));
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        sim::Simulator& sim = d.sim;
        FakeNotifications& desktop = d.desktop;
        FleetPoller& fleet = d.screen->app->fleetPoller();
        NotificationAutomationPage* page = d.page;
        auto soc = [&] { return d.soc(); };
        QSignalSpy passes(d.screen->app.get(), &AppServices::alertPassFinished);
        auto cycle = [&] {
            const int before = int(passes.count());
            fleet._fetchDataForAllBatteries();
            QTRY_VERIFY_WITH_TIMEOUT(passes.count() > before, 20000);
        };
        QTest::mouseClick(page->findChild<QPushButton*>("triggerDischarge"), Qt::LeftButton);
        QTest::mouseClick(page->findChild<QPushButton*>("sensorBox"), Qt::LeftButton);
        SensorSearchPage* picker = nullptr;
        QTRY_VERIFY((picker = page->findChild<SensorSearchPage*>()) != nullptr);
        QTest::keyClicks(picker->findChild<QLineEdit*>("sensorSearchField"), "charge");
        picker->findChild<QAbstractButton*>("sensorRow_state_of_charge")->click();
        QTRY_COMPARE(page->selectedSensor(), QString("state_of_charge"));
        const double threshold = soc() - 0.2;
        auto* field = page->findChild<QLineEdit*>("thresholdField");
        QTest::keyClicks(field, QString::number(threshold, 'f', 3).replace('.', ','));
        QTest::keyClicks(page->findChild<QPlainTextEdit*>("messageField"), "Switch to grid");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(page->rules().size(), size_t(1));

        cycle(); // first sight of the watched sensor: nothing fires
        QCOMPARE(desktop.shown.size(), size_t(0));
        for (int i = 0; i < 200000 && soc() > threshold - 0.01; ++i)
            sim.advance(1);
        QVERIFY(soc() <= threshold - 0.01);
        cycle();
        QCOMPARE(desktop.shown.size(), size_t(1));
        QCOMPARE(desktop.shown[0].summary, QStringLiteral("Battery Shed Notification Alert"));
        QVERIFY2(desktop.shown[0].body.startsWith(QStringLiteral("State Of Charge is ")),
                 qPrintable(desktop.shown[0].body));
    }

    // The evaluator fires a once rule and a daily rule while the editor is open: the editor shows
    // the once rule switched off at once, and neither a save of another rule nor an edit of the
    // daily rule's message switches it back on or forgets the day the daily rule fired.
    void firedRulesStayFiredWhileTheEditorIsOpen() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        EditorOnSimulator d(QStringLiteral("TestAlertEditorOnce"));
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        sim::Simulator& sim = d.sim;
        FakeNotifications& desktop = d.desktop;
        FleetPoller& fleet = d.screen->app->fleetPoller();
        auto& prefs = d.screen->prefs;
        NotificationAutomationPage* page = d.page;
        auto soc = [&] { return d.soc(); };
        QSignalSpy passes(d.screen->app.get(), &AppServices::alertPassFinished);
        auto cycle = [&] {
            const int before = int(passes.count());
            fleet._fetchDataForAllBatteries();
            QTRY_VERIFY_WITH_TIMEOUT(passes.count() > before, 20000);
        };
        auto* field = page->findChild<QLineEdit*>("thresholdField");
        auto* message = page->findChild<QPlainTextEdit*>("messageField");
        // A rule of the state of charge made on the form, with its trigger and recurrence tiles.
        auto makeRule = [&](const char* trigger, const char* recurrence, double threshold,
                            const QString& text) {
            QTest::mouseClick(page->findChild<QPushButton*>(trigger), Qt::LeftButton);
            page->_selectSensor("state_of_charge");
            QTest::keyClicks(field, QString::number(threshold, 'f', 3));
            QTest::mouseClick(page->findChild<QPushButton*>(recurrence), Qt::LeftButton);
            QTest::keyClicks(message, text);
            QTest::keyClick(field, Qt::Key_Return);
        };
        const double start = soc();
        makeRule("triggerDischarge", "recurrenceOnce", start - 0.2, "once");
        makeRule("triggerAny", "recurrenceDaily", start - 0.1, "daily");
        QCOMPARE(page->rules().size(), size_t(2));
        auto cardSwitch = [&](int i) {
            return page->findChild<QWidget*>(QStringLiteral("ruleCard_%1").arg(i))
                ->findChild<QAbstractButton*>("ruleSwitch");
        };
        QVERIFY(cardSwitch(0)->isChecked());

        cycle(); // first sight of the watched sensor: nothing fires
        for (int i = 0; i < 200000 && soc() > start - 0.21; ++i)
            sim.advance(1);
        cycle();
        QCOMPARE(desktop.shown.size(), size_t(2));

        // The card shows what the evaluator stored, without reopening the screen.
        QTRY_VERIFY(!cardSwitch(0)->isChecked());
        QVERIFY(cardSwitch(1)->isChecked());
        Json stored = parseJson(*prefs->get(prefkeys::notificationRules));
        QVERIFY(stored[0]["isActive"] == Json(false));
        const Json firedOn = stored[1]["lastTriggeredDate"];
        QVERIFY(firedOn.is_string());

        // Another rule is saved, then the daily rule's message is edited.
        makeRule("triggerCharge", "recurrenceAlways", 90.0, "full");
        QTest::mouseClick(page->findChild<QWidget*>("ruleCard_1")->findChild<QToolButton*>("ruleEdit"),
                          Qt::LeftButton);
        QCOMPARE(page->editingIndex(), std::optional<int>(1));
        message->clear();
        QTest::keyClicks(message, "daily, reworded");
        QTest::keyClick(field, Qt::Key_Return);

        stored = parseJson(*prefs->get(prefkeys::notificationRules));
        QCOMPARE(int(stored.size()), 3);
        QVERIFY2(stored[0]["isActive"] == Json(false), qPrintable(dumpJson(stored[0])));
        QVERIFY(!cardSwitch(0)->isChecked());
        QVERIFY(stored[1]["customMessage"] == Json("daily, reworded"));
        QVERIFY2(stored[1]["lastTriggeredDate"] == firedOn, qPrintable(dumpJson(stored[1])));

        // The next passes leave the once rule off: it never fires again.
        for (int i = 0; i < 200000 && soc() > start - 0.4; ++i)
            sim.advance(1);
        cycle();
        QCOMPARE(desktop.shown.size(), size_t(2));
    }
};

QTEST_MAIN(TestAlertEditorEndToEnd)
#include "test_alert_editor_end_to_end.moc"

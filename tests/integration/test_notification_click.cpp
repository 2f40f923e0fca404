// A click on an alert notification leads to its battery; clicks on other programs'
// notifications, the "Dismiss" action and signals from anyone but the service lead nowhere.
#include "core/pref_keys.h"
#include "platform/desktop_notifier.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "support/fake_notifications.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace ostreva;
using ostreva::testing::FakeNotifications;

// Runs the real AppServices against a fake notification service on the session bus. One alert is
// shown first, because the later signals need its id. The signals that must be ignored come next,
// and the genuine click is last, so a single count of alertOpened covers both halves.
class TestNotificationClick : public QObject {
    Q_OBJECT
private slots:
    void clickOpensBattery() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        auto prefs = PrefsStore::inMemory();
        // The first code is a prefix of the second, so matching the rule key
        // "OSV1002_state_of_charge_0" by a bare "OSV1" prefix would pick Garage at index 0 instead
        // of Shed at index 1.
        prefs->set(
            prefkeys::batteryConfigs,
            QStringLiteral(
                R"([{"id":"a","uniqueCode":"OSV1","batteryId":"Garage","isSaved":true,"connectionMethod":0,"dnsUrl":"","dnsSaved":false},)"
                R"({"id":"b","uniqueCode":"OSV1002","batteryId":"Shed","isSaved":true,"connectionMethod":0,"dnsUrl":"","dnsSaved":false}])"));
        FakeNotifications desktop;
        // The process id keeps the bus names of test runs in parallel apart.
        const QString name =
            QStringLiteral("org.ostreva.TestClick.p%1").arg(QCoreApplication::applicationPid());
        QVERIFY(desktop.start(name));

        HttpClient http;
        AppServices services(*prefs, http, BuildSettings{});
        // Must be set before show(), so that the call reaches the fake and not the desktop's own
        // service.
        services.desktopNotifier().serviceName = name;
        services.configStore().loadBatteryConfigs();
        QSignalSpy opened(&services, &AppServices::alertOpened);

        const auto shown = QCoro::waitFor(services.desktopNotifier().show(
            5, QStringLiteral("Battery Shed Notification Alert"), QStringLiteral("State Of Charge is 19.5%"),
            QStringLiteral(R"({"ruleKey":"OSV1002_state_of_charge_0"})")));
        QVERIFY(shown.shown);
        // Actions are a flat list of key and label pairs; the key is what ActionInvoked carries
        // back.
        QCOMPARE(desktop.shown.back().actions, (QStringList{"default", "Open", "dismiss", "Dismiss"}));
        const uint id = desktop.lastId();

        // Another sender on the bus imitating the service is not listened to.
        {
            // A separate named connection gets its own unique bus name, so the forged signal
            // differs from a genuine one only in its sender: path, interface, member, id and
            // action key all match.
            QDBusConnection other =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
            QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            forged << id << QStringLiteral("default");
            QVERIFY(other.send(forged));
            QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
        }
        desktop.invokeAction(id, QStringLiteral("dismiss"));
        desktop.invokeAction(id + 50, QStringLiteral("default")); // not ours
        // Signals arrive through the event loop; without this wait the zero count would hold
        // before any had been delivered.
        QTest::qWait(300);
        QCOMPARE(opened.count(), 0);

        // Same id as the dismissed one: the earlier "dismiss" must not have made the notification
        // unknown.
        desktop.invokeAction(id, QStringLiteral("default"));
        QVERIFY(opened.wait(5000));
        QCOMPARE(opened.count(), 1);
        // Shed's zero-based position in the stored list.
        QCOMPARE(opened.at(0).at(0).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotificationClick)
#include "test_notification_click.moc"

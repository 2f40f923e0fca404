// One alert evaluation pass end to end: stored rules in, notifications out, the stored list
// written back without losing what the editor wrote meanwhile; on a real notification service,
// each alert is a notification of its own.
#include "core/pref_keys.h"
#include "platform/desktop_notifier.h"
#include "platform/prefs_store.h"
#include "services/alerts/notification_rule_store.h"
#include "services/alerts/notification_service.h"
#include "support/fake_notifications.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace ostreva;

namespace {

// Records what it is asked to show; `during` runs while a notification is being shown.
struct RecordingNotifier : DesktopNotifier {
    struct Shown {
        int id;
        QString title, body, payload;
    };
    std::vector<Shown> shown;
    bool failing = false;
    std::function<void()> during;
    QCoro::Task<Result> show(int id, QString title, QString body, QString payload,
                             std::optional<int>) override {
        if (during)
            during();
        if (failing)
            co_return Result{false, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: no service")};
        shown.push_back({id, title, body, payload});
        co_return Result{true, {}};
    }
};

struct Service {
    // Declaration order matters here: rules is built from *prefs, and service from rules and
    // notifier, so each must exist before the member that uses it.
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    NotificationRuleStore rules{*prefs};
    RecordingNotifier notifier;
    NotificationService service{rules, notifier};
    std::vector<Json> configs{Json{{"uniqueCode", "OSV1"}, {"batteryId", "Garage"}}};
    QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(9, 0));

    Service() {
        service.clock = [this] { return now; };
    }
    void store(const QString& text) { prefs->set(prefkeys::notificationRules, text); }
    QString stored() const { return prefs->get(prefkeys::notificationRules).value_or(QString()); }
    QString pass(double soc) {
        now = now.addSecs(10);
        return QCoro::waitFor(service.checkRules(
            {BatteryReading{QString(), QStringLiteral("OSV1"), Json{{"state_of_charge", soc}}, true}},
            configs));
    }
};

// The rule has no isActive key, so a false found in the stored list afterwards can only have been
// put there by the pass.
const char* kOnceRule = R"({"batteryUniqueCode":"OSV1","stateTrigger":"any","sensorType":"state_of_charge",)"
                        R"("thresholdValue":20.0,"recurrence":"once"})";

} // namespace

class TestNotificationService : public QObject {
    Q_OBJECT
private slots:
    void firesOnceAndSwitchesOff() {
        Service s;
        s.store(QStringLiteral("[") + QString::fromLatin1(kOnceRule) + QStringLiteral("]"));
        QCOMPARE(s.pass(30), QString());
        QVERIFY(s.notifier.shown.empty());
        // The threshold is 20: the reading of 30 showed nothing, and the fall to 15 gives exactly
        // one notification. The rule's OSV1 matches the config's uniqueCode, whose batteryId
        // supplies "Garage" in the title.
        QCOMPARE(s.pass(15), QString());
        QCOMPARE(s.notifier.shown.size(), size_t(1));
        QCOMPARE(s.notifier.shown[0].id, 0);
        QCOMPARE(s.notifier.shown[0].title, QStringLiteral("Battery Garage Notification Alert"));
        QCOMPARE(s.notifier.shown[0].body, QStringLiteral("State Of Charge is 15.0%"));
        QVERIFY(parseJson(s.stored())[0]["isActive"] == Json(false));
    }

    // The editor rewrites the list while a notification is shown: its rules stay, and the fired
    // rule is still switched off in the list as it is now.
    void editorWriteDuringAPassIsKept() {
        Service s;
        s.store(QStringLiteral("[") + QString::fromLatin1(kOnceRule) + QStringLiteral("]"));
        s.pass(30);
        const QString editorList =
            QStringLiteral(R"([{"batteryUniqueCode":"OSV1","sensorType":"current","thresholdValue":5.0},)") +
            QString::fromLatin1(kOnceRule) + QStringLiteral("]");
        s.notifier.during = [&] { s.store(editorList); };
        QCOMPARE(s.pass(15), QString());
        const Json after = parseJson(s.stored());
        QCOMPARE(int(after.size()), 2);
        QVERIFY(after[0]["sensorType"] == Json("current"));
        QVERIFY(after[1]["isActive"] == Json(false));

        // A fired rule the editor deleted meanwhile stays deleted.
        Service t;
        t.store(QStringLiteral("[") + QString::fromLatin1(kOnceRule) + QStringLiteral("]"));
        t.pass(30);
        t.notifier.during = [&] { t.store(QStringLiteral("[]")); };
        t.pass(15);
        QCOMPARE(t.stored(), QStringLiteral("[]"));
    }

    void failuresEndThePass_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("facilityFails");
        QTest::newRow("not a list") << R"({"a":1})" << false;
        QTest::newRow("number out of range")
            << QStringLiteral("[") + QString::fromLatin1(kOnceRule) + R"(,{"thresholdValue":1e309}])"
            << false;
        QTest::newRow("no notification service")
            << QStringLiteral("[") + QString::fromLatin1(kOnceRule) + "]" << true;
    }
    void failuresEndThePass() {
        QFETCH(QString, stored);
        QFETCH(bool, facilityFails);
        Service s;
        s.store(stored);
        s.notifier.failing = facilityFails;
        s.pass(30);
        QVERIFY(!s.pass(15).isEmpty());
        QCOMPARE(s.stored(), stored); // nothing of the pass is written back
    }

    // Elements that do not read as rules raise nothing and stay as stored, in their places,
    // while the readable rules still fire and are written back; the log says so once.
    void unreadableElementsAreSkippedAndKept_data() {
        QTest::addColumn<QString>("element");
        QTest::newRow("element not an object") << "1";
        QTest::newRow("unreadable rule") << R"({"batteryUniqueCode":5})";
        QTest::newRow("number as message")
            << R"({"batteryUniqueCode":"OSV1","sensorType":"state_of_charge","thresholdValue":20.0,"customMessage":5})";
    }
    void unreadableElementsAreSkippedAndKept() {
        QFETCH(QString, element);
        Service s;
        const QString rule = QString::fromLatin1(kOnceRule);
        s.store(QStringLiteral("[") + element + QStringLiteral(",") + rule + QStringLiteral(",") + element +
                QStringLiteral("]"));
        const QRegularExpression line(QStringLiteral(
            R"(^\[NotificationService\] 2 of 3 stored rules could not be read; they are kept as stored and raise no alerts \(element 1: .+\)$)"));
        QTest::ignoreMessage(QtWarningMsg, line);
        QTest::failOnWarning(line); // once, not at every pass
        QCOMPARE(s.pass(30), QString());
        QCOMPARE(s.pass(15), QString());
        QCOMPARE(s.notifier.shown.size(), size_t(1));
        const Json after = parseJson(s.stored());
        QCOMPARE(int(after.size()), 3);
        QCOMPARE(dumpJson(after[0]), dumpJson(parseJson(element)));
        QVERIFY(after[1]["isActive"] == Json(false));
        QCOMPARE(dumpJson(after[2]), dumpJson(parseJson(element)));
    }

    // Battery A's alert stays on the desktop when battery B alerts in a later pass; A's next
    // alert takes the place of A's own older one, never of B's.
    void eachAlertIsItsOwnNotification() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        testing::FakeNotifications desktop;
        const QString name =
            QStringLiteral("org.ostreva.TestAlertIds.p%1").arg(QCoreApplication::applicationPid());
        QVERIFY(desktop.start(name));
        FreedesktopNotifier notifier(QStringLiteral("Ostreva-BMS Monitor"));
        notifier.serviceName = name;

        auto prefs = PrefsStore::inMemory();
        NotificationRuleStore rules(*prefs);
        NotificationService service(rules, notifier);
        QDateTime now(QDate(2026, 3, 7), QTime(9, 0));
        service.clock = [&] { return now; };
        prefs->set(
            prefkeys::notificationRules,
            QStringLiteral(
                R"([{"batteryUniqueCode":"OSVA","sensorType":"state_of_charge","thresholdValue":50.0},)"
                R"({"batteryUniqueCode":"OSVB","sensorType":"state_of_charge","thresholdValue":50.0}])"));
        const std::vector<Json> configs{Json{{"id", "a"}, {"uniqueCode", "OSVA"}, {"batteryId", "A"}},
                                        Json{{"id", "b"}, {"uniqueCode", "OSVB"}, {"batteryId", "B"}}};
        auto pass = [&](double a, double b, int seconds = 10) {
            now = now.addSecs(seconds);
            const QString error =
                QCoro::waitFor(service.checkRules({BatteryReading{QStringLiteral("a"), QStringLiteral("OSVA"),
                                                                  Json{{"state_of_charge", a}}, true},
                                                   BatteryReading{QStringLiteral("b"), QStringLiteral("OSVB"),
                                                                  Json{{"state_of_charge", b}}, true}},
                                                  configs));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        };
        pass(60, 60);
        pass(40, 60); // A alerts
        pass(40, 40); // B alerts: a second notification beside A's
        QCOMPARE(desktop.shown.size(), size_t(2));
        QCOMPARE(desktop.shown[0].summary, QStringLiteral("Battery A Notification Alert"));
        QCOMPARE(desktop.shown[0].replacesId, 0u);
        QCOMPARE(desktop.shown[1].summary, QStringLiteral("Battery B Notification Alert"));
        QCOMPARE(desktop.shown[1].replacesId, 0u);
        // Past the cooldown A alerts again: the newer alert takes the place of A's older one.
        pass(60, 40, 301);
        pass(30, 40);
        QCOMPARE(desktop.shown.size(), size_t(3));
        QCOMPARE(desktop.shown[2].summary, QStringLiteral("Battery A Notification Alert"));
        QCOMPARE(desktop.shown[2].body, QStringLiteral("State Of Charge is 30.0%"));
        QCOMPARE(desktop.shown[2].replacesId, 101u); // the service's id of A's first alert
    }

    void noRulesNoPass() {
        Service s;
        QCOMPARE(s.pass(10), QString());
        QVERIFY(s.notifier.shown.empty());
        // A pass without rules must not create the key either; stored() could not tell that from
        // an empty text.
        QVERIFY(!s.prefs->get(prefkeys::notificationRules));
    }
};

QTEST_GUILESS_MAIN(TestNotificationService)
#include "test_notification_service.moc"

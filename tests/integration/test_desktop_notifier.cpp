// Desktop notifications through the freedesktop service on the session bus.
#include "platform/desktop_notifier.h"
#include "support/fake_notifications.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTest>

using namespace ostreva;
using ostreva::testing::FakeNotifications;

class TestDesktopNotifier : public QObject {
    Q_OBJECT
    static QString uniqueName() {
        // The process id keeps two runs on one bus from claiming the same name. The "p" is needed
        // because a part of a well-known bus name may not start with a digit: process 4242 gives
        // "...TestNotifications.p4242".
        return QStringLiteral("org.ostreva.TestNotifications.p%1").arg(QCoreApplication::applicationPid());
    }
private slots:
    void initTestCase() {
        // A skip in initTestCase() skips all the tests of the class, so a machine without a bus
        // reports no failures.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test provides one)");
    }

    void showsAndReplacesByName() {
        FakeNotifications service;
        QVERIFY(service.start(uniqueName()));
        FreedesktopNotifier notifier(QStringLiteral("Ostreva-BMS Monitor"));
        notifier.serviceName = uniqueName();
        auto r = QCoro::waitFor(notifier.show(0, QStringLiteral("Battery Garage Notification Alert"),
                                              QStringLiteral("State Of Charge is 7.3%"),
                                              QStringLiteral(R"({"ruleKey":"OSV1_state_of_charge_0"})")));
        QVERIFY2(r.shown, qPrintable(r.error));
        r = QCoro::waitFor(notifier.show(1, QStringLiteral("t2"), QStringLiteral("b2"), QString()));
        QVERIFY(r.shown);
        QCOMPARE(service.shown.size(), size_t(2));
        const auto& first = service.shown[0];
        QCOMPARE(first.appName, QStringLiteral("Ostreva-BMS Monitor"));
        QCOMPARE(first.summary, QStringLiteral("Battery Garage Notification Alert"));
        QCOMPARE(first.body, QStringLiteral("State Of Charge is 7.3%"));
        QCOMPARE(first.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"),
                                             QStringLiteral("dismiss"), QStringLiteral("Dismiss")}));
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(service.shown[1].replacesId, 0u); // another id: a second notification on screen
        // A notification that names one shown before takes its place, and then the place is its
        // own: the next one naming it replaces the same notification.
        QVERIFY(
            QCoro::waitFor(notifier.show(2, QStringLiteral("t3"), QStringLiteral("b3"), QString(), 0)).shown);
        QCOMPARE(service.shown[2].replacesId, 101u);
        QVERIFY(
            QCoro::waitFor(notifier.show(3, QStringLiteral("t4"), QStringLiteral("b4"), QString(), 2)).shown);
        QCOMPARE(service.shown[3].replacesId, 101u);
        // Naming one never shown, or one already replaced, shows a new notification.
        QVERIFY(
            QCoro::waitFor(notifier.show(4, QStringLiteral("t5"), QStringLiteral("b5"), QString(), 0)).shown);
        QCOMPARE(service.shown[4].replacesId, 0u);
        QVERIFY(QCoro::waitFor(notifier.show(5, QStringLiteral("t6"), QStringLiteral("b6"), QString(), 77))
                    .shown);
        QCOMPARE(service.shown[5].replacesId, 0u);
    }

    void failsWithoutAService_data() {
        QTest::addColumn<bool>("serviceRuns");
        QTest::newRow("nobody answers") << false;
        QTest::newRow("service refuses") << true;
    }
    void failsWithoutAService() {
        QFETCH(bool, serviceRuns);
        FakeNotifications service;
        // Has an effect only in the row that starts the service; in the other row nobody owns the
        // name. Both must end in an error text, not in a hang.
        service.failing = true;
        if (serviceRuns)
            QVERIFY(service.start(uniqueName()));
        FreedesktopNotifier notifier(QStringLiteral("Ostreva-BMS Monitor"));
        notifier.serviceName = uniqueName();
        const auto r = QCoro::waitFor(notifier.show(0, QStringLiteral("t"), QStringLiteral("b"), QString()));
        QVERIFY(!r.shown);
        QVERIFY(!r.error.isEmpty());
    }

    // A rule's message is the user's plain text: a service that reads markup in bodies gets it
    // escaped, so it shows the tags as typed; one that shows bodies as they are gets it unchanged.
    void bodyShowsAsTyped_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("expected");
        const QString typed = QStringLiteral("<b>bold</b> & <a href='x'>link</a>");
        QTest::newRow("reads markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
            << QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href='x'&gt;link&lt;/a&gt;");
        QTest::newRow("plain bodies") << QStringList{QStringLiteral("body")} << typed;
    }
    void bodyShowsAsTyped() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expected);
        FakeNotifications service;
        service.capabilities = capabilities;
        QVERIFY(service.start(uniqueName()));
        FreedesktopNotifier notifier(QStringLiteral("Ostreva-BMS Monitor"));
        notifier.serviceName = uniqueName();
        const QString typed = QStringLiteral("<b>bold</b> & <a href='x'>link</a>");
        for (int i = 0; i < 2; ++i) // the second asks the service's capabilities from memory
            QVERIFY(QCoro::waitFor(notifier.show(i, typed, typed, QString())).shown);
        QCOMPARE(service.shown.size(), size_t(2));
        for (const auto& shown : service.shown) {
            QCOMPARE(shown.body, expected);
            QCOMPARE(shown.summary, typed); // the summary is always plain text
        }
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "test_desktop_notifier.moc"

// The desktop turns animation off and on while the program runs: the settings portal says so by
// its SettingChanged signal, and the needle and the power-flow dot follow at once. The test runs
// a message bus of its own (dbus-daemon), so that no other program can hold the portal's name or
// stand between the stand-in portal and the program.
#include "app/ostreva_bms_monitor_app.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "support/stand_in_portal.h"
#include "ui/animated_widgets.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/power_flow_indicator.h"
#include "ui/widgets/radial_gauge.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace ostreva;

namespace {

using testsupport::kPortalPath;
using testsupport::kPortalService;
using testsupport::StandInPortal;
const QString& kInterface = testsupport::kPortalInterface;
const QString& kAnimations = testsupport::kPortalAnimations;

// Whether the needle moves to a new value or jumps there, and the same for the dot.
struct Moving {
    bool needle;
    bool dot;
};
Moving motionOf(QWidget* screen) {
    auto [gauge, flow] = testsupport::showAnimatedWidgets(screen);
    gauge->setValue(10, false);
    gauge->setValue(80, true);
    flow->setInputs(60, 20, 1000, true);
    const Moving m{gauge->needleValue() < 80.0, flow->wantsTicks()};
    delete gauge;
    delete flow;
    return m;
}

} // namespace

class TestReducedMotionPortal : public QObject {
    Q_OBJECT
private slots:
    void followsTheDesktopAtRunTime() {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        StandInPortal portal(bus);
        portal.animations = false;
        QVERIFY(bus.registerService(kPortalService));
        QVERIFY(bus.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots));

        std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
        HttpClient http;
        AppServices app{*prefs, http, BuildSettings{}};
        SystemTheme system; // asks the portal and listens to it, as the program does
        ThemeProvider theme{*prefs, system};
        OstrevaBMSMonitorApp root(app, theme);
        root.resize(900, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QWidget* screen = root.navigator().top();
        // The first answer: animation off.
        QTRY_VERIFY(system.reducedMotion());
        QVERIFY(!motionOf(screen).needle);

        // The user flips the desktop's setting, and back, and again.
        for (const bool on : {true, false, true}) {
            portal.setAnimations(on);
            QTRY_COMPARE(system.reducedMotion(), !on);
            QCOMPARE(theme.reducedMotion(), !on);
            const Moving m = motionOf(screen);
            QCOMPARE(m.needle, on);
            QCOMPARE(m.dot, on);
        }

        // Another namespace, another key and values that are not a yes or no leave it on.
        portal.announce(QStringLiteral("org.freedesktop.appearance"), kAnimations, false);
        portal.announce(kInterface, QStringLiteral("gtk-enable-animations"), false);
        portal.announce(kInterface, kAnimations, QStringLiteral("false"));
        portal.announce(kInterface, kAnimations, 0u);
        // A change sent after them that does apply: once it shows, they have all been handled.
        const bool dark = system.isDark();
        portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                        dark ? 2u : 1u);
        QTRY_COMPARE(system.isDark(), !dark);
        QVERIFY(!system.reducedMotion());
        QVERIFY(motionOf(screen).needle);

        bus.unregisterObject(kPortalPath);
        bus.unregisterService(kPortalService);
    }
};

// Starts a message bus for this test alone before anything joins the session bus.
int main(int argc, char** argv) {
    QProcess daemon;
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon.start();
    if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000)) {
        qWarning("dbus-daemon did not start");
        return 1;
    }
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestReducedMotionPortal test;
        rc = QTest::qExec(&test, argc, argv);
    }
    daemon.terminate();
    daemon.waitForFinished(5000);
    return rc;
}

#include "test_reduced_motion_portal.moc"

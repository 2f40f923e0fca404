#include "app/ostreva_bms_monitor_app.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/detail_poller.h"
#include "services/parameter_poller.h"
#include "services/theme_provider.h"
#include "support/screen_fixture.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/params/parameter_page.h"
#include "ui/widgets/navigator.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace ostreva;

namespace {

// A stand-in settings portal on a bus connection of its own, which holds the answer to "Read"
// until the test releases it.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}
    std::optional<QDBusMessage> pending;

    void answer(uint scheme) {
        m_bus.send(pending->createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
        pending.reset();
    }

public slots:
    QDBusVariant Read(const QString&, const QString& key, const QDBusMessage& message) {
        // Other test programs share the session bus: they get "no preference" at once, and only
        // this program's question is held back.
        if (message.service() != QDBusConnection::sessionBus().baseService())
            return QDBusVariant(QVariant::fromValue(QDBusVariant(0u)));
        // Only the colour scheme is held; other keys are unknown here, as on a portal without them.
        if (key != QStringLiteral("color-scheme")) {
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                QStringLiteral("Requested setting not found")));
            return {};
        }
        message.setDelayedReply(true);
        pending = message;
        return {};
    }

private:
    QDBusConnection m_bus;
};

} // namespace

// The application root: its title, the named routes and navigation between them, the themes.
class TestAppShell : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ServicesFixture {
        std::unique_ptr<OstrevaBMSMonitorApp> root;
        Fixture() : ServicesFixture({.systemDark = false}) {
            root = std::make_unique<OstrevaBMSMonitorApp>(*app, theme);
        }
    };

private slots:
    // The platform's colour scheme is asked without waiting: construction takes the palette's
    // judgement, and the portal's answer, however late, is applied and announced then.
    void portalAnsweredLate() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        QDBusConnection portalBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakePortal"));
        QVERIFY(portalBus.isConnected());
        FakePortal portal(portalBus);
        if (!portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
            QSKIP("a settings portal already runs on this bus");
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
        {
            SystemTheme system; // a blocking ask would time out here: the portal runs on this thread
            QVERIFY(!system.isDark());
            QSignalSpy changed(&system, &SystemTheme::changed);
            QTRY_VERIFY(portal.pending.has_value());
            QVERIFY(!system.isDark());
            portal.answer(1); // prefer dark
            QTRY_COMPARE(changed.count(), 1);
            QVERIFY(system.isDark());
            QCOMPARE(changed.at(0).at(0).toBool(), true);

            // The theme that follows the platform follows the late answer too.
            auto prefs = PrefsStore::inMemory();
            SystemTheme late;
            ThemeProvider theme(*prefs, late);
            QSignalSpy themeChanged(&theme, &ThemeProvider::changed);
            QTRY_VERIFY(portal.pending.has_value());
            QTRY_VERIFY(themeChanged.count() >= 1); // the stored choice, loaded
            QVERIFY(!theme.isDarkMode());
            portal.answer(1);
            QTRY_VERIFY(theme.isDarkMode());
        }
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
    }

    void titleAndFirstRoute() {
        Fixture f;
        QCOMPARE(f.root->windowTitle(), QStringLiteral("Ostreva-BMS Monitor"));
        QCOMPARE(f.root->navigator().depth(), 1);
        QCOMPARE(f.root->navigator().routeNameOf(f.root->navigator().top()), QStringLiteral("/"));
        QSignalSpy frame(f.root.get(), &OstrevaBMSMonitorApp::firstFrame);
        f.root->show();
        QVERIFY(frame.wait(2000));
    }

    void settingsReachableAndHomeReturns() {
        Fixture f;
        f.root->show();
        Navigator& nav = f.root->navigator();
        QWidget* home = nav.top();
        auto* toSettings = home->findChild<QToolButton*>(QStringLiteral("settingsAction"));
        QVERIFY(toSettings);
        toSettings->click();
        QTRY_COMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/settings"));
        QCOMPARE(nav.depth(), 2);
        auto* back = nav.top()->findChild<QToolButton*>(QStringLiteral("homeAction"));
        QVERIFY(back);
        back->click();
        QTRY_COMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), home);
    }

    void pushAwaitsPopAndReplaceKeepsNames() {
        Fixture f;
        Navigator& nav = f.root->navigator();
        bool closed = false;
        auto* screen = new QLabel(QStringLiteral("pushed"));
        QCoro::connect(nav.push(screen, QStringLiteral("/x")), f.root.get(), [&closed] { closed = true; });
        QCOMPARE(nav.routeNameOf(screen), QStringLiteral("/x"));
        QVERIFY(!closed);
        auto* replacement = new QLabel(QStringLiteral("replacement"));
        nav.replace(replacement); // an unnamed screen replaces the named one
        QTRY_VERIFY(closed);
        QCOMPARE(nav.routeNameOf(replacement), QString());
        QVERIFY(nav.pop());
        QVERIFY(!nav.pop()); // the last screen stays
        QCOMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/"));
        // Going home by name from a stack without "/" builds a fresh home screen.
        nav.replace(new QLabel(QStringLiteral("detail")), QString());
        nav.popUntilNamed(QStringLiteral("/"));
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/"));
    }

    // The route table: which screens exist, and that a route's arguments reach its screen.
    void routeTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::newRow("home") << route::home << true;
        QTest::newRow("settings") << route::settings << true;
        QTest::newRow("detail") << route::detail << true;
        QTest::newRow("parameters") << route::parameters << true;
        QTest::newRow("wifi") << route::wifi << true;
        QTest::newRow("alerts") << route::alerts << true;
        QTest::newRow("statistics") << route::statistics << true;
        QTest::newRow("business portal") << route::businessPortal << true;
        QTest::newRow("upgrade") << route::upgrade << true;
    }
    void routeTable() {
        QFETCH(QString, name);
        QFETCH(bool, present);
        Fixture f;
        QCOMPARE(f.root->navigator().hasRoute(name), present);
    }

    void namedRoutesTakeArguments() {
        Fixture f;
        Navigator& nav = f.root->navigator();
        QWidget* home = nav.top();
        RouteArgs args;
        args.position = 2;
        nav.pushNamed(route::detail, args);
        auto* detail = qobject_cast<BatteryDetailPage*>(nav.top());
        QVERIFY(detail);
        QCOMPARE(detail->poller().configIndex(), 2);
        QCOMPARE(nav.routeNameOf(detail), route::detail);

        // A named replacement of a given screen: unknown routes and screens change nothing.
        QVERIFY(!nav.replaceScreenNamed(home, QStringLiteral("/nowhere"), args));
        QLabel outside;
        QVERIFY(!nav.replaceScreenNamed(&outside, route::settings));
        QCOMPARE(nav.depth(), 2);
        QVERIFY(nav.replaceScreenNamed(detail, route::settings));
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.routeNameOf(nav.top()), route::settings);
        QCOMPARE(nav.routeNameOf(home), route::home);
    }

    // The parameter view is opened with the battery's configuration entry.
    void parametersRouteTakesTheConfig() {
        Fixture f;
        Navigator& nav = f.root->navigator();
        RouteArgs args;
        args.batteryConfig = Json{{"uniqueCode", "OSV1002"}, {"connectionMethod", 0}};
        nav.pushNamed(route::parameters, args);
        auto* page = qobject_cast<ParameterPage*>(nav.top());
        QVERIFY(page);
        QCOMPARE(dumpJson(page->poller().config()), dumpJson(args.batteryConfig));
        QCOMPARE(nav.routeNameOf(page), route::parameters);
    }

    // A change of theme fades over 200 ms from a picture of the window as it was; a hidden
    // window switches at once.
    void themeChangeCrossFades() {
        Fixture f;
        f.root->resize(500, 400);
        QVERIFY(!f.root->isVisible());
        f.theme.toggleTheme(true);
        QVERIFY(!f.root->findChild<QLabel*>(QStringLiteral("themeCrossFade")));
        f.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
        f.theme.toggleTheme(false);
        auto* fade = f.root->findChild<QLabel*>(QStringLiteral("themeCrossFade"));
        QVERIFY(fade);
        QVERIFY(fade->isVisible());
        QCOMPARE(fade->geometry(), f.root->rect());
        // What it shows is the dark window the switch left.
        const QImage before = fade->pixmap().toImage();
        QVERIFY(before.pixelColor(before.width() / 2, before.height() - 4).lightness() < 60);
        auto* anim = fade->findChild<QPropertyAnimation*>();
        QVERIFY(anim);
        QCOMPARE(anim->duration(), 200);
        QCOMPARE(anim->endValue().toDouble(), 0.0);
        // Switching again during the fade starts one fade anew, never two.
        f.theme.toggleTheme(true);
        QCOMPARE(f.root->findChildren<QLabel*>(QStringLiteral("themeCrossFade")).size(), 1);
        QTRY_VERIFY(!f.root->findChild<QLabel*>(QStringLiteral("themeCrossFade")));
        f.theme.toggleTheme(false);
    }

    void darkThemeFollowsTheProvider() {
        Fixture f;
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window).lightness() < 128, false);
        f.theme.toggleTheme(true);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0, 0, 0));
        f.theme.toggleTheme(false);
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 200);
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"

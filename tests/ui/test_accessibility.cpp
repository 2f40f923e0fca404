#include "app/ostreva_bms_monitor_app.h"
#include "core/battery_config.h"
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/accessible_tree.h"
#include "support/screen_fixture.h"
#include "support/stand_in_portal.h"
#include "ui/alerts/sensor_search_page.h"
#include "ui/animated_widgets.h"
#include "ui/home/battery_card.h"
#include "ui/widgets/accessible_widgets.h"
#include "ui/widgets/connection_status_indicator.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/power_flow_indicator.h"
#include "ui/widgets/radial_gauge.h"
#include "ui/widgets/route_args.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace ostreva;

namespace {

// What reached assistive technology while a test watched.
QList<std::pair<QObject*, QAccessible::Event>> g_events;
void recordEvent(QAccessibleEvent* e) {
    g_events.append({e->object(), e->type()});
}
int eventsFor(QObject* o, QAccessible::Event type) {
    return int(std::count_if(g_events.cbegin(), g_events.cend(),
                             [&](const auto& e) { return e.first == o && e.second == type; }));
}

QString nameOf(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

using testsupport::collectUnnamed;

// Every name in the visible tree under `iface`, for finding what a screen reader would read.
void collectNames(QAccessibleInterface* iface, QStringList& names, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    names << iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), names, depth + 1);
}

// The names under `iface` that match `pattern` as a whole.
QStringList namesMatching(QAccessibleInterface* iface, const QString& pattern) {
    QStringList names;
    collectNames(iface, names);
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QStringList found;
    for (const QString& n : names) {
        if (re.match(n).hasMatch())
            found << n;
    }
    return found;
}

const QString kToken = QStringLiteral("a11y_t0ken");

// The real application root polling two simulated packs (with one, home jumps to its detail).
struct LiveRoot {
    sim::Simulator sim{[] {
        sim::SimOptions o;
        o.packs = 2;
        o.token = kToken;
        return o;
    }()};
    std::unique_ptr<testsupport::ServicesFixture> services;
    std::unique_ptr<OstrevaBMSMonitorApp> root;
    bool start() {
        if (!sim.start())
            return false;
        auto config = [this](int i, const QString& name) {
            return BatteryConfig(QStringLiteral("id-%1").arg(i), sim.deviceCode(i), name, true,
                                 ConnectionMethod::directServer, {}, false)
                .toJson();
        };
        services = std::make_unique<testsupport::ServicesFixture>(testsupport::ScreenOptions{
            .settings = testsupport::settingsFor(sim.serverAddress(), kToken),
            .seed = testsupport::seedBatteries(
                {config(0, QStringLiteral("Shed")), config(1, QStringLiteral("Barn"))}, sim.serverAddress()),
            .systemDark = false});
        root = std::make_unique<OstrevaBMSMonitorApp>(*services->app, services->theme);
        root->resize(1000, 1200);
        root->show();
        return true;
    }
    ~LiveRoot() {
        root.reset();
        if (services)
            (void)QTest::qWaitFor([this] { return services->http.inFlight() == 0; }, 5000);
    }
};

} // namespace

// Keyboard use and what assistive technology is told, on the real screens of the application.
class TestAccessibility : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ServicesFixture {
        std::unique_ptr<OstrevaBMSMonitorApp> root;
        Fixture() : ServicesFixture({.systemDark = false}) {
            root = std::make_unique<OstrevaBMSMonitorApp>(*app, theme);
            root->resize(900, 800);
            root->show();
            root->activateWindow(); // shortcuts reach the active window only
        }
        Navigator& nav() { return root->navigator(); }
    };

    static RouteArgs argsFor(const QString& route) {
        RouteArgs args;
        args.position = 0;
        args.uniqueCode = QStringLiteral("OSV1002");
        args.batteryConfig = Json{{"uniqueCode", "OSV1002"}, {"name", "Shed"}, {"connectionMethod", 0}};
        Q_UNUSED(route);
        return args;
    }

private slots:
    void cleanup() {
        QAccessible::installUpdateHandler(nullptr);
        g_events.clear();
    }

    // Esc and Alt+Left close every pushed screen, from wherever the focus is on it.
    void closeKeysPopPushedScreens_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const QString routes[] = {route::settings, route::detail,  route::parameters,
                                  route::wifi,     route::history, route::alerts};
        for (const QString& r : routes) {
            QTest::newRow(qPrintable(r + QStringLiteral(" Esc")))
                << r << int(Qt::Key_Escape) << int(Qt::NoModifier);
            QTest::newRow(qPrintable(r + QStringLiteral(" Alt+Left")))
                << r << int(Qt::Key_Left) << int(Qt::AltModifier);
        }
    }
    void closeKeysPopPushedScreens() {
        QFETCH(QString, route);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
        QWidget* home = f.nav().top();
        f.nav().pushNamed(route, argsFor(route));
        QPointer<QWidget> pushed = f.nav().top();
        QVERIFY(pushed && pushed != home);
        QCOMPARE(f.nav().routeNameOf(pushed), route);
        // The key reaches the widget with the focus, as a real key press does.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(pushed->isAncestorOf(focus) || focus == pushed, qPrintable(focus->objectName()));
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(f.nav().depth(), 1);
        QCOMPARE(f.nav().top(), home);
        QTRY_VERIFY(!pushed);
    }

    // The settings screen's panel headers are buttons, collapsed or expanded, that a screen
    // reader can press.
    void panelHeadersAreButtons() {
        Fixture f;
        f.nav().pushNamed(route::settings);
        QWidget* header = nullptr;
        for (auto* w : f.nav().top()->findChildren<QWidget*>(QStringLiteral("panelHeader"))) {
            if (w->accessibleName() == QStringLiteral("Grid Voltage"))
                header = w;
        }
        QVERIFY(header);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(header);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Grid Voltage"));
        QVERIFY(iface->state().collapsed && !iface->state().expanded);
        QVERIFY(iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(iface->state().expanded);
    }

    // A sheet open on a screen takes the keys first: they close the sheet, then the screen.
    void closeKeysCloseTheSheetFirst_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
    }
    void closeKeysCloseTheSheetFirst() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
        f.nav().pushNamed(route::alerts, argsFor(route::alerts));
        QWidget* alerts = f.nav().top();
        auto* box = alerts->findChild<QPushButton*>(QStringLiteral("sensorBox"));
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(alerts->findChild<SensorSearchPage*>());
        auto* field = alerts->findChild<QLineEdit*>(QStringLiteral("sensorSearchField"));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!alerts->findChild<SensorSearchPage*>());
        QCOMPARE(f.nav().depth(), 2);
        QCOMPARE(f.nav().top(), alerts);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(f.nav().depth(), 1);
    }

    // The home screen is never closed by them.
    void closeKeysLeaveHome() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
        QPointer<QWidget> home = f.nav().top();
        home->setFocus();
        QTest::keyClick(home, Qt::Key_Escape);
        QTest::keyClick(home, Qt::Key_Left, Qt::AltModifier);
        QCoreApplication::processEvents();
        QCOMPARE(f.nav().depth(), 1);
        QVERIFY(home);
        QCOMPARE(f.nav().top(), home.data());
    }

    // Enter and Space press a focused title-bar button; the tool tip shows its shortcut.
    void enterAndSpacePressTitleButtons_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterAndSpacePressTitleButtons() {
        QFETCH(int, key);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
        auto* settings = f.nav().top()->findChild<QToolButton*>(QStringLiteral("settingsAction"));
        QVERIFY(settings);
        QCOMPARE(settings->toolTip(), QStringLiteral("Settings (Ctrl+,)"));
        settings->setFocus(Qt::TabFocusReason);
        QTest::keyClick(settings, Qt::Key(key));
        QTRY_COMPARE(f.nav().routeNameOf(f.nav().top()), route::settings);
    }

    // No interactive element of the home screen or the detail screen goes without a name.
    void everyControlIsNamed_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("home") << route::home;
        QTest::newRow("detail") << route::detail;
        QTest::newRow("settings") << route::settings;
    }
    void everyControlIsNamed() {
        QFETCH(QString, route);
        Fixture f;
        // Two batteries: with one, the home screen jumps to its detail screen.
        f.prefs->set(prefkeys::batteryConfigs,
                     dumpJson(Json::array(
                         {Json{{"uniqueCode", "OSV1002"}, {"name", "Shed"}, {"connectionMethod", 0}},
                          Json{{"uniqueCode", "OSV1003"}, {"name", "Barn"}, {"connectionMethod", 0}}})));
        if (route != route::home)
            f.nav().pushNamed(route, argsFor(route));
        QTest::qWait(50); // cards are filled on the next turn of the event loop
        QStringList unnamed;
        collectUnnamed(QAccessible::queryAccessibleInterface(f.nav().top()), unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
        // The title bar's icon buttons are named by what they do.
        auto* home = f.nav().top()->findChild<QToolButton*>(QStringLiteral("homeAction"));
        if (home)
            QCOMPARE(nameOf(home), QStringLiteral("Home"));
        auto* settings = f.nav().top()->findChild<QToolButton*>(QStringLiteral("settingsAction"));
        QVERIFY(settings);
        QCOMPARE(nameOf(settings), QStringLiteral("Settings"));
    }

    // What a screen reader finds on the home screen and the detail screen of a live battery:
    // the card as a named group, the gauge's charge, the power flow's state and power.
    void liveScreensSayTheirReadings() {
        LiveRoot r;
        QVERIFY(r.start());
        Navigator& nav = r.root->navigator();
        // The cards may be built again while the stored list loads: each look finds them anew.
        auto findCard = [&nav] { return nav.top()->findChild<BatteryCard*>(QStringLiteral("batteryCard0")); };
        QTRY_VERIFY_WITH_TIMEOUT(findCard() && findCard()->gauge() && findCard()->gauge()->hasValue(), 20000);
        BatteryCard* card = findCard();
        QAccessibleInterface* home = QAccessible::queryAccessibleInterface(nav.top());
        QVERIFY(home);
        QCOMPARE(namesMatching(home, QStringLiteral("Shed, connected")).size(), 1);
        const QString charge =
            QStringLiteral("State of charge %1 percent").arg(std::lround(card->gauge()->value()));
        QVERIFY2(namesMatching(home, charge).size() >= 1, qPrintable(charge));
        QAccessibleInterface* cardIface = QAccessible::queryAccessibleInterface(card);
        QVERIFY(cardIface);
        QVERIFY2(cardIface->text(QAccessible::Description).contains(charge),
                 qPrintable(cardIface->text(QAccessible::Description)));
        QStringList unnamed;
        collectUnnamed(home, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));

        // Enter on the focused card opens its detail screen.
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Return);
        QTRY_COMPARE(nav.routeNameOf(nav.top()), route::detail);
        auto* gauge = nav.top()->findChild<RadialGauge*>();
        auto* flow = nav.top()->findChild<PowerFlowIndicator*>();
        QVERIFY(gauge && flow);
        QTRY_VERIFY_WITH_TIMEOUT(gauge->hasValue() && flow->hasData(), 20000);
        QAccessibleInterface* detail = QAccessible::queryAccessibleInterface(nav.top());
        QVERIFY(detail);
        QVERIFY(!namesMatching(detail, QStringLiteral("State of charge \\d+ percent")).isEmpty());
        const QStringList flows =
            namesMatching(detail, QStringLiteral("(charging|discharging), \\d+ watts|idle"));
        QVERIFY2(flows.size() == 1, qPrintable(flows.join(u'|')));
        QCOMPARE(flows.first(), QAccessible::queryAccessibleInterface(flow)->text(QAccessible::Name));
        unnamed.clear();
        collectUnnamed(detail, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
    }

    // When the desktop asks for reduced animation, the needle and the dot jump to their value;
    // when it no longer does, they move again.
    void reducedMotionFromTheDesktop() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        QDBusConnection portalBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("motionPortal"));
        QVERIFY(portalBus.isConnected());
        // Asks for reduced animation, as GNOME's does when "Reduce animation" is on.
        testsupport::StandInPortal portal(portalBus);
        portal.animations = false;
        if (!portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
            QSKIP("a settings portal already runs on this bus");
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
        {
            std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
            HttpClient http;
            AppServices app{*prefs, http, BuildSettings{}};
            SystemTheme system; // asks the portal, as the program does
            ThemeProvider theme{*prefs, system};
            OstrevaBMSMonitorApp root(app, theme);
            root.resize(900, 800);
            root.show();
            QVERIFY(QTest::qWaitForWindowExposed(&root));
            QTRY_VERIFY(system.reducedMotion());

            // Widgets on screen in the window, where they would animate.
            auto [gauge, flow] = testsupport::showAnimatedWidgets(root.navigator().top());
            gauge->setValue(10, false);
            gauge->setValue(80, true);
            QCOMPARE(gauge->needleValue(), 80.0);
            flow->setInputs(60, 20, 1000, true);
            QVERIFY(!flow->wantsTicks());
            QCOMPARE(flow->dotPosition(), 0.5);

            // The desktop turns animations back on (the override stands in for the portal's
            // SettingChanged signal, which other test programs on this bus can keep from arriving).
            system.setReducedMotionOverride(false);
            QVERIFY(!theme.reducedMotion());
            gauge->setValue(20, true);
            QVERIFY(gauge->needleValue() > 20.0); // on its way down
            QVERIFY(flow->wantsTicks());
        }
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("motionPortal"));
    }

    // The drawn widgets say what they show.
    void drawnWidgetsSayTheirState() {
        installAccessibleWidgets();
        RadialGauge gauge;
        QCOMPARE(nameOf(&gauge), QStringLiteral("State of charge not known"));
        gauge.setValue(59.4, false);
        QAccessibleInterface* g = QAccessible::queryAccessibleInterface(&gauge);
        QCOMPARE(g->role(), QAccessible::ProgressBar);
        QCOMPARE(g->text(QAccessible::Name), QStringLiteral("State of charge 59 percent"));
        QVERIFY(g->valueInterface());
        QCOMPARE(g->valueInterface()->currentValue().toDouble(), 59.0);
        QCOMPARE(g->valueInterface()->maximumValue().toDouble(), 100.0);

        ConnectionStatusIndicator dot;
        dot.setStatus(DotStatus::online);
        QCOMPARE(QAccessible::queryAccessibleInterface(&dot)->role(), QAccessible::Indicator);
        QCOMPARE(nameOf(&dot), QStringLiteral("Online"));

        PowerFlowIndicator flow;
        flow.setInputs(60, 42.1, 2155.4, true);
        QCOMPARE(nameOf(&flow), QStringLiteral("charging, 2155 watts"));
        flow.setInputs(60, -3, -640, true);
        QCOMPARE(nameOf(&flow), QStringLiteral("discharging, 640 watts"));
        flow.setInputs(60, 0, 0, true);
        QCOMPARE(nameOf(&flow), QStringLiteral("idle"));
        flow.setInputs(0, 0, 0, false);
        QCOMPARE(nameOf(&flow), QStringLiteral("no reading"));
    }

    // A battery card is a group named by its battery and status, described by its values.
    void batteryCardIsANamedGroup_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QString>("estimate");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("connected")
            << true << false << "Full in 2h 10m"
            << "Shed, connected"
            << "Full in 2h 10m. State of charge 59 percent. Voltage 53.20 V. Power 2155.00 W";
        QTest::newRow("not connected") << false << false << "Not Connected"
                                       << "Shed, not connected"
                                       << "State of charge 59 percent. Voltage 53.20 V. Power 2155.00 W";
        QTest::newRow("old reading") << true << true << "Last reading 3 h ago"
                                     << "Shed, last reading 3 h ago"
                                     << "State of charge 59 percent. Voltage 53.20 V. Power 2155.00 W";
        QTest::newRow("old and not connected")
            << false << true << "Not Connected\nLast reading 3 h ago"
            << "Shed, not connected, last reading 3 h ago"
            << "State of charge 59 percent. Voltage 53.20 V. Power 2155.00 W";
    }
    void batteryCardIsANamedGroup() {
        QFETCH(bool, connected);
        QFETCH(bool, stale);
        QFETCH(QString, estimate);
        QFETCH(QString, name);
        QFETCH(QString, description);
        installAccessibleWidgets();
        BatteryCard card(0);
        BatteryCardView v;
        v.name = QStringLiteral("Shed");
        v.connected = connected;
        v.stale = stale;
        v.hasReading = true;
        v.soc = 59.2;
        v.estimate = estimate;
        v.rows[0] = {QStringLiteral("Voltage"), QStringLiteral("53.20 V")};
        v.rows[1] = {QStringLiteral("Power"), QStringLiteral("2155.00 W")};
        card.setView(v, false);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&card);
        QCOMPARE(iface->role(), QAccessible::Grouping);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), description);
        // The gauge inside says the charge on its own too.
        QCOMPARE(nameOf(card.gauge()), QStringLiteral("State of charge 59 percent"));
    }

    // A change is announced when the spoken text changes, not at every new value.
    void changesAnnouncedOnlyWhenSpokenTextChanges() {
        installAccessibleWidgets();
        RadialGauge gauge;
        PowerFlowIndicator flow;
        gauge.setValue(59.2, false);
        flow.setInputs(60, 5, 2155, true);
        // Events reach assistive technology only while a bridge is active: on X11 with the
        // accessibility bus running (the _x11 run of this test), not on the offscreen platform.
        if (!QAccessible::isActive())
            QSKIP("no active accessibility bridge on this platform");
        QAccessible::installUpdateHandler(recordEvent);
        gauge.setValue(59.4, false);
        gauge.setValue(58.6, false);
        QCOMPARE(eventsFor(&gauge, QAccessible::NameChanged), 0);
        gauge.setValue(60.1, false);
        QCOMPARE(eventsFor(&gauge, QAccessible::NameChanged), 1);
        QCOMPARE(eventsFor(&gauge, QAccessible::ValueChanged), 1);
        flow.setInputs(60.5, 5.1, 2155.3, true);
        QCOMPARE(eventsFor(&flow, QAccessible::NameChanged), 0);
        flow.setInputs(60.5, -5, -2155, true);
        QCOMPARE(eventsFor(&flow, QAccessible::NameChanged), 1);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"

#pragma once

// The real application root polling simulated batteries, and a way to open each of its screens
// as a user would find it (panels open, lists expanded, readings in), for the tests that walk
// every screen.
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
#include "support/screen_fixture.h"
#include "ui/detail/detail_cell_list.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/radial_gauge.h"
#include "ui/widgets/route_args.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <memory>

namespace ostreva::testsupport {

inline const QString kEveryScreenToken = QStringLiteral("screens_t0ken");

// The screens a user reaches, by the names the tests' rows use.
inline QStringList everyScreen() {
    return {QStringLiteral("home"),       QStringLiteral("settings"),      QStringLiteral("detail"),
            QStringLiteral("parameters"), QStringLiteral("history"),       QStringLiteral("health"),
            QStringLiteral("alerts"),     QStringLiteral("sensor picker"), QStringLiteral("upgrade"),
            QStringLiteral("wifi")};
}

// Two simulated packs (with one, home jumps to its detail screen) and the program's root over
// them, at the window's default size. `batteries` configures another number of the simulator's
// packs ("Shed", "Barn", "Loft", ...), `combined` puts them all in the System Overview.
struct EveryScreenRoot : ServicesFixture {
    explicit EveryScreenRoot(sim::Simulator& sim, bool dark, int batteries = 2, bool combined = false)
        : ServicesFixture({.settings = settingsFor(sim.serverAddress(), kEveryScreenToken),
                           .seed =
                               [&](PrefsStore& prefs) {
                                   static const QStringList names{
                                       QStringLiteral("Shed"), QStringLiteral("Barn"), QStringLiteral("Loft"),
                                       QStringLiteral("Cabin")};
                                   Json configs = Json::array();
                                   for (int i = 0; i < batteries; ++i)
                                       configs.push_back(
                                           BatteryConfig(QStringLiteral("id-%1").arg(i), sim.deviceCode(i),
                                                         names.value(i, QStringLiteral("Pack %1").arg(i + 1)),
                                                         true, ConnectionMethod::directServer, {}, false)
                                               .toJson());
                                   prefs.set(prefkeys::batteryConfigs, dumpJson(configs));
                                   if (combined) {
                                       QStringList ids;
                                       for (int i = 0; i < batteries; ++i)
                                           ids << QStringLiteral("id-%1").arg(i);
                                       prefs.set(prefkeys::summaryBatteryIds, ids);
                                   }
                                   prefs.set(prefkeys::baseUrl, sim.serverAddress());
                               },
                           .systemDark = dark}),
          sim(sim) {
        system.setReducedMotionOverride(true); // panels open at once
        root = std::make_unique<OstrevaBMSMonitorApp>(*app, theme);
        root->show();
    }
    ~EveryScreenRoot() {
        root.reset();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    EveryScreenRoot(const EveryScreenRoot&) = delete;
    EveryScreenRoot& operator=(const EveryScreenRoot&) = delete;

    Navigator& nav() { return root->navigator(); }

    RouteArgs batteryArgs() const {
        RouteArgs args;
        args.position = 0;
        args.uniqueCode = sim.deviceCode(0);
        args.batteryConfig = BatteryConfig(QStringLiteral("id-0"), sim.deviceCode(0), QStringLiteral("Shed"),
                                           true, ConnectionMethod::directServer, {}, false)
                                 .toJson();
        args.upgrade.uniqueCode = sim.deviceCode(0);
        args.upgrade.deviceIp = QStringLiteral("127.0.0.1");
        args.upgrade.firmwareVersion = QStringLiteral("1.0.0");
        args.capacityAh = 280;
        return args;
    }

    // Opens `name` on top of the home screen and waits until it has settled: readings in, no
    // spinner turning, every panel and list open. Null when it could not be opened.
    QWidget* open(const QString& name) {
        while (nav().depth() > 1)
            nav().pop();
        QWidget* home = nav().top();
        if (name == QStringLiteral("home")) {
            // The cards may be built again while the stored list loads.
            if (!QTest::qWaitFor(
                    [home] {
                        const auto gauges = home->findChildren<RadialGauge*>();
                        return gauges.size() >= 2 && std::all_of(gauges.begin(), gauges.end(),
                                                                 [](auto* g) { return g->hasValue(); });
                    },
                    20000))
                return nullptr;
        } else {
            static const QHash<QString, QString> routes{{QStringLiteral("settings"), route::settings},
                                                        {QStringLiteral("detail"), route::detail},
                                                        {QStringLiteral("parameters"), route::parameters},
                                                        {QStringLiteral("history"), route::history},
                                                        {QStringLiteral("health"), route::health},
                                                        {QStringLiteral("alerts"), route::alerts},
                                                        {QStringLiteral("sensor picker"), route::alerts},
                                                        {QStringLiteral("upgrade"), route::upgrade},
                                                        {QStringLiteral("wifi"), route::wifi}};
            nav().pushNamed(routes.value(name), batteryArgs());
        }
        QWidget* screen = nav().top();
        if (!screen || (name != QStringLiteral("home") && screen == home))
            return nullptr;
        if (name == QStringLiteral("detail")) {
            if (!QTest::qWaitFor(
                    [screen] {
                        auto* g = screen->findChild<RadialGauge*>();
                        return g && g->hasValue();
                    },
                    20000))
                return nullptr;
            for (auto* cells : screen->findChildren<DetailCellList*>())
                cells->setExpanded(true);
        }
        if (name == QStringLiteral("sensor picker")) {
            auto* box = screen->findChild<QPushButton*>(QStringLiteral("sensorBox"));
            if (!box)
                return nullptr;
            box->click();
        }
        // Loading spinners gone (a screen that keeps one turning is measured as it is then).
        (void)QTest::qWaitFor(
            [screen] {
                const auto spinners = screen->findChildren<BusySpinner*>();
                return std::none_of(spinners.begin(), spinners.end(), [](auto* s) { return s->isVisible(); });
            },
            8000);
        for (auto* panel : screen->findChildren<ExpandablePanel*>())
            panel->setExpanded(true, false);
        QTest::qWait(200);
        return screen;
    }

    sim::Simulator& sim;
    std::unique_ptr<OstrevaBMSMonitorApp> root;
};

} // namespace ostreva::testsupport

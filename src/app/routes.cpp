/*
 * Ties route names to factories that build a screen when they are run, so registering constructs
 * no page. A caller fills RouteArgs and pushes a name, as openBattery does with a battery's
 * position, and the factory hands the page what it needs from them. The factories hold the
 * UiContext by reference, so it has to outlive their last use. Registration has to come before the
 * first push, which the window's constructor makes for home.
 */
#include "app/routes.h"

#include "ui/alerts/notification_automation_page.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/firmware/upgrade_page.h"
#include "ui/health/health_page.h"
#include "ui/history/history_page.h"
#include "ui/home/main_screen.h"
#include "ui/params/parameter_page.h"
#include "ui/settings/settings_page.h"
#include "ui/web/business_portal_page.h"
#include "ui/web/statistics_launch.h"
#include "ui/web/stats_web_view_page.h"
#include "ui/widgets/navigator.h"
#include "ui/wifi/wifi_setup_page.h"

namespace ostreva {

void registerRoutes(Navigator& nav, UiContext& ctx) {
    // The parent is asked for inside the factory, so host() is evaluated when a screen is opened,
    // not at registration.
    nav.registerRoute(route::home, [&ctx] { return new MainScreen(ctx, ctx.nav.host()); });
    nav.registerRoute(route::settings, [&ctx] { return new SettingsPage(ctx, ctx.nav.host()); });
    // The position is an index into the stored battery configurations; openBattery checks its
    // range before pushing this route.
    nav.registerRoute(route::detail, [&ctx](const RouteArgs& args) {
        return new BatteryDetailPage(ctx, args.position, ctx.nav.host());
    });
    nav.registerRoute(route::parameters, [&ctx](const RouteArgs& args) {
        return new ParameterPage(ctx, args.batteryConfig, ctx.nav.host());
    });
    nav.registerRoute(route::wifi, [&ctx] { return new WifiSetupPage(ctx, ctx.nav.host()); });
    nav.registerRoute(route::history,
                      [&ctx](const RouteArgs& args) { return new HistoryPage(ctx, args, ctx.nav.host()); });
    nav.registerRoute(route::health,
                      [&ctx](const RouteArgs& args) { return new HealthPage(ctx, args, ctx.nav.host()); });
    nav.registerRoute(route::alerts, [&ctx](const RouteArgs& args) {
        return new NotificationAutomationPage(ctx, args.uniqueCode, ctx.nav.host());
    });
    nav.registerRoute(route::statistics,
                      [&ctx](const RouteArgs& args) { return makeStatisticsPage(ctx, args); });
    nav.registerRoute(route::businessPortal, [&ctx] { return new BusinessPortalPage(ctx, ctx.nav.host()); });
    nav.registerRoute(route::upgrade, [&ctx](const RouteArgs& args) {
        return new UpgradePage(ctx, args.upgrade, ctx.nav.host());
    });
}

} // namespace ostreva

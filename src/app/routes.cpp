#include "app/routes.h"

#include "ui/alerts/notification_automation_page.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/firmware/upgrade_page.h"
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
    nav.registerRoute(route::home, [&ctx] { return new MainScreen(ctx); });
    nav.registerRoute(route::settings, [&ctx] { return new SettingsPage(ctx); });
    nav.registerRoute(route::detail, [&ctx](const RouteArgs& args) { return new BatteryDetailPage(ctx, args.position); });
    nav.registerRoute(route::parameters,
                      [&ctx](const RouteArgs& args) { return new ParameterPage(ctx, args.batteryConfig); });
    nav.registerRoute(route::wifi, [&ctx] { return new WifiSetupPage(ctx); });
    nav.registerRoute(route::history, [&ctx](const RouteArgs& args) { return new HistoryPage(ctx, args); });
    nav.registerRoute(route::alerts,
                      [&ctx](const RouteArgs& args) { return new NotificationAutomationPage(ctx, args.uniqueCode); });
    nav.registerRoute(route::statistics, [&ctx](const RouteArgs& args) { return makeStatisticsPage(ctx, args); });
    nav.registerRoute(route::businessPortal, [&ctx] { return new BusinessPortalPage(ctx); });
    nav.registerRoute(route::upgrade, [&ctx](const RouteArgs& args) { return new UpgradePage(ctx, args.upgrade); });
}

} // namespace ostreva

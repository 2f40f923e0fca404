#include "app/routes.h"

#include "ui/detail/battery_detail_page.h"
#include "ui/firmware/upgrade_page.h"
#include "ui/home/main_screen.h"
#include "ui/params/parameter_page.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/navigator.h"

namespace ostreva {

void registerRoutes(Navigator& nav, UiContext& ctx) {
    nav.registerRoute(route::home, [&ctx] { return new MainScreen(ctx); });
    nav.registerRoute(route::settings, [&ctx] { return new SettingsPage(ctx); });
    nav.registerRoute(route::detail, [&ctx](const RouteArgs& args) { return new BatteryDetailPage(ctx, args.position); });
    nav.registerRoute(route::parameters,
                      [&ctx](const RouteArgs& args) { return new ParameterPage(ctx, args.batteryConfig); });
    nav.registerRoute(route::upgrade, [&ctx](const RouteArgs& args) { return new UpgradePage(ctx, args.upgrade); });
    // Not yet in this build: route::statistics, route::alerts,
    // route::wifi, route::businessPortal.
}

} // namespace ostreva

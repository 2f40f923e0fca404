/*
 * Gathers the stored battery configurations, the build's statistics origin and the route's
 * arguments, has the address built from them, and opens a web page on the result.
 */
#include "ui/web/statistics_launch.h"

#include "core/log.h"
#include "core/statistics_address.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "ui/web/stats_web_view_page.h"

namespace ostreva {

StatsWebViewPage* makeStatisticsPage(UiContext& ctx, const RouteArgs& args) {
    const auto stored = ctx.app.configStore().readConfigs().raw;
    const statisticsaddress::Built built = statisticsaddress::build(
        ctx.app.buildSettings().statisticsOrigin, args.batteryConfig, stored, args.gridVoltage);
    using Level = statisticsaddress::LogLine::Level;
    // The builder returns its messages as data; they are written here in order, each at its own
    // level, with noquote keeping quotation marks out.
    for (const auto& line : built.log) {
        switch (line.level) {
        case Level::warning:
            qCWarning(lcUi).noquote() << line.text;
            break;
        case Level::debug:
            qCDebug(lcUi).noquote() << line.text;
            break;
        case Level::info:
            qCInfo(lcUi).noquote() << line.text;
            break;
        }
    }
    return new StatsWebViewPage(ctx, built.url);
}

} // namespace ostreva

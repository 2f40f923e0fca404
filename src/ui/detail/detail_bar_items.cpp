#include "ui/detail/detail_bar_items.h"

#include "core/config_entry.h"
#include "core/reading_rules.h"
#include "core/sensor_map.h"
#include "services/detail_poller.h"
#include "ui/widgets/icons.h"

namespace ostreva {

RouteArgs detailBatteryArgs(const DetailPoller& poller) {
    RouteArgs args;
    args.position = poller.configIndex();
    args.batteryConfig = poller.batteryConfig();
    args.uniqueCode = configentry::text(args.batteryConfig, "uniqueCode");
    return args;
}

RouteArgs detailUpgradeArgs(const DetailPoller& poller, bool lockedToBattery) {
    RouteArgs args = detailBatteryArgs(poller);
    UpgradeRequest& request = args.upgrade;
    request.deviceIp = poller.moduleLocalIp();
    request.firmwareVersion = poller.releasedFirmware();
    request.firmwareFile = sensorText(poller.readings(), "latest_firmware_file").value_or(QString());
    request.lockedToBattery = lockedToBattery;
    if (lockedToBattery)
        request.uniqueCode = configentry::text(poller.batteryConfig(), "uniqueCode");
    return args;
}

const std::vector<DetailBarItem>& detailBarItems() {
    static const std::vector<DetailBarItem> items{
        {QStringLiteral("Stats"),
         QStringLiteral("navStats"),
         icons::barChart,
         route::statistics,
         [](const DetailPoller& p) {
             RouteArgs args = detailBatteryArgs(p);
             args.gridVoltage = p.gridVoltage();
             return args;
         },
         [](const DetailPoller&, const ThemeColors& c) { return c.primary; },
         {},
         {}},
        {QStringLiteral("Health"),
         QStringLiteral("navHealth"),
         icons::batteryCharging,
         route::health,
         [](const DetailPoller& p) {
             RouteArgs args = detailBatteryArgs(p);
             if (const auto capacity = sensorNumber(p.readings(), "total_battery_capacity_setting");
                 capacity && *capacity > 0 &&
                 !readings::notReported(p.readings(), "total_battery_capacity_setting"))
                 args.capacityAh = capacity;
             return args;
         },
         // The light theme's green is darkened for its label: 4.5:1 on the screen.
         [](const DetailPoller&, const ThemeColors& c) {
             return c.dark ? c.success : QColor(0x37, 0x83, 0x3a);
         },
         {},
         {}},
        // In the theme's secondary colour.
        {QStringLiteral("Alerts"),
         QStringLiteral("navAlerts"),
         icons::bell,
         route::alerts,
         detailBatteryArgs,
         [](const DetailPoller&, const ThemeColors& c) { return c.secondary; },
         {},
         {}},
        // Red with a dot while a newer firmware is offered, muted otherwise.
        {QStringLiteral("Upgrade"), QStringLiteral("navUpgrade"), icons::update, route::upgrade,
         [](const DetailPoller& p) { return detailUpgradeArgs(p, true); },
         [](const DetailPoller& p, const ThemeColors& c) {
             if (p.firmwareUpdateAvailable())
                 return c.error;
             QColor muted = c.text;
             muted.setAlphaF(0.45);
             return muted;
         },
         [](const DetailPoller& p) { return p.firmwareUpdateAvailable(); },
         [](const DetailPoller& p, bool routed) -> QString {
             if (!p.firmwareUpdateAvailable())
                 return QStringLiteral("Firmware is up to date");
             // No upgrade screen in this build: at least say what is on offer.
             if (!routed)
                 return QStringLiteral("Firmware ") + p.releasedFirmware() +
                        QStringLiteral(" is available for this module");
             return QString();
         }},
    };
    return items;
}

} // namespace ostreva

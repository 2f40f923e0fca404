#pragma once

#include "ui/widgets/route_args.h"
#include "ui/widgets/theme.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>
#include <vector>

namespace ostreva {

class DetailPoller;

// The arguments of the screens the detail screen opens for its battery.
RouteArgs detailBatteryArgs(const DetailPoller& poller);
// The same for the upgrade screen, with the module's address and the firmware on offer;
// `lockedToBattery`: opened for this battery alone.
RouteArgs detailUpgradeArgs(const DetailPoller& poller, bool lockedToBattery);

// One item of the detail screen's bottom bar: a screen opened for this battery by its route.
// Adding an item is adding one entry to detailBarItems().
struct DetailBarItem {
    QString label;
    QString objectName;
    std::function<QIcon(const QColor&)> icon;
    QString route;
    std::function<RouteArgs(const DetailPoller&)> args;
    std::function<QColor(const DetailPoller&, const ThemeColors&)> color;
    // The small red dot on the icon; empty means never.
    std::function<bool(const DetailPoller&)> badge;
    // A transient message shown in place of opening the route, or an empty text to open it;
    // `routed` says whether the build has the route. An item without one is hidden while its
    // route is absent; an item with one stays, to say why nothing opens.
    std::function<QString(const DetailPoller&, bool routed)> message;
};

// The items of the detail screen's bottom bar, left to right.
const std::vector<DetailBarItem>& detailBarItems();

} // namespace ostreva

#pragma once

#include "ui/widgets/route_args.h"
#include "ui/widgets/ui_context.h"

namespace ostreva {

class StatsWebViewPage;

// `_openStatistics`: builds the statistics address for the battery the route was opened with
// (its configuration entry and the grid voltage the detail screen loaded), together with the
// user's other stored batteries and their names, logs how it was built, and makes the
// statistics screen for it.
StatsWebViewPage* makeStatisticsPage(UiContext& ctx, const RouteArgs& args);

} // namespace ostreva

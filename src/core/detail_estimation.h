#pragma once

#include "core/sensor_map.h"

#include <QString>

// The detail screen's own estimator and runtime text. The home screen's cards use a different
// estimator with other texts; the two are deliberately kept apart.
namespace ostreva::detail_estimation {

// Time to 100 % while charging, or to the 20 % reserve while discharging, from one reading
// ("CHARGING:\n5H 0M to 100%", "DISCHARGING:\n8H 0M to 20%", "NOT using the battery", ...).
// "No Estimation Available" when the battery did not report its current, power, capacity,
// remaining capacity or voltage (readings::notReported).
QString calculateEstimatedTime(const SensorMap& readings);

// A running time in seconds as years, months (30 days), days, hours and minutes, e.g.
// "1 year 2 months", "1 day 1 hour 1 minute"; "0 minutes" when under a minute.
QString formatRuntime(double seconds);

} // namespace ostreva::detail_estimation

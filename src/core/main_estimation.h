#pragma once

#include "core/reading_rules.h"
#include "core/sensor_map.h"

#include <QString>

namespace ostreva::home {

// The one-line state of a battery card: charging or discharging with the time to full or to the
// 20 % reserve, idle, full or empty. "N/A" when the battery did not report its current, power,
// capacity, remaining capacity or voltage (readings::notReported): no time is made up.
QString _calculateEstimatedTime(const SensorMap& reading);

} // namespace ostreva::home

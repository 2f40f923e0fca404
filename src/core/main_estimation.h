#pragma once

#include "core/sensor_map.h"

#include <QString>

namespace ostreva::home {

// The one-line state of a battery card: charging or discharging with the time to full or to the
// 20 % reserve, idle, full or empty. `reading` has already been cleaned of sentinel values.
QString _calculateEstimatedTime(const SensorMap& reading);

// A reading for a card: fixed-point with `decimals` decimals, shortened to a whole number when
// the decimals are all zeros, the unit appended without a space. Text and other non-numbers are
// shown as they are, without the unit.
QString _formatValue(double value, int decimals, const QString& unit = {});
QString _formatValue(const Json& value, int decimals, const QString& unit = {});

// The card's copy of a reading: every number equal to 2147483647, whole or fractional, becomes 0.
// Anything that is not an object gives an empty map.
SensorMap cleanCardReading(const SensorMap& reading);

// The grid voltage as a number: every character that is not a digit or "." removed, then read;
// 0 when nothing readable remains.
double gridVoltageNumber(const QString& text);

} // namespace ostreva::home

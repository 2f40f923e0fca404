#pragma once

#include "core/json.h"
#include "core/log.h"
#include "core/sensor_map.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>

// The rules that clean and show one reading, each screen's variant beside the others. The
// module marks a value it does not have with the largest signed 32-bit whole number; the three
// readers treat that marker differently on purpose:
//   fleet poller   TelemetryClient::neutraliseSentinels  whole numbers only, one log line per key
//   home card      home::cleanCardReading                 any number equal to it (2147483647.0 too)
//   detail screen  detailview::cleanedReadings           any number whose whole part equals it
// and they show values differently:
//   home card      home::_formatValue     trailing ".00" dropped; no "--" (the card decides)
//   detail screen  detailview::formatValue  exactly `decimals` digits; "--" for an absent value
namespace ostreva {

// The sentinel reading: the largest signed 32-bit whole number.
inline constexpr qint64 sentinelValue = 2147483647;

} // namespace ostreva

namespace ostreva::readings {

// The grid voltage preference text as a number: every character that is not a digit or "."
// removed, then read; 0 when nothing readable remains. Home cards and the detail screen alike.
double gridVoltageNumber(const QString& text);

} // namespace ostreva::readings

namespace ostreva::TelemetryClient {

// Replaces every whole-number reading equal to the sentinel by 0, one log line per key.
// Fractional numbers and text are left alone.
// The keys it cleared are added to *neutralised when given.
void neutraliseSentinels(SensorMap& map, const QString& code, const QLoggingCategory& (*category)() = &lcFleet,
                         QSet<QString>* neutralised = nullptr);

} // namespace ostreva::TelemetryClient

namespace ostreva::home {

// The card's copy of a reading: every number equal to 2147483647, whole or fractional, becomes 0.
// Anything that is not an object gives an empty map.
SensorMap cleanCardReading(const SensorMap& reading);

// A reading for a card: fixed-point with `decimals` decimals, shortened to a whole number when
// the decimals are all zeros, the unit appended without a space. Text and other non-numbers are
// shown as they are, without the unit.
QString _formatValue(double value, int decimals, const QString& unit = {});
QString _formatValue(const Json& value, int decimals, const QString& unit = {});

// The home screen reads the grid voltage under its own namespace too.
using readings::gridVoltageNumber;

} // namespace ostreva::home

namespace ostreva::detailview {

// A copy of the readings in which every number whose whole part is 2147483647 (whole or
// fractional) is 0. Anything that is not an object gives an empty map.
SensorMap cleanedReadings(const SensorMap& readings);

// "--" for an absent value (or null); a number with exactly `decimals` digits followed by
// `unit`; any other value as its own text, without the unit.
QString formatValue(const Json* value, int decimals, const QString& unit = {});
// As formatValue, but an absent value counts as the number 0.
QString formatValueOrZero(const Json* value, int decimals, const QString& unit = {});

using readings::gridVoltageNumber;

} // namespace ostreva::detailview

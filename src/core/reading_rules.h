#pragma once

#include "core/json.h"
#include "core/log.h"
#include "core/sensor_map.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <optional>

// The rules that clean and show one reading, each screen's variant beside the others.
//
// A value the battery did not report is absent, never a number: the module marks it with the
// largest signed 32-bit whole number (written 2147483647 or 2147483647.0), or sends a bare word
// "nan", or null. readings::isNotReported is the one rule that says so; every reader holds such a
// value as null in its map, shows it as "—" and leaves it out of sums, estimates and extremes:
//   fleet poller     decodeReading ("nan" → null), then neutraliseSentinels (whole marker → null,
//                    one log line per key) and readings::markNotReported (every other form)
//   detail poller    decodeReading, readings::markNotReported
//   parameter view   parameterrules::parameterSet: decodeReading; a marker is shown as "—"
//   home card        home::cleanCardReading        readings::withNotReportedMarked
//   detail screen    detailview::cleanedReadings   readings::withNotReportedMarked
//   overview, tray   readings::reportedNumber: a pack's unreported value is left out of a sum
//   estimators       an unreported current or power (or capacity, remaining, voltage): no time
// A key the reading does not hold at all is another matter, and each screen keeps its own rule:
//   home card        home::_formatValue     trailing ".00" dropped; "—" for an unreported value
//   detail screen    detailview::formatValue  exactly `decimals` digits; "--" for a missing key,
//                                             "—" for an unreported value
namespace ostreva {

// The sentinel reading: the largest signed 32-bit whole number.
inline constexpr qint64 sentinelValue = 2147483647;

} // namespace ostreva

namespace ostreva::readings {

// What a screen shows for a value the battery did not report.
inline QString notReportedText() {
    return QStringLiteral("\u2014");
}

// Whether `value` is one the battery did not report: null, or a number whose whole part
// (truncated toward zero) is the sentinel, whole or fractional.
bool isNotReported(const Json& value);

// Whether `map` holds `key` with a value the battery did not report.
bool notReported(const SensorMap& map, const char* key);

// The number under `key` when the battery reported one: none for a missing key, text, or an
// unreported value.
std::optional<double> reportedNumber(const SensorMap& map, const char* key);

// Every unreported value of `map` (and every key of `nanKeys` it holds) set to null. The keys it
// holds as null afterwards are added to *absent when given. Anything but an object is left alone.
void markNotReported(SensorMap& map, const QSet<QString>& nanKeys = {}, QSet<QString>* absent = nullptr);

// A copy with every unreported value null; anything that is not an object gives an empty map.
SensorMap withNotReportedMarked(const SensorMap& reading);

// The grid voltage preference text as a number: every character that is not a digit or "."
// removed, then read; 0 when nothing readable remains. Home cards and the detail screen alike.
double gridVoltageNumber(const QString& text);

} // namespace ostreva::readings

namespace ostreva::TelemetryClient {

// Replaces every whole-number reading equal to the sentinel by null (not reported), one log line
// per key. Fractional numbers and text are left alone (readings::markNotReported takes those).
// The keys it cleared are added to *neutralised when given.
void neutraliseSentinels(SensorMap& map, const QString& code,
                         const QLoggingCategory& (*category)() = &lcFleet,
                         QSet<QString>* neutralised = nullptr);

} // namespace ostreva::TelemetryClient

namespace ostreva::home {

// The card's copy of a reading: every unreported value (the sentinel whole or fractional) null.
// Anything that is not an object gives an empty map.
SensorMap cleanCardReading(const SensorMap& reading);

// A reading for a card: fixed-point with `decimals` decimals, shortened to a whole number when
// the decimals are all zeros, the unit appended without a space. An unreported value (null, the
// sentinel) is "—"; text and other non-numbers are shown as they are, without the unit.
QString _formatValue(double value, int decimals, const QString& unit = {});
QString _formatValue(const Json& value, int decimals, const QString& unit = {});

// The home screen reads the grid voltage under its own namespace too.
using readings::gridVoltageNumber;

} // namespace ostreva::home

namespace ostreva::detailview {

// A copy of the readings in which every unreported value (a number whose whole part is
// 2147483647, whole or fractional) is null. Anything that is not an object gives an empty map.
SensorMap cleanedReadings(const SensorMap& readings);

// "--" for a missing value, "—" for an unreported one (null, the sentinel); a number with exactly
// `decimals` digits followed by `unit`; any other value as its own text, without the unit.
QString formatValue(const Json* value, int decimals, const QString& unit = {});
// As formatValue, but a missing value counts as the number 0 (an unreported one is still "—").
QString formatValueOrZero(const Json* value, int decimals, const QString& unit = {});

using readings::gridVoltageNumber;

} // namespace ostreva::detailview

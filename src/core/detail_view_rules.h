#pragma once

#include "core/json.h"
#include "core/sensor_map.h"

#include <QString>
#include <vector>

// How the battery detail screen turns its polling state into texts. No widgets here.
namespace ostreva::detailview {

// A copy of the readings in which every number whose whole part is 2147483647 (the module's
// "not available" marker, whole or fractional) is 0.
SensorMap cleanedReadings(const SensorMap& readings);

// "--" for an absent value (or null); a number with exactly `decimals` digits followed by
// `unit`; any other value as its own text, without the unit.
QString formatValue(const Json* value, int decimals, const QString& unit = {});
// The value under `key` (nullptr when absent).
const Json* valueOf(const SensorMap& m, const char* key);
// As formatValue, but an absent value counts as the number 0.
QString formatValueOrZero(const Json* value, int decimals, const QString& unit = {});
// A number under `key` truncated to a whole number, 0 when absent or not a number.
qint64 wholeNumber(const SensorMap& m, const char* key);

// The grid voltage preference text with everything but digits and "." removed, as a number;
// 0 when nothing parses.
double gridVoltageNumber(const QString& gridVoltage);

// "Battery - 12A", "Battery - Loading...", "Battery - Error".
QString titleText(const Json& batteryConfig, bool isLoadingConfig);

// The clock part of a date-and-time text (its last space-separated word), "--:--:--" when empty.
QString lastUpdateClock(const QString& readingTimeText);

// One cell of the cell list.
struct CellEntry {
    int position;   // 1-based position in the sorted list, the number shown
    QString key;    // "cell_voltage_10"
    QString text;   // "3.301 V"
};

// The "cell_voltage_<n>" keys sorted by n, trimmed to "cell_count" for the direct-server method
// (connectionMethod 0 or absent) when there are at least that many.
std::vector<CellEntry> cellEntries(const SensorMap& readings, const Json& batteryConfig);

} // namespace ostreva::detailview

#pragma once

#include "core/json.h"
#include "core/reading_rules.h"
#include "core/sensor_map.h"

#include <QString>
#include <vector>

// How the battery detail screen turns its polling state into texts. No widgets here.
namespace ostreva::detailview {

// The value under `key` (nullptr when absent).
const Json* valueOf(const SensorMap& m, const char* key);
// A number under `key` truncated to a whole number, 0 when absent or not a number.
qint64 wholeNumber(const SensorMap& m, const char* key);

// "Battery - 12A", "Battery - Loading...", "Battery - Error".
QString titleText(const Json& batteryConfig, bool isLoadingConfig);

// The clock part of a date-and-time text (its last space-separated word), "--:--:--" when empty.
QString lastUpdateClock(const QString& readingTimeText);

// One cell of the cell list.
struct CellEntry {
    int position; // 1-based position in the sorted list, the number shown
    QString key;  // "cell_voltage_10"
    QString text; // "3.301 V", "—" when the battery did not report it
    bool reported = true;
};

// The "cell_voltage_<n>" keys sorted by n, trimmed to "cell_count" for the direct-server method
// (connectionMethod 0 or absent) when there are at least that many.
std::vector<CellEntry> cellEntries(const SensorMap& readings, const Json& batteryConfig);

// The position to draw as the lowest or highest cell: `position`, or 0 (none) when that cell's
// voltage was not reported.
qint64 shownExtreme(const std::vector<CellEntry>& cells, qint64 position);

} // namespace ostreva::detailview

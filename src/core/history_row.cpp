/*
 * Turns a battery's live reading into a compact history row, and cell deviations into bytes and
 * back. Each value passes the same checks (not marked absent, a finite number, not the marker)
 * before it is scaled to a whole number; one that fails leaves its place empty and does not reject
 * the row. One column table supplies the keys and scales, so reading and storing agree on units.
 * Cells are handled apart from the columns, because their number varies from pack to pack.
 */
#include "core/history_row.h"

#include "core/reading_rules.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ostreva::history {

namespace {
// Entries must stand in the order of the Column enum, which is used as the index. A change to a
// column's decimals also changes what whole numbers stored earlier mean.
const std::array<ColumnInfo, columnCount> columns{{
    {"state_of_charge", "soc", 1},
    {"total_voltage", "voltage", 3},
    {"current", "current", 3},
    {"power", "power", 1},
    {"min_cell_voltage", "cell_min", 3},
    {"max_cell_voltage", "cell_max", 3},
    {"delta_cell_voltage", "cell_delta", 3},
    {"temperature_sensor_1", "temp1", 1},
    {"temperature_sensor_2", "temp2", 1},
    {"power_tube_temperature", "mos_temp", 1},
}};
} // namespace

const ColumnInfo& columnInfo(Column c) {
    return columns[size_t(c)];
}

qint64 columnScale(int c) {
    qint64 s = 1;
    for (int i = 0; i < columns[size_t(c)].decimals; ++i)
        s *= 10;
    return s;
}

// Rounds to the nearest step, halves away from zero: 3.3016 V with three decimals is stored as
// 3302, and fromStored gives back 3.302.
qint64 toStored(int c, double value) {
    return qint64(std::llround(value * double(columnScale(c))));
}

double fromStored(int c, qint64 stored) {
    return double(stored) / double(columnScale(c));
}

std::optional<double> HistoryRow::value(Column c) const {
    const auto& v = values[size_t(c)];
    if (!v)
        return std::nullopt;
    return fromStored(int(c), *v);
}

QByteArray packCellDeviations(const std::vector<std::optional<int>>& cells) {
    if (cells.empty())
        return {};
    const auto fits = [](const std::optional<int>& d, int limit) {
        return !d || (*d >= -limit && *d <= limit);
    };
    // One large deviation widens the whole array. The limit is 127 on both sides because -128 is
    // taken as the mark for an empty cell.
    const bool narrow = std::all_of(cells.begin(), cells.end(), [&](const auto& d) { return fits(d, 127); });
    QByteArray out;
    out.reserve(1 + qsizetype(cells.size()) * (narrow ? 1 : 2));
    out += char(narrow ? 1 : 2);
    for (const auto& d : cells) {
        // The cells 5, empty and -7 are stored as the bytes 1, 5, -128 and -7.
        if (narrow) {
            out += char(d ? qint8(*d) : qint8(-128));
        } else {
            const qint16 v = d && fits(d, 32767) ? qint16(*d) : qint16(-32768);
            // Low byte first: 300 is 0x012C and is written as 0x2C, 0x01.
            out += char(quint16(v) & 0xff);
            out += char(quint16(v) >> 8);
        }
    }
    return out;
}

std::vector<std::optional<int>> unpackCellDeviations(const QByteArray& packed) {
    std::vector<std::optional<int>> cells;
    if (packed.size() < 2)
        return cells;
    const int width = packed[0];
    const qsizetype n = packed.size() - 1;
    // The division test also guards the loop below: with width 2 the bytes after the first come in
    // pairs, so packed[i + 1] is always inside the array.
    if ((width != 1 && width != 2) || n % width != 0 || n / width > maxCells)
        return cells;
    cells.reserve(size_t(n / width));
    for (qsizetype i = 1; i < packed.size(); i += width) {
        if (width == 1) {
            const qint8 v = qint8(packed[i]);
            cells.push_back(v == -128 ? std::nullopt : std::optional<int>(v));
        } else {
            // Each byte goes through quint8 first; a negative char would otherwise extend its sign
            // into the high byte.
            const qint16 v = qint16(quint16(quint8(packed[i])) | quint16(quint8(packed[i + 1]) << 8));
            cells.push_back(v == -32768 ? std::nullopt : std::optional<int>(v));
        }
    }
    return cells;
}

namespace {

// A reported number under `key`: not absent, finite, not the not-available marker.
std::optional<double> reported(const SensorMap& reading, const std::string& key,
                               const QSet<QString>& absent) {
    if (absent.contains(QString::fromStdString(key)))
        return std::nullopt;
    const std::optional<double> v = sensorNumber(reading, key.c_str());
    if (!v || !std::isfinite(*v) || std::trunc(*v) == double(sentinelValue))
        return std::nullopt;
    return v;
}

// A cell number: a whole number from 1 to the pack's cells.
std::optional<int> cellNumber(const SensorMap& reading, const char* key, const QSet<QString>& absent,
                              int cells) {
    const std::optional<double> v = reported(reading, key, absent);
    if (!v || std::trunc(*v) != *v || *v < 1 || *v > cells)
        return std::nullopt;
    return int(*v);
}

// Works in two steps: collect the believable voltages, then store each as its distance from their
// mean. The mean needs all voltages first, so the steps cannot be merged into one loop.
void readCells(HistoryRow& row, const SensorMap& reading, const QSet<QString>& absent) {
    int cellSlots = 0;
    // A count that is missing, below 1 or not whole leaves cellSlots at 0, and all maxCells keys
    // are then tried. A larger count is cut to maxCells, the size of the array below.
    if (const auto count = reported(reading, "cell_count", absent);
        count && *count >= 1 && std::trunc(*count) == *count)
        cellSlots = int(std::min<double>(*count, maxCells));
    std::array<std::optional<double>, maxCells> volts{};
    int highest = 0;
    for (int n = 1; n <= (cellSlots > 0 ? cellSlots : maxCells); ++n) {
        const auto v = reported(reading, "cell_voltage_" + std::to_string(n), absent);
        // An empty slot reads 0; nothing beyond a few volts is one cell.
        if (v && *v > 0 && *v < 100) {
            volts[size_t(n - 1)] = *v;
            highest = n;
        }
    }
    const int cellsKnown = cellSlots > 0 ? cellSlots : maxCells;
    row.lowestCell = cellNumber(reading, "min_voltage_cell", absent, cellsKnown);
    row.highestCell = cellNumber(reading, "max_voltage_cell", absent, cellsKnown);
    // Without a voltage there is no mean, and going on would divide by zero. The lowest and
    // highest cell are already set and stay in the row.
    if (highest == 0)
        return;
    double sum = 0;
    int count = 0;
    for (int n = 0; n < highest; ++n) {
        if (volts[size_t(n)]) {
            sum += *volts[size_t(n)];
            ++count;
        }
    }
    const double meanMv = sum * 1000.0 / count;
    // With a known cell count, unreported cells at the end keep an empty entry, so the length
    // still shows the pack's size. Cells of 3.300, 3.310 and 3.320 V have a mean of 3310 mV and
    // are stored as -10, 0 and 10.
    row.cellDeviationMv.resize(size_t(cellSlots > 0 ? cellSlots : highest));
    for (int n = 0; n < highest; ++n)
        if (volts[size_t(n)])
            row.cellDeviationMv[size_t(n)] = int(std::lround(*volts[size_t(n)] * 1000.0 - meanMv));
}

} // namespace

HistoryRow rowFromReading(const QString& code, qint64 timeMs, const SensorMap& reading,
                          const QSet<QString>& absent) {
    HistoryRow row;
    row.code = code;
    row.timeMs = timeMs;
    for (int c = 0; c < columnCount; ++c) {
        const char* key = columns[size_t(c)].sensorKey;
        if (absent.contains(QLatin1String(key)))
            continue;
        const std::optional<double> v = sensorNumber(reading, key);
        if (!v || !std::isfinite(*v) || std::trunc(*v) == double(sentinelValue))
            continue;
        // Far beyond any real reading: a value that would not fit the stored unit is no reading.
        if (std::abs(*v) * double(columnScale(c)) > 9.0e15)
            continue;
        row.values[size_t(c)] = toStored(c, *v);
    }
    readCells(row, reading, absent);
    return row;
}

} // namespace ostreva::history

#include "core/history_row.h"

#include "core/reading_rules.h"

#include <cmath>

namespace ostreva::history {

namespace {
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
    return row;
}

} // namespace ostreva::history

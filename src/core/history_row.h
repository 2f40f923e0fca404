#pragma once

#include "core/sensor_map.h"

#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace ostreva::history {

// The readings kept in the local history, in column order. Each is stored as a whole number in
// a fixed unit (`scale` steps per display unit), so the file stays small and sums stay exact.
enum class Column { Soc, Voltage, Current, Power, CellMin, CellMax, CellDelta, Temp1, Temp2, MosTemp };
inline constexpr int columnCount = 10;

struct ColumnInfo {
    const char* sensorKey; // the reading's key
    const char* sqlName;   // the column in the history file
    int decimals;          // digits after the point; the stored unit is 10^-decimals
};

const ColumnInfo& columnInfo(Column c);
inline const ColumnInfo& columnInfo(int c) {
    return columnInfo(Column(c));
}
// 10^decimals of the column.
qint64 columnScale(int c);

// One stored reading of one battery. A value that the reading did not really hold (absent, not
// a number, a "nan" word or the not-available marker) is empty: it is stored as NULL, never 0.
struct HistoryRow {
    QString code;
    qint64 timeMs = 0; // UTC, milliseconds since the epoch
    std::array<std::optional<qint64>, columnCount> values{};
    std::optional<int> lowestCell; // 1-based cell number
    std::optional<int> highestCell;
    std::vector<std::optional<int>> cellDeviationMv; // per cell: voltage - mean of the reported cells, mV

    std::optional<double> value(Column c) const;
    bool operator==(const HistoryRow&) const = default;
};

// The stored form of a reading value in column `c`: rounded to the column's unit.
qint64 toStored(int c, double value);
double fromStored(int c, qint64 stored);

// The row for one battery's published reading. `absent` names the keys that hold no real value
// (the fleet poller turned a "nan" word or the not-available marker into 0): they are NULL.
// A number whose whole part is the not-available marker is NULL too.
HistoryRow rowFromReading(const QString& code, qint64 timeMs, const SensorMap& reading,
                          const QSet<QString>& absent = {});

} // namespace ostreva::history

#pragma once

#include "core/sensor_map.h"

#include <QSet>
#include <QString>

#include <QByteArray>

#include <array>
#include <optional>
#include <vector>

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

// The most cells a pack's reading is read for.
inline constexpr int maxCells = 32;

// One stored reading of one battery. A value that the reading did not really hold (absent, not
// a number, a "nan" word or the not-available marker) is empty: it is stored as NULL, never 0.
// The cells: which one is lowest and highest (as the BMS names them), and each cell's voltage as
// its difference from the mean of the cells reported, one entry per cell up to the pack's cell
// count (an empty entry for a cell not reported; no entries at all when no cell was reported).
struct HistoryRow {
    QString code;
    qint64 timeMs = 0; // UTC, milliseconds since the epoch
    std::array<std::optional<qint64>, columnCount> values{};
    std::optional<int> lowestCell; // 1-based cell number
    std::optional<int> highestCell;
    std::vector<std::optional<int>>
        cellDeviationMv; // per cell in cell order: voltage - mean of the reported cells, mV

    std::optional<double> value(Column c) const;
    bool operator==(const HistoryRow&) const = default;
};

// The stored form of a reading value in column `c`: rounded to the column's unit.
qint64 toStored(int c, double value);
double fromStored(int c, qint64 stored);

// The stored form of the cell deviations: one byte per cell when every one fits in -127 ... 127
// mV, else two (little-endian), after one byte that says which; -128 (or -32768) is a cell not
// reported. No cells is an empty array (stored as NULL). A deviation beyond what two bytes hold
// is no reading of a cell and is stored as not reported.
QByteArray packCellDeviations(const std::vector<std::optional<int>>& cells);
// The cells of a stored array; an array that is not in the form above gives no cells.
std::vector<std::optional<int>> unpackCellDeviations(const QByteArray& packed);

// The row for one battery's published reading. `absent` names the keys that hold no real value
// (the fleet poller turned a "nan" word or the not-available marker into 0): they are NULL.
// A number whose whole part is the not-available marker is NULL too. The cells are cell_voltage_1
// up to the reading's cell_count (without one, up to the highest cell reported; at most
// maxCells); a cell voltage of 0 or below is an empty slot, not a reading. The lowest and highest
// cell are min_voltage_cell and max_voltage_cell when they are whole numbers of a cell the pack
// has.
HistoryRow rowFromReading(const QString& code, qint64 timeMs, const SensorMap& reading,
                          const QSet<QString>& absent = {});

} // namespace ostreva::history

#pragma once

#include "core/history_row.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace ostreva::history {

// How long each resolution is kept, and the bucket of the next coarser one.
inline constexpr qint64 minuteMs = 60'000;
inline constexpr qint64 hourMs = 60 * minuteMs;
inline constexpr qint64 dayMs = 24 * hourMs;
// Every reading as it came for 48 hours, one-minute averages up to 90 days, fifteen-minute
// averages beyond, nothing older than two years.
enum Resolution { Full = 0, OneMinute = 1, FifteenMinutes = 2 };
inline constexpr qint64 fullKeptMs = 48 * hourMs;
inline constexpr qint64 minuteKeptMs = 90 * dayMs;
inline constexpr qint64 historyKeptMs = 730 * dayMs;
inline constexpr qint64 bucketMs(Resolution r) {
    return r == FifteenMinutes ? 15 * minuteMs : minuteMs;
}

// The start of the bucket that holds `timeMs` (buckets start at the epoch; times before it round down).
qint64 bucketStart(qint64 timeMs, qint64 bucketMs);

// One row per bucket that holds at least one row: the bucket's start and, per column, the mean of
// the values the rows hold (NULLs do not count; a bucket without any value stays NULL), rounded
// to the column's unit half away from zero. Rows of one battery, in any order; the result is in
// time order.
std::vector<HistoryRow> averageBuckets(const std::vector<HistoryRow>& rows, qint64 bucketMs);

// Index ranges [first, last) of the runs in `times` (ascending) where no step is longer than
// `gapMs`: the chart draws each run as one line and leaves the gaps between them empty.
std::vector<std::pair<int, int>> splitAtGaps(const std::vector<qint64>& times, qint64 gapMs);

// For a chart of `rangeMs`: the width of the averaging bucket (about `points` points across,
// never finer than 10 s) and the longest step that still counts as connected.
qint64 chartBucketMs(qint64 rangeMs, int points = 720);
qint64 chartGapMs(qint64 bucketMs);

// CSV text: a header row, then one line per row; times in UTC ISO-8601, numbers with a dot
// whatever the locale, with the column's digits; an empty field for a value not held. Lines end
// in CRLF.
// After the reading columns: the lowest and highest cell's number, the cell deviations in mV
// separated by ";" (an empty item for a cell not reported), and the battery's code.
QByteArray csvHeader();
QByteArray csvLine(const HistoryRow& row);
QByteArray toCsv(const std::vector<HistoryRow>& rows);
extern const char* const lowestCellHeader;
extern const char* const highestCellHeader;
extern const char* const cellDeviationHeader;
extern const char* const codeHeader;

// Reads a history CSV back: this program's export, of this version or of an earlier one without
// the cell and code columns. Columns are found by their header names, in any order; unknown
// columns are passed over. A row without a code column (or with an empty code) belongs to the
// battery the reader is given.
class CsvRowReader {
public:
    // False when the header names no time column: the file is no history export.
    bool readHeader(const QByteArray& record);
    // The row of one record, or nothing when the record cannot be read (a field count other than
    // the header's, a time or number that does not parse, a value out of range).
    std::optional<HistoryRow> readRecord(const QByteArray& record, const QString& defaultCode) const;

    // True when `record` ends inside a quoted field: the next line belongs to it.
    static bool isOpenRecord(const QByteArray& record);
    // The fields of one record (quotes removed, doubled quotes made single; the line end dropped).
    static QList<QByteArray> splitRecord(const QByteArray& record);

private:
    qsizetype m_fields = 0;
    int m_time = -1;
    std::array<int, columnCount> m_values{};
    int m_lowest = -1;
    int m_highest = -1;
    int m_cells = -1;
    int m_code = -1;
};

// A file name for the export: "history-<code>-<from>-<to>.csv" (UTC dates and times, no colons).
QString csvFileName(const QString& code, qint64 fromMs, qint64 toMs);

} // namespace ostreva::history

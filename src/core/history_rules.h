#pragma once

#include "core/history_row.h"

#include <QByteArray>
#include <QString>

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
QByteArray csvHeader();
QByteArray csvLine(const HistoryRow& row);
QByteArray toCsv(const std::vector<HistoryRow>& rows);
// A file name for the export: "history-<code>-<from>-<to>.csv" (UTC dates and times, no colons).
QString csvFileName(const QString& code, qint64 fromMs, qint64 toMs);

} // namespace ostreva::history

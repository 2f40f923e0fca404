/*
 * Prepares stored history rows for charts and moves them to and from CSV. For a chart, rows are
 * averaged into fixed time buckets, and a list of times is cut into runs wherever the distance is
 * too long. The CSV writer works directly from the stored whole numbers. On the way back, the
 * header is read first and fixes where each column stands; the records then rely on those
 * positions. A record is taken whole or refused whole, and an empty field stays an empty value.
 */
#include "core/history_rules.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>

namespace ostreva::history {

qint64 bucketStart(qint64 timeMs, qint64 bucketMs) {
    qint64 q = timeMs / bucketMs;
    // Division rounds towards zero, which for a negative time would give the later bucket. With
    // 10'000 ms buckets, -1 gives q = 0 and remainder -1, so q becomes -1 and the start is
    // -10'000. bucketMs must be above 0.
    if (timeMs % bucketMs < 0)
        --q;
    return q * bucketMs;
}

namespace {
// Integer mean rounded half away from zero, as SQLite's ROUND does.
qint64 roundedMean(qint64 sum, qint64 count) {
    const qint64 q = sum / count;
    const qint64 r = sum % count;
    // 7 / 2 gives q = 3 and remainder 1; 2 * 1 reaches the count, so the result is 4, and -7 / 2
    // gives -4. The count must be above 0, which the callers test first.
    if (2 * std::abs(r) >= count)
        return sum >= 0 ? q + 1 : q - 1;
    return q;
}
} // namespace

// All rows should belong to one battery: the buckets are keyed by time alone, and the code of the
// last row added is the one kept. The input may be in any order.
std::vector<HistoryRow> averageBuckets(const std::vector<HistoryRow>& rows, qint64 bucketMs) {
    struct Acc {
        QString code;
        std::array<qint64, columnCount> sum{};
        std::array<qint64, columnCount> count{};
        std::vector<qint64> cellSum;
        std::vector<qint64> cellCount;
        std::map<int, int> lowest;  // cell number -> readings that named it lowest
        std::map<int, int> highest; // ... highest
    };
    // An ordered map, so the result comes out in rising time order. Buckets without a row are
    // missing from it instead of being filled with empty rows.
    std::map<qint64, Acc> buckets;
    for (const HistoryRow& row : rows) {
        Acc& a = buckets[bucketStart(row.timeMs, bucketMs)];
        a.code = row.code;
        for (int c = 0; c < columnCount; ++c) {
            if (const auto& v = row.values[size_t(c)]) {
                a.sum[size_t(c)] += *v;
                ++a.count[size_t(c)];
            }
        }
        const size_t cells = row.cellDeviationMv.size();
        // Rows in one bucket may list different numbers of cells. The sums grow to the longest
        // list, and each cell is averaged only over the rows that reported it.
        if (a.cellSum.size() < cells) {
            a.cellSum.resize(cells);
            a.cellCount.resize(cells);
        }
        for (size_t i = 0; i < cells; ++i) {
            if (const auto& d = row.cellDeviationMv[i]) {
                a.cellSum[i] += *d;
                ++a.cellCount[i];
            }
        }
        if (row.lowestCell)
            ++a.lowest[*row.lowestCell];
        if (row.highestCell)
            ++a.highest[*row.highestCell];
    }
    // The cell named most often in the bucket; of cells named equally often, the lower number.
    const auto mostFrequent = [](const std::map<int, int>& named) -> std::optional<int> {
        std::optional<int> best;
        int times = 0;
        for (const auto& [cell, n] : named) {
            // The strict comparison and the map's rising cell order settle a tie: if cells 3 and 7
            // are each named twice, 3 is met first and 7 cannot replace it.
            if (n > times) {
                best = cell;
                times = n;
            }
        }
        return best;
    };
    std::vector<HistoryRow> out;
    out.reserve(buckets.size());
    for (const auto& [start, a] : buckets) {
        HistoryRow row;
        row.code = a.code;
        row.timeMs = start;
        for (int c = 0; c < columnCount; ++c)
            if (a.count[size_t(c)] > 0)
                row.values[size_t(c)] = roundedMean(a.sum[size_t(c)], a.count[size_t(c)]);
        row.lowestCell = mostFrequent(a.lowest);
        row.highestCell = mostFrequent(a.highest);
        row.cellDeviationMv.resize(a.cellSum.size());
        for (size_t i = 0; i < a.cellSum.size(); ++i)
            if (a.cellCount[i] > 0)
                row.cellDeviationMv[i] = int(roundedMean(a.cellSum[i], a.cellCount[i]));
        out.push_back(std::move(row));
    }
    return out;
}

// Each pair is a half-open index range, first included and second not. Times 0, 10, 20 and 100
// with a gap of 30 give (0, 3) and (3, 4). The times must be in rising order; a distance equal to
// gapMs does not split, and an empty list gives no runs.
std::vector<std::pair<int, int>> splitAtGaps(const std::vector<qint64>& times, qint64 gapMs) {
    std::vector<std::pair<int, int>> runs;
    const int n = int(times.size());
    int first = 0;
    for (int i = 1; i <= n; ++i) {
        // The loop runs one step past the last index so that the final run is closed too; i == n
        // is tested first, which keeps times[i] inside the list.
        if (i == n || times[size_t(i)] - times[size_t(i - 1)] > gapMs) {
            if (i > first)
                runs.emplace_back(first, i);
            first = i;
        }
    }
    return runs;
}

qint64 chartBucketMs(qint64 rangeMs, int points) {
    const qint64 raw = rangeMs / std::max(points, 1);
    // Round up to whole seconds, at least 10 s (the polling period).
    return std::max<qint64>(10'000, (raw + 999) / 1000 * 1000);
}

qint64 chartGapMs(qint64 bucketMs) {
    // A battery missing for a few cycles (slow replies elsewhere in the fleet) is not a gap; one
    // missing for more than five minutes, or for more than two buckets, is.
    return std::max<qint64>(5 * minuteMs, 2 * bucketMs + bucketMs / 2);
}

namespace {
QByteArray fixed(qint64 stored, int decimals) {
    if (decimals == 0)
        return QByteArray::number(stored);
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The sign is written separately, since a whole part of 0 cannot carry it: -5 with three
    // decimals becomes "-0.005".
    const bool negative = stored < 0;
    // Negating as unsigned also works for the smallest qint64, whose positive value does not fit
    // the signed type.
    const quint64 mag = negative ? quint64(0) - quint64(stored) : quint64(stored);
    QByteArray frac = QByteArray::number(mag % quint64(scale));
    // Restores the leading zeros the remainder lost: 3005 with three decimals leaves 5, which must
    // be written "005" to give "3.005".
    frac = QByteArray(decimals - frac.size(), '0') + frac;
    return (negative ? QByteArray("-") : QByteArray()) + QByteArray::number(mag / quint64(scale)) + '.' +
           frac;
}
} // namespace

// The writer and the reader share these names. Changing one means files exported earlier no longer
// match in that column.
const char* const lowestCellHeader = "lowest_cell";
const char* const highestCellHeader = "highest_cell";
const char* const cellDeviationHeader = "cell_deviation_mv";
const char* const codeHeader = "code";

namespace {
// A field as CSV writes it: quoted (quotes doubled) when it holds a separator, a quote or a line end.
QByteArray csvField(const QByteArray& text) {
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QByteArray quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}
} // namespace

// The order of the names must stay the same as the order in which csvLine writes its fields.
QByteArray csvHeader() {
    QByteArray line("time_utc");
    for (int c = 0; c < columnCount; ++c)
        line += ',' + QByteArray(columnInfo(c).sensorKey);
    for (const char* name : {lowestCellHeader, highestCellHeader, cellDeviationHeader, codeHeader})
        line += ',' + QByteArray(name);
    return line + "\r\n";
}

QByteArray csvLine(const HistoryRow& row) {
    // Written in whole seconds; the milliseconds of the row's time are not in the file.
    QByteArray line = QDateTime::fromMSecsSinceEpoch(row.timeMs, QTimeZone::utc())
                          .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                          .toLatin1();
    for (int c = 0; c < columnCount; ++c) {
        // The comma is written even when the value is empty, so that later fields keep their place
        // under the header.
        line += ',';
        if (const auto& v = row.values[size_t(c)])
            line += fixed(*v, columnInfo(c).decimals);
    }
    line += ',';
    if (row.lowestCell)
        line += QByteArray::number(*row.lowestCell);
    line += ',';
    if (row.highestCell)
        line += QByteArray::number(*row.highestCell);
    line += ',';
    // The cells share one field, separated by ";" so that they need no quoting. An unreported cell
    // leaves its item empty: "5;;-3" is three cells with the second missing.
    for (size_t i = 0; i < row.cellDeviationMv.size(); ++i) {
        if (i > 0)
            line += ';';
        if (const auto& d = row.cellDeviationMv[i])
            line += QByteArray::number(*d);
    }
    line += ',' + csvField(row.code.toUtf8());
    return line + "\r\n";
}

QByteArray toCsv(const std::vector<HistoryRow>& rows) {
    QByteArray out = csvHeader();
    for (const HistoryRow& row : rows)
        out += csvLine(row);
    return out;
}

bool CsvRowReader::isOpenRecord(const QByteArray& record) {
    // A complete record has an even number of quotes, since a doubled quote inside a field adds
    // two. An odd number means a quoted field is still open, and the line end belongs to its text.
    return record.count('"') % 2 != 0;
}

QList<QByteArray> CsvRowReader::splitRecord(const QByteArray& record) {
    qsizetype end = record.size();
    while (end > 0 && (record[end - 1] == '\n' || record[end - 1] == '\r'))
        --end;
    QList<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < end; ++i) {
        const char ch = record[i];
        if (quoted) {
            // The doubled quote must be tested before the closing one, or the field would end at
            // its first inner quote. The record a,"b,""c" splits into a and b,"c.
            if (ch == '"' && i + 1 < end && record[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            fields.append(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    fields.append(field);
    return fields;
}

// Must succeed before readRecord is used. Columns are found by name, so their order is free and
// unknown ones are ignored; one that is missing gets -1 and its values stay empty. Only the time
// column is required.
bool CsvRowReader::readHeader(const QByteArray& record) {
    QList<QByteArray> names = splitRecord(record);
    // A byte-order mark before the first name (a file saved again by a spreadsheet).
    if (!names.isEmpty() && names[0].startsWith("\xEF\xBB\xBF"))
        names[0] = names[0].mid(3);
    m_fields = names.size();
    m_values.fill(-1);
    const auto find = [&](const char* name) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].trimmed() == name)
                return int(i);
        return -1;
    };
    m_time = find("time_utc");
    for (int c = 0; c < columnCount; ++c)
        m_values[size_t(c)] = find(columnInfo(c).sensorKey);
    m_lowest = find(lowestCellHeader);
    m_highest = find(highestCellHeader);
    m_cells = find(cellDeviationHeader);
    m_code = find(codeHeader);
    return m_time >= 0;
}

std::optional<HistoryRow> CsvRowReader::readRecord(const QByteArray& record,
                                                   const QString& defaultCode) const {
    const QList<QByteArray> fields = splitRecord(record);
    // With the field count equal to the header's, each position found there is a valid index into
    // this record, so the lookups below need no range test.
    if (m_time < 0 || fields.size() != m_fields)
        return std::nullopt;
    HistoryRow row;
    row.code = m_code >= 0 ? QString::fromUtf8(fields[m_code]).trimmed() : QString();
    if (row.code.isEmpty())
        row.code = defaultCode;
    if (row.code.isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(QString::fromLatin1(fields[m_time].trimmed()), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // Sets the zone and keeps the clock reading as written; a conversion would shift it by the
    // computer's own offset.
    if (time.timeSpec() == Qt::LocalTime) // written without a zone: the export's times are UTC
        time.setTimeZone(QTimeZone::utc());
    row.timeMs = time.toMSecsSinceEpoch();
    if (row.timeMs < 0)
        return std::nullopt;
    for (int c = 0; c < columnCount; ++c) {
        const int at = m_values[size_t(c)];
        if (at < 0)
            continue;
        const QByteArray text = fields[at].trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        // A number that cannot be read refuses the whole record, while an empty field was skipped
        // above. The size limit is the one rowFromReading uses, but there only the single value is
        // dropped.
        if (!ok || !std::isfinite(v) || std::abs(v) * double(columnScale(c)) > 9.0e15)
            return std::nullopt;
        row.values[size_t(c)] = toStored(c, v);
    }
    // Returns false only for a bad number. A missing column or an empty field is a success that
    // leaves the cell number unset.
    const auto cellNumber = [&](int at, std::optional<int>& out) {
        if (at < 0 || fields[at].trimmed().isEmpty())
            return true;
        bool ok = false;
        const int n = fields[at].trimmed().toInt(&ok);
        if (!ok || n < 1 || n > maxCells)
            return false;
        out = n;
        return true;
    };
    if (!cellNumber(m_lowest, row.lowestCell) || !cellNumber(m_highest, row.highestCell))
        return std::nullopt;
    // An empty field must be caught before the split, which would return one empty item and so
    // make up a cell.
    if (m_cells >= 0 && !fields[m_cells].trimmed().isEmpty()) {
        const QList<QByteArray> items = fields[m_cells].trimmed().split(';');
        if (items.size() > maxCells)
            return std::nullopt;
        for (const QByteArray& item : items) {
            if (item.trimmed().isEmpty()) {
                row.cellDeviationMv.push_back(std::nullopt);
                continue;
            }
            bool ok = false;
            const int d = item.trimmed().toInt(&ok);
            // -32768 is refused because packCellDeviations uses it to mark an unreported cell.
            if (!ok || d < -32767 || d > 32767)
                return std::nullopt;
            row.cellDeviationMv.push_back(d);
        }
    }
    return row;
}

QString csvFileName(const QString& code, qint64 fromMs, qint64 toMs) {
    const auto stamp = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
            .toString(QStringLiteral("yyyyMMdd'T'HHmm'Z'"));
    };
    QString safe;
    // Letters and digits of any script are kept; other characters, the dot included, become "_":
    // "A.1/x" gives "A_1_x".
    for (QChar ch : code)
        safe += ch.isLetterOrNumber() || ch == u'-' || ch == u'_' ? ch : u'_';
    return QStringLiteral("history-") + safe + u'-' + stamp(fromMs) + u'-' + stamp(toMs) +
           QStringLiteral(".csv");
}

} // namespace ostreva::history

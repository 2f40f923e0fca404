#include "core/history_rules.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>

namespace ostreva::history {

qint64 bucketStart(qint64 timeMs, qint64 bucketMs) {
    qint64 q = timeMs / bucketMs;
    if (timeMs % bucketMs < 0)
        --q;
    return q * bucketMs;
}

namespace {
// Integer mean rounded half away from zero, as SQLite's ROUND does.
qint64 roundedMean(qint64 sum, qint64 count) {
    const qint64 q = sum / count;
    const qint64 r = sum % count;
    if (2 * std::abs(r) >= count)
        return sum >= 0 ? q + 1 : q - 1;
    return q;
}
} // namespace

std::vector<HistoryRow> averageBuckets(const std::vector<HistoryRow>& rows, qint64 bucketMs) {
    struct Acc {
        QString code;
        std::array<qint64, columnCount> sum{};
        std::array<qint64, columnCount> count{};
    };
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
    }
    std::vector<HistoryRow> out;
    out.reserve(buckets.size());
    for (const auto& [start, a] : buckets) {
        HistoryRow row;
        row.code = a.code;
        row.timeMs = start;
        for (int c = 0; c < columnCount; ++c)
            if (a.count[size_t(c)] > 0)
                row.values[size_t(c)] = roundedMean(a.sum[size_t(c)], a.count[size_t(c)]);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<std::pair<int, int>> splitAtGaps(const std::vector<qint64>& times, qint64 gapMs) {
    std::vector<std::pair<int, int>> runs;
    const int n = int(times.size());
    int first = 0;
    for (int i = 1; i <= n; ++i) {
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
    const bool negative = stored < 0;
    const quint64 mag = negative ? quint64(0) - quint64(stored) : quint64(stored);
    QByteArray frac = QByteArray::number(mag % quint64(scale));
    frac = QByteArray(decimals - frac.size(), '0') + frac;
    return (negative ? QByteArray("-") : QByteArray()) + QByteArray::number(mag / quint64(scale)) + '.' +
           frac;
}
} // namespace

QByteArray csvHeader() {
    QByteArray line("time_utc");
    for (int c = 0; c < columnCount; ++c)
        line += ',' + QByteArray(columnInfo(c).sensorKey);
    return line + "\r\n";
}

QByteArray csvLine(const HistoryRow& row) {
    QByteArray line = QDateTime::fromMSecsSinceEpoch(row.timeMs, QTimeZone::utc())
                          .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                          .toLatin1();
    for (int c = 0; c < columnCount; ++c) {
        line += ',';
        if (const auto& v = row.values[size_t(c)])
            line += fixed(*v, columnInfo(c).decimals);
    }
    return line + "\r\n";
}

QByteArray toCsv(const std::vector<HistoryRow>& rows) {
    QByteArray out = csvHeader();
    for (const HistoryRow& row : rows)
        out += csvLine(row);
    return out;
}

QString csvFileName(const QString& code, qint64 fromMs, qint64 toMs) {
    const auto stamp = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
            .toString(QStringLiteral("yyyyMMdd'T'HHmm'Z'"));
    };
    QString safe;
    for (QChar ch : code)
        safe += ch.isLetterOrNumber() || ch == u'-' || ch == u'_' ? ch : u'_';
    return QStringLiteral("history-") + safe + u'-' + stamp(fromMs) + u'-' + stamp(toMs) +
           QStringLiteral(".csv");
}

} // namespace ostreva::history

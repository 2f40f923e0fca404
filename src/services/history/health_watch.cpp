/*
 * Turns the fleet's readings into a short warning text per battery. Fresh readings go from
 * recordCycle to add, which keeps running figures; update then builds the text from them and
 * signals a change. A battery new to the watch is first filled by seed from the stored rows of the
 * last 32 days, and until then its live readings are not added. That order matters, because add
 * ignores a reading no newer than the last one it took.
 */
#include "services/history/health_watch.h"

#include "core/history_rules.h"
#include "core/sensor_map.h"
#include "platform/checked_save_file.h"
#include "services/history/history_recorder.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>

namespace ostreva {

using history::dayMs;
using history::HistoryRow;

namespace {

constexpr qint64 warnForMs = 7 * dayMs;
// Enough days at the top for the trend over the last 30 of them.
constexpr qint64 keepTopMs = 32 * dayMs;

} // namespace

HealthWatch::HealthWatch(HistoryRecorder& history, QObject* parent) : QObject(parent), m_history(history) {}

// The lists are filtered by freshReadings, so r.index leads back to the battery's place in them.
// State is kept by code, which lets it survive a reordering of the configurations.
void HealthWatch::recordCycle(const std::vector<Json>& configs, const std::vector<SensorMap>& readings,
                              const std::vector<bool>& connected,
                              const std::vector<std::optional<QDateTime>>& times,
                              const std::vector<QSet<QString>>& absentKeys) {
    const qint64 now = m_history.nowMs();
    for (const FreshReading& r : freshReadings(configs, readings, connected, times, absentKeys)) {
        const QString& code = r.code;
        const SensorMap& reading = readings[r.index];
        Battery& b = m_batteries[code];
        // Taken before seeding, since add cannot recognise a cold charge without a capacity. A
        // missing, zero or negative value leaves the last known capacity in place.
        if (const auto capacity = sensorNumber(reading, "total_battery_capacity_setting");
            capacity && *capacity > 0)
            b.capacityAh = capacity;
        if (!b.seeded) {
            // What this cycle brought is in the history by the time it is read.
            if (!b.seedQueued && m_history.isEnabled()) {
                // Never reset, so a battery enters the queue once. While the history is off it
                // stays unset, and each later cycle with a fresh reading tries again.
                b.seedQueued = true;
                m_pending.push_back(code);
                // Only the entry that makes the queue non-empty starts a timer; seed starts the
                // next one itself, so a single chain works through the queue.
                if (m_pending.size() == 1)
                    QTimer::singleShot(0, this, [this] {
                        if (!m_pending.empty())
                            seed(m_pending.front());
                    });
            }
            continue;
        }
        add(b, history::rowFromReading(code, r.timeMs, reading, r.absentKeys));
    }
    // Every battery's warning ages, also one that did not answer this time.
    for (auto it = m_batteries.begin(); it != m_batteries.end(); ++it)
        if (it->seeded)
            update(it.key(), *it, now);
}

void HealthWatch::seed(QString code) {
    // Taken out before anything else, which is what lets the loop in seedPending end. A timer left
    // over from it finds an empty queue and does nothing.
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), code), m_pending.end());
    // One battery per turn of the event loop.
    if (!m_pending.empty())
        QTimer::singleShot(0, this, [this] {
            if (!m_pending.empty())
                seed(m_pending.front());
        });
    auto it = m_batteries.find(code);
    if (it == m_batteries.end() || it->seeded)
        return;
    Battery& b = *it;
    const qint64 now = m_history.nowMs();
    std::vector<HistoryRow> rows = m_history.rows(code, now - keepTopMs, now + 1);
    // Ascending order is required: after a newer row, add would drop the older ones.
    std::sort(rows.begin(), rows.end(),
              [](const HistoryRow& a, const HistoryRow& x) { return a.timeMs < x.timeMs; });
    for (const HistoryRow& r : rows)
        add(b, r);
    b.seeded = true;
    update(code, b, now);
}

void HealthWatch::seedPending() {
    while (!m_pending.empty())
        seed(m_pending.front());
}

void HealthWatch::add(Battery& b, const HistoryRow& r) {
    // Drops duplicates and late arrivals, so each reading counts once.
    if (r.timeMs <= b.lastMs)
        return;
    b.lastMs = r.timeMs;

    // A cold charge; readings at most a step apart are one span.
    if (b.capacityAh && insights::isColdCharge(r, *b.capacityAh)) {
        // A gap longer than maxStepMs starts a new span. A reading that is not a cold charge
        // clears lastColdMs and so ends the span too, while its start and end stay for the
        // warning.
        if (!b.lastColdMs || r.timeMs - *b.lastColdMs > insights::maxStepMs)
            b.coldStartMs = r.timeMs;
        b.coldEndMs = r.timeMs;
        b.lastColdMs = r.timeMs;
    } else {
        b.lastColdMs.reset();
    }

    // The largest delta of the local day at the top of charge.
    const std::optional<double> topMv = insights::topDeltaMv(r);
    if (!topMv)
        return;
    // The day's bounds are kept so that the zone is consulted only when a reading leaves the day.
    // They come from two day starts, as a day with a clock change is not 24 hours long.
    if (!b.day.isValid() || r.timeMs < b.dayStartMs || r.timeMs >= b.dayEndMs) {
        b.day = QDateTime::fromMSecsSinceEpoch(r.timeMs, m_zone).date();
        b.dayStartMs = b.day.startOfDay(m_zone).toMSecsSinceEpoch();
        b.dayEndMs = b.day.addDays(1).startOfDay(m_zone).toMSecsSinceEpoch();
    }
    const double mv = *topMv;
    // One entry per day, its largest delta: of 12, 9 and 15 mV, 12 is stored, 9 leaves the trend
    // untouched and 15 replaces 12.
    if (!b.top.empty() && b.top.back().day == b.day) {
        if (mv <= b.top.back().deltaMv)
            return;
        b.top.back().deltaMv = mv;
    } else {
        b.top.push_back({b.day, mv});
        // An entry exactly 32 days older than the newest stays, one 33 days older goes.
        while (b.top.size() > 1 && b.top.front().day.daysTo(b.day) > keepTopMs / dayMs)
            b.top.pop_front();
    }
    b.trend = insights::balanceTrend({b.top.begin(), b.top.end()});
}

void HealthWatch::update(const QString& code, Battery& b, qint64 nowMs) {
    QStringList lines;
    // The span's end decides whether the warning still stands, though the text names its start.
    if (b.coldStartMs && b.coldEndMs >= nowMs - warnForMs)
        lines << QStringLiteral("Charged below 0 °C on ") +
                     QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(*b.coldStartMs, m_zone),
                                           QStringLiteral("d MMM HH:mm")) +
                     QStringLiteral(" — see Health");
    if (b.trend && b.trend->growing && !b.top.empty() &&
        b.top.back().day.startOfDay(m_zone).addDays(1).toMSecsSinceEpoch() >= nowMs - warnForMs)
        lines << QStringLiteral("Cell delta at the top growing by ") +
                     QLocale::c().toString(b.trend->mvPer30Days, 'f', 0) +
                     QStringLiteral(" mV per 30 days — see Health");
    const QString text = lines.join(QLatin1Char('\n'));
    // The signal is sent just for a changed text, including one that became empty because its
    // findings aged out.
    if (text == b.warning)
        return;
    b.warning = text;
    emit warningChanged(code);
}

QString HealthWatch::warning(const QString& code) const {
    // Codes are stored trimmed, so the lookup trims too. An unknown code gives an empty text and
    // adds no entry.
    const auto it = m_batteries.constFind(code.trimmed());
    return it == m_batteries.constEnd() ? QString() : it->warning;
}

QString HealthWatch::saveCsv(const QString& filePath, const QByteArray& bytes) {
    CheckedSaveFile file(filePath);
    if (file.open())
        file.write(bytes);
    // Called even when opening failed; its result alone decides what is returned.
    const WriteResult result = file.commit();
    return result ? QString() : result.reason;
}

} // namespace ostreva

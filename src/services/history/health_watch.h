#pragma once

#include "core/battery_insights.h"
#include "core/json.h"
#include "core/sensor_map.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <deque>
#include <optional>
#include <vector>

namespace ostreva {

class HistoryRecorder;

// Watches each battery's recent readings for what its card and detail screen warn about: a
// charge below 0 °C or a cell delta at the top that grows, found in the last 7 days. The
// figures are kept up to date reading by reading (a few comparisons per battery and cycle);
// the local history is read once per battery, in a turn of the event loop of its own after
// the cycle that first names it, so the fleet cycle never waits on it.
class HealthWatch : public QObject {
    Q_OBJECT
public:
    explicit HealthWatch(HistoryRecorder& history, QObject* parent = nullptr);

    // The zone of the times in the warnings (the system's by default).
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    // One fleet cycle, the same index-aligned lists as the history recorder takes.
    void recordCycle(const std::vector<Json>& configs, const std::vector<SensorMap>& readings,
                     const std::vector<bool>& connected, const std::vector<std::optional<QDateTime>>& times,
                     const std::vector<QSet<QString>>& absentKeys);
    // The battery's warning, one line per finding ("Charged below 0 °C on 3 Jan 06:40 — see
    // Health"); empty when nothing was found in the last 7 days.
    QString warning(const QString& code) const;
    // Runs the reads of the history still waiting now (tests and benchmarks).
    void seedPending();

    // Writes `bytes` to `filePath`, replaced whole or not at all; why it failed, empty on success.
    static QString saveCsv(const QString& filePath, const QByteArray& bytes);

signals:
    // The battery's warning() changed.
    void warningChanged(const QString& code);

private:
    struct Battery {
        bool seeded = false;
        bool seedQueued = false;
        std::optional<double> capacityAh;
        qint64 lastMs = 0;
        std::optional<qint64> lastColdMs;  // the latest cold-charging reading of the open span
        std::optional<qint64> coldStartMs; // the latest span's start and end
        qint64 coldEndMs = 0;
        std::deque<insights::TopBalance> top; // the days at the top of about the last 5 weeks
        std::optional<insights::BalanceTrend> trend;
        QDate day; // the local day that holds [dayStartMs, dayEndMs)
        qint64 dayStartMs = 0;
        qint64 dayEndMs = 0;
        QString warning;
    };
    void add(Battery& b, const history::HistoryRow& row);
    // By value: the name is taken out of m_pending here.
    void seed(QString code);
    void update(const QString& code, Battery& b, qint64 nowMs);

    HistoryRecorder& m_history;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QHash<QString, Battery> m_batteries;
    std::vector<QString> m_pending; // batteries whose history is still to be read
};

} // namespace ostreva

#pragma once

#include "core/history_rules.h"
#include "core/json.h"
#include "core/sensor_map.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace ostreva {

class HistoryStore;

// One battery's reading of a fleet cycle that is worth keeping: the battery answered, the reading
// has a time and something in it, and the battery has a code.
struct FreshReading {
    size_t index; // into the cycle's vectors
    QString code;
    qint64 timeMs;
    QSet<QString> absentKeys;
};
std::vector<FreshReading> freshReadings(const std::vector<Json>& configs,
                                        const std::vector<SensorMap>& readings,
                                        const std::vector<bool>& connected,
                                        const std::vector<std::optional<QDateTime>>& times,
                                        const std::vector<QSet<QString>>& absentKeys);

// Keeps every successful fleet reading in the local history and serves it back to the chart
// and the export. Writing is one short transaction at the end of a cycle on the event loop;
// the upkeep (averaging old rows, dropping very old ones) runs afterwards in small steps, each
// its own turn of the event loop. Polling and alerts never wait on it: whatever goes wrong with
// the file is handled by the store, with one log line.
//
// Off until enable() names the file; the file is opened at the first use, not at start-up.
class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    explicit HistoryRecorder(QObject* parent = nullptr);
    ~HistoryRecorder() override;

    void enable(const QString& path);
    bool isEnabled() const { return m_store != nullptr; }
    QString path() const;

    // The clock, UTC; the current time by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    qint64 nowMs() const { return m_clock().toMSecsSinceEpoch(); }
    // How often the upkeep looks for work after a cycle (once a minute by default).
    void setUpkeepInterval(std::chrono::milliseconds interval) { m_upkeepInterval = interval; }

    // One fleet cycle, index-aligned lists as the fleet poller keeps them: a battery counts
    // when it is connected, has a reading time and a code.
    void recordCycle(const std::vector<Json>& configs, const std::vector<SensorMap>& readings,
                     const std::vector<bool>& connected, const std::vector<std::optional<QDateTime>>& times,
                     const std::vector<QSet<QString>>& absentKeys);

    // For the chart: the range of one battery averaged into buckets.
    std::vector<history::HistoryRow> chartRows(const QString& code, qint64 fromMs, qint64 toMs,
                                               qint64 bucketMs);
    // For the export: every stored row of the range.
    std::vector<history::HistoryRow> rows(const QString& code, qint64 fromMs, qint64 toMs);
    // Writes the CSV of a range to `filePath` (replaced whole or not at all: every write and the
    // flush are checked); why it failed ("disk full"), empty on success.
    QString saveCsv(const QString& code, qint64 fromMs, qint64 toMs, const QString& filePath);

    // Reads a history CSV (this program's export, of this version or the one before the cells)
    // into the history in one transaction: rows already stored (same battery and time) are
    // skipped, rows that cannot be read are counted and passed over. A row belongs to the battery
    // its code column names; without one, to `defaultCode`. On failure nothing is kept.
    struct CsvImport {
        qint64 imported = 0;
        qint64 alreadyStored = 0;
        qint64 unreadable = 0;
        QString error; // why nothing was imported ("disk full"); empty on success
    };
    CsvImport importCsv(const QString& filePath, const QString& defaultCode);
    // The same in batches, one per turn of the event loop, so the window keeps painting while a
    // long file goes in; importProgress says how far it is. It stays one transaction: nothing of
    // it is kept when it fails. Fleet cycles recorded meanwhile wait and are written when it
    // has ended; the upkeep waits too. One import at a time.
    QCoro::Task<CsvImport> importCsvInSteps(QString filePath, QString defaultCode);
    bool importRunning() const { return m_importRunning; }
    // Rows per batch of importCsvInSteps (tests).
    void setImportBatchRows(size_t rows) { m_importBatchRows = std::max<size_t>(rows, 1); }

    // Runs one upkeep step now (tests and benchmarks); true when more remains.
    bool upkeepStep();
    bool upkeepRunning() const { return m_upkeepRunning; }
    HistoryStore* store() const { return m_store.get(); }

signals:
    void cycleRecorded();
    // The upkeep found nothing more to do.
    void upkeepFinished();
    // An import in steps has read `bytesRead` of the file's `bytes`.
    void importProgress(qint64 bytesRead, qint64 bytes);

private:
    class CsvSource;
    void startUpkeep();
    void runUpkeepStep();
    void writePending();
    // Why an import cannot start now; empty when it can.
    QString importRefused() const;

    std::unique_ptr<HistoryStore> m_store;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    std::chrono::milliseconds m_upkeepInterval{60000};
    std::optional<qint64> m_lastUpkeepMs;
    bool m_upkeepRunning = false;
    bool m_importRunning = false;
    bool m_upkeepWaiting = false; // a step of the upkeep came while an import ran
    size_t m_importBatchRows = 2000;
    // Fleet rows recorded while an import holds the file.
    std::vector<history::HistoryRow> m_pending;
};

} // namespace ostreva

#include "services/history/history_recorder.h"

#include "core/config_entry.h"
#include "core/log.h"
#include "platform/checked_save_file.h"
#include "platform/history_store.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

namespace ostreva {

using namespace history;

HistoryRecorder::HistoryRecorder(QObject* parent) : QObject(parent) {}

HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::enable(const QString& path) {
    m_store = std::make_unique<HistoryStore>(path);
}

QString HistoryRecorder::path() const {
    return m_store ? m_store->path() : QString();
}

void HistoryRecorder::recordCycle(const std::vector<Json>& configs, const std::vector<SensorMap>& readings,
                                  const std::vector<bool>& connected,
                                  const std::vector<std::optional<QDateTime>>& times,
                                  const std::vector<QSet<QString>>& absentKeys) {
    if (!m_store)
        return;
    std::vector<HistoryRow> rows;
    const size_t n = std::min({configs.size(), readings.size(), connected.size(), times.size()});
    for (size_t i = 0; i < n; ++i) {
        if (!connected[i] || !times[i] || !readings[i].is_object() || readings[i].empty())
            continue;
        const QString code = configentry::text(configs[i], "uniqueCode").trimmed();
        if (code.isEmpty())
            continue;
        rows.push_back(rowFromReading(code, times[i]->toMSecsSinceEpoch(), readings[i],
                                      i < absentKeys.size() ? absentKeys[i] : QSet<QString>()));
    }
    const qint64 now = nowMs();
    if (m_store->writeCycle(rows, now))
        emit cycleRecorded();
    if (!m_upkeepRunning && (!m_lastUpkeepMs || now - *m_lastUpkeepMs >= m_upkeepInterval.count()))
        startUpkeep();
}

void HistoryRecorder::startUpkeep() {
    m_upkeepRunning = true;
    m_lastUpkeepMs = nowMs();
    QTimer::singleShot(0, this, &HistoryRecorder::runUpkeepStep);
}

bool HistoryRecorder::upkeepStep() {
    return m_store && m_store->compactStep(nowMs());
}

void HistoryRecorder::runUpkeepStep() {
    // One step per turn of the event loop: replies, timers and painting go in between.
    if (upkeepStep()) {
        QTimer::singleShot(0, this, &HistoryRecorder::runUpkeepStep);
        return;
    }
    m_upkeepRunning = false;
    emit upkeepFinished();
}

std::vector<HistoryRow> HistoryRecorder::chartRows(const QString& code, qint64 fromMs, qint64 toMs,
                                                   qint64 bucketMs) {
    return m_store ? m_store->averaged(code, fromMs, toMs, bucketMs) : std::vector<HistoryRow>{};
}

HistoryRecorder::CsvImport HistoryRecorder::importCsv(const QString& filePath, const QString& defaultCode) {
    CsvImport result;
    if (!m_store) {
        result.error = QStringLiteral("the history is off");
        return result;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("the file cannot be opened (") + file.errorString() + u')';
        return result;
    }
    // One record: a line, or several when a quoted field holds a line end. A record longer than
    // any row of the export is read to its line end and counted as a row that cannot be read.
    constexpr qint64 longestRecord = 64 * 1024;
    enum class Got { Record, TooLong, End, Failed };
    const auto nextRecord = [&](QByteArray& record) {
        record.clear();
        bool tooLong = false;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine(longestRecord);
            if (line.isEmpty())
                return Got::Failed;
            if (!tooLong)
                record += line;
            if (record.size() > longestRecord) {
                tooLong = true;
                record.clear();
            }
            if (line.endsWith('\n') && (tooLong || !CsvRowReader::isOpenRecord(record)))
                break;
        }
        if (file.error() != QFileDevice::NoError)
            return Got::Failed;
        if (tooLong)
            return Got::TooLong;
        return record.isEmpty() ? Got::End : Got::Record;
    };
    CsvRowReader reader;
    QByteArray record;
    if (const Got got = nextRecord(record); got != Got::Record || !reader.readHeader(record)) {
        result.error = got == Got::Failed ? QStringLiteral("the file could not be read")
                                          : QStringLiteral("the file is not a history export");
        return result;
    }
    const HistoryStore::ImportResult stored = m_store->importRows([&](std::vector<HistoryRow>& batch) {
        while (batch.size() < 5000) {
            const Got got = nextRecord(record);
            if (got == Got::Failed)
                return HistoryStore::ImportStep::Abort;
            if (got == Got::End)
                return HistoryStore::ImportStep::Done;
            if (got == Got::TooLong) {
                ++result.unreadable;
                continue;
            }
            if (record.trimmed().isEmpty())
                continue;
            if (std::optional<HistoryRow> row = reader.readRecord(record, defaultCode))
                batch.push_back(std::move(*row));
            else
                ++result.unreadable;
        }
        return HistoryStore::ImportStep::More;
    });
    if (stored.aborted || !stored.error.isEmpty()) {
        result.unreadable = 0;
        result.error = stored.aborted ? QStringLiteral("the file could not be read") : stored.error;
        qCWarning(lcHistory).noquote()
            << QStringLiteral("[History] Could not import ") + filePath + QStringLiteral(": ") + result.error;
        return result;
    }
    result.imported = stored.added;
    result.alreadyStored = stored.skipped;
    qCInfo(lcHistory).noquote() << QStringLiteral("[History] Imported ") + filePath + QStringLiteral(": ") +
                                       QString::number(result.imported) + QStringLiteral(" rows, ") +
                                       QString::number(result.alreadyStored) +
                                       QStringLiteral(" already stored, ") +
                                       QString::number(result.unreadable) + QStringLiteral(" unreadable");
    return result;
}

std::vector<HistoryRow> HistoryRecorder::rows(const QString& code, qint64 fromMs, qint64 toMs) {
    return m_store ? m_store->rows(code, fromMs, toMs) : std::vector<HistoryRow>{};
}

QString HistoryRecorder::saveCsv(const QString& code, qint64 fromMs, qint64 toMs, const QString& filePath) {
    CheckedSaveFile file(filePath);
    if (file.open() && file.write(csvHeader())) {
        for (const HistoryRow& row : rows(code, fromMs, toMs))
            if (!file.write(csvLine(row)))
                break;
    }
    if (const WriteResult result = file.commit(); !result) {
        qCWarning(lcHistory).noquote() << QStringLiteral("[History] Could not export ") + code +
                                              QStringLiteral(" to ") + filePath + QStringLiteral(": ") +
                                              file.errorText();
        return result.reason;
    }
    qCInfo(lcHistory).noquote() << QStringLiteral("[History] Exported ") + code + QStringLiteral(" to ") +
                                       filePath;
    return {};
}

} // namespace ostreva

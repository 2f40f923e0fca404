/*
 * Writes the usable readings of each fleet cycle to the history store and moves history out to and
 * in from CSV files. Cycles, upkeep and the stepwise import take turns on one event loop, and
 * m_importRunning keeps them apart: while it is set, new rows collect in m_pending and the upkeep
 * parks itself. Once the import has ended and the flag is cleared, writePending stores those rows
 * and resumes or starts the upkeep. Until enable has named a file, cycles are dropped, reads give
 * empty lists and imports are refused.
 */
#include "services/history/history_recorder.h"

#include "core/config_entry.h"
#include "core/log.h"
#include "platform/checked_save_file.h"
#include "platform/history_store.h"

#include <QCoroTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace ostreva {

using namespace history;

// Picks the readings worth keeping: the battery answered, the reading has a time and at least one
// value, and its configuration has a code that is not blank.
std::vector<FreshReading> freshReadings(const std::vector<Json>& configs,
                                        const std::vector<SensorMap>& readings,
                                        const std::vector<bool>& connected,
                                        const std::vector<std::optional<QDateTime>>& times,
                                        const std::vector<QSet<QString>>& absentKeys) {
    std::vector<FreshReading> fresh;
    // The shortest of these four lists sets the limit. absentKeys is left out of it: where it is
    // too short, the reading is kept with an empty set.
    const size_t n = std::min({configs.size(), readings.size(), connected.size(), times.size()});
    for (size_t i = 0; i < n; ++i) {
        if (!connected[i] || !times[i] || !readings[i].is_object() || readings[i].empty())
            continue;
        const QString code = configentry::text(configs[i], "uniqueCode").trimmed();
        if (code.isEmpty())
            continue;
        // The original index goes along because skipped batteries shift positions: if battery 0 is
        // offline, the first entry here has index 1.
        fresh.push_back({i, code, times[i]->toMSecsSinceEpoch(),
                         i < absentKeys.size() ? absentKeys[i] : QSet<QString>()});
    }
    return fresh;
}

HistoryRecorder::HistoryRecorder(QObject* parent) : QObject(parent) {}

HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::enable(const QString& path) {
    // Replaces and destroys a previous store. A stepwise import that is suspended at that moment
    // notices the different pointer when it resumes.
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
    for (const FreshReading& r : freshReadings(configs, readings, connected, times, absentKeys))
        rows.push_back(rowFromReading(r.code, r.timeMs, readings[r.index], r.absentKeys));
    if (m_importRunning) {
        // The import's transaction is open: these go in after it, whatever its end.
        m_pending.insert(m_pending.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
        return;
    }
    const qint64 now = nowMs();
    // A failed write sends no signal, but the upkeep below is still considered.
    if (m_store->writeCycle(rows, now))
        emit cycleRecorded();
    // The first cycle written finds no earlier time and starts the upkeep at once. Later ones wait
    // for the interval, measured from the start of the previous upkeep.
    if (!m_upkeepRunning && (!m_lastUpkeepMs || now - *m_lastUpkeepMs >= m_upkeepInterval.count()))
        startUpkeep();
}

void HistoryRecorder::startUpkeep() {
    // Set before the first step runs, so that a cycle arriving in between does not start a second
    // chain of steps.
    m_upkeepRunning = true;
    m_lastUpkeepMs = nowMs();
    QTimer::singleShot(0, this, &HistoryRecorder::runUpkeepStep);
}

bool HistoryRecorder::upkeepStep() {
    // False ends the upkeep, also when there is no store.
    return m_store && m_store->compactStep(nowMs());
}

// Call this with m_importRunning already cleared, or the upkeep step it schedules would park
// itself again.
void HistoryRecorder::writePending() {
    if (!m_store)
        return;
    const qint64 now = nowMs();
    if (!m_pending.empty()) {
        // The queue is emptied before the write and the signal, so a slot that leads back here
        // does not find the same rows again.
        const std::vector<HistoryRow> rows = std::move(m_pending);
        m_pending.clear();
        if (m_store->writeCycle(rows, now))
            emit cycleRecorded();
    }
    // A parked upkeep still counts as running, so it is continued here instead of started anew,
    // and its start time is unchanged.
    if (m_upkeepWaiting) {
        m_upkeepWaiting = false;
        QTimer::singleShot(0, this, &HistoryRecorder::runUpkeepStep);
    } else if (!m_upkeepRunning && (!m_lastUpkeepMs || now - *m_lastUpkeepMs >= m_upkeepInterval.count())) {
        startUpkeep();
    }
}

void HistoryRecorder::runUpkeepStep() {
    // An import holds the file: the upkeep goes on once it has ended.
    if (m_importRunning) {
        m_upkeepWaiting = true;
        return;
    }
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

namespace {

// What an import did, told to the log and returned.
HistoryRecorder::CsvImport importEnded(const QString& filePath, const HistoryStore::ImportResult& stored,
                                       HistoryRecorder::CsvImport result) {
    // On failure the unreadable count gathered so far is cleared, and the store's counts are not
    // taken over.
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

} // namespace

// One history CSV read a batch of rows at a time.
class HistoryRecorder::CsvSource {
public:
    explicit CsvSource(const QString& path) : m_file(path) {}

    // The file opened and its header read; why not, empty when it was.
    QString open() {
        if (!m_file.open(QIODevice::ReadOnly))
            return QStringLiteral("the file cannot be opened (") + m_file.errorString() + u')';
        m_size = m_file.size();
        // An empty file, or a first record that is too long, is reported as not being an export; a
        // read error has its own message.
        if (const Got got = nextRecord(); got != Got::Record || !m_reader.readHeader(m_record))
            return got == Got::Failed ? QStringLiteral("the file could not be read")
                                      : QStringLiteral("the file is not a history export");
        return {};
    }

    // Up to `most` rows into `batch`; the rows that cannot be read are counted in `unreadable`.
    HistoryStore::ImportStep next(std::vector<HistoryRow>& batch, size_t most, const QString& defaultCode,
                                  qint64& unreadable) {
        // Done can come with rows in the batch, which the caller must still store. More says only
        // that the batch is full: a file of exactly 5000 good rows, read 5000 at a time, gives
        // More, then Done with an empty batch.
        while (batch.size() < most) {
            const Got got = nextRecord();
            if (got == Got::Failed)
                return HistoryStore::ImportStep::Abort;
            if (got == Got::End)
                return HistoryStore::ImportStep::Done;
            if (got == Got::TooLong) {
                ++unreadable;
                continue;
            }
            // Blank lines are passed over without counting as unreadable.
            if (m_record.trimmed().isEmpty())
                continue;
            if (std::optional<HistoryRow> row = m_reader.readRecord(m_record, defaultCode))
                batch.push_back(std::move(*row));
            else
                ++unreadable;
        }
        return HistoryStore::ImportStep::More;
    }

    qint64 position() const { return m_file.pos(); }
    qint64 size() const { return m_size; }

private:
    enum class Got { Record, TooLong, End, Failed };
    // One record: a line, or several when a quoted field holds a line end. A record longer than
    // any row of the export is read to its line end and counted as a row that cannot be read.
    Got nextRecord() {
        constexpr qint64 longestRecord = 64 * 1024;
        m_record.clear();
        bool tooLong = false;
        while (!m_file.atEnd()) {
            // A line longer than the limit arrives in pieces, so no single read takes in more than
            // 64 KiB.
            const QByteArray line = m_file.readLine(longestRecord);
            // Not at the end and yet nothing read means the read failed; going on would loop
            // forever.
            if (line.isEmpty())
                return Got::Failed;
            if (!tooLong)
                m_record += line;
            // The text is dropped as soon as it passes the limit, which bounds the memory used. A
            // 150 KiB line passes it with its second piece; the rest is read and discarded up to
            // the line end.
            if (m_record.size() > longestRecord) {
                tooLong = true;
                m_record.clear();
            }
            // A record normally goes on while a quoted field is open. Once its text was dropped
            // the quotes can no longer be followed, so an overlong record stops at the next line
            // end.
            if (line.endsWith('\n') && (tooLong || !CsvRowReader::isOpenRecord(m_record)))
                break;
        }
        if (m_file.error() != QFileDevice::NoError)
            return Got::Failed;
        if (tooLong)
            return Got::TooLong;
        // A last line without a line end still counts as a record.
        return m_record.isEmpty() ? Got::End : Got::Record;
    }

    QFile m_file;
    qint64 m_size = 0;
    CsvRowReader m_reader;
    QByteArray m_record;
};

QString HistoryRecorder::importRefused() const {
    // An empty answer means that an import may begin.
    if (!m_store)
        return QStringLiteral("the history is off");
    return m_importRunning ? QStringLiteral("another import is under way") : QString();
}

// Runs to its end within one call, so no cycle or upkeep step from the event loop can come in
// between and m_importRunning is not needed.
HistoryRecorder::CsvImport HistoryRecorder::importCsv(const QString& filePath, const QString& defaultCode) {
    CsvImport result;
    if (result.error = importRefused(); !result.error.isEmpty())
        return result;
    CsvSource source(filePath);
    if (result.error = source.open(); !result.error.isEmpty())
        return result;
    // The store pulls the batches through this callback, which adds to the unreadable count in
    // result as it goes.
    const HistoryStore::ImportResult stored = m_store->importRows([&](std::vector<HistoryRow>& batch) {
        return source.next(batch, 5000, defaultCode, result.unreadable);
    });
    return importEnded(filePath, stored, result);
}

// The strings are taken by value because the coroutine goes on after the caller's own may be gone.
QCoro::Task<HistoryRecorder::CsvImport> HistoryRecorder::importCsvInSteps(QString filePath,
                                                                          QString defaultCode) {
    CsvImport result;
    if (result.error = importRefused(); !result.error.isEmpty())
        co_return result;
    CsvSource source(filePath);
    if (result.error = source.open(); !result.error.isEmpty())
        co_return result;
    QPointer<HistoryRecorder> self(this);
    HistoryStore* store = m_store.get();
    // Set before the import begins and before the first suspension, so that cycles and upkeep keep
    // off the store from the start.
    m_importRunning = true;
    bool ok = store->beginImport();
    emit importProgress(source.position(), source.size());
    std::vector<HistoryRow> batch;
    HistoryStore::ImportStep step = HistoryStore::ImportStep::More;
    while (ok && step == HistoryStore::ImportStep::More) {
        batch.clear();
        step = source.next(batch, m_importBatchRows, defaultCode, result.unreadable);
        if (step == HistoryStore::ImportStep::Abort)
            break;
        // Reached for the last, partly filled batch as well. A failure ends the loop after one
        // more pass through the event loop.
        ok = store->importBatch(batch);
        emit importProgress(source.position(), source.size());
        // Painting, replies and timers go in between the batches.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // The recorder may have been destroyed during the wait, and its store with it. This must
        // come before any use of a member.
        if (!self)
            co_return CsvImport{0, 0, 0, QStringLiteral("the history was closed")};
        // Only the pointers are compared, as the old store no longer exists if they differ. The
        // flag is then cleared and the waiting rows go into the new store.
        if (m_store.get() != store) { // another file named meanwhile: the old one went with its import
            m_importRunning = false;
            writePending();
            co_return CsvImport{0, 0, 0, QStringLiteral("the history was closed")};
        }
    }
    HistoryStore::ImportResult stored;
    // After a read error the import is abandoned, and rows of the batch being filled are not
    // passed on. Every other way out of the loop, including a failed beginImport or importBatch,
    // goes through finishImport, whose result is then reported.
    if (step == HistoryStore::ImportStep::Abort) {
        store->abandonImport();
        stored.aborted = true;
    } else {
        stored = store->finishImport();
    }
    // Cleared before writePending, which relies on it.
    m_importRunning = false;
    result = importEnded(filePath, stored, result);
    // The fleet cycles recorded meanwhile go in now, the upkeep runs when it is due.
    writePending();
    co_return result;
}

std::vector<HistoryRow> HistoryRecorder::rows(const QString& code, qint64 fromMs, qint64 toMs) {
    return m_store ? m_store->rows(code, fromMs, toMs) : std::vector<HistoryRow>{};
}

// The return value is empty on success, otherwise the reason. A range without rows gives a file
// with just the header.
QString HistoryRecorder::saveCsv(const QString& code, qint64 fromMs, qint64 toMs, const QString& filePath) {
    CheckedSaveFile file(filePath);
    if (file.open() && file.write(csvHeader())) {
        for (const HistoryRow& row : rows(code, fromMs, toMs))
            if (!file.write(csvLine(row)))
                break;
    }
    // A failed open or write merely ends the writing early; the commit is where the outcome is
    // judged.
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

// Importing readings into the history file: one transaction, filled a batch at a time.
#include "platform/history_store.h"

#include "core/log.h"
#include "platform/history_store_internal.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace ostreva {

using namespace history;
using namespace historysql;

// Starts from a fresh result, so both counts are zero: rows counted before the failure are rolled
// back and must not be reported as added.
HistoryStore::ImportResult HistoryStore::importFailed(const QSqlError& e) {
    ImportResult result;
    result.error = causeText(classifyAt(e));
    qCWarning(lcHistory).noquote() << QStringLiteral("[History] Import failed (") + result.error +
                                          QStringLiteral("): ") + e.text().trimmed();
    return result;
}

// After a failed start m_import stays set, marked failed, so that finishImport can still hand out
// the error; until then importOpen() is true and other writes are refused.
bool HistoryStore::beginImport() {
    if (m_import)
        return false;
    // This comes before m_import is made because openForWriting may call close(), which abandons
    // an open import.
    if (const QSqlError error = openForWriting(); error.type() != QSqlError::NoError) {
        m_import = std::make_unique<Import>(m_db);
        m_import->failed = true;
        m_import->result = importFailed(error);
        return false;
    }
    m_import = std::make_unique<Import>(m_db);
    // Imported rows join the full-resolution ones at their own times; the upkeep averages the
    // old ones as it does every reading. A row of the battery at the same time, of any
    // resolution, is already stored and stays as it is.
    m_import->insert.prepare(
        QStringLiteral("INSERT INTO readings(battery, res, t, ") + valueColumns() + u',' + cellColumns +
        QStringLiteral(") SELECT ?,0,?") + valueMarks() +
        QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM readings WHERE battery = ? AND res IN (0, 1, 2)"
                       " AND t = ?)"));
    // One write transaction spans all the batches, so a lock held by another program shows here,
    // before a row is read.
    QSqlQuery tx(m_db);
    if (!tx.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_import->failed = true;
        m_import->result = importFailed(tx.lastError());
        return false;
    }
    return true;
}

bool HistoryStore::importBatch(const std::vector<HistoryRow>& rows) {
    if (!m_import || m_import->failed)
        return false;
    const auto fail = [&](const QSqlError& e) {
        // The rollback also removes batteries added during this import, so their cached ids must
        // go too, or later rows would be stored under ids that no longer exist.
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_ids.clear();
        m_import->failed = true;
        m_import->result = importFailed(e);
        return false;
    };
    QSqlQuery& ins = m_import->insert;
    for (const HistoryRow& row : rows) {
        QSqlError error;
        const std::optional<int> id = batteryId(row.code, true, &error);
        if (!id)
            return fail(error);
        // The marks are filled strictly in order: battery and time for the new row, its values,
        // then battery and time again for the NOT EXISTS check.
        ins.addBindValue(*id);
        ins.addBindValue(row.timeMs);
        bindValues(ins, row);
        ins.addBindValue(*id);
        ins.addBindValue(row.timeMs);
        if (!ins.exec())
            return fail(ins.lastError());
        // The insert affects one row, or none when that time is taken. Two rows of one battery at
        // the same time in a batch give added 1, skipped 1.
        if (ins.numRowsAffected() > 0)
            ++m_import->result.added;
        else
            ++m_import->result.skipped;
    }
    return true;
}

HistoryStore::ImportResult HistoryStore::finishImport() {
    if (!m_import)
        return {};
    // Taking the import out of the member first ends it on every path below, so a new one can
    // begin whatever the commit does.
    const std::unique_ptr<Import> import = std::move(m_import);
    if (import->failed)
        return import->result;
    import->insert.finish();
    QSqlQuery tx(m_db);
    if (!tx.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = tx.lastError();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_ids.clear();
        return importFailed(error);
    }
    return import->result;
}

void HistoryStore::abandonImport() {
    if (!m_import)
        return;
    const std::unique_ptr<Import> import = std::move(m_import);
    // A failed import has no transaction left: it was rolled back in importBatch or never began.
    if (!import->failed) {
        import->insert.finish();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_ids.clear();
    }
}

HistoryStore::ImportResult
HistoryStore::importRows(const std::function<ImportStep(std::vector<HistoryRow>&)>& next) {
    if (m_import) { // one import at a time: the open one stays as it is
        ImportResult busy;
        busy.error = QStringLiteral("another import is under way");
        return busy;
    }
    if (!beginImport())
        return finishImport();
    std::vector<HistoryRow> batch;
    for (;;) {
        batch.clear();
        const ImportStep step = next(batch);
        if (step == ImportStep::Abort) {
            abandonImport();
            ImportResult result;
            result.aborted = true;
            return result;
        }
        // The batch is stored before the step is looked at, so rows delivered together with Done
        // are kept, while those delivered with Abort were dropped above.
        if (!importBatch(batch) || step == ImportStep::Done)
            break;
    }
    return finishImport();
}

} // namespace ostreva

// The upkeep of the history file: old readings are averaged into coarser rows and the oldest
// dropped, a small step at a time.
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

// Replaces one span of a battery's rows at resolution `from` with their averages at `from + 1`.
// True means rows were replaced; false covers both nothing due and a failed query. `cutoff` must
// lie on a bucket boundary of the coarser resolution, otherwise its last bucket would be averaged
// from only part of its rows, and the INSERT OR IGNORE below would drop the later average of the
// rest.
bool HistoryStore::compactSlice(int battery, const QString& code, int from, qint64 cutoff, qint64 spanMs) {
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT min(t) FROM readings WHERE battery = ? AND res = ?"));
    q.addBindValue(battery);
    q.addBindValue(from);
    // An aggregate without matching rows still yields one row, holding NULL, so the null test is
    // what detects an empty resolution.
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return false;
    const qint64 oldest = q.value(0).toLongLong();
    if (oldest >= cutoff)
        return false;
    const qint64 bucket = bucketMs(Resolution(from + 1));
    // Starting at the bucket's start rather than at the oldest row keeps the end on a boundary
    // too, as the span is a whole number of buckets: an hour holds 60 of one minute, six hours
    // hold 24 of fifteen.
    const qint64 start = bucketStart(oldest, bucket);
    const qint64 end = std::min(cutoff, start + spanMs);

    QSqlQuery sel(m_db);
    sel.setForwardOnly(true);
    sel.prepare(QStringLiteral("SELECT t, ") + valueColumns() + u',' + cellColumns +
                QStringLiteral(" FROM readings WHERE battery = ? AND res = ? AND t >= ? AND t < ?"));
    sel.addBindValue(battery);
    sel.addBindValue(from);
    sel.addBindValue(start);
    sel.addBindValue(end);
    if (!sel.exec())
        return false;
    const std::vector<HistoryRow> averagedRows = averageBuckets(readRows(sel, code), bucket);

    if (!m_db.transaction())
        return false;
    // The same half-open range as the SELECT. Delete and inserts share one transaction, so a
    // failed insert cannot lose the fine rows.
    QSqlQuery del(m_db);
    del.prepare(QStringLiteral("DELETE FROM readings WHERE battery = ? AND res = ? AND t >= ? AND t < ?"));
    del.addBindValue(battery);
    del.addBindValue(from);
    del.addBindValue(start);
    del.addBindValue(end);
    QSqlQuery ins(m_db);
    // A coarser row already there for the bucket (a late reading) keeps its value.
    ins.prepare(QStringLiteral("INSERT OR IGNORE INTO readings(battery, res, t, ") + valueColumns() + u',' +
                cellColumns + QStringLiteral(") VALUES(?,?,?") + valueMarks() + u')');
    bool ok = del.exec();
    for (size_t i = 0; ok && i < averagedRows.size(); ++i) {
        ins.addBindValue(battery);
        ins.addBindValue(from + 1);
        ins.addBindValue(averagedRows[i].timeMs);
        bindValues(ins, averagedRows[i]);
        ok = ins.exec();
    }
    if (!ok || !m_db.commit()) {
        // Picked before the rollback, which could replace the connection's last error. With `ok`
        // still true it was the commit that failed.
        const QSqlError e =
            ok ? m_db.lastError()
               : (del.lastError().type() != QSqlError::NoError ? del.lastError() : ins.lastError());
        m_db.rollback();
        qCDebug(lcHistory).noquote() << QStringLiteral("[History] Compaction step failed: ") + e.text();
        return false;
    }
    return true;
}

// Does at most one small piece of work per call, starting again from the first battery each time.
// True means there may be more to do.
bool HistoryStore::compactStep(qint64 nowMs) {
    if (m_import)
        return false; // after the import
    if (m_pausedSince)
        return false; // the next cycle that writes ends the pause; nothing is rewritten before
    if (openForWriting().type() != QSqlError::NoError)
        return false;
    QSqlQuery list(m_db);
    if (!list.exec(QStringLiteral("SELECT id, code FROM batteries ORDER BY id")))
        return false;
    std::vector<std::pair<int, QString>> batteries;
    while (list.next())
        batteries.emplace_back(list.value(0).toInt(), list.value(1).toString());

    // The oldest first: nothing is averaged that is about to be dropped.
    const qint64 dropBefore = nowMs - historyKeptMs;
    for (const auto& [id, code] : batteries) {
        QSqlQuery q(m_db);
        // Prepared once and bound anew for each resolution; a resolution with no rows, or none old
        // enough, is passed over.
        q.prepare(QStringLiteral("SELECT min(t) FROM readings WHERE battery = ? AND res = ?"));
        for (int res : {0, 1, 2}) {
            q.addBindValue(id);
            q.addBindValue(res);
            if (!q.exec() || !q.next() || q.value(0).isNull() || q.value(0).toLongLong() >= dropBefore)
                continue;
            // A day at a time.
            const qint64 until = std::min(dropBefore, q.value(0).toLongLong() + dayMs);
            // `until` is later than the oldest row, so each successful delete makes progress. With
            // three days overdue the first step removes one day; with five hours overdue,
            // `dropBefore` is the limit.
            QSqlQuery del(m_db);
            del.prepare(QStringLiteral("DELETE FROM readings WHERE battery = ? AND res = ? AND t < ?"));
            del.addBindValue(id);
            del.addBindValue(res);
            del.addBindValue(until);
            return del.exec();
        }
    }
    // Cutoffs are aligned to the target buckets: if full rows are kept back to 10:07:42, averaging
    // stops at 10:07:00 and that minute stays whole.
    const qint64 minuteCutoff = bucketStart(nowMs - fullKeptMs, bucketMs(OneMinute));
    const qint64 quarterCutoff = bucketStart(nowMs - minuteKeptMs, bucketMs(FifteenMinutes));
    for (const auto& [id, code] : batteries) {
        // An hour of full-resolution rows (about 360) or six hours of one-minute rows per step.
        if (compactSlice(id, code, Full, minuteCutoff, hourMs))
            return true;
        if (compactSlice(id, code, OneMinute, quarterCutoff, 6 * hourMs))
            return true;
    }
    return false;
}

} // namespace ostreva

/*
 * Keeps battery readings in one SQLite table keyed by battery, resolution and time, and thins them
 * as they age. Cycles go from writeCycle through insert, with failures sorted by classify and
 * acted on in handleFailure. compactStep deletes expired rows first, then moves slices to the next
 * coarser resolution through compactSlice. Reads and writes open the file on demand. The prepared
 * insert and the battery id cache are tied to the open file, so close drops both, and a
 * rolled-back insert clears the cache too.
 */
#include "platform/history_store.h"

#include "core/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace ostreva {

using namespace history;

namespace {

// SQLite's primary result codes the store reacts to.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteFull = 13;
constexpr int sqliteNotADatabase = 26;

// The names come in columnInfo order, the same index by which HistoryRow::values is bound and read
// back; a different order would swap values between columns.
QString valueColumns() {
    QStringList names;
    for (int c = 0; c < columnCount; ++c)
        names << QLatin1String(columnInfo(c).sqlName);
    return names.join(u',');
}

QVariant bound(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::LongLong)); }

} // namespace

// Qt registers connections by name for the whole process, so a random name keeps two stores from
// taking over each other's connection.
HistoryStore::HistoryStore(QString path)
    : m_path(std::move(path)), m_connection(QStringLiteral("history-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

HistoryStore::~HistoryStore() {
    // The order matters: the cached statement and then m_db must let go of the connection before
    // removeDatabase, which otherwise warns that it is still in use.
    close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QString HistoryStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.sqlite");
}

bool HistoryStore::isOpen() const { return m_db.isOpen(); }

void HistoryStore::close() {
    // The statement belongs to the open connection, and the ids to the file, which may be replaced
    // before the next open.
    m_insert.reset();
    m_insertResolution = -1;
    m_ids.clear();
    if (m_db.isOpen())
        m_db.close();
}

HistoryStore::Failure HistoryStore::classify(const QSqlError& e) {
    if (e.type() == QSqlError::NoError)
        return Failure::None;
    // SQLite's extended codes keep the primary code in the low byte: 267 & 0xff is 11, so a
    // variant of corruption is still recognised.
    const int code = e.nativeErrorCode().toInt() & 0xff;
    if (code == sqliteCorrupt || code == sqliteNotADatabase)
        return Failure::Corrupt;
    if (code == sqliteFull)
        return Failure::Full;
    return Failure::Other;
}

bool HistoryStore::open() {
    if (isOpen())
        return true;
    if (openFile())
        return true;
    // Not a usable history: keep it for whoever wants to look at it, and start again.
    const QString reason = m_openError;
    close();
    setAside(reason.isEmpty() ? QStringLiteral("cannot be opened") : reason);
    return openFile();
}

bool HistoryStore::openFile() {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    // Never wait for a lock on the event loop: a busy file fails at once and is tried again later.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    m_openError.clear();
    if (!m_db.open()) {
        m_openError = m_db.lastError().text();
        return false;
    }
    if (!prepareSchema()) {
        // The schema step is the first read of the file: a file that is no database fails here.
        return false;
    }
    return true;
}

bool HistoryStore::prepareSchema() {
    QSqlQuery q(m_db);
    const auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        // Kept for the log line of open().
        m_openError = q.lastError().text();
        m_db.close();
        return false;
    };
    // The write-ahead log makes a commit one append: a crash keeps every committed cycle, and
    // readers never wait for the writer. NORMAL sync is enough for that in WAL mode.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) {
        m_openError = q.lastError().text();
        m_db.close();
        return false;
    }
    QString columns;
    for (int c = 0; c < columnCount; ++c)
        columns += QStringLiteral(", ") + QLatin1String(columnInfo(c).sqlName) + QStringLiteral(" INTEGER");
    // The steps stop at the first failure. The key (battery, res, t) makes INSERT OR IGNORE skip a
    // repeated time, and WITHOUT ROWID stores the rows in key order, so one battery's range at one
    // resolution lies together.
    return run(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
           run(QStringLiteral("CREATE TABLE IF NOT EXISTS batteries(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE)")) &&
           run(QStringLiteral("CREATE TABLE IF NOT EXISTS readings(battery INTEGER NOT NULL, res INTEGER NOT NULL,"
                              " t INTEGER NOT NULL") +
               columns + QStringLiteral(", PRIMARY KEY(battery, res, t)) WITHOUT ROWID")) &&
           run(QStringLiteral("SELECT count(*) FROM batteries"));
}

void HistoryStore::setAside(const QString& reason) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    bool moved = QFile::rename(m_path, aside);
    // The side files take the moved file's new name plus their own suffix, so SQLite still pairs
    // them with it. One that cannot be renamed is deleted, so that the new database does not start
    // beside a foreign log.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = m_path + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::rename(side, aside + QLatin1String(suffix)))
            QFile::remove(side);
    }
    if (!moved && QFile::exists(m_path))
        moved = QFile::remove(m_path);
    qCWarning(lcHistory).noquote() << QStringLiteral("[History] History file ") + m_path +
                                          QStringLiteral(" is not usable (") + reason.trimmed() +
                                          (moved ? QStringLiteral("); set aside as ") + QFileInfo(aside).fileName()
                                                 : QStringLiteral("); could not be moved")) +
                                          QStringLiteral(", starting a new one");
}

// Looks in the cache, then in the table, and adds the code only when create is set. An unknown
// code without create gives nullopt and leaves error untouched; error may be null. A new id is
// cached before its insert is committed, so whoever rolls back must clear m_ids.
std::optional<int> HistoryStore::batteryId(const QString& code, bool create, QSqlError* error) {
    if (auto it = m_ids.constFind(code); it != m_ids.constEnd())
        return *it;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id FROM batteries WHERE code = ?"));
    q.addBindValue(code);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    if (q.next()) {
        const int id = q.value(0).toInt();
        m_ids.insert(code, id);
        return id;
    }
    if (!create)
        return std::nullopt;
    QSqlQuery ins(m_db);
    ins.prepare(QStringLiteral("INSERT INTO batteries(code) VALUES(?)"));
    ins.addBindValue(code);
    if (!ins.exec()) {
        if (error)
            *error = ins.lastError();
        return std::nullopt;
    }
    const int id = ins.lastInsertId().toInt();
    m_ids.insert(code, id);
    return id;
}

// Writes all rows or none; error must not be null. A row whose battery, resolution and time are
// already stored is ignored and still counts as success.
bool HistoryStore::insert(const std::vector<HistoryRow>& rows, int resolution, QSqlError* error) {
    if (!m_insert || m_insertResolution != resolution) {
        m_insert = std::make_unique<QSqlQuery>(m_db);
        QString marks;
        for (int c = 0; c < columnCount; ++c)
            marks += QStringLiteral(",?");
        m_insert->prepare(QStringLiteral("INSERT OR IGNORE INTO readings(battery, res, t, ") + valueColumns() +
                          QStringLiteral(") VALUES(?,?,?") + marks + u')');
        m_insertResolution = resolution;
    }
    if (!m_db.transaction()) {
        *error = m_db.lastError();
        return false;
    }
    QSqlQuery& statement = *m_insert;
    for (const HistoryRow& row : rows) {
        const std::optional<int> id = batteryId(row.code, true, error);
        if (!id) {
            m_db.rollback();
            // The cache may now hold an id whose row was just undone; kept, it would file later
            // readings under a battery that does not exist.
            m_ids.clear();
            return false;
        }
        statement.addBindValue(*id);
        statement.addBindValue(resolution);
        statement.addBindValue(row.timeMs);
        for (const auto& v : row.values)
            statement.addBindValue(bound(v));
        if (!statement.exec()) {
            *error = statement.lastError();
            m_db.rollback();
            m_ids.clear();
            return false;
        }
    }
    if (!m_db.commit()) {
        *error = m_db.lastError();
        m_db.rollback();
        m_ids.clear();
        return false;
    }
    return true;
}

// Gives true only when there was no error. Corruption swaps the file at once and sets no pause, so
// the caller can write again straight away; a full disk or any other error starts or renews the
// pause.
bool HistoryStore::handleFailure(const QSqlError& e, qint64 nowMs, const char* what) {
    switch (classify(e)) {
    case Failure::None:
        return true;
    case Failure::Corrupt:
        close();
        setAside(e.text());
        openFile();
        return false;
    case Failure::Full:
        if (!m_pausedSince)
            qCWarning(lcHistory).noquote() << QStringLiteral("[History] Disk full; history is not written until there is room again (") +
                                                  QLatin1String(what) + QStringLiteral(": ") + e.text().trimmed() + u')';
        m_pausedSince = nowMs;
        return false;
    case Failure::Other:
        if (!m_pausedSince)
            qCWarning(lcHistory).noquote() << QStringLiteral("[History] Writing paused after an error (") +
                                                  QLatin1String(what) + QStringLiteral(": ") + e.text().trimmed() + u')';
        m_pausedSince = nowMs;
        return false;
    }
    return false;
}

bool HistoryStore::writeCycle(const std::vector<HistoryRow>& rows, qint64 nowMs) {
    if (rows.empty())
        return true;
    // With the default of five minutes, a failure at 12:00 turns away a cycle at 12:04 and lets
    // one at 12:05 try. The pause itself ends only when such a write succeeds.
    if (m_pausedSince && nowMs - *m_pausedSince < m_retryAfterMs)
        return false;
    if (!isOpen() && !open())
        return false;
    QSqlError error;
    if (insert(rows, Full, &error)) {
        if (m_pausedSince) {
            m_pausedSince.reset();
            qCInfo(lcHistory).noquote() << QStringLiteral("[History] Writing resumed");
        }
        return true;
    }
    if (classify(error) == Failure::Corrupt) {
        // Corruption can be cured on the spot: the close in handleFailure drops the old statement
        // and ids, so the insert below prepares its statement and looks up its ids anew in the
        // fresh file.
        handleFailure(error, nowMs, "write");
        // A fresh file takes this cycle.
        return isOpen() && insert(rows, Full, &error);
    }
    return handleFailure(error, nowMs, "write");
}

bool HistoryStore::insertRows(const std::vector<HistoryRow>& rows, Resolution resolution) {
    if (!isOpen() && !open())
        return false;
    // This path neither heeds nor starts the pause; a failure shows only in the return value.
    QSqlError error;
    return insert(rows, resolution, &error);
}

// Expects the time in column 0 and the values after it in columnInfo order, as the queries of
// rows, averaged and compactSlice deliver them.
std::vector<HistoryRow> HistoryStore::readRows(QSqlQuery& q, const QString& code) {
    std::vector<HistoryRow> out;
    while (q.next()) {
        HistoryRow row;
        row.code = code;
        row.timeMs = q.value(0).toLongLong();
        for (int c = 0; c < columnCount; ++c) {
            // NULL leaves the optional empty. AVG yields doubles, which are rounded to whole
            // units, halves away from zero: 3.5 becomes 4.
            const QVariant v = q.value(c + 1);
            if (!v.isNull())
                row.values[size_t(c)] = v.typeId() == QMetaType::Double ? qint64(std::llround(v.toDouble())) : v.toLongLong();
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<HistoryRow> HistoryStore::rows(const QString& code, qint64 fromMs, qint64 toMs) {
    if (!isOpen() && !open())
        return {};
    const std::optional<int> id = batteryId(code, false, nullptr);
    if (!id)
        return {};
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Naming the three resolutions lets SQLite seek by time within each part of the (battery, res,
    // t) key; with res left out, t could not narrow the search that way.
    q.prepare(QStringLiteral("SELECT t, ") + valueColumns() +
              QStringLiteral(" FROM readings WHERE battery = ? AND res IN (0, 1, 2) AND t >= ? AND t < ? ORDER BY t"));
    q.addBindValue(*id);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec()) {
        qCWarning(lcHistory).noquote() << QStringLiteral("[History] Reading failed: ") + q.lastError().text();
        return {};
    }
    return readRows(q, code);
}

std::vector<HistoryRow> HistoryStore::averaged(const QString& code, qint64 fromMs, qint64 toMs, qint64 bucketMs) {
    if (!isOpen() && !open())
        return {};
    const std::optional<int> id = batteryId(code, false, nullptr);
    if (!id || bucketMs <= 0)
        return {};
    QString avgs;
    // AVG skips NULLs and gives NULL for a bucket without a single value, so gaps do not count as
    // 0.
    for (int c = 0; c < columnCount; ++c)
        avgs += QStringLiteral(", AVG(") + QLatin1String(columnInfo(c).sqlName) + u')';
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // t is never negative here (times since 1970), so integer division is the bucket's start.
    q.prepare(QStringLiteral("SELECT (t / :b) * :b AS bucket") + avgs +
              QStringLiteral(" FROM readings WHERE battery = :id AND res IN (0, 1, 2) AND t >= :from AND t < :to"
                             " GROUP BY bucket ORDER BY bucket"));
    // With a bucket of 60000, t = 125000 gives 125000 / 60000 = 2 and so bucket 120000. The first
    // bucket may start before fromMs but averages only rows from fromMs on.
    q.bindValue(QStringLiteral(":b"), bucketMs);
    q.bindValue(QStringLiteral(":id"), *id);
    q.bindValue(QStringLiteral(":from"), std::max<qint64>(fromMs, 0));
    q.bindValue(QStringLiteral(":to"), toMs);
    if (!q.exec()) {
        qCWarning(lcHistory).noquote() << QStringLiteral("[History] Reading failed: ") + q.lastError().text();
        return {};
    }
    return readRows(q, code);
}

qint64 HistoryStore::rowCount(std::optional<Resolution> resolution) {
    if (!isOpen() && !open())
        return 0;
    QSqlQuery q(m_db);
    if (resolution) {
        q.prepare(QStringLiteral("SELECT count(*) FROM readings WHERE res = ?"));
        q.addBindValue(int(*resolution));
    } else {
        q.prepare(QStringLiteral("SELECT count(*) FROM readings"));
    }
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

// Moves one battery's oldest slice from one resolution to the next coarser one, from + 1. False
// means that nothing was old enough or that a step failed; the stored rows are unchanged in both
// cases.
bool HistoryStore::compactSlice(int battery, const QString& code, int from, qint64 cutoff, qint64 spanMs) {
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT min(t) FROM readings WHERE battery = ? AND res = ?"));
    q.addBindValue(battery);
    q.addBindValue(from);
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return false;
    const qint64 oldest = q.value(0).toLongLong();
    if (oldest >= cutoff)
        return false;
    const qint64 bucket = bucketMs(Resolution(from + 1));
    // Rounded down to a whole bucket: an oldest row at 10:17:25 gives a one-minute slice from
    // 10:17:00 to 11:17:00, or to the cutoff if that comes sooner. Starting at the oldest row
    // jumps over gaps in the history without empty steps.
    const qint64 start = bucketStart(oldest, bucket);
    const qint64 end = std::min(cutoff, start + spanMs);

    QSqlQuery sel(m_db);
    sel.setForwardOnly(true);
    sel.prepare(QStringLiteral("SELECT t, ") + valueColumns() +
                QStringLiteral(" FROM readings WHERE battery = ? AND res = ? AND t >= ? AND t < ?"));
    sel.addBindValue(battery);
    sel.addBindValue(from);
    sel.addBindValue(start);
    sel.addBindValue(end);
    if (!sel.exec())
        return false;
    const std::vector<HistoryRow> averagedRows = averageBuckets(readRows(sel, code), bucket);

    // The delete and the inserts share one transaction, so a crash leaves either the fine rows or
    // their averages, not a mixture or a hole.
    if (!m_db.transaction())
        return false;
    QSqlQuery del(m_db);
    del.prepare(QStringLiteral("DELETE FROM readings WHERE battery = ? AND res = ? AND t >= ? AND t < ?"));
    del.addBindValue(battery);
    del.addBindValue(from);
    del.addBindValue(start);
    del.addBindValue(end);
    QSqlQuery ins(m_db);
    QString marks;
    for (int c = 0; c < columnCount; ++c)
        marks += QStringLiteral(",?");
    // A coarser row already there for the bucket (a late reading) keeps its value.
    ins.prepare(QStringLiteral("INSERT OR IGNORE INTO readings(battery, res, t, ") + valueColumns() +
                QStringLiteral(") VALUES(?,?,?") + marks + u')');
    bool ok = del.exec();
    for (size_t i = 0; ok && i < averagedRows.size(); ++i) {
        ins.addBindValue(battery);
        ins.addBindValue(from + 1);
        ins.addBindValue(averagedRows[i].timeMs);
        for (const auto& v : averagedRows[i].values)
            ins.addBindValue(bound(v));
        ok = ins.exec();
    }
    if (!ok || !m_db.commit()) {
        const QSqlError e = ok ? m_db.lastError() : (del.lastError().type() != QSqlError::NoError ? del.lastError() : ins.lastError());
        m_db.rollback();
        qCDebug(lcHistory).noquote() << QStringLiteral("[History] Compaction step failed: ") + e.text();
        return false;
    }
    return true;
}

// Each call does at most one delete or one slice, which keeps it short; a caller repeats it until
// it gives false. False also comes back while writing is paused or when the file cannot be opened.
bool HistoryStore::compactStep(qint64 nowMs) {
    if (!isOpen() && !open())
        return false;
    if (m_pausedSince)
        return false; // no room to rewrite anything either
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
        q.prepare(QStringLiteral("SELECT min(t) FROM readings WHERE battery = ? AND res = ?"));
        for (int res : {0, 1, 2}) {
            q.addBindValue(id);
            q.addBindValue(res);
            if (!q.exec() || !q.next() || q.value(0).isNull() || q.value(0).toLongLong() >= dropBefore)
                continue;
            // A day at a time.
            const qint64 until = std::min(dropBefore, q.value(0).toLongLong() + dayMs);
            // If the oldest row lies ten days before dropBefore, clearing that battery and
            // resolution takes at most ten calls.
            QSqlQuery del(m_db);
            del.prepare(QStringLiteral("DELETE FROM readings WHERE battery = ? AND res = ? AND t < ?"));
            del.addBindValue(id);
            del.addBindValue(res);
            del.addBindValue(until);
            return del.exec();
        }
    }
    // Both cutoffs fall on bucket edges of the target resolution, so a bucket is averaged only
    // once all of it is old enough. Were it cut in two, the second average would meet the key of
    // the first and be ignored, while its source rows were still deleted.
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

void HistoryStore::setPageLimitForTest(int pages) {
    if (!isOpen() && !open())
        return;
    // SQLite keeps this limit per connection, so a reopened store is without it. Hitting it
    // reports code 13, the same as a full disk.
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("PRAGMA max_page_count=") + QString::number(pages));
}

} // namespace ostreva

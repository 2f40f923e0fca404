#include "platform/history_store.h"

#include "platform/history_store_internal.h"

#include "core/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace ostreva {

using namespace history;
using namespace historysql;

namespace {

// SQLite's primary result codes the store tells apart.
constexpr int sqlitePerm = 3;
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteReadOnly = 8;
constexpr int sqliteIoErr = 10;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteFull = 13;
constexpr int sqliteCantOpen = 14;
constexpr int sqliteNotADatabase = 26;

// Less room than this beside the file counts as a full disk.
constexpr qint64 nearlyFullBytes = 1024 * 1024;

} // namespace

HistoryStore::HistoryStore(QString path)
    : m_path(std::move(path)),
      m_connection(QStringLiteral("history-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

HistoryStore::~HistoryStore() {
    // The order matters: the cached statement and then m_db must let go of the connection before
    // removeDatabase, which otherwise warns that it is still in use.
    close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QString HistoryStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/history.sqlite");
}

bool HistoryStore::isOpen() const {
    return m_db.isOpen();
}

void HistoryStore::close() {
    abandonImport();
    m_exclusiveForReading = false;
    m_insert.reset();
    m_insertResolution = -1;
    m_ids.clear();
    if (m_db.isOpen())
        m_db.close();
}

HistoryStore::Failure HistoryStore::classify(const QSqlError& e) {
    if (e.type() == QSqlError::NoError)
        return Failure::None;
    // The native code is SQLite's extended result code; its low byte is the primary one.
    bool known = false;
    const int code = e.nativeErrorCode().toInt(&known) & 0xff;
    if (!known)
        return Failure::Other;
    switch (code) {
    case sqliteCorrupt:
    case sqliteNotADatabase:
        return Failure::Corrupt;
    case sqliteFull:
        return Failure::Full;
    case sqliteIoErr:
        return Failure::IoError;
    case sqliteBusy:
    case sqliteLocked:
        return Failure::Locked;
    case sqliteCantOpen:
        return Failure::CannotOpen;
    case sqlitePerm:
    case sqliteReadOnly:
        return Failure::ReadOnly;
    default:
        return Failure::Other;
    }
}

HistoryStore::Failure HistoryStore::classifyAt(const QSqlError& e) const {
    const Failure f = classify(e);
    if (f != Failure::IoError)
        return f;
    // SQLite reports some writes that a full disk refused as I/O errors (growing the -shm
    // index, for one). With no room left beside the file, the full disk is the plain cause.
    const QStorageInfo disk(QFileInfo(m_path).absolutePath());
    return disk.isValid() && disk.bytesAvailable() < nearlyFullBytes ? Failure::Full : f;
}

QString HistoryStore::causeText(Failure f) {
    switch (f) {
    case Failure::Full:
        return QStringLiteral("disk full");
    case Failure::IoError:
        return QStringLiteral("I/O error");
    case Failure::Locked:
        return QStringLiteral("locked by another program");
    case Failure::CannotOpen:
        return QStringLiteral("file cannot be opened");
    case Failure::ReadOnly:
        return QStringLiteral("file is read-only");
    case Failure::Corrupt:
        return QStringLiteral("file is damaged");
    case Failure::None:
    case Failure::Other:
        break;
    }
    return QStringLiteral("error");
}

bool HistoryStore::open() {
    return openForWriting().type() == QSqlError::NoError;
}

QSqlError HistoryStore::openForWriting() {
    if (!isOpen() || m_exclusiveForReading) {
        // The reading fallback gives way: every attempt to write is made the ordinary way.
        close();
        if (QSqlError error = openOrSetAside(); error.type() != QSqlError::NoError)
            return error;
    }
    // Nothing is written to a file without the cell columns.
    return m_needsExtending ? extendSchema() : QSqlError();
}

bool HistoryStore::openForReading() {
    if (isOpen())
        return true;
    const QSqlError error = openOrSetAside();
    if (error.type() == QSqlError::NoError)
        return true;
    const Failure f = classifyAt(error);
    if (f != Failure::Full && f != Failure::IoError)
        return false;
    // On a full disk the shared index beside the file (-shm) cannot be made, and without it
    // SQLite reads nothing. Holding the file to ourselves keeps that index in memory: the stored
    // rows stay readable until the next write attempt reopens the file the ordinary way.
    if (openFile(true).type() != QSqlError::NoError)
        return false;
    m_exclusiveForReading = true;
    return true;
}

QSqlError HistoryStore::openOrSetAside() {
    QSqlError error = openFile(false);
    if (classify(error) != Failure::Corrupt)
        return error;
    // Damaged or not a database at all: keep it for whoever wants to look at it, and start
    // again. Anything else (a full disk, a lock, an I/O error) says nothing about the file and
    // leaves it where it is.
    close();
    setAside(error.text());
    return openFile(false);
}

QSqlError HistoryStore::openFile(bool exclusive) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    // Never wait for a lock on the event loop: a busy file fails at once and is tried again at
    // the next cycle.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!m_db.open())
        return m_db.lastError();
    if (exclusive) {
        // Before the first read: only then does SQLite keep the log's index in memory.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"))) {
            const QSqlError error = q.lastError();
            close();
            return error;
        }
    }
    // The schema step is the first read of the file: a file that is no database fails here.
    QSqlError error = prepareSchema();
    if (error.type() != QSqlError::NoError) {
        close();
        return error;
    }
    // Extended at once where it can be; where it cannot now (a full disk, a lock) the rows stay
    // readable and the next write tries again.
    if (m_needsExtending && !exclusive)
        extendSchema();
    return {};
}

QSqlError HistoryStore::prepareSchema() {
    QSqlQuery q(m_db);
    const auto run = [&](const QString& sql) { return q.exec(sql); };
    // The write-ahead log makes a commit one append: a crash keeps every committed cycle, and
    // readers never wait for the writer. NORMAL sync is enough for that in WAL mode.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
        return q.lastError();
    QString columns;
    for (int c = 0; c < columnCount; ++c)
        columns += QStringLiteral(", ") + QLatin1String(columnInfo(c).sqlName) + QStringLiteral(" INTEGER");
    const bool ok =
        run(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
        run(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS batteries(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE)")) &&
        run(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS readings(battery INTEGER NOT NULL, res INTEGER NOT NULL,"
                " t INTEGER NOT NULL") +
            columns +
            QStringLiteral(", cell_low INTEGER, cell_high INTEGER, cells BLOB, PRIMARY KEY(battery, res, t))"
                           " WITHOUT ROWID")) &&
        run(QStringLiteral("SELECT count(*) FROM batteries"));
    if (!ok)
        return q.lastError();
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return q.lastError();
    m_needsExtending = q.value(0).toInt() < schemaVersion;
    m_cellColumns = !m_needsExtending;
    if (m_needsExtending) {
        if (!q.exec(QStringLiteral("PRAGMA table_info(readings)")))
            return q.lastError();
        while (q.next())
            m_cellColumns = m_cellColumns || q.value(1).toString() == QStringLiteral("cells");
    }
    return {};
}

QSqlError HistoryStore::extendSchema() {
    // A file of the version before the cells: the columns are added in place (SQLite only
    // rewrites the schema; the stored rows read NULL in them), in one transaction.
    QStringList steps;
    if (!m_cellColumns)
        steps << QStringLiteral("ALTER TABLE readings ADD COLUMN cell_low INTEGER")
              << QStringLiteral("ALTER TABLE readings ADD COLUMN cell_high INTEGER")
              << QStringLiteral("ALTER TABLE readings ADD COLUMN cells BLOB");
    steps << QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion);
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return q.lastError();
    for (const QString& step : steps) {
        if (!q.exec(step)) {
            const QSqlError error = q.lastError();
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            return error;
        }
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = q.lastError();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        return error;
    }
    if (!m_cellColumns)
        qCInfo(lcHistory).noquote() << QStringLiteral("[History] History file ") + m_path +
                                           QStringLiteral(" now keeps each cell");
    m_cellColumns = true;
    m_needsExtending = false;
    return {};
}

void HistoryStore::setAside(const QString& reason) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    bool moved = QFile::rename(m_path, aside);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = m_path + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::rename(side, aside + QLatin1String(suffix)))
            QFile::remove(side);
    }
    if (!moved && QFile::exists(m_path))
        moved = QFile::remove(m_path);
    qCWarning(lcHistory).noquote() << QStringLiteral("[History] History file ") + m_path +
                                          QStringLiteral(" is not usable (") + reason.trimmed() +
                                          (moved ? QStringLiteral("); set aside as ") +
                                                       QFileInfo(aside).fileName()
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

bool HistoryStore::insert(const std::vector<HistoryRow>& rows, int resolution, QSqlError* error) {
    if (!m_insert || m_insertResolution != resolution) {
        m_insert = std::make_unique<QSqlQuery>(m_db);
        m_insert->prepare(QStringLiteral("INSERT OR IGNORE INTO readings(battery, res, t, ") +
                          valueColumns() + u',' + cellColumns + QStringLiteral(") VALUES(?,?,?") +
                          valueMarks() + u')');
        m_insertResolution = resolution;
    }
    // The transaction runs as plain statements: Qt's own transaction calls drop SQLite's result
    // code from their error, and that code is what tells a full disk from a damaged file. BEGIN
    // IMMEDIATE takes the write lock first, so a file another program holds fails at once.
    QSqlQuery tx(m_db);
    if (!tx.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = tx.lastError();
        return false;
    }
    const auto fail = [&](const QSqlError& e) {
        *error = e;
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_ids.clear();
        return false;
    };
    QSqlQuery& statement = *m_insert;
    for (const HistoryRow& row : rows) {
        const std::optional<int> id = batteryId(row.code, true, error);
        if (!id)
            return fail(*error);
        statement.addBindValue(*id);
        statement.addBindValue(resolution);
        statement.addBindValue(row.timeMs);
        bindValues(statement, row);
        if (!statement.exec())
            return fail(statement.lastError());
    }
    if (!tx.exec(QStringLiteral("COMMIT")))
        return fail(tx.lastError());
    return true;
}

void HistoryStore::pause(const QSqlError& e, qint64 nowMs, const char* what) {
    if (m_pausedSince)
        return; // one line for the whole pause
    m_pausedSince = nowMs;
    qCWarning(lcHistory).noquote() << QStringLiteral("[History] Writing paused (") +
                                          causeText(classifyAt(e)) +
                                          QStringLiteral("); trying again at every cycle (") +
                                          QLatin1String(what) + QStringLiteral(": ") + e.text().trimmed() +
                                          u')';
}

bool HistoryStore::writeCycle(const std::vector<HistoryRow>& rows, qint64 nowMs) {
    if (rows.empty())
        return true;
    if (m_import)
        return false; // the import's transaction is open: its caller keeps these for afterwards
    // A pause holds no timer: every cycle tries again, and the attempt itself is the check. With
    // the lock wait at zero a locked file or a full disk fails within the first statements.
    if (const QSqlError error = openForWriting(); error.type() != QSqlError::NoError) {
        pause(error, nowMs, "open");
        return false;
    }
    QSqlError error;
    bool written = insert(rows, Full, &error);
    if (!written && classify(error) == Failure::Corrupt) {
        // Damage found by the write: set the file aside; a fresh file takes this cycle.
        close();
        setAside(error.text());
        error = openOrSetAside();
        written = error.type() == QSqlError::NoError && insert(rows, Full, &error);
    }
    if (!written) {
        pause(error, nowMs, "write");
        // A full disk or a lock leaves the connection sound; after anything else the next cycle
        // starts from a fresh open rather than retrying on a connection that may be stale.
        if (const Failure f = classify(error); f != Failure::Full && f != Failure::Locked)
            close();
        return false;
    }
    if (m_pausedSince) {
        m_pausedSince.reset();
        qCInfo(lcHistory).noquote() << QStringLiteral("[History] Writing resumed");
    }
    return true;
}

bool HistoryStore::insertRows(const std::vector<HistoryRow>& rows, Resolution resolution) {
    if (m_import)
        return false;
    if (openForWriting().type() != QSqlError::NoError)
        return false;
    QSqlError error;
    return insert(rows, resolution, &error);
}

std::vector<HistoryRow> HistoryStore::readRows(QSqlQuery& q, const QString& code) {
    std::vector<HistoryRow> out;
    while (q.next()) {
        HistoryRow row;
        row.code = code;
        row.timeMs = q.value(0).toLongLong();
        for (int c = 0; c < columnCount; ++c) {
            const QVariant v = q.value(c + 1);
            if (!v.isNull())
                row.values[size_t(c)] =
                    v.typeId() == QMetaType::Double ? qint64(std::llround(v.toDouble())) : v.toLongLong();
        }
        const auto cellNumber = [&](int at) -> std::optional<int> {
            const QVariant v = q.value(at);
            return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
        };
        row.lowestCell = cellNumber(columnCount + 1);
        row.highestCell = cellNumber(columnCount + 2);
        if (const QVariant cells = q.value(columnCount + 3); !cells.isNull())
            row.cellDeviationMv = unpackCellDeviations(cells.toByteArray());
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<HistoryRow> HistoryStore::rows(const QString& code, qint64 fromMs, qint64 toMs) {
    if (!openForReading())
        return {};
    const std::optional<int> id = batteryId(code, false, nullptr);
    if (!id)
        return {};
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT t, ") + valueColumns() + u',' + storedCellColumns() +
              QStringLiteral(
                  " FROM readings WHERE battery = ? AND res IN (0, 1, 2) AND t >= ? AND t < ? ORDER BY t"));
    q.addBindValue(*id);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec()) {
        qCWarning(lcHistory).noquote() << QStringLiteral("[History] Reading failed: ") + q.lastError().text();
        return {};
    }
    return readRows(q, code);
}

std::vector<HistoryRow> HistoryStore::averaged(const QString& code, qint64 fromMs, qint64 toMs,
                                               qint64 bucketMs) {
    if (!openForReading())
        return {};
    const std::optional<int> id = batteryId(code, false, nullptr);
    if (!id || bucketMs <= 0)
        return {};
    QString avgs;
    for (int c = 0; c < columnCount; ++c)
        avgs += QStringLiteral(", AVG(") + QLatin1String(columnInfo(c).sqlName) + u')';
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // t is never negative here (times since 1970), so integer division is the bucket's start.
    q.prepare(QStringLiteral("SELECT (t / :b) * :b AS bucket") + avgs +
              QStringLiteral(", NULL, NULL, NULL FROM readings WHERE battery = :id AND res IN (0, 1, 2) AND "
                             "t >= :from AND t < :to"
                             " GROUP BY bucket ORDER BY bucket"));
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
    if (!openForReading())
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

QString HistoryStore::storedCellColumns() const {
    // A file of the earlier version read while the disk is too full to extend it has no cells.
    return m_cellColumns ? cellColumns : QStringLiteral("NULL, NULL, NULL");
}

void HistoryStore::setPageLimitForTest(int pages) {
    if (openForWriting().type() != QSqlError::NoError)
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("PRAGMA max_page_count=") + QString::number(pages));
}

} // namespace ostreva

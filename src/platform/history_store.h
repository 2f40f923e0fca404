#pragma once

#include "core/history_rules.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlError;
class QSqlQuery;

namespace ostreva {

// The local reading history: one SQLite file (Qt SQL, QSQLITE) in write-ahead-log mode. Every
// fleet cycle is one transaction, so a crash loses at most the cycle being written. Values are
// whole numbers in each column's unit and NULL where the reading held none. Each row also keeps
// its lowest and highest cell and the cells' deviations (one array, a byte or two per cell). A
// file of the version before the cells is extended in place when it is opened (or, when a full
// disk or another program's lock stops that, at the next write; its rows read without cells
// until then).
//
// Nothing here ever fails to its caller. Only a file that SQLite reports as damaged or as no
// database at all is set aside (renamed, one log line) and a new one started. A full disk, an
// I/O error, a lock held by another program or a file that cannot be opened leave the file as it
// is: writing pauses with one log line that names the cause, every following cycle tries again,
// and the first one that succeeds ends the pause. Every call takes the time it should act on,
// so the caller owns the clock.
class HistoryStore {
public:
    explicit HistoryStore(QString path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // "<application data folder>/history.sqlite".
    static QString defaultPath();
    QString path() const { return m_path; }

    // Opens the file (creating it and its folder). A damaged file is set aside and a fresh one
    // made. False when the file cannot be used now (full disk, lock, ...); nothing is moved then.
    bool open();
    bool isOpen() const;
    void close();

    // One fleet cycle's rows in one transaction (a row with the time of a stored row of the
    // same battery is skipped). False when nothing was written: writing is then paused, and the
    // next call tries again.
    bool writeCycle(const std::vector<history::HistoryRow>& rows, qint64 nowMs);
    // Rows of a coarser resolution at once (generated histories, imports).
    bool insertRows(const std::vector<history::HistoryRow>& rows, history::Resolution resolution);
    // Rows read from elsewhere (an imported file), all in one transaction: `next` fills the
    // next batch and says whether more follow, or that reading failed (then nothing is kept).
    // A row of the battery with the time of a stored row is skipped. On any failure nothing of
    // the import stays; `error` names the cause ("disk full").
    enum class ImportStep { More, Done, Abort };
    struct ImportResult {
        qint64 added = 0;
        qint64 skipped = 0;
        bool aborted = false;
        QString error;
    };
    ImportResult importRows(const std::function<ImportStep(std::vector<history::HistoryRow>&)>& next);
    // The same in steps, for an import that lets the event loop run between its batches: begin,
    // add batches, then finish (commit) or abandon. While it is open the other writes
    // (writeCycle, insertRows, compactStep) do nothing and return false: the caller keeps them
    // for afterwards. A batch that fails ends the import with nothing kept (its error in the
    // result that finishImport returns). One import at a time: beginImport while one is open
    // returns false and leaves that one as it is.
    bool beginImport();
    bool importBatch(const std::vector<history::HistoryRow>& rows);
    ImportResult finishImport();
    void abandonImport();
    bool importOpen() const { return m_import != nullptr; }
    bool writingPaused() const { return m_pausedSince.has_value(); }

    // One small unit of upkeep at `nowMs`: drops what is older than two years, or averages one
    // slice of one battery's full-resolution rows older than 48 hours into one-minute rows, or of
    // its one-minute rows older than 90 days into fifteen-minute rows. True when it did some
    // work (more may remain); false when everything is in shape.
    bool compactStep(qint64 nowMs);

    // The stored rows of one battery in [fromMs, toMs), every resolution, in time order.
    std::vector<history::HistoryRow> rows(const QString& code, qint64 fromMs, qint64 toMs);
    // The same range averaged into buckets of `bucketMs` (empty buckets are left out), for the
    // chart: these rows carry no cells.
    std::vector<history::HistoryRow> averaged(const QString& code, qint64 fromMs, qint64 toMs,
                                              qint64 bucketMs);
    // Rows per resolution, for checks and the benchmark.
    qint64 rowCount(std::optional<history::Resolution> resolution = std::nullopt);

    // --- for tests: a file limit in pages of the database (SQLite's max_page_count), to run
    // into a full disk without filling one.
    void setPageLimitForTest(int pages);

private:
    enum class Failure { None, Corrupt, Full, IoError, Locked, CannotOpen, ReadOnly, Other };
    static Failure classify(const QSqlError& e);
    // The cause in plain words, for the log.
    static QString causeText(Failure f);
    // The cause as seen here: an I/O error on a disk without room is a full disk.
    Failure classifyAt(const QSqlError& e) const;
    QSqlError openForWriting();
    bool openForReading();
    QSqlError openOrSetAside();
    QSqlError openFile(bool exclusive);
    QSqlError prepareSchema();
    QSqlError extendSchema();
    QString storedCellColumns() const;
    void setAside(const QString& reason);
    void pause(const QSqlError& e, qint64 nowMs, const char* what);
    std::optional<int> batteryId(const QString& code, bool create, QSqlError* error);
    bool insert(const std::vector<history::HistoryRow>& rows, int resolution, QSqlError* error);
    std::vector<history::HistoryRow> readRows(QSqlQuery& q, const QString& code);
    bool compactSlice(int battery, const QString& code, int from, qint64 cutoff, qint64 spanMs);

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    // Open in exclusive mode only to read while the disk is full.
    bool m_exclusiveForReading = false;
    QHash<QString, int> m_ids;
    std::unique_ptr<QSqlQuery> m_insert;
    int m_insertResolution = -1;
    std::optional<qint64> m_pausedSince;
    // The import under way.
    struct Import;
    std::unique_ptr<Import> m_import;
    ImportResult importFailed(const QSqlError& e);
    // The file has the cell columns (false only for an earlier file read on a full disk).
    bool m_cellColumns = true;
    // The file is of an earlier version (not yet extended to this one).
    bool m_needsExtending = false;
};

} // namespace ostreva

// Two helpers for the history tests, chosen by the arguments:
//
//   history_writer_child <file>
//     writes history cycles to <file> for ever, 20 batteries a cycle, and prints
//     "committed <n>" after each cycle is committed. The kill test ends it with SIGKILL.
//
//   history_writer_child <file> --hold-lock write|whole
//     takes a lock on <file> as another program would and prints "locked": "write" holds the
//     write lock (readers go on), "whole" holds the file exclusively (nobody else reads either).
//     It lets go when a line arrives on its input (or the input closes), prints "released" and
//     ends.
#include "platform/history_store.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

using namespace ostreva;
using namespace ostreva::history;

namespace {

int holdLock(const QString& file, const QString& how) {
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(file);
        if (!db.open())
            return 4;
        QSqlQuery q(db);
        const bool whole = how == QLatin1String("whole");
        if (whole && !q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")))
            return 5;
        // A write in the open transaction makes the lock real at once in either mode.
        if (!q.exec(whole ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE")) ||
            !q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS holder_note(x)")) ||
            !q.exec(QStringLiteral("INSERT INTO holder_note VALUES(1)")))
            return 6;
        std::printf("locked\n");
        std::fflush(stdout);
        char line[64];
        (void)std::fgets(line, sizeof line, stdin);
        if (!q.exec(QStringLiteral("ROLLBACK")))
            rc = 7;
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    std::printf("released\n");
    std::fflush(stdout);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    if (argc >= 4 && QByteArray(argv[2]) == "--hold-lock")
        return holdLock(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[3]));
    HistoryStore store(QString::fromLocal8Bit(argv[1]));
    if (!store.open())
        return 1;
    const qint64 start = 1'780'315'200'000;
    for (qint64 cycle = 0;; ++cycle) {
        std::vector<HistoryRow> rows;
        for (int b = 0; b < 20; ++b) {
            HistoryRow r;
            r.code = QStringLiteral("B%1").arg(b);
            r.timeMs = start + cycle * 10'000;
            for (int c = 0; c < columnCount; ++c)
                r.values[size_t(c)] = cycle * 100 + b;
            rows.push_back(std::move(r));
        }
        if (!store.writeCycle(rows, start + cycle * 10'000))
            return 3;
        std::printf("committed %lld\n", static_cast<long long>(cycle + 1));
        std::fflush(stdout);
    }
}

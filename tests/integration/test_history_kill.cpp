#include "platform/history_store.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace ostreva;

// A process killed while it writes history loses at most the cycle it was writing: the file
// opens again, holds every cycle it reported as committed, and no cycle only in part.
class TestHistoryKill : public QObject {
    Q_OBJECT
private slots:
    void killDuringWrites();
};

void TestHistoryKill::killDuringWrites() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.setProgram(QStringLiteral(HISTORY_WRITER_PATH));
        child.setArguments({file});
        child.start();
        QVERIFY(child.waitForStarted());
        // Let it commit a good number of cycles (more each round), then kill it mid-stream.
        qint64 reported = 0;
        QByteArray pending;
        while (reported < 200 * (round + 1)) {
            QVERIFY2(child.waitForReadyRead(30'000), "the writer stopped reporting");
            pending += child.readAllStandardOutput();
            const int last = pending.lastIndexOf("committed ");
            const int end = pending.indexOf('\n', last);
            if (last >= 0 && end > last)
                reported = pending.mid(last + 10, end - last - 10).toLongLong();
        }
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        pending += child.readAllStandardOutput();
        const int last = pending.lastIndexOf("committed ");
        reported = pending.mid(last + 10, pending.indexOf('\n', last) - last - 10).toLongLong();

        {
            HistoryStore store(file);
            QVERIFY(store.open());
            const qint64 rows = store.rowCount();
            QCOMPARE(rows % 20, 0);             // whole cycles only
            QVERIFY(rows / 20 >= reported);     // everything reported as committed is there
            QVERIFY(rows / 20 <= reported + 1); // at most the cycle in flight beyond it
        }
        const QString name = QUuid::createUuid().toString();
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // The next round writes the same cycles again: stored ones are skipped, not doubled.
    }
}

QTEST_GUILESS_MAIN(TestHistoryKill)
#include "test_history_kill.moc"

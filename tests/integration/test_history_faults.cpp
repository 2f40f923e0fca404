#include "platform/history_store.h"
#include "services/history/history_recorder.h"

#include "support/log_capture.h"
#include "support/small_tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace ostreva;
using namespace ostreva::history;
using ostreva::testsupport::SmallTmpfs;

// What the history does when the file's surroundings fail it: a full disk, a lock held by
// another program, a path it cannot open. None of them is damage: the file stays where it is
// with every row, writing pauses with one log line naming the cause, and the first cycle after
// the cause is gone writes again. Only a file that is truly damaged is set aside.

namespace {

// 2026-06-01 12:00:00 UTC
constexpr qint64 noon = 1'780'315'200'000;
constexpr qint64 cycleMs = 10'000;
constexpr int batteries = 20;
constexpr int storedCycles = 58; // 1,160 rows

std::vector<HistoryRow> cycleRows(qint64 t) {
    std::vector<HistoryRow> rows;
    for (int b = 0; b < batteries; ++b) {
        HistoryRow r;
        r.code = QStringLiteral("B%1").arg(b);
        r.timeMs = t;
        for (int c = 0; c < columnCount; ++c)
            r.values[size_t(c)] = t / cycleMs % 1000 + b;
        rows.push_back(std::move(r));
    }
    return rows;
}

// Another program holding a lock on the file, until release().
class LockHolder {
public:
    LockHolder(const QString& file, const QString& how) {
        m_child.setProgram(QStringLiteral(HISTORY_WRITER_PATH));
        m_child.setArguments({file, QStringLiteral("--hold-lock"), how});
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start();
    }
    ~LockHolder() {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished();
        }
    }
    bool waitUntilLocked() { return waitFor("locked"); }
    bool release() {
        m_child.write("go\n");
        m_child.closeWriteChannel();
        return waitFor("released") && m_child.waitForFinished(30'000) && m_child.exitCode() == 0;
    }

private:
    bool waitFor(const QByteArray& word) {
        while (!m_seen.contains(QByteArray(word + "\n"))) {
            if (!m_child.waitForReadyRead(30'000))
                return false;
            m_seen += m_child.readAllStandardOutput();
        }
        return true;
    }
    QProcess m_child;
    QByteArray m_seen;
};

QStringList setAside(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.corrupt-*")},
                                  QDir::AllEntries | QDir::System | QDir::Hidden);
}

// A healthy history of `storedCycles` cycles, closed as the program closes it.
bool makeHealthyHistory(const QString& file) {
    HistoryStore store(file);
    if (!store.open())
        return false;
    for (int i = 0; i < storedCycles; ++i)
        if (!store.writeCycle(cycleRows(noon + i * cycleMs), noon + i * cycleMs))
            return false;
    return store.rowCount() == storedCycles * batteries;
}

} // namespace

class TestHistoryFaults : public QObject {
    Q_OBJECT
private slots:
    void pauseKeepsTheFileAndResumesAtOnce_data();
    void pauseKeepsTheFileAndResumesAtOnce();
    void fullDiskThroughTheRecorder();
    void garbageIsStillSetAside();
};

void TestHistoryFaults::pauseKeepsTheFileAndResumesAtOnce_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("logged"); // the plain cause in the one log line
    QTest::addColumn<bool>("readable");  // the stored rows can be read during the pause
    QTest::newRow("disk full at start") << QStringLiteral("full") << QStringLiteral("disk full") << true;
    QTest::newRow("disk fills while running")
        << QStringLiteral("full-later") << QStringLiteral("disk full") << true;
    QTest::newRow("write lock held at start") << QStringLiteral("write") << QStringLiteral("locked") << true;
    QTest::newRow("whole file locked at start")
        << QStringLiteral("whole") << QStringLiteral("locked") << false;
    QTest::newRow("path cannot be opened")
        << QStringLiteral("cannot-open") << QStringLiteral("cannot be opened") << false;
}

// Start with the cause in place, run cycles through it, take the cause away: the next cycle
// writes, and the old rows are all still in the same file.
void TestHistoryFaults::pauseKeepsTheFileAndResumesAtOnce() {
    QFETCH(QString, cause);
    QFETCH(QString, logged);
    QFETCH(bool, readable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<SmallTmpfs> disk;
    QString folder = dir.path();
    const bool full = cause.startsWith(QLatin1String("full"));
    if (full) {
        disk = std::make_unique<SmallTmpfs>(8192);
        if (!disk->isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + disk->error()));
        folder = disk->path();
    }
    const QString file = folder + QStringLiteral("/history.sqlite");
    std::unique_ptr<LockHolder> holder;
    if (cause == QLatin1String("cannot-open")) {
        // Something else stands where the file belongs (here: a folder); nothing of it is ours.
        QVERIFY(QDir().mkpath(file));
    } else {
        QVERIFY(makeHealthyHistory(file));
    }
    const qint64 sizeBefore = QFileInfo(file).size();
    if (cause == QLatin1String("full")) {
        QVERIFY(disk->fill());
    } else if (cause == QLatin1String("write") || cause == QLatin1String("whole")) {
        holder = std::make_unique<LockHolder>(file, cause);
        QVERIFY(holder->waitUntilLocked());
    }

    LogCapture log;
    HistoryStore store(file);
    store.open();
    qint64 now = noon + qint64(storedCycles) * cycleMs;
    qint64 stored = cause == QLatin1String("cannot-open") ? 0 : storedCycles;
    if (cause == QLatin1String("full-later")) {
        QVERIFY(store.writeCycle(cycleRows(now), now));
        now += cycleMs;
        ++stored;
        QVERIFY(disk->fill());
    }
    // A good number of cycles while the cause stays: none written, nothing moved, one line.
    for (int i = 0; i < 12; ++i, now += cycleMs)
        QVERIFY(!store.writeCycle(cycleRows(now), now));
    QVERIFY(store.writingPaused());
    const QString all = log.lines().join(u'\n');
    QVERIFY2(setAside(folder).isEmpty(), qPrintable(QDir(folder).entryList().join(u' ') + u'\n' + all));
    QVERIFY2(QFileInfo(file).size() >= sizeBefore, qPrintable(all));
    QVERIFY2(log.countPrefix(QStringLiteral("[History]")) == 1, qPrintable(all));
    QVERIFY2(log.countPrefix(QStringLiteral("[History] Writing paused")) == 1, qPrintable(all));
    QVERIFY2(all.contains(logged), qPrintable(all));
    if (readable)
        QCOMPARE(store.rows(QStringLiteral("B7"), noon, now).size(), size_t(stored));

    // The cause goes; the very next cycle writes.
    if (disk)
        disk->makeRoom();
    if (holder)
        QVERIFY(holder->release());
    if (cause == QLatin1String("cannot-open"))
        QVERIFY(QDir(file).removeRecursively());
    QVERIFY2(store.writeCycle(cycleRows(now), now), qPrintable(log.lines().join(u'\n')));
    QVERIFY(!store.writingPaused());
    QCOMPARE(log.countPrefix(QStringLiteral("[History] Writing resumed")), 1);
    now += cycleMs;
    QVERIFY(store.writeCycle(cycleRows(now), now));
    const qint64 expected = (stored + 2) * qint64(batteries);
    QCOMPARE(store.rowCount(), expected);
    store.close();

    // A later start finds every row in the one file.
    HistoryStore again(file);
    QVERIFY(again.open());
    QCOMPARE(again.rowCount(), expected);
    QVERIFY(setAside(folder).isEmpty());
}

// The same on the path the program takes: the recorder opens the file at its first cycle, on a
// disk that is full from the start, and the chart reads the old rows all along.
void TestHistoryFaults::fullDiskThroughTheRecorder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SmallTmpfs disk(8192);
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + disk.error()));
    const QString file = disk.filePath(QStringLiteral("history.sqlite"));
    QVERIFY(makeHealthyHistory(file));
    QVERIFY(disk.fill());

    LogCapture log;
    HistoryRecorder recorder;
    recorder.enable(file);
    qint64 now = noon + qint64(storedCycles) * cycleMs;
    recorder.setClock([&now] { return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()); });
    // The upkeep looks once at the start; after that only the cycles matter.
    recorder.setUpkeepInterval(std::chrono::hours(24));
    const std::vector<Json> configs{Json::parse(R"({"uniqueCode":"B3"})")};
    const auto cycle = [&] {
        recorder.recordCycle(configs, {Json::parse(R"({"state_of_charge":50,"total_voltage":53.1})")}, {true},
                             {QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc())}, {{}});
    };
    QSignalSpy recorded(&recorder, &HistoryRecorder::cycleRecorded);
    for (int i = 0; i < 30; ++i, now += cycleMs) {
        cycle();
        QCoreApplication::processEvents();
    }
    QCOMPARE(recorded.size(), 0);
    QCOMPARE(recorder.chartRows(QStringLiteral("B3"), noon, now, cycleMs).size(), size_t(storedCycles));
    QVERIFY(setAside(disk.path()).isEmpty());
    const QString all = log.lines().join(u'\n');
    QVERIFY2(log.countPrefix(QStringLiteral("[History] Writing paused")) == 1 &&
                 all.contains(QStringLiteral("disk full")),
             qPrintable(all));

    disk.makeRoom();
    cycle();
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorder.rows(QStringLiteral("B3"), noon, now + 1).size(), size_t(storedCycles + 1));
}

// A file of garbage bytes is not a history: it is set aside and a new one started at once.
void TestHistoryFaults::garbageIsStillSetAside() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    QByteArray garbage;
    quint32 x = 0x9e3779b9u;
    for (int i = 0; i < 64 * 1024; ++i) {
        x = x * 1664525u + 1013904223u;
        garbage += char(x >> 24);
    }
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(garbage), garbage.size());
    }
    LogCapture log;
    HistoryStore store(file);
    QVERIFY(store.open());
    QVERIFY(store.writeCycle(cycleRows(noon), noon));
    const QStringList aside = setAside(dir.path());
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage); // kept as it was, for whoever wants to look
    QCOMPARE(store.rowCount(), qint64(batteries));
    QCOMPARE(log.countPrefix(QStringLiteral("[History] History file ")), 1);
    QCOMPARE(log.countPrefix(QStringLiteral("[History] Writing paused")), 0);
}

QTEST_GUILESS_MAIN(TestHistoryFaults)
#include "test_history_faults.moc"

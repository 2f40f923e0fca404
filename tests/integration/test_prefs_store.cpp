/*
 * Checks that the preference store keeps values, types and old content intact on disk, through
 * reopening, a crash while saving and unreadable files. Tests usually write through one store and
 * read through a second one on the same path, so that the file is checked and not just memory. For
 * the crash test the program starts itself again with an environment variable set; main() then
 * runs crashingWriter() in place of the tests.
 */
#include "platform/prefs_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace ostreva;

namespace {
// Its presence makes the process the crashing child, and its value is the path of the preference
// file.
const char* kCrashChildEnv = "OSTREVA_TEST_PREFS_CRASH_CHILD";

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failure here returns only from this helper; the calling test is marked as failed but runs
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Child process: opens the store, writes the temporary file of the next save and dies before
// it replaces the real file.
int crashingWriter(const QString& path) {
    auto store = PrefsStore::openFile(path);
    // _exit skips destructors and buffered output, much like a kill. Code 42 shows that the hook
    // was reached; a save that never called it would end with 0.
    store->setBeforeCommitHook([] { ::_exit(42); });
    store->set(prefkeys::gridVoltage, QStringLiteral("999"));
    return 0;
}
} // namespace

class TestPrefsStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("cfg/preferences.json")); }

private slots:
    // Qt Test calls this before each test function and data row. Removing the tree also deletes
    // the temporary directory itself, so mkpath creates it again along with cfg.
    void init() {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("cfg")));
    }

    void valuesKeepTheirTypeAcrossReopen() {
        {
            auto s = PrefsStore::openFile(path());
            s->setValue(QStringLiteral("grid_voltage"), 230.0);
            // The same digits as text and as a number must come back as different types.
            s->setValue(QStringLiteral("text_number"), QStringLiteral("230"));
            s->set(prefkeys::openOverviewOnStartup, true);
            // This value is far above 2147483647, so storing it as a 32-bit integer would fail the
            // comparison.
            s->set(prefkeys::businessImportUntilMs, qint64(1765000000000));
            // Deliberately not in sorted order, to show that the list order is kept.
            s->set(prefkeys::summaryBatteryIds, QStringList{QStringLiteral("b"), QStringLiteral("a")});
            QVERIFY(s->lastWriteOk());
        }
        auto s = PrefsStore::openFile(path());
        QCOMPARE(s->value(QStringLiteral("grid_voltage")), std::optional<PrefValue>(230.0));
        QCOMPARE(s->value(QStringLiteral("text_number")), std::optional<PrefValue>(QStringLiteral("230")));
        QCOMPARE(s->get(prefkeys::openOverviewOnStartup), std::optional<bool>(true));
        QCOMPARE(s->get(prefkeys::businessImportUntilMs), std::optional<qint64>(1765000000000));
        QCOMPARE(s->get(prefkeys::summaryBatteryIds), std::optional<QStringList>({QStringLiteral("b"), QStringLiteral("a")}));
        // A number is not text: the typed reader sees nothing, the lenient text reader sees "230.0".
        QVERIFY(!s->get(prefkeys::gridVoltage));
        QCOMPARE(prefValueAsText(s->value(QStringLiteral("grid_voltage"))), std::optional<QString>(QStringLiteral("230.0")));
        QVERIFY(readAll(path()).contains("230.0"));
    }

    void removeAndAbsent() {
        auto s = PrefsStore::openFile(path());
        s->set(prefkeys::customDns, QStringLiteral("10.0.0.2"));
        s->remove(prefkeys::customDns);
        QVERIFY(!s->contains(QStringLiteral("customDns")));
        // Reopening shows that the removal reached the file and not only the open store.
        QVERIFY(!PrefsStore::openFile(path())->get(prefkeys::customDns));
    }

    void writerKilledBeforeRenameLeavesOldFile() {
        {
            auto s = PrefsStore::openFile(path());
            s->set(prefkeys::gridVoltage, QStringLiteral("230"));
        }
        const QByteArray before = readAll(path());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCrashChildEnv), path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        // Without this check, a child that failed early would also leave the file unchanged and
        // the test would pass for nothing.
        QCOMPARE(child.exitCode(), 42);
        QCOMPARE(readAll(path()), before);
        QCOMPARE(PrefsStore::openFile(path())->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("230")));
    }

    void unreadableFileIsKeptAsideAndDefaultsUsed_data() {
        QTest::addColumn<QByteArray>("content");
        // One row is cut off inside a string and cannot be parsed; the other is valid JSON of the
        // wrong kind. Both must be treated alike.
        QTest::newRow("broken json") << QByteArray("{\"grid_voltage\": \"23");
        QTest::newRow("not an object") << QByteArray("[1,2,3]");
    }
    void unreadableFileIsKeptAsideAndDefaultsUsed() {
        QFETCH(QByteArray, content);
        writeAll(path(), content);
        // Has to be set before the store is opened. It also makes the test fail if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[PrefsStore\\] Could not read .*starting with defaults\\.$")));
        auto s = PrefsStore::openFile(path());
        QVERIFY(!s->contains(QStringLiteral("grid_voltage")));
        QVERIFY(!s->setAsidePath().isEmpty());
        QCOMPARE(readAll(s->setAsidePath()), content);
        // The next write makes a fresh file and leaves the kept one alone.
        s->set(prefkeys::gridVoltage, QStringLiteral("240"));
        QCOMPARE(readAll(s->setAsidePath()), content);
        QCOMPARE(PrefsStore::openFile(path())->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("240")));
    }

    void inMemoryStoreWritesNoFile() {
        auto s = PrefsStore::inMemory();
        s->set(prefkeys::gridVoltage, QStringLiteral("230"));
        QCOMPARE(s->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("230")));
        QVERIFY(s->filePath().isEmpty());
        QVERIFY(!QFile::exists(path()));
    }
};

int main(int argc, char* argv[]) {
    // Decided before any test setup: a child that ran the tests would start further children
    // without end.
    if (qEnvironmentVariableIsSet(kCrashChildEnv))
        return crashingWriter(qEnvironmentVariable(kCrashChildEnv));
    QCoreApplication app(argc, argv);
    TestPrefsStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_prefs_store.moc"

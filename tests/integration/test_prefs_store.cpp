/*
 * Drives the preference store through real files and reads the bytes back from disk, because the
 * rules checked here concern what survives a restart, a killed writer, a full disk or damaged
 * content. Values written through one store are checked through a second one opened on the same
 * path, so a value that lived only in memory would not pass. The crash test starts this same
 * executable again with an environment variable set, and main then runs the writer instead of the
 * tests. The full disk tests work in a small tmpfs of their own, while the others share one
 * directory that is emptied before every test.
 */
#include "platform/prefs_store.h"
#include "support/log_capture.h"
#include "support/small_tmpfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace ostreva;

namespace {
// Carries the path of the preference file to the child. Its mere presence turns main into the
// crashing writer, so the parent puts it in the child's environment only.
const char* kCrashChildEnv = "OSTREVA_TEST_PREFS_CRASH_CHILD";

// A file that cannot be opened reads as empty bytes, just like an empty file. Comparing the result
// with known content that is not empty therefore also proves that the file exists.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper only, not from the test that called it: a failed open is
// recorded, but the caller goes on. The file is closed, and so flushed, when f goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Twenty batteries with names and custom addresses: about 4.8 KB of preference file.
QString twentyBatteries() {
    Json list = Json::array();
    for (int i = 1; i <= 20; ++i)
        list.push_back({{"id", "0b7c1e52-9d3a-4f6e-8a21-" + std::to_string(100000000000 + i)},
                        {"uniqueCode", "OSV10" + std::to_string(10 + i)},
                        {"batteryId", "Pack " + std::to_string(i) + " in the garage, east wall"},
                        {"isSaved", true},
                        {"connectionMethod", 1},
                        {"dnsUrl", "http://192.168.1." + std::to_string(100 + i) + ":8080"},
                        {"dnsSaved", true}});
    return dumpJson(list);
}

// Child process: opens the store, writes the temporary file of the next save and dies before
// it replaces the real file.
int crashingWriter(const QString& path) {
    auto store = PrefsStore::openFile(path);
    // _exit runs no destructors and no exit handlers, so nothing can finish the save or tidy up
    // after the hook. The status 42 differs from the 0 returned below, which would mean that the
    // hook never ran.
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
    void init() {
        // This removes the temporary directory itself, so mkpath has to create it again together
        // with cfg. QtTest calls init before each data row too, so no row sees a file or a kept
        // copy from the row before.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("cfg")));
    }

    void valuesKeepTheirTypeAcrossReopen() {
        {
            auto s = PrefsStore::openFile(path());
            // Written by name, which allows a number under a key whose typed form holds text. The
            // mismatch is needed for the typed read further down.
            s->setValue(QStringLiteral("grid_voltage"), 230.0);
            s->setValue(QStringLiteral("text_number"), QStringLiteral("230"));
            s->set(prefkeys::openOverviewOnStartup, true);
            // The value does not fit in 32 bits, so a narrower integer anywhere on the way to the
            // file and back would change it.
            s->set(prefkeys::businessImportUntilMs, qint64(1765000000000));
            // The order is b before a on purpose: a store that sorted the list would fail the
            // comparison after reopening.
            s->set(prefkeys::summaryBatteryIds, QStringList{QStringLiteral("b"), QStringLiteral("a")});
            QVERIFY(s->lastWriteOk());
        }
        auto s = PrefsStore::openFile(path());
        QCOMPARE(s->value(QStringLiteral("grid_voltage")), std::optional<PrefValue>(230.0));
        QCOMPARE(s->value(QStringLiteral("text_number")), std::optional<PrefValue>(QStringLiteral("230")));
        QCOMPARE(s->get(prefkeys::openOverviewOnStartup), std::optional<bool>(true));
        QCOMPARE(s->get(prefkeys::businessImportUntilMs), std::optional<qint64>(1765000000000));
        QCOMPARE(s->get(prefkeys::summaryBatteryIds),
                 std::optional<QStringList>({QStringLiteral("b"), QStringLiteral("a")}));
        // A number is not text: the typed reader sees nothing, the lenient text reader sees "230.0".
        QVERIFY(!s->get(prefkeys::gridVoltage));
        QCOMPARE(prefValueAsText(s->value(QStringLiteral("grid_voltage"))),
                 std::optional<QString>(QStringLiteral("230.0")));
        // The fraction has to be in the file itself. Written as plain 230, the number would no
        // longer show that it was stored as a double.
        QVERIFY(readAll(path()).contains("230.0"));
    }

    // Absence is checked in the store that did the removal and again in a fresh one. A removal
    // that changed memory only would bring the value back at the next start.
    void removeAndAbsent() {
        auto s = PrefsStore::openFile(path());
        s->set(prefkeys::customDns, QStringLiteral("10.0.0.2"));
        s->remove(prefkeys::customDns);
        QVERIFY(!s->contains(QStringLiteral("customDns")));
        QVERIFY(!PrefsStore::openFile(path())->get(prefkeys::customDns));
    }

    void writerKilledBeforeRenameLeavesOldFile() {
        {
            auto s = PrefsStore::openFile(path());
            s->set(prefkeys::gridVoltage, QStringLiteral("230"));
        }
        const QByteArray before = readAll(path());
        QProcess child;
        // Starts from a copy of the current environment, so the child keeps whatever it needs to
        // load and run, with just the one variable added.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCrashChildEnv), path());
        child.setProcessEnvironment(env);
        // This is the path of the running test program. It gets no arguments, so the variable
        // alone decides what the child does.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        // Proves that the child got as far as the hook while saving 999. Without this check a
        // child that failed early would also leave the file unchanged, and the test would pass for
        // the wrong reason.
        QCOMPARE(child.exitCode(), 42);
        QCOMPARE(readAll(path()), before);
        QCOMPARE(PrefsStore::openFile(path())->get(prefkeys::gridVoltage),
                 std::optional<QString>(QStringLiteral("230")));
    }

    void unreadableFileIsKeptAsideAndDefaultsUsed_data() {
        QTest::addColumn<QByteArray>("content");
        // The first row stops in the middle of a string, like a file cut short. The second is
        // valid JSON of the wrong shape, since a list has no keys to read preferences from.
        QTest::newRow("broken json") << QByteArray("{\"grid_voltage\": \"23");
        QTest::newRow("not an object") << QByteArray("[1,2,3]");
    }
    void unreadableFileIsKeptAsideAndDefaultsUsed() {
        QFETCH(QByteArray, content);
        writeAll(path(), content);
        // Has to be registered before the store is opened, because the warning comes out during
        // the opening. QtTest also fails the test if the message never appears.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^\\[PrefsStore\\] Could not read .*starting with defaults\\.$")));
        auto s = PrefsStore::openFile(path());
        // Damaged content does not make opening fail: the store comes back usable and without
        // values, and the path of the kept file is how a caller can tell this from a first start.
        QVERIFY(!s->contains(QStringLiteral("grid_voltage")));
        QVERIFY(!s->setAsidePath().isEmpty());
        QCOMPARE(readAll(s->setAsidePath()), content);
        // The next write makes a fresh file and leaves the kept one alone.
        s->set(prefkeys::gridVoltage, QStringLiteral("240"));
        QCOMPARE(readAll(s->setAsidePath()), content);
        QCOMPARE(PrefsStore::openFile(path())->get(prefkeys::gridVoltage),
                 std::optional<QString>(QStringLiteral("240")));
    }

    // A full disk: the write is refused, the file stays byte for byte, no temporary file is
    // left, the store's values stay what the disk holds, and with room again the same write
    // goes through.
    void fullDiskKeepsTheOldFile_data() {
        QTest::addColumn<int>("op");
        QTest::newRow("set a key") << 0;
        QTest::newRow("remove a key") << 1;
        QTest::newRow("replace the battery list") << 2;
    }
    void fullDiskKeepsTheOldFile() {
        QFETCH(int, op);
        testsupport::SmallTmpfs fs(256);
        OSTREVA_REQUIRE_TMPFS(fs);
        const QString file = fs.filePath(QStringLiteral("preferences.json"));
        {
            // These saves have to succeed while there is room, so that the file holds a value for
            // every key the rows change, plus isDarkMode as one that no row touches.
            auto s = PrefsStore::openFile(file);
            QVERIFY(s->set(prefkeys::batteryConfigs, twentyBatteries()).ok);
            QVERIFY(s->set(prefkeys::gridVoltage, QStringLiteral("230")).ok);
            QVERIFY(s->set(prefkeys::isDarkMode, true).ok);
        }
        const QByteArray before = readAll(file);
        // A save writes a complete new file before it replaces the old one, so it needs room for
        // all of the content. That is why even removing a key, which makes the content shorter,
        // must fail on a full disk.
        QVERIFY2(before.size() > 4000, QByteArray::number(before.size()).constData());
        auto s = PrefsStore::openFile(file);
        // One attempt that is made twice on the same store: refused while the disk is full, then
        // accepted once there is room.
        const auto write = [&] {
            switch (op) {
            case 0:
                return s->set(prefkeys::gridVoltage, QStringLiteral("240"));
            case 1:
                return s->remove(prefkeys::gridVoltage);
            default:
                return s->set(prefkeys::batteryConfigs, QStringLiteral("[]"));
            }
        };
        QVERIFY(fs.fill());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[PrefsStore\\] Could not write .*preferences\\.json: .*; "
                                               "the file is left as it was\\.$")));
        const WriteResult failed = write();
        QVERIFY(!failed.ok);
        QCOMPARE(failed.reason, QStringLiteral("disk full"));
        // Tells about the latest write only. It is false here although the opening went well, and
        // turns true again after the second attempt.
        QVERIFY(!s->lastWriteOk());
        QCOMPARE(readAll(file), before);
        QCOMPARE(fs.files(), QStringList{QStringLiteral("preferences.json")});
        // Memory must not run ahead of the disk. If the refused change had stayed, row 0 would
        // read 240 here, row 1 would read nothing, and row 2 would fail on the battery list below.
        QCOMPARE(s->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("230")));
        QCOMPARE(s->get(prefkeys::batteryConfigs), std::optional<QString>(twentyBatteries()));

        fs.makeRoom();
        QVERIFY(write().ok);
        QVERIFY(s->lastWriteOk());
        auto reread = PrefsStore::openFile(file);
        // Only op 0 leaves 240 and only op 1 leaves the key absent. Op 2 changes the battery list,
        // so the voltage is still the 230 from the start.
        QCOMPARE(reread->get(prefkeys::gridVoltage), op == 0 ? std::optional<QString>(QStringLiteral("240"))
                                                     : op == 1
                                                         ? std::nullopt
                                                         : std::optional<QString>(QStringLiteral("230")));
        QCOMPARE(reread->get(prefkeys::batteryConfigs).value_or(QString()),
                 op == 2 ? QStringLiteral("[]") : twentyBatteries());
        QCOMPARE(reread->get(prefkeys::isDarkMode), std::optional<bool>(true));
    }

    // The copy kept of an unreadable stored value is checked the same way.
    void fullDiskRefusesTheUnreadableCopy() {
        testsupport::SmallTmpfs fs(256);
        OSTREVA_REQUIRE_TMPFS(fs);
        // Nothing is saved through this store before the disk fills up, so there is no
        // preferences.json, and the directory must still be empty at the end.
        auto s = PrefsStore::openFile(fs.filePath(QStringLiteral("preferences.json")));
        QVERIFY(fs.fill());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^\\[PrefsStore\\] Could not write .*battery_configs\\.unreadable-.*")));
        WriteResult failure;
        // An empty path is the sign that no copy was kept, and the reason comes back through the
        // last argument. A caller must not go on as if the 8000 characters were stored elsewhere.
        QVERIFY(s->keepUnreadableCopy(QStringLiteral("battery_configs"), QString(8000, u'x'), &failure)
                    .isEmpty());
        QCOMPARE(failure.reason, QStringLiteral("disk full"));
        QVERIFY(fs.files().isEmpty());
    }

    // Values of a type the store does not know read as absent and survive every other write.
    void valuesOfUnknownTypeAreWrittenBackUnchanged() {
        // Each entry has a shape that the store cannot offer as a value: a list under a key read
        // as text, numbers where texts are expected, a mixed list, an object and a null. In
        // nested, b stands before a so that a change of order shows.
        const Json kept = Json::parse(R"({
            "notification_rules": [{"id": "r1", "threshold": 50.0, "enabled": true}],
            "summary_battery_ids": [1, 2],
            "mixed": ["a", 1],
            "nested": {"b": {"c": [1, 2.5, null, "é"]}, "a": 1},
            "nothing": null
        })");
        // grid_voltage goes into the file but not into kept, because it is removed below. The loop
        // over kept then covers exactly the entries that have to survive.
        Json file = kept;
        file["grid_voltage"] = "230";
        writeAll(path(), QByteArray::fromStdString(file.dump()));
        {
            auto s = PrefsStore::openFile(path());
            QVERIFY(!s->get(prefkeys::summaryBatteryIds));
            QVERIFY(!s->get(prefkeys::notificationRules));
            QVERIFY(!s->contains(QStringLiteral("nested")));
            // Both calls save the file again, once for an added key and once for a removed one. An
            // entry that the store had dropped on reading would be lost here.
            QVERIFY(s->set(prefkeys::isDarkMode, true).ok);
            QVERIFY(s->remove(prefkeys::gridVoltage).ok);
        }
        const Json written = Json::parse(readAll(path()).toStdString());
        for (const auto& [key, value] : kept.items())
            QVERIFY2(written.contains(key) && written[key] == value, key.c_str());
        QCOMPARE(written["nested"].dump(), kept["nested"].dump()); // inner key order too
        QVERIFY(written["isDarkMode"] == Json(true));
        QVERIFY(!written.contains("grid_voltage"));

        // Writing or removing such a key replaces it like any other.
        auto s = PrefsStore::openFile(path());
        QVERIFY(s->set(prefkeys::summaryBatteryIds, QStringList{QStringLiteral("a")}).ok);
        // The key reads as absent, yet removing it must still take it out of the file. A removal
        // that relied on contains would leave it there.
        QVERIFY(s->remove(QStringLiteral("nested")).ok);
        const Json after = Json::parse(readAll(path()).toStdString());
        QCOMPARE(after["summary_battery_ids"].dump(), std::string(R"(["a"])"));
        QVERIFY(!after.contains("nested"));
        QVERIFY(after["notification_rules"] == kept["notification_rules"]);
    }

    // Bytes that are not UTF-8 cost their characters only: the rest is read, the file stays in
    // place, a copy of it is kept once, and one log line says so.
    void bytesNotUtf8AreReplaced_data() {
        QTest::addColumn<QByteArray>("bad");
        // In UTF-8, 0xe9 opens a sequence of three bytes and 0xc3 one of two, but the next byte
        // here is the backslash of the escaped quote, so both stay incomplete. 0xc0 0xaf spells
        // the slash 0x2f in two bytes where one is enough, which UTF-8 forbids.
        QTest::newRow("latin-1 e acute") << QByteArray("Caf\xe9");
        QTest::newRow("cut sequence") << QByteArray("Caf\xc3");
        QTest::newRow("overlong slash") << QByteArray("Caf\xc0\xaf");
    }
    void bytesNotUtf8AreReplaced() {
        QFETCH(QByteArray, bad);
        // The stored list is a JSON text inside the file's JSON: the bad bytes sit in a name.
        const QByteArray content =
            QByteArray("{\"battery_configs\": \"[{\\\"id\\\":\\\"a\\\",\\\"batteryId\\\":\\\"") + bad +
            QByteArray("\\\"}]\", \"grid_voltage\": \"230\", \"notification_rules\": \"[]\"}");
        writeAll(path(), content);
        QStringList warnings;
        std::unique_ptr<PrefsStore> s, again;
        {
            // Both openings run while the log is captured, and the warnings are copied out before
            // the capture ends. The stores are declared outside the block because the checks below
            // still use them.
            LogCapture log;
            s = PrefsStore::openFile(path());
            again = PrefsStore::openFile(path());
            warnings = LogCapture::warnings();
        }

        QCOMPARE(s->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("230")));
        QCOMPARE(s->get(prefkeys::notificationRules), std::optional<QString>(QStringLiteral("[]")));
        // Parsing the inner text shows that the replacement took the bad bytes only. Had it
        // swallowed the backslash that follows them, the quoting would be broken and the list
        // unreadable.
        const Json configs = Json::parse(s->get(prefkeys::batteryConfigs).value_or(QString()).toStdString());
        // Compares the beginning only, since a row with two bad bytes may give more than one
        // replacement character.
        QVERIFY(QString::fromStdString(configs[0]["batteryId"].get<std::string>())
                    .startsWith(QStringLiteral("Caf\uFFFD")));
        // Bad bytes are not treated like an unreadable file: nothing is moved aside, and the copy
        // is reported through a path of its own.
        QVERIFY(s->setAsidePath().isEmpty());
        QCOMPARE(readAll(path()), content); // copied, not moved
        QVERIFY(!s->originalCopyPath().isEmpty());
        QCOMPARE(readAll(s->originalCopyPath()), content);
        // A second start with the same file keeps no second copy.
        QCOMPARE(again->originalCopyPath(), s->originalCopyPath());
        // The two files are preferences.json and the single copy shared by both starts.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("cfg"))).entryList(QDir::Files).size(), 2);
        QCOMPARE(warnings.size(), 2); // one line per start
        QVERIFY2(warnings[0].startsWith(QStringLiteral("[PrefsStore] ") + path() +
                                        QStringLiteral(" has bytes that are not UTF-8; read with them "
                                                       "replaced by U+FFFD, the original kept as ")),
                 qPrintable(warnings[0]));

        // The next write stores clean UTF-8 and leaves the copy alone.
        QVERIFY(s->set(prefkeys::isDarkMode, true).ok);
        QVERIFY(QStringDecoder(QStringDecoder::Utf8).decode(readAll(path())).data.size() > 0);
        QCOMPARE(PrefsStore::openFile(path())->get(prefkeys::gridVoltage),
                 std::optional<QString>(QStringLiteral("230")));
        QCOMPARE(readAll(s->originalCopyPath()), content);
    }

    void inMemoryStoreWritesNoFile() {
        auto s = PrefsStore::inMemory();
        s->set(prefkeys::gridVoltage, QStringLiteral("230"));
        QCOMPARE(s->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("230")));
        QVERIFY(s->filePath().isEmpty());
        // init has emptied the directory, so a file found here could only come from this test.
        QVERIFY(!QFile::exists(path()));
    }
};

int main(int argc, char* argv[]) {
    // Has to come first: a child that went on to the tests would reach the crash test and start a
    // child of its own. The writer runs without a QCoreApplication.
    if (qEnvironmentVariableIsSet(kCrashChildEnv))
        return crashingWriter(qEnvironmentVariable(kCrashChildEnv));
    QCoreApplication app(argc, argv);
    TestPrefsStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_prefs_store.moc"

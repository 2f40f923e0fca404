#include "core/history_rules.h"
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "services/history/history_recorder.h"
#include "simulator.h"

#include "support/log_capture.h"
#include "support/small_tmpfs.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

#include <sys/mount.h>

using namespace ostreva;
using namespace ostreva::history;
using ostreva::testsupport::LogCapture;
using ostreva::testsupport::SmallTmpfs;

// The cells in the history file: a file of the version before them opens and is extended in
// place, the cells come back as they were written and are averaged as rows age, and a CSV
// import lands whole or not at all.

namespace {

// 2026-06-01 12:00:00 UTC
constexpr qint64 noon = 1'780'315'200'000;

HistoryRow withCells(const QString& code, qint64 t, qint64 soc, std::optional<int> low,
                     std::optional<int> high, std::vector<std::optional<int>> devs) {
    HistoryRow r;
    r.code = code;
    r.timeMs = t;
    r.values[size_t(Column::Soc)] = soc;
    r.values[size_t(Column::Voltage)] = 53'000 + soc;
    r.lowestCell = low;
    r.highestCell = high;
    r.cellDeviationMv = std::move(devs);
    return r;
}

// Writes a history file exactly as the version before the cells made it: its own CREATE
// statements, rows of every resolution, NULLs among them.
std::vector<HistoryRow> writeEarlierFile(const QString& path) {
    const QString name = QUuid::createUuid().toString();
    std::vector<HistoryRow> rows;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS batteries(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE)"));
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS readings(battery INTEGER NOT NULL, res INTEGER NOT "
                              "NULL, t INTEGER NOT NULL,"
                              " soc INTEGER, voltage INTEGER, current INTEGER, power INTEGER, cell_min "
                              "INTEGER, cell_max INTEGER,"
                              " cell_delta INTEGER, temp1 INTEGER, temp2 INTEGER, mos_temp INTEGER, PRIMARY "
                              "KEY(battery, res, t))"
                              " WITHOUT ROWID"));
        q.exec(QStringLiteral("INSERT INTO batteries(id, code) VALUES(1, 'OSV1001'), (2, 'OSV1002')"));
        const struct {
            int battery;
            int res;
            qint64 t;
        } keys[] = {{1, 2, noon - 100 * dayMs},
                    {1, 1, noon - 3 * dayMs},
                    {1, 0, noon - hourMs},
                    {2, 0, noon - hourMs}};
        int k = 0;
        for (const auto& key : keys) {
            HistoryRow r;
            r.code = key.battery == 1 ? QStringLiteral("OSV1001") : QStringLiteral("OSV1002");
            r.timeMs = key.t;
            for (int c = 0; c < columnCount; ++c)
                if ((c + k) % 3 != 0) // some NULLs in every row
                    r.values[size_t(c)] = (c + 1) * 1000 + k - 500 * (c % 2);
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO readings VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            ins.addBindValue(key.battery);
            ins.addBindValue(key.res);
            ins.addBindValue(key.t);
            for (const auto& v : r.values)
                ins.addBindValue(v ? QVariant(*v) : QVariant(QMetaType(QMetaType::LongLong)));
            if (!ins.exec())
                qFatal("cannot write the earlier file");
            rows.push_back(r);
            ++k;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

qint64 userVersion(const QString& path) {
    const QString name = QUuid::createUuid().toString();
    qint64 v = -1;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            v = q.value(0).toLongLong();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// A CSV of `n` rows of one battery, ten seconds apart, with cells.
// One fleet cycle of battery `code` read at `t`.
void recordFleetCycle(HistoryRecorder& recorder, const QString& code, qint64 t) {
    recorder.recordCycle({Json{{"uniqueCode", code.toStdString()}}},
                         {Json::parse(R"({"state_of_charge":61,"total_voltage":53.4})")}, {true},
                         {QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc())}, {{}});
}

QByteArray bigCsv(const QString& code, qint64 from, int n) {
    std::vector<HistoryRow> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(withCells(code, from + i * 10'000, 500 + i % 100, 7, 3, {-38, 4, 20, 14}));
    return toCsv(rows);
}

} // namespace

class TestHistoryCells : public QObject {
    Q_OBJECT
private slots:
    void simulatorReadingsKeepTheirCells();
    void earlierFileIsExtendedInPlace();
    void earlierFileOnAFullDiskIsReadThenExtended();
    void earlierFileLockedByAnotherWriter();
    void cellsAreAveragedAsRowsAge();
    void importSkipsStoredRowsAndCountsBadOnes();
    void importOfAnEarlierExport();
    void importFailsWhole_data();
    void importFailsWhole();
    void importOfNoHistoryFile();
    void importInStepsLetsTheLoopTurn();

private:
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
};

// The whole road: the services poll the simulator, the history keeps each pack's cells as the
// BMS reported them, and the export of one computer imports into another's history unchanged.
void TestHistoryCells::simulatorReadingsKeepTheirCells() {
    sim::SimOptions options;
    options.packs = 2;
    options.modules = false;
    options.realTime = false;
    sim::Simulator sim(options);
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    QStringList configs;
    for (int p = 0; p < sim.packCount(); ++p)
        configs << QStringLiteral(R"({"id":"Id-%1","uniqueCode":"%2","batteryId":"Pack %1","isSaved":true,)"
                                  R"("connectionMethod":0,"dnsUrl":"","dnsSaved":false})")
                       .arg(p)
                       .arg(sim.deviceCode(p));
    prefs->set(prefkeys::batteryConfigs, QString(u'[' + configs.join(u',') + u']'));
    prefs->set(prefkeys::baseUrl, sim.serverAddress());
    BuildSettings settings = buildSettings();
    settings.serverAddress = sim.serverAddress();
    settings.accessToken = sim.accessToken();
    HttpClient http;
    AppServices services(*prefs, http, settings);
    services.history().enable(path("sim.sqlite"));
    services.configStore().loadGlobalSettings();
    services.configStore().loadBatteryConfigs();
    FleetPoller& fleet = services.fleetPoller();
    QObject holder;
    fleet.hold(&holder);
    fleet._initializeBatteryStates();
    QSignalSpy recorded(&services.history(), &HistoryRecorder::cycleRecorded);
    fleet._fetchDataForAllBatteries();
    QVERIFY(recorded.wait(20'000) || recorded.count() > 0);

    const qint64 now = services.history().nowMs();
    for (int p = 0; p < sim.packCount(); ++p) {
        const SensorMap& reading = fleet.batteryData()[size_t(p)];
        const auto rows = services.history().rows(sim.deviceCode(p), 0, now + hourMs);
        QCOMPARE(rows.size(), size_t(1));
        const HistoryRow& r = rows[0];
        // Sixteen cells, though the board reports 24 slots.
        const int cells = int(reading["cell_count"].get<double>());
        QCOMPARE(cells, 16);
        QCOMPARE(int(r.cellDeviationMv.size()), cells);
        double mean = 0;
        for (int k = 1; k <= cells; ++k)
            mean += reading["cell_voltage_" + std::to_string(k)].get<double>() / cells;
        for (int k = 1; k <= cells; ++k) {
            const double mv = (reading["cell_voltage_" + std::to_string(k)].get<double>() - mean) * 1000.0;
            QVERIFY(r.cellDeviationMv[size_t(k - 1)]);
            QVERIFY2(std::abs(*r.cellDeviationMv[size_t(k - 1)] - mv) <= 0.5 + 1e-9,
                     qPrintable(QString::number(k)));
        }
        QCOMPARE(r.lowestCell, std::optional<int>(int(reading["min_voltage_cell"].get<double>())));
        QCOMPARE(r.highestCell, std::optional<int>(int(reading["max_voltage_cell"].get<double>())));
        // The lowest cell's deviation is the lowest of them all.
        int lowest = std::numeric_limits<int>::max();
        for (const auto& d : r.cellDeviationMv)
            lowest = std::min(lowest, d.value_or(lowest));
        QCOMPARE(*r.cellDeviationMv[size_t(*r.lowestCell - 1)], lowest);
    }

    // Saved here, read into another computer's history: the same rows.
    const QString csv = path("sim.csv");
    const QString code = sim.deviceCode(1);
    QCOMPARE(services.history().saveCsv(code, 0, now + hourMs, csv), QString());
    HistoryRecorder other;
    other.enable(path("other-computer.sqlite"));
    const auto result = other.importCsv(csv, QStringLiteral("SOMETHING ELSE"));
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, qint64(1));
    QVERIFY(other.rows(code, 0, now + hourMs) == services.history().rows(code, 0, now + hourMs));
    fleet.release(&holder);
}

void TestHistoryCells::earlierFileIsExtendedInPlace() {
    const QString file = path("earlier.sqlite");
    const std::vector<HistoryRow> old = writeEarlierFile(file);
    QCOMPARE(userVersion(file), 0);
    LogCapture log;
    {
        HistoryStore store(file);
        QVERIFY(store.open());
        // Every stored row reads back as it was, with no cells; nothing was set aside.
        QCOMPARE(store.rowCount(), qint64(4));
        const auto one = store.rows(QStringLiteral("OSV1001"), 0, noon);
        QCOMPARE(one.size(), size_t(3));
        QVERIFY(one[0] == old[0]);
        QVERIFY(one[1] == old[1]);
        QVERIFY(one[2] == old[2]);
        QVERIFY(store.rows(QStringLiteral("OSV1002"), 0, noon) == std::vector<HistoryRow>{old[3]});
        // New rows keep their cells beside the old ones.
        const HistoryRow fresh =
            withCells(QStringLiteral("OSV1001"), noon, 555, 7, 12, {-38, std::nullopt, 200});
        QVERIFY(store.writeCycle({fresh}, noon));
        const auto all = store.rows(QStringLiteral("OSV1001"), 0, noon + 1);
        QCOMPARE(all.size(), size_t(4));
        QVERIFY(all[3] == fresh);
        QVERIFY(all[2] == old[2]);
    }
    QCOMPARE(userVersion(file), 1);
    QVERIFY(
        log.has(QStringLiteral("[History] History file ") + file + QStringLiteral(" now keeps each cell")));
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("earlier.sqlite.corrupt*")}, QDir::Files).size(),
             0);
    // Opened again: already extended, nothing changes, everything is there.
    log.clear();
    HistoryStore again(file);
    QCOMPARE(again.rows(QStringLiteral("OSV1001"), 0, noon + 1).size(), size_t(4));
    QVERIFY(!log.hasPrefix(QStringLiteral("[History] History file ")));
}

void TestHistoryCells::earlierFileOnAFullDiskIsReadThenExtended() {
    SmallTmpfs disk(512);
    OSTREVA_REQUIRE_TMPFS(disk);
    const QString file = disk.filePath(QStringLiteral("history.sqlite"));
    const std::vector<HistoryRow> old = writeEarlierFile(file);
    QVERIFY(disk.fill());
    HistoryStore store(file);
    // No room to extend the file: its rows still read, without cells.
    QCOMPARE(store.rows(QStringLiteral("OSV1002"), 0, noon), std::vector<HistoryRow>{old[3]});
    const HistoryRow fresh = withCells(QStringLiteral("OSV1002"), noon, 400, 2, 5, {1, -1});
    QVERIFY(!store.writeCycle({fresh}, noon));
    QVERIFY(store.writingPaused());
    // Room again: the next cycle extends the file and writes the cells.
    disk.makeRoom();
    QVERIFY(store.writeCycle({fresh}, noon + 10'000));
    QCOMPARE(userVersion(file), 1);
    const auto rows = store.rows(QStringLiteral("OSV1002"), 0, noon + 1);
    QCOMPARE(rows.size(), size_t(2));
    QVERIFY(rows[0] == old[3]);
    QVERIFY(rows[1] == fresh);
}

void TestHistoryCells::earlierFileLockedByAnotherWriter() {
    const QString file = path("locked-earlier.sqlite");
    const std::vector<HistoryRow> old = writeEarlierFile(file);
    // Another writer holds the write lock (the earlier version of the program in the middle of
    // its cycle): readers go on, nobody else writes.
    const QString name = QUuid::createUuid().toString();
    {
        auto holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        LogCapture log;
        HistoryStore store(file);
        QCOMPARE(store.rows(QStringLiteral("OSV1002"), 0, noon), std::vector<HistoryRow>{old[3]});
        const HistoryRow fresh = withCells(QStringLiteral("OSV1002"), noon, 400, 2, 5, {1, -1});
        QVERIFY(!store.writeCycle({fresh}, noon));
        QVERIFY(log.hasPrefix(QStringLiteral("[History] Writing paused (locked by another program)")));
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        // The lock is gone: the next cycle extends the file and writes.
        QVERIFY(store.writeCycle({fresh}, noon + 10'000));
        QVERIFY(log.has(QStringLiteral("[History] Writing resumed")));
        QVERIFY(store.rows(QStringLiteral("OSV1002"), 0, noon + 1) ==
                (std::vector<HistoryRow>{old[3], fresh}));
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    QCOMPARE(userVersion(file), 1);
}

void TestHistoryCells::cellsAreAveragedAsRowsAge() {
    HistoryStore store(path("age.sqlite"));
    const QString code = QStringLiteral("OSV1002");
    // One minute of readings, two days and more ago: cell 7 is lowest in two of three.
    QVERIFY(store.writeCycle({withCells(code, noon, 500, 7, 1, {-30, 10, 20}),
                              withCells(code, noon + 10'000, 500, 3, 1, {-34, std::nullopt, 24}),
                              withCells(code, noon + 20'000, 500, 7, 2, {-35, 12, 23, 0})},
                             noon));
    const qint64 later = noon + fullKeptMs + hourMs;
    while (store.compactStep(later)) {
    }
    QCOMPARE(store.rowCount(Full), 0);
    const auto rows = store.rows(code, 0, later);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].timeMs, noon);
    QCOMPARE(rows[0].lowestCell, std::optional<int>(7));
    QCOMPARE(rows[0].highestCell, std::optional<int>(1));
    QVERIFY((rows[0].cellDeviationMv == std::vector<std::optional<int>>{-33, 11, 22, 0}));
    // And again into fifteen minutes, past 90 days.
    const qint64 muchLater = noon + minuteKeptMs + dayMs;
    while (store.compactStep(muchLater)) {
    }
    const auto quarter = store.rows(code, 0, muchLater);
    QCOMPARE(quarter.size(), size_t(1));
    QVERIFY(quarter[0].cellDeviationMv == rows[0].cellDeviationMv);
    QCOMPARE(quarter[0].lowestCell, std::optional<int>(7));
}

void TestHistoryCells::importSkipsStoredRowsAndCountsBadOnes() {
    HistoryRecorder recorder;
    recorder.enable(path("import.sqlite"));
    const QString code = QStringLiteral("OSV1002");
    // The user's own history already holds two of the rows, one of them averaged.
    QVERIFY(recorder.store()->writeCycle({withCells(code, noon, 111, 1, 2, {5})}, noon));
    QVERIFY(recorder.store()->insertRows({withCells(code, noon - 2 * minuteMs, 222, 1, 2, {5})}, OneMinute));

    std::vector<HistoryRow> exported;
    for (int i = -12; i < 6; ++i)
        exported.push_back(withCells(code, noon + i * 10'000, 500 + i, 7, 3, {-38, 4, std::nullopt, 34}));
    exported.push_back(withCells(QStringLiteral("OSV1003"), noon, 700, std::nullopt, std::nullopt, {}));
    QByteArray csv = toCsv(exported);
    // A damaged line in the middle, a blank line, a truncated last line without its line end.
    const qsizetype middle = csv.indexOf("\r\n", csv.size() / 2) + 2;
    csv.insert(middle, "2026-06-01T11:59:05Z,garbage,,,\r\n\r\n");
    csv += "2026-06-01T12:10:00Z,50.0";
    const QString file = path("in.csv");
    QVERIFY(writeFile(file, csv));

    const HistoryRecorder::CsvImport result = recorder.importCsv(file, QStringLiteral("UNUSED"));
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, qint64(17));
    QCOMPARE(result.alreadyStored, qint64(2));
    QCOMPARE(result.unreadable, qint64(2));
    const auto stored = recorder.rows(code, 0, noon + hourMs);
    QCOMPARE(stored.size(), size_t(18));
    for (const HistoryRow& r : stored) {
        if (r.timeMs == noon)
            QCOMPARE(r.values[size_t(Column::Soc)], std::optional<qint64>(111)); // kept as it was
        else if (r.timeMs == noon - 2 * minuteMs)
            QCOMPARE(r.values[size_t(Column::Soc)], std::optional<qint64>(222));
        else
            QVERIFY(std::find(exported.begin(), exported.end(), r) != exported.end());
    }
    QCOMPARE(recorder.rows(QStringLiteral("OSV1003"), 0, noon + 1).size(), size_t(1));
    QCOMPARE(recorder.rows(QStringLiteral("UNUSED"), 0, noon + 1).size(), size_t(0));
    // The same file again: everything is already there.
    const auto again = recorder.importCsv(file, QStringLiteral("UNUSED"));
    QCOMPARE(again.imported, qint64(0));
    QCOMPARE(again.alreadyStored, qint64(19));
    QCOMPARE(recorder.store()->rowCount(), qint64(19));
}

void TestHistoryCells::importOfAnEarlierExport() {
    HistoryRecorder recorder;
    recorder.enable(path("earlier-export.sqlite"));
    // As the export wrote it before the cells: no cell columns, no code column.
    const QString file = path("earlier.csv");
    QVERIFY(writeFile(
        file, "time_utc,state_of_charge,total_voltage,current,power,min_cell_voltage,max_cell_voltage,"
              "delta_cell_voltage,temperature_sensor_1,temperature_sensor_2,power_tube_temperature\r\n"
              "2026-06-01T11:58:00Z,54.9,,,-700.1,,,,,,\r\n"
              "2026-06-01T12:00:00Z,55.5,53.125,-12.500,-664.0,3.301,3.315,0.014,21.5,-3.5,30.2\r\n"));
    const auto result = recorder.importCsv(file, QStringLiteral("JK-01"));
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, qint64(2));
    // Exported again, it is the same file with the new columns empty.
    const QString out = path("again.csv");
    QCOMPARE(recorder.saveCsv(QStringLiteral("JK-01"), 0, noon + 1, out), QString());
    QFile got(out);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(
        got.readAll(),
        QByteArray(
            "time_utc,state_of_charge,total_voltage,current,power,min_cell_voltage,max_cell_voltage,"
            "delta_cell_voltage,temperature_sensor_1,temperature_sensor_2,power_tube_temperature,"
            "lowest_cell,highest_cell,cell_deviation_mv,code\r\n"
            "2026-06-01T11:58:00Z,54.9,,,-700.1,,,,,,,,,,JK-01\r\n"
            "2026-06-01T12:00:00Z,55.5,53.125,-12.500,-664.0,3.301,3.315,0.014,21.5,-3.5,30.2,,,,JK-01\r\n"));
}

void TestHistoryCells::importFailsWhole_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("inSteps"); // as the history screen imports: a batch per turn of the loop
    QTest::newRow("the disk fills up in the middle") << false << QStringLiteral("disk full") << false;
    QTest::newRow("the disk is read-only") << true << QStringLiteral("file cannot be opened") << false;
    QTest::newRow("in steps, the disk fills up in the middle")
        << false << QStringLiteral("disk full") << true;
    QTest::newRow("in steps, the disk is read-only")
        << true << QStringLiteral("file cannot be opened") << true;
}

void TestHistoryCells::importFailsWhole() {
    QFETCH(bool, readOnly);
    QFETCH(QString, cause);
    QFETCH(bool, inSteps);
    SmallTmpfs disk(640);
    OSTREVA_REQUIRE_TMPFS(disk);
    const QString file = disk.filePath(QStringLiteral("history.sqlite"));
    const QString code = QStringLiteral("OSV1001");
    // The CSV itself lies elsewhere; far more rows than the small disk takes.
    const QString csv = path("big.csv");
    QVERIFY(writeFile(csv, bigCsv(code, noon, 30'000)));
    {
        HistoryRecorder recorder;
        recorder.enable(file);
        QVERIFY(recorder.store()->writeCycle({withCells(code, noon - hourMs, 1, 1, 1, {0})}, noon));
    }
    if (readOnly)
        QVERIFY(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0);
    LogCapture log;
    HistoryRecorder recorder;
    recorder.enable(file);
    // In steps, a fleet cycle comes in while the import runs; it waits and goes in after.
    const qint64 fleetT = noon - 2 * hourMs;
    QMetaObject::Connection fleet;
    if (inSteps) {
        recorder.setImportBatchRows(1000);
        fleet = connect(&recorder, &HistoryRecorder::importProgress, &recorder, [&] {
            QObject::disconnect(fleet);
            recordFleetCycle(recorder, code, fleetT);
        });
    }
    const HistoryRecorder::CsvImport result =
        inSteps ? QCoro::waitFor(recorder.importCsvInSteps(csv, code)) : recorder.importCsv(csv, code);
    QCOMPARE(result.error, cause);
    QCOMPARE(result.imported, qint64(0));
    QVERIFY(!recorder.importRunning());
    QVERIFY(
        log.hasPrefix(QStringLiteral("[History] Could not import ") + csv + QStringLiteral(": ") + cause));
    // (A read-only disk cannot be read either: SQLite cannot make the file's shared index there.)
    if (readOnly)
        QVERIFY(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT, nullptr) ==
                0);
    // Nothing of it stayed: the one row from before (and the fleet cycle that waited, where the
    // disk takes it), and the file still works.
    const qint64 before = inSteps && !readOnly ? 2 : 1;
    QCOMPARE(recorder.rows(code, 0, noon + dayMs).size(), size_t(before));
    QCOMPARE(recorder.store()->rowCount(), before);
    if (before == 2)
        QCOMPARE(recorder.rows(code, fleetT, fleetT + 1).front().value(Column::Soc),
                 std::optional<double>(61));
    // A file the disk has room for goes in whole.
    QVERIFY(writeFile(csv, bigCsv(code, noon, 500)));
    const auto retried = recorder.importCsv(csv, code);
    QCOMPARE(retried.error, QString());
    QCOMPARE(retried.imported, qint64(500));
    QCOMPARE(recorder.store()->rowCount(), retried.imported + before);
}

// A long import goes in a batch at a time: timers fire (the window paints) while it runs, its
// progress reaches the file's end, and what it stores is what the import in one go stores. A
// fleet cycle recorded meanwhile waits for it and is stored after; the upkeep waits too.
void TestHistoryCells::importInStepsLetsTheLoopTurn() {
    const QString code = QStringLiteral("OSV1001");
    const QString csv = path("two-days.csv");
    QVERIFY(writeFile(csv, bigCsv(code, noon, 20'000)));
    const qint64 csvSize = QFileInfo(csv).size();

    HistoryRecorder atOnce;
    atOnce.enable(path("at-once.sqlite"));
    const HistoryRecorder::CsvImport expected = atOnce.importCsv(csv, code);
    QCOMPARE(expected.imported, qint64(20'000));

    HistoryRecorder recorder;
    recorder.enable(path("in-steps.sqlite"));
    recorder.setClock([] { return QDateTime::fromMSecsSinceEpoch(noon + 5 * dayMs, QTimeZone::utc()); });
    recorder.setUpkeepInterval(std::chrono::milliseconds(0));
    recorder.setImportBatchRows(500);
    // A timer of the window's: it fires while the import runs.
    int ticksDuring = 0;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, &recorder, [&] { ticksDuring += recorder.importRunning() ? 1 : 0; });
    tick.start();
    std::vector<qint64> progress;
    const qint64 fleetT = noon - hourMs;
    const qint64 clashT = noon + 10'000; // a time the file holds too
    connect(&recorder, &HistoryRecorder::importProgress, &recorder, [&](qint64 done, qint64 total) {
        QCOMPARE(total, csvSize);
        progress.push_back(done);
        if (progress.size() == 3) {
            // The fleet loop goes on: its cycle (and the upkeep it starts) waits for the import.
            recordFleetCycle(recorder, code, fleetT);
            recordFleetCycle(recorder, code, clashT);
            QVERIFY(recorder.rows(code, fleetT, fleetT + 1).empty()); // not written past the import
        }
    });
    QSignalSpy recorded(&recorder, &HistoryRecorder::cycleRecorded);
    const HistoryRecorder::CsvImport result = QCoro::waitFor(recorder.importCsvInSteps(csv, code));
    tick.stop();

    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, expected.imported);
    QCOMPARE(result.alreadyStored, qint64(0));
    QCOMPARE(result.unreadable, qint64(0));
    QVERIFY2(ticksDuring >= 20, qPrintable(QString::number(ticksDuring)));
    QVERIFY(progress.size() >= 40);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.back(), csvSize);
    // The same rows as the import in one go.
    const auto want = atOnce.rows(code, 0, noon + dayMs);
    const auto got = recorder.rows(code, noon, noon + dayMs);
    QCOMPARE(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        QCOMPARE(csvLine(got[i]), csvLine(want[i]));
    // The waiting cycle is stored; at the time the file holds, the file's row stays.
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorder.rows(code, fleetT, fleetT + 1).front().value(Column::Soc), std::optional<double>(61));
    QCOMPARE(recorder.rows(code, clashT, clashT + 1).front().value(Column::Soc), std::optional<double>(50.1));
    QCOMPARE(recorder.store()->rowCount(), qint64(20'001));
    // The upkeep the cycle asked for runs after the import: the rows older than 48 hours are
    // averaged into one-minute rows.
    QVERIFY(QTest::qWaitFor([&] { return !recorder.upkeepRunning(); }, 20000));
    QVERIFY(recorder.store()->rowCount(Resolution::Full) < 20'001);
}

void TestHistoryCells::importOfNoHistoryFile() {
    HistoryRecorder recorder;
    recorder.enable(path("nothing.sqlite"));
    const QString other = path("other.csv");
    QVERIFY(writeFile(other, "name,amount\r\nbread,2\r\n"));
    QCOMPARE(recorder.importCsv(other, QStringLiteral("B1")).error,
             QStringLiteral("the file is not a history export"));
    QVERIFY(writeFile(other, ""));
    QCOMPARE(recorder.importCsv(other, QStringLiteral("B1")).error,
             QStringLiteral("the file is not a history export"));
    QVERIFY(recorder.importCsv(path("missing.csv"), QStringLiteral("B1"))
                .error.startsWith(QStringLiteral("the file cannot be opened")));
    QCOMPARE(recorder.store()->rowCount(), qint64(0));
}

QTEST_GUILESS_MAIN(TestHistoryCells)
#include "test_history_cells.moc"

#include "core/battery_config.h"
#include "core/history_rules.h"
#include "core/pref_keys.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "services/history/history_recorder.h"

#include "support/build_settings_for.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

using namespace ostreva;
using namespace ostreva::history;

namespace {

// 2026-06-01 12:00:00 UTC
constexpr qint64 noon = 1'780'315'200'000;

HistoryRow row(const QString& code, qint64 t, std::optional<qint64> soc,
               std::optional<qint64> power = std::nullopt) {
    HistoryRow r;
    r.code = code;
    r.timeMs = t;
    r.values[size_t(Column::Soc)] = soc;
    r.values[size_t(Column::Power)] = power;
    return r;
}

// A second, plain connection on the same file: what another reader of the file sees.
class RawFile {
public:
    explicit RawFile(const QString& path) : m_name(QUuid::createUuid().toString()) {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawFile() {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant scalar(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(sql) || !q.next())
            return QVariant(QStringLiteral("<failed>"));
        return q.value(0);
    }
    bool exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name));
        return q.exec(sql);
    }

private:
    QString m_name;
};

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cycleIsOneTransaction();
    void neutralisedValuesAreNull();
    void compactionKeepsTheMean();
    void upkeepRunsOnTheEventLoop();
    void corruptFileIsSetAside_data();
    void corruptFileIsSetAside();
    void fullDiskStopsAndResumes();
    void csvOfARangeMatchesFixture();
    void servicesCloseDuringACycle();

private:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
};

// A cycle lands whole or not at all: a row that fails takes its whole cycle with it, and the
// store keeps going afterwards.
void TestHistoryStore::cycleIsOneTransaction() {
    const QString file = path("tx.sqlite");
    HistoryStore store(file);
    QVERIFY(store.open());
    QVERIFY(store.writeCycle({row("A", noon, 500), row("B", noon, 600)}, noon));
    {
        RawFile raw(file);
        QCOMPARE(raw.scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        // The third row of the next cycle is refused by the file.
        QVERIFY(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON readings WHEN NEW.t = 1780315230000 "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    LogCapture log;
    QVERIFY(!store.writeCycle(
        {row("A", noon + 10'000, 510), row("B", noon + 10'000, 610), row("C", noon + 30'000, 1)},
        noon + 10'000));
    QCOMPARE(store.rowCount(), 2);
    QCOMPARE(log.countPrefix("[History] Writing paused"), 1);
    // Paused: every cycle tries again; while the cause stays, none of it lands and nothing more
    // is logged.
    QVERIFY(!store.writeCycle({row("A", noon + 20'000, 520), row("C", noon + 30'000, 1)}, noon + 20'000));
    QCOMPARE(store.rowCount(), 2);
    QCOMPARE(log.countPrefix("[History]"), 1);
    {
        RawFile raw(file);
        QVERIFY(raw.exec("DROP TRIGGER refuse"));
    }
    // The first cycle after the cause is gone writes.
    QVERIFY(store.writeCycle({row("A", noon + 40'000, 530), row("B", noon + 40'000, 630)}, noon + 40'000));
    QCOMPARE(store.rowCount(), 4);
    QVERIFY(!store.writingPaused());
    QVERIFY(log.has(QStringLiteral("[History] Writing resumed")));
    // The same reading again (a module that has not uploaded since) is not stored twice.
    QVERIFY(store.writeCycle({row("A", noon + 40'000, 530)}, noon + 90'000));
    QCOMPARE(store.rowCount(), 4);
}

void TestHistoryStore::neutralisedValuesAreNull() {
    const QString file = path("nulls.sqlite");
    HistoryRecorder recorder;
    recorder.enable(file);
    recorder.setClock([] { return QDateTime::fromMSecsSinceEpoch(noon, QTimeZone::utc()); });
    const std::vector<Json> configs{Json::parse(R"({"uniqueCode":"A1"})"),
                                    Json::parse(R"({"uniqueCode":"B2"})"),
                                    Json::parse(R"({"uniqueCode":"C3"})"), Json::parse(R"({})")};
    // A1: state of charge was a "nan" word (0 now), voltage the not-available marker (0 now).
    // B2: not connected this cycle (its previous reading is kept, not stored again).
    // C3: a real 0 % and a fractional marker. The fourth has no code.
    const std::vector<SensorMap> readings{
        Json::parse(R"({"state_of_charge":0,"total_voltage":0,"power":-250.5})"),
        Json::parse(R"({"state_of_charge":70})"),
        Json::parse(R"({"state_of_charge":0,"total_voltage":2147483647.0,"current":1.25})"),
        Json::parse(R"({"state_of_charge":10})")};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(noon - 5000, QTimeZone::utc());
    recorder.recordCycle(configs, readings, {true, false, true, true}, {at, at, at, at},
                         {{QStringLiteral("state_of_charge"), QStringLiteral("total_voltage")}, {}, {}, {}});
    QCOMPARE(recorder.store()->rowCount(), 2);
    RawFile raw(file);
    const auto of = [&](const char* code, const char* column) {
        return raw
            .scalar(
                QStringLiteral("SELECT %1 IS NULL, %1 FROM readings JOIN batteries ON batteries.id = battery "
                               "WHERE code = '%2'")
                    .arg(QLatin1String(column), QLatin1String(code)))
            .toBool();
    };
    QVERIFY(of("A1", "soc"));
    QVERIFY(of("A1", "voltage"));
    QVERIFY(!of("A1", "power"));
    QVERIFY(!of("C3", "soc"));
    QVERIFY(of("C3", "voltage"));
    QCOMPARE(
        raw.scalar("SELECT power FROM readings JOIN batteries ON batteries.id = battery WHERE code = 'A1'")
            .toLongLong(),
        -2505);
    QCOMPARE(raw.scalar("SELECT soc FROM readings JOIN batteries ON batteries.id = battery WHERE code = 'C3'")
                 .toLongLong(),
             0);
    QCOMPARE(raw.scalar("SELECT t FROM readings LIMIT 1").toLongLong(), noon - 5000);
}

// Full-resolution rows older than 48 hours become one-minute rows with the same mean; one-minute
// rows older than 90 days become fifteen-minute rows; nothing older than two years stays.
void TestHistoryStore::compactionKeepsTheMean() {
    HistoryStore store(path("compact.sqlite"));
    QVERIFY(store.open());
    std::vector<HistoryRow> raw;
    // Three hours around the 48-hour line, one reading every 10 s, with a varying value and a
    // second battery beside it.
    const qint64 start = noon - fullKeptMs - 2 * hourMs;
    for (qint64 t = start; t < start + 3 * hourMs; t += 10'000) {
        const qint64 i = (t - start) / 10'000;
        raw.push_back(
            row("A", t, 400 + (i * 7) % 13, i % 5 == 0 ? std::nullopt : std::optional<qint64>(-1000 - i)));
        raw.push_back(row("B", t + 3000, 900));
    }
    QVERIFY(store.writeCycle(raw, noon));
    QVERIFY(store.insertRows({row("A", noon - minuteKeptMs - 30 * minuteMs, 100),
                              row("A", noon - minuteKeptMs - 29 * minuteMs, 200),
                              row("A", noon - minuteKeptMs - 5 * minuteMs, 300)},
                             OneMinute));
    QVERIFY(store.insertRows(
        {row("A", noon - historyKeptMs - dayMs, 1), row("A", noon - historyKeptMs + hourMs, 2)},
        FifteenMinutes));

    int steps = 0;
    while (store.compactStep(noon))
        QVERIFY(++steps < 100);
    QVERIFY(steps > 3); // small steps, not one sweep

    const qint64 cutoff = bucketStart(noon - fullKeptMs, minuteMs);
    std::vector<HistoryRow> expectedA;
    for (const HistoryRow& r : raw)
        if (r.code == QLatin1String("A") && r.timeMs < cutoff)
            expectedA.push_back(r);
    expectedA = averageBuckets(expectedA, minuteMs);
    QCOMPARE(expectedA.size(), size_t(120));

    const auto stored = store.rows(QStringLiteral("A"), noon - fullKeptMs - 3 * hourMs, noon);
    std::vector<HistoryRow> minuteRows;
    qint64 fullRows = 0;
    for (const HistoryRow& r : stored) {
        if (r.timeMs < cutoff)
            minuteRows.push_back(r);
        else
            ++fullRows;
    }
    QCOMPARE(minuteRows.size(), expectedA.size());
    for (size_t i = 0; i < minuteRows.size(); ++i) {
        QCOMPARE(minuteRows[i].timeMs, expectedA[i].timeMs);
        QVERIFY2(minuteRows[i].values == expectedA[i].values, qPrintable(QString::number(i)));
    }
    QCOMPARE(fullRows, qint64(360)); // the hour inside the 48 hours is untouched
    // The mean over the whole averaged span is the mean of the readings it replaced.
    double sumBefore = 0, sumAfter = 0;
    int n = 0;
    for (const HistoryRow& r : raw)
        if (r.code == QLatin1String("A") && r.timeMs < cutoff) {
            sumBefore += double(*r.values[0]);
            ++n;
        }
    for (const HistoryRow& r : minuteRows)
        sumAfter += double(*r.values[0]) * 6; // six readings in every minute
    QVERIFY(qAbs(sumBefore / n - sumAfter / n) < 0.5);

    QCOMPARE(store.rowCount(OneMinute), qint64(240)); // 120 minutes of A and of B
    // One-minute rows past 90 days: one fifteen-minute bucket of two rows, one of one.
    const auto old = store.rows(QStringLiteral("A"), 0, noon - minuteKeptMs + dayMs);
    QCOMPARE(old.size(), size_t(3));
    QCOMPARE(*old[0].values[0], qint64(2));   // an hour inside two years: kept; the day older: gone
    QCOMPARE(*old[1].values[0], qint64(150)); // mean of 100 and 200
    QCOMPARE(*old[2].values[0], qint64(300));
    QCOMPARE(store.rowCount(FifteenMinutes), qint64(3));
}

void TestHistoryStore::upkeepRunsOnTheEventLoop() {
    HistoryRecorder recorder;
    recorder.enable(path("loop.sqlite"));
    qint64 now = noon;
    recorder.setClock([&now] { return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()); });
    std::vector<HistoryRow> raw;
    for (qint64 t = noon - 3 * dayMs; t < noon - 3 * dayMs + 2 * hourMs; t += 10'000)
        raw.push_back(row("A", t, 500));
    QVERIFY(recorder.store()->writeCycle(raw, noon));
    QSignalSpy recorded(&recorder, &HistoryRecorder::cycleRecorded);
    QSignalSpy finished(&recorder, &HistoryRecorder::upkeepFinished);
    const std::vector<Json> configs{Json::parse(R"({"uniqueCode":"A"})")};
    recorder.recordCycle(configs, {Json::parse(R"({"state_of_charge":50})")}, {true},
                         {QDateTime::fromMSecsSinceEpoch(noon, QTimeZone::utc())}, {{}});
    QCOMPARE(recorded.size(), 1);
    // The cycle is written at once; the upkeep has not run yet: it waits for the event loop.
    QVERIFY(recorder.upkeepRunning());
    QCOMPARE(recorder.store()->rowCount(OneMinute), 0);
    QVERIFY(finished.wait(10'000));
    QCOMPARE(recorder.store()->rowCount(OneMinute), 120);
    QCOMPARE(recorder.store()->rowCount(Full), 1);
}

void TestHistoryStore::corruptFileIsSetAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("damageAfterCreate");
    QTest::newRow("not a database") << QByteArray("this is not a history file\n").repeated(200) << false;
    QTest::newRow("a database with a damaged page") << QByteArray() << true;
}

void TestHistoryStore::corruptFileIsSetAside() {
    QFETCH(QByteArray, content);
    QFETCH(bool, damageAfterCreate);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    if (damageAfterCreate) {
        {
            HistoryStore first(file);
            QVERIFY(first.open());
            std::vector<HistoryRow> rows;
            for (int i = 0; i < 3000; ++i)
                rows.push_back(row("A", noon + i * 10'000, 500 + i % 7, -i));
            QVERIFY(first.writeCycle(rows, noon));
        }
        // Fold the log into the file, then overwrite the table's pages past the header page.
        {
            RawFile raw(file);
            raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 5 * 4096);
        f.seek(4096);
        f.write(QByteArray(4 * 4096, '\x5a'));
        f.close();
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    LogCapture log;
    HistoryStore store(file);
    QVERIFY(store.open());
    // Damage inside the file shows only when the file is used: the first write finds it.
    QVERIFY(store.writeCycle({row("A", noon + 40'000'000, 700), row("A", noon + 40'010'000, 710)}, noon));
    QCOMPARE(log.countPrefix("[History] History file "), 1);
    QVERIFY(log.lines().join(u'\n').contains(QStringLiteral("set aside as history.sqlite.corrupt-")));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("history.sqlite.corrupt-*")});
    QVERIFY2(!aside.isEmpty(), qPrintable(QDir(dir.path()).entryList().join(u' ')));
    // History goes on in a fresh file.
    QCOMPARE(store.rows(QStringLiteral("A"), noon + 40'000'000, noon + 50'000'000).size(), size_t(2));
    QVERIFY(store.writeCycle({row("A", noon + 40'020'000, 720)}, noon));
    QCOMPARE(store.rowCount(), 3);
}

void TestHistoryStore::fullDiskStopsAndResumes() {
    HistoryStore store(path("full.sqlite"));
    QVERIFY(store.open());
    LogCapture log;
    store.setPageLimitForTest(8);
    qint64 now = noon;
    int written = 0;
    bool stopped = false;
    for (int cycle = 0; cycle < 200 && !stopped; ++cycle) {
        std::vector<HistoryRow> rows;
        for (int b = 0; b < 20; ++b)
            rows.push_back(row(QStringLiteral("B%1").arg(b), now, 500 + b, 1000 + cycle));
        if (store.writeCycle(rows, now))
            ++written;
        else
            stopped = true;
        now += 10'000;
    }
    QVERIFY(stopped);
    QVERIFY(written > 0);
    QVERIFY(store.writingPaused());
    const qint64 rowsAtStop = store.rowCount();
    // Cycles keep coming while the disk is full: each is tried, none lands, no more log lines,
    // no partial cycles.
    for (int i = 0; i < 40; ++i, now += 10'000) {
        std::vector<HistoryRow> rows;
        for (int b = 0; b < 20; ++b)
            rows.push_back(row(QStringLiteral("B%1").arg(b), now, 1, 1));
        QVERIFY(!store.writeCycle(rows, now));
    }
    QVERIFY2(log.countPrefix("[History] Writing paused (disk full)") == 1,
             qPrintable(log.lines().join(u'\n')));
    QCOMPARE(log.countPrefix("[History]"), 1);
    QCOMPARE(store.rowCount(), rowsAtStop);
    QCOMPARE(rowsAtStop % 20, 0);
    // Room again: the very next cycle writes.
    store.setPageLimitForTest(1'000'000);
    now += 10'000;
    QVERIFY(store.writeCycle({row("B0", now, 1), row("B1", now, 1)}, now));
    QCOMPARE(store.rowCount(), rowsAtStop + 2);
    QVERIFY(log.has(QStringLiteral("[History] Writing resumed")));
}

void TestHistoryStore::csvOfARangeMatchesFixture() {
    HistoryRecorder recorder;
    recorder.enable(path("csv.sqlite"));
    HistoryStore& store = *recorder.store();
    HistoryRow full;
    full.code = QStringLiteral("JK-01");
    full.timeMs = noon;
    const std::array<qint64, columnCount> values{555, 53125, -12500, -6640, 3301, 3315, 14, 215, -35, 302};
    for (int c = 0; c < columnCount; ++c)
        full.values[size_t(c)] = values[size_t(c)];
    HistoryRow partial = row(QStringLiteral("JK-01"), noon + 10'000, 1000, 0);
    partial.values[size_t(Column::Current)] = 5;
    QVERIFY(store.writeCycle(
        {full, partial, row("JK-01", noon + 3 * hourMs, 1), row("OTHER", noon + 5000, 42)}, noon));
    QVERIFY(store.insertRows({row("JK-01", noon - 2 * minuteMs, 549, -7001)}, OneMinute));

    const QString out = path("export.csv");
    QCOMPARE(recorder.saveCsv(QStringLiteral("JK-01"), noon - hourMs, noon + hourMs, out), QString());
    QFile got(out);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QFile fixture(QStringLiteral(OSTREVA_SOURCE_DIR "/tests/integration/fixtures/history_export.csv"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), fixture.readAll());
    // A folder that cannot be written is an error text, not a crash.
    QVERIFY(!recorder.saveCsv(QStringLiteral("JK-01"), noon, noon + 1, path("missing/dir/x.csv")).isEmpty());
}

// The application closes while a fleet cycle waits for a reply: the poller hands that cycle's
// readings on as it goes, after the history and the alerts are gone; nothing may receive them.
void TestHistoryStore::servicesCloseDuringACycle() {
    QTcpServer silent; // accepts and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    prefs->set(prefkeys::baseUrl, QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    const Json c = BatteryConfig(QStringLiteral("id-1"), QStringLiteral("A1"), QStringLiteral("B1"), true,
                                 ConnectionMethod::directServer, QString(), false)
                       .toJson();
    prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({c})));
    HttpClient http;
    auto services = std::make_unique<AppServices>(
        *prefs, http,
        testsupport::withServer(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    services->history().enable(path("closing.sqlite"));
    services->configStore().loadGlobalSettings();
    services->configStore().loadBatteryConfigs();
    QObject holder;
    services->fleetPoller().hold(&holder);
    QSignalSpy started(&services->fleetPoller(), &FleetPoller::cycleStarted);
    services->fleetPoller()._startDataFetching();
    QVERIFY(started.count() > 0 || started.wait(5000));
    QVERIFY(services->fleetPoller().isFetching());
    services.reset(); // must not reach the history or the alerts on the way out
    QVERIFY(!services);
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "test_history_store.moc"

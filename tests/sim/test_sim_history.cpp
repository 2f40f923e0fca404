// A simulated past written by ostreva-sim: a history file the monitor's own export would have
// written, and packs whose weak cell and lost capacity show in the readings because the cells
// behave so, not because a reading says so.
#include "core/battery_insights.h"
#include "core/history_row.h"
#include "core/history_rules.h"
#include "history_writer.h"
#include "simulator.h"
#include "support/small_tmpfs.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <map>

using namespace ostreva;

namespace {

const QDateTime kEnd = QDateTime(QDate(2027, 1, 10), QTime(12, 0), QTimeZone::utc());

sim::HistoryRun run(int packs, int days) {
    sim::HistoryRun r;
    r.options.packs = packs;
    r.options.seed = 1;
    r.options.dayLengthSeconds = 86400.0;
    r.days = days;
    r.end = kEnd;
    r.stepS = 60.0;
    return r;
}

struct Ran {
    int exitCode = -1;
    QByteArray err;
};

Ran runSim(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(OSTREVA_SIM_EXE), args);
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// How often each cell is the lowest among the pack's readings at 20 % or less while discharging
// (or the highest at 95 % or more while charging).
struct LowCounts {
    int readings = 0;
    std::map<int, int> lowest;
    double share(int cell) { return readings ? double(lowest[cell]) / readings : 0.0; }
};

void countHigh(LowCounts& c, const Json& r) {
    if (r["state_of_charge"].get<double>() < 95 || r["current"].get<double>() <= 0)
        return;
    ++c.readings;
    ++c.lowest[r["max_voltage_cell"].get<int>()];
}

void countLow(LowCounts& c, const Json& r) {
    if (r["state_of_charge"].get<double>() > 20 || r["current"].get<double>() >= 0)
        return;
    ++c.readings;
    ++c.lowest[r["min_voltage_cell"].get<int>()];
}

} // namespace

class TestSimHistory : public QObject {
    Q_OBJECT
private slots:
    // The command line writes the export's header and, for each pack, one reading a minute over
    // the days asked for, ending at --end; the packs move through their days.
    void writesTheExportFormat() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("month.csv"));
        const Ran ran = runSim({QStringLiteral("--write-history"), path, QStringLiteral("--days"),
                                QStringLiteral("3"), QStringLiteral("--packs"), QStringLiteral("2"),
                                QStringLiteral("--end"), kEnd.toString(Qt::ISODate)});
        QVERIFY2(ran.exitCode == 0, ran.err.constData());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith(history::csvHeader()));
        QVERIFY(text.endsWith("\r\n"));
        // Byte for byte what the export writes for the same readings taken one pack after the
        // other (the command line runs its packs side by side).
        std::vector<history::HistoryRow> rows;
        sim::simulateHistory(run(2, 3), [&](const QString& code, qint64 timeMs, const Json& reading) {
            rows.push_back(history::rowFromReading(code, timeMs, reading));
        });
        QVERIFY(text == history::toCsv(rows));
        QList<QByteArray> lines = text.split('\n');
        lines.removeLast(); // after the last line end
        const QList<QByteArray> header = lines.takeFirst().trimmed().split(',');
        const qsizetype timeAt = header.indexOf("time_utc"), socAt = header.indexOf("state_of_charge");
        QVERIFY(timeAt >= 0 && socAt >= 0);

        // One run of ascending times per pack, each a reading a minute from start to end.
        std::vector<std::vector<qint64>> runs;
        std::vector<std::pair<double, double>> socRange;
        for (const QByteArray& line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            const QList<QByteArray> fields = line.trimmed().split(',');
            QCOMPARE(fields.size(), header.size());
            const QDateTime t = QDateTime::fromString(QString::fromLatin1(fields[timeAt]), Qt::ISODate);
            QVERIFY2(t.isValid(), line.constData());
            const qint64 ms = t.toMSecsSinceEpoch();
            if (runs.empty() || ms <= runs.back().back()) {
                runs.emplace_back();
                socRange.emplace_back(1e9, -1e9);
            }
            runs.back().push_back(ms);
            bool ok = false;
            const double soc = fields[socAt].toDouble(&ok);
            QVERIFY2(ok && soc >= 0 && soc <= 100, line.constData());
            socRange.back().first = std::min(socRange.back().first, soc);
            socRange.back().second = std::max(socRange.back().second, soc);
        }
        QCOMPARE(runs.size(), size_t(2));
        for (size_t p = 0; p < runs.size(); ++p) {
            QCOMPARE(runs[p].size(), size_t(3 * 1440));
            QCOMPARE(runs[p].front(), kEnd.toMSecsSinceEpoch() - 3 * history::dayMs + history::minuteMs);
            QCOMPARE(runs[p].back(), kEnd.toMSecsSinceEpoch());
            for (size_t i = 1; i < runs[p].size(); ++i)
                QCOMPARE(runs[p][i] - runs[p][i - 1], history::minuteMs);
            QVERIFY2(socRange[p].second - socRange[p].first > 15,
                     qPrintable(QStringLiteral("pack %1 stayed between %2 and %3 %")
                                    .arg(p + 1)
                                    .arg(socRange[p].first)
                                    .arg(socRange[p].second)));
        }
    }

    // One pack alone, as the history screen exports one battery: that pack's rows, nothing else.
    void writesOnePackAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("osv1002.csv"));
        const Ran ran =
            runSim({QStringLiteral("--write-history"), path, QStringLiteral("--days"), QStringLiteral("2"),
                    QStringLiteral("--packs"), QStringLiteral("3"), QStringLiteral("--history-pack"),
                    QStringLiteral("OSV1002"), QStringLiteral("--end"), kEnd.toString(Qt::ISODate)});
        QVERIFY2(ran.exitCode == 0, ran.err.constData());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        std::vector<history::HistoryRow> rows;
        sim::simulateHistory(run(3, 2), [&](const QString& code, qint64 timeMs, const Json& reading) {
            if (code == QLatin1String("OSV1002"))
                rows.push_back(history::rowFromReading(code, timeMs, reading));
        });
        QCOMPARE(rows.size(), size_t(2 * 1440));
        QVERIFY(f.readAll() == history::toCsv(rows));
    }

    // A disk that fills up while the file is written: the command fails and says so, and the
    // file that was there before is left whole.
    void fullDiskKeepsTheOldFile() {
        testsupport::SmallTmpfs fs(512);
        OSTREVA_REQUIRE_TMPFS(fs);
        const QString path = fs.filePath(QStringLiteral("month.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QVERIFY(old.write("earlier export\r\n") > 0);
        }
        // Three packs over a week is several megabytes: more than the disk holds.
        const Ran ran = runSim({QStringLiteral("--write-history"), path, QStringLiteral("--days"),
                                QStringLiteral("7"), QStringLiteral("--end"), kEnd.toString(Qt::ISODate)});
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.err.contains("cannot write"), ran.err.constData());
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier export\r\n"));
        QCOMPARE(fs.files(), QStringList{QStringLiteral("month.csv")});
    }

    // Options that name no pack of this simulation, or a value out of range, are refused before
    // anything is written.
    void refusesBadPackOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown pack") << QStringList{"--weak-cell", "OSV1009:7"} << QByteArray("--weak-cell");
        QTest::newRow("cell past the pack")
            << QStringList{"--weak-cell", "OSV1002:17"} << QByteArray("--weak-cell");
        QTest::newRow("cell zero") << QStringList{"--weak-cell", "OSV1002:0"} << QByteArray("--weak-cell");
        QTest::newRow("no cell") << QStringList{"--weak-cell", "OSV1002"} << QByteArray("--weak-cell");
        QTest::newRow("fade above one")
            << QStringList{"--capacity-fade", "OSV1002:1.5"} << QByteArray("--capacity-fade");
        QTest::newRow("fade not a number")
            << QStringList{"--capacity-fade", "OSV1002:most"} << QByteArray("--capacity-fade");
        QTest::newRow("unknown history pack")
            << QStringList{"--history-pack", "OSV1004"} << QByteArray("--history-pack");
        QTest::newRow("no days") << QStringList{"--days", "0"} << QByteArray("--days");
        QTest::newRow("bad end") << QStringList{"--end", "yesterday"} << QByteArray("--end");
    }
    void refusesBadPackOptions() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("month.csv"));
        const Ran ran = runSim(QStringList{"--write-history", path, "--days", "1"} + args);
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.err.contains(message), ran.err.constData());
        QVERIFY(!QFile::exists(path));
    }

    // The weak cell is the lowest at low charge in well over half of the readings, in the written
    // history and on the live simulator. Left alone, this pack's cell 14 is its weakest (as in
    // most real packs, one cell is), and cell 7 is not.
    void weakCellIsLowestAtLowCharge_data() {
        QTest::addColumn<int>("weakCell");
        QTest::addColumn<double>("fade");
        QTest::addColumn<int>("checked");
        QTest::addColumn<bool>("live");
        QTest::newRow("history, cell 7") << 7 << 1.0 << 7 << false;
        QTest::newRow("history, cell 12") << 12 << 1.0 << 12 << false;
        // The BMS still counts against the capacity it was set to; its re-sync at the bottom
        // brings its state of charge down to where the weak cell shows.
        QTest::newRow("history, cell 7 of an aged pack") << 7 << 0.85 << 7 << false;
        QTest::newRow("history, no weak cell") << 0 << 1.0 << 7 << false;
        QTest::newRow("live, cell 7") << 7 << 1.0 << 7 << true;
        QTest::newRow("live, no weak cell") << 0 << 1.0 << 7 << true;
    }
    void weakCellIsLowestAtLowCharge() {
        QFETCH(int, weakCell);
        QFETCH(double, fade);
        QFETCH(int, checked);
        QFETCH(bool, live);
        sim::HistoryRun r = run(2, 30);
        if (weakCell)
            r.options.weakCells.insert(QStringLiteral("OSV1002"), weakCell);
        r.options.capacityFades.insert(QStringLiteral("OSV1002"), fade);
        LowCounts low, high;
        if (live) {
            // The live simulator over true days, read the way a module serves its readings.
            r.options.realTime = false;
            r.options.modules = false;
            sim::Simulator s(r.options);
            for (int minute = 0; minute < 30 * 1440; ++minute) {
                s.advance(60);
                const Json payload = s.modulePayload(1);
                const Json& reading = payload.contains("sensor") ? payload["sensor"] : payload;
                countLow(low, reading);
                countHigh(high, reading);
            }
        } else {
            sim::simulateHistory(r, [&](const QString& code, qint64, const Json& reading) {
                if (code == QLatin1String("OSV1002")) {
                    countLow(low, reading);
                    countHigh(high, reading);
                }
            });
        }
        QVERIFY2(low.readings >= 30, qPrintable(QStringLiteral("%1 low readings").arg(low.readings)));
        const QString seen = QStringLiteral("cell %1 lowest in %2 of %3 low readings")
                                 .arg(checked)
                                 .arg(low.lowest[checked])
                                 .arg(low.readings);
        // Near full the balancer works against it, but it still tops the others most often.
        QVERIFY2(high.readings >= 30, qPrintable(QStringLiteral("%1 readings near full").arg(high.readings)));
        const QString atTop = QStringLiteral("cell %1 highest in %2 of %3 readings near full")
                                  .arg(checked)
                                  .arg(high.lowest[checked])
                                  .arg(high.readings);
        if (weakCell) {
            QVERIFY2(low.share(checked) > 0.7, qPrintable(seen));
            QVERIFY2(high.share(checked) > 0.4, qPrintable(atTop));
        } else {
            QVERIFY2(low.share(checked) < 0.2, qPrintable(seen));
            QVERIFY2(high.share(checked) < 0.3, qPrintable(atTop));
        }
    }

    // An aged pack's discharges from full to the low knee, as the history's own capacity rule
    // measures them, come out near the capacity its cells still hold. The more it has lost, the
    // more often one night and a dull day take it from full to the knee without a charge between.
    void agedPackMeasuresItsCapacity_data() {
        QTest::addColumn<double>("fade");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("85 %") << 0.85 << 1;
        QTest::newRow("70 %") << 0.70 << 3;
    }
    void agedPackMeasuresItsCapacity() {
        QFETCH(double, fade);
        QFETCH(int, atLeast);
        sim::HistoryRun r = run(2, 30);
        r.options.capacityFades.insert(QStringLiteral("OSV1002"), fade);
        std::vector<history::HistoryRow> rows;
        double setAh = 0;
        sim::simulateHistory(r, [&](const QString& code, qint64 timeMs, const Json& reading) {
            if (code != QLatin1String("OSV1002"))
                return;
            setAh = reading["total_battery_capacity_setting"].get<double>();
            rows.push_back(history::rowFromReading(code, timeMs, reading));
        });
        const auto measured = insights::usableCapacity(rows, setAh);
        QVERIFY(measured);
        QVERIFY2(int(measured->size()) >= atLeast,
                 qPrintable(QStringLiteral("%1 measurements").arg(measured->size())));
        for (const insights::CapacityMeasurement& m : *measured)
            QVERIFY2(std::abs(m.percentOfSet - 100 * fade) < 4,
                     qPrintable(QStringLiteral("%1 % on %2")
                                    .arg(m.percentOfSet)
                                    .arg(QDateTime::fromMSecsSinceEpoch(m.kneeMs).toString(Qt::ISODate))));
    }
};

QTEST_GUILESS_MAIN(TestSimHistory)
#include "test_sim_history.moc"

// The local history at the size two years of use give (all it keeps): 20 batteries of 16 cells,
// a reading every 10 s, stored as the upkeep leaves it (48 hours in full, one-minute averages up
// to 90 days, fifteen-minute averages for the rest of the two years), each row with its lowest
// and highest cell and every cell's deviation. Generated into a temporary folder, then measured:
//   - the file's size (database plus write-ahead log, after a checkpoint); with --without-cells
//     the same rows without their cells, as the history before the cells kept them
//   - the CPU time of writing one fleet cycle (20 rows, one transaction), over 2,000 cycles
//   - one upkeep step (an hour of one battery's full-resolution rows into one-minute rows)
//   - importing one battery's two years from its CSV export into an empty history
//   - opening the 30-day chart of one battery: reading the range and drawing it (offscreen)
//
//   history_bench [--keep DIR] [--without-cells]
//
// Prints one "[history] ..." line per figure; bench_suite reads them.
#include "bench_marks.h"
#include "history_bench_support.h"

#include "core/history_rules.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/history/history_recorder.h"
#include "services/theme_provider.h"
#include "ui/history/history_page.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace ostreva;
using namespace ostreva::history;
using bench::median;
using benchmarks::cpuMs;

namespace {

// A plausible reading of battery `b` at time `t`: a daily charge and discharge, cells and
// temperatures that follow it.
bool withCells = true;

HistoryRow reading(int b, qint64 t) {
    const double day = double(t % dayMs) / double(dayMs);
    const double phase = std::sin(2 * M_PI * day + b * 0.3);
    HistoryRow r;
    r.code = QStringLiteral("JK%1").arg(b, 3, 10, QLatin1Char('0'));
    r.timeMs = t;
    const double soc = 55 + 40 * phase;
    const double power = 1800 * std::cos(2 * M_PI * day + b * 0.3);
    const std::array<double, columnCount> v{soc,
                                            51.2 + soc * 0.04,
                                            power / 52.0,
                                            power,
                                            3.28,
                                            3.30 + soc * 0.0005,
                                            0.02 + std::abs(phase) * 0.01,
                                            22 + 5 * phase,
                                            21.5 + 5 * phase,
                                            28 + std::abs(power) / 200};
    for (int c = 0; c < columnCount; ++c)
        r.values[size_t(c)] = toStored(c, v[size_t(c)]);
    if (withCells) {
        // Sixteen cells a few millivolts around their mean, spreading at the ends of the charge;
        // cell 7 sags a little.
        const double spread = 4 + std::abs(phase) * 12;
        r.cellDeviationMv.resize(16);
        int low = 0;
        int high = 0;
        for (int k = 0; k < 16; ++k) {
            const int d = int(std::lround(spread * std::sin(k * 2.4 + double(t / 60'000 % 97) * 0.1 + b))) -
                          (k == 6 ? 6 : 0);
            r.cellDeviationMv[size_t(k)] = d;
            if (d < *r.cellDeviationMv[size_t(low)])
                low = k;
            if (d > *r.cellDeviationMv[size_t(high)])
                high = k;
        }
        r.lowestCell = low + 1;
        r.highestCell = high + 1;
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QStringList args = app.arguments();
    const QString dir = bench::workFolder(args, tmp);
    withCells = !args.contains(QStringLiteral("--without-cells"));
    const QString file = dir + QStringLiteral("/history.sqlite");
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 10'000 * 10'000;

    QElapsedTimer clock;
    clock.start();
    const qint64 rows = bench::openOrGenerateHistory(file, now, [](qint64 t, std::vector<HistoryRow>& rows) {
        for (int b = 0; b < 20; ++b)
            rows.push_back(reading(b, t));
    });
    if (rows < 0)
        return 1;
    std::printf("[history] generated rows=%lld in %.1f s\n", static_cast<long long>(rows),
                double(clock.elapsed()) / 1000.0);

    // A fresh process would open it like this; the log is folded in on close.
    const auto sizeMiB = [&] {
        return double(QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size()) /
               (1024.0 * 1024.0);
    };
    std::printf("[history] file MiB=%.1f (two years, %s)\n", sizeMiB(),
                withCells ? "16 cells per row" : "without cells");

    // Insert cost: fleet cycles after the end of the generated history.
    {
        HistoryStore store(file);
        store.open();
        const int cycles = 2000;
        std::vector<double> perCycle;
        perCycle.reserve(cycles);
        for (int i = 0; i < cycles; ++i) {
            std::vector<HistoryRow> cycle;
            for (int b = 0; b < 20; ++b)
                cycle.push_back(reading(b, now + (i + 1) * 10'000));
            const double before = cpuMs();
            store.writeCycle(cycle, now);
            perCycle.push_back(cpuMs() - before);
        }
        double total = 0;
        for (double d : perCycle)
            total += d;
        std::printf("[history] insert cpu-ms per cycle=%.3f (median %.3f, 20 rows, %d cycles)\n",
                    total / cycles, median(perCycle), cycles);

        // One upkeep step: an hour of one battery's rows just past 48 hours.
        std::vector<HistoryRow> old;
        for (qint64 t = now - fullKeptMs - 2 * hourMs; t < now - fullKeptMs - hourMs; t += 10'000)
            old.push_back(reading(0, t));
        store.insertRows(old, Full);
        const double before = cpuMs();
        QElapsedTimer wall;
        wall.start();
        int steps = 0;
        while (store.compactStep(now) && steps < 50)
            ++steps;
        std::printf("[history] upkeep step ms=%.2f (wall %.2f ms, %d steps)\n",
                    (cpuMs() - before) / std::max(steps, 1),
                    double(wall.nsecsElapsed()) / 1e6 / std::max(steps, 1), steps);
    }

    // One battery's two years saved as CSV and read into an empty history (a move to another
    // computer): the wall time the screen waits for, and the rows per second.
    {
        HistoryRecorder from;
        from.enable(file);
        const QString csv = dir + QStringLiteral("/JK003.csv");
        if (!from.saveCsv(QStringLiteral("JK003"), 0, now + dayMs, csv).isEmpty())
            return 1;
        HistoryRecorder to;
        to.enable(dir + QStringLiteral("/imported.sqlite"));
        QElapsedTimer wall;
        wall.start();
        const HistoryRecorder::CsvImport result = to.importCsv(csv, QString());
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        std::printf(
            "[history] import ms=%.0f (one battery's two years, %lld rows, %.1f MiB of CSV, %.0f rows/s)\n",
            ms, static_cast<long long>(result.imported), double(QFileInfo(csv).size()) / (1024.0 * 1024.0),
            double(result.imported) / (ms / 1000.0));
        QFile::remove(csv);
        // The imported rows join the full-resolution ones; the upkeep then averages the old ones
        // as it does every reading, one small step per turn of the event loop.
        to.setClock([now] { return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()); });
        QElapsedTimer upkeep;
        upkeep.start();
        int steps = 0;
        while (to.upkeepStep())
            ++steps;
        std::printf("[history] upkeep after the import ms=%.0f (%d steps, %lld rows left)\n",
                    double(upkeep.nsecsElapsed()) / 1e6, steps,
                    static_cast<long long>(to.store()->rowCount()));
    }

    // The 30-day chart: the screen as the application shows it, drawn offscreen.
    {
        bench::HistoryScreenHost host(app, file, QSize(1000, 700));
        AppServices& services = host.services;
        RouteArgs routeArgs;
        routeArgs.uniqueCode = QStringLiteral("JK007");
        auto* page = new HistoryPage(host.ctx, routeArgs);
        host.nav.push(page);
        host.stack.show();
        auto* view = page->findChild<QWidget*>(QStringLiteral("historyChart"));
        if (!view)
            return 1; // the chart plug-in was not found
        view->grab(); // first paint: fonts and caches
        std::vector<double> draws, cpu, reads;
        for (int run = 0; run < 7; ++run) {
            page->setRange(HistoryPage::Range::Hours24);
            QElapsedTimer t;
            t.start();
            const double before = cpuMs();
            page->setRange(HistoryPage::Range::Days30);
            const QImage img = view->grab().toImage();
            draws.push_back(double(t.nsecsElapsed()) / 1e6);
            cpu.push_back(cpuMs() - before);
            if (img.isNull())
                return 1;
            const double readBefore = cpuMs();
            services.history().chartRows(routeArgs.uniqueCode, now - 30 * dayMs, now,
                                         chartBucketMs(30 * dayMs));
            reads.push_back(cpuMs() - readBefore);
        }
        std::printf(
            "[history] chart-30d ms=%.1f cpu-ms=%.1f (medians of %zu: read, build and draw; the read alone "
            "%.1f ms CPU; %d lines)\n",
            median(draws), median(cpu), draws.size(), median(reads), page->drawnLines());
    }
    std::fflush(stdout);
    return 0;
}

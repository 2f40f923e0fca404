// The Health screen over two years of one battery's history, stored as the upkeep leaves it
// (48 hours in full, one-minute averages up to 90 days, fifteen-minute averages before), and
// the cost the health watch adds to each fleet cycle. Generated into a temporary folder, then
// measured:
//   - opening the Health screen: reading the history, working everything out, the first paint
//   - the watch's work in one fleet cycle of 20 batteries once their history is read
//
//   health_bench [--keep DIR]
//
// Prints one "[health] ..." line per figure; bench_suite reads them.
#include "bench_marks.h"
#include "history_bench_support.h"

#include "core/history_rules.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/history/health_watch.h"
#include "services/history/history_recorder.h"
#include "services/theme_provider.h"
#include "ui/health/health_page.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace ostreva;
using namespace ostreva::history;
using bench::median;
using benchmarks::cpuMs;

namespace {

QString codeOf(int b) {
    return QStringLiteral("JK%1").arg(b, 3, 10, QLatin1Char('0'));
}

// A plausible reading at time `t`: a daily charge to the top and discharge, cells and
// temperatures that follow it (the history bench's shape).
SensorMap sensorsAt(int b, qint64 t) {
    const double day = double(t % dayMs) / double(dayMs);
    const double phase = std::sin(2 * M_PI * day + b * 0.3);
    const double soc = 55 + 44 * phase;
    const double power = 1800 * std::cos(2 * M_PI * day + b * 0.3);
    return Json{{"state_of_charge", soc},
                {"total_voltage", 51.2 + soc * 0.04},
                {"current", power / 52.0},
                {"power", power},
                {"min_cell_voltage", 3.28},
                {"max_cell_voltage", 3.30 + soc * 0.0005},
                {"delta_cell_voltage", 0.02 + std::abs(phase) * 0.01},
                {"temperature_sensor_1", 22 + 5 * phase},
                {"temperature_sensor_2", 21.5 + 5 * phase},
                {"power_tube_temperature", 28 + std::abs(power) / 200},
                {"total_battery_capacity_setting", 280}};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QStringList args = app.arguments();
    const QString dir = bench::workFolder(args, tmp);
    const QString file = dir + QStringLiteral("/health.sqlite");
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 10'000 * 10'000;
    const qint64 rows = bench::openOrGenerateHistory(file, now, [](qint64 t, std::vector<HistoryRow>& rows) {
        rows.push_back(rowFromReading(codeOf(7), t, sensorsAt(7, t)));
    });
    if (rows < 0)
        return 1;

    bench::HistoryScreenHost host(app, file, QSize(520, 1000));
    AppServices& services = host.services;
    Navigator& nav = host.nav;
    services.history().setClock([&] { return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()); });
    host.stack.show();

    // Opening the screen: construction reads the whole history and works it out; then the paint.
    RouteArgs routeArgs;
    routeArgs.uniqueCode = codeOf(7);
    routeArgs.batteryConfig = Json{{"uniqueCode", "JK007"}, {"name", "Bench"}};
    routeArgs.capacityAh = 280;
    std::vector<double> opens, cpu;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const double before = cpuMs();
        auto* page = new HealthPage(host.ctx, routeArgs);
        nav.push(page);
        const QImage img = page->grab().toImage();
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - before);
        if (img.isNull())
            return 1;
        nav.pop();
        QApplication::processEvents();
    }
    std::vector<double> reads;
    for (int run = 0; run < 5; ++run) {
        const double before = cpuMs();
        (void)services.history().rows(routeArgs.uniqueCode, 0, now + 1);
        reads.push_back(cpuMs() - before);
    }
    std::printf(
        "[health] open ms=%.1f cpu-ms=%.1f (medians of %zu; the read alone %.1f ms CPU; %lld rows over "
        "two years)\n",
        median(opens), median(cpu), opens.size(), median(reads), static_cast<long long>(rows));

    // The watch in a fleet cycle of 20 batteries, their history already read (one battery's
    // file is read for each: the figure is the cycle's, not the first read's).
    HealthWatch& watch = services.healthWatch();
    std::vector<Json> configs;
    for (int b = 0; b < 20; ++b)
        configs.push_back(Json{{"uniqueCode", codeOf(b).toStdString()}});
    const std::vector<bool> connected(20, true);
    const std::vector<QSet<QString>> absent(20);
    auto cycle = [&](qint64 t) {
        std::vector<SensorMap> readings;
        for (int b = 0; b < 20; ++b)
            readings.push_back(sensorsAt(b, t));
        const std::vector<std::optional<QDateTime>> times(
            20, QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc()));
        const double before = cpuMs();
        watch.recordCycle(configs, readings, connected, times, absent);
        return cpuMs() - before;
    };
    QElapsedTimer seedClock;
    seedClock.start();
    cycle(now + 10'000);
    watch.seedPending();
    const double seedMs = double(seedClock.nsecsElapsed()) / 1e6;
    std::vector<double> perCycle;
    const int cycles = 2000;
    for (int i = 0; i < cycles; ++i)
        perCycle.push_back(cycle(now + (i + 2) * 10'000));
    double total = 0;
    for (double d : perCycle)
        total += d;
    std::printf(
        "[health] watch cpu-ms per cycle=%.4f (median %.4f, 20 batteries, %d cycles; first read of the "
        "history %.1f ms)\n",
        total / cycles, median(perCycle), cycles, seedMs);
    std::fflush(stdout);
    return 0;
}

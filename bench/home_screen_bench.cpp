// The cost of the home screen at rest: the real application window with 20 live batteries from
// ostreva-sim (a separate process, so its work is not counted), all of them combined in the
// System Overview, for a measured window after a settle. Reports the CPU seconds this process
// used (user + system, all threads) and its peak resident set size.
//
//   home_screen_bench [--seconds 60] [--settle 5] [--collapsed 1] [--sim PATH]
//
// --collapsed 1 keeps the System Overview (and its animated power flow) closed.
//
// Run it on a display (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include "app/ostreva_bms_monitor_app.h"
#include "bench_support.h"
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace ostreva;

using namespace ostreva::bench;

int main(int argc, char** argv) {
    qSetMessagePattern(QStringLiteral("%{message}"));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("ostreva.*=false"));
    int seconds = 60, settle = 5;
    bool collapsed = false;
    QString simPath = QStringLiteral(OSTREVA_SIM_PATH);
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--settle"))
            settle = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--collapsed"))
            collapsed = args[i + 1] == QLatin1String("1");
        else if (args[i] == QLatin1String("--sim"))
            simPath = args[i + 1];
    }
    constexpr int packs = 20;
    const QString token = QStringLiteral("bench-home-token");
    SimProcess sim;
    if (!sim.start(simPath, token, packs)) {
        std::fprintf(stderr, "home_screen_bench: ostreva-sim did not start\n");
        return 2;
    }

    // Half the batteries through the server, half straight from their modules; all combined.
    auto prefs = PrefsStore::inMemory();
    Json configs = Json::array();
    QStringList ids;
    for (int i = 0; i < packs; ++i) {
        const bool direct = i % 2 == 0;
        const QString id = QStringLiteral("bench-%1").arg(i);
        ids << id;
        configs.push_back(BatteryConfig(id, QStringLiteral("OSV%1").arg(1001 + i),
                                        QStringLiteral("Pack %1").arg(i + 1), true,
                                        direct ? ConnectionMethod::directServer : ConnectionMethod::customDNS,
                                        direct ? QString() : sim.moduleHosts[i], !direct)
                              .toJson());
    }
    prefs->set(prefkeys::batteryConfigs, dumpJson(configs));
    prefs->set(prefkeys::baseUrl, sim.serverAddress);
    prefs->set(prefkeys::summaryBatteryIds, ids);
    prefs->set(prefkeys::openOverviewOnStartup, !collapsed);
    prefs->set(prefkeys::gridVoltage, QStringLiteral("230"));
    BuildSettings settings;
    settings.serverAddress = sim.serverAddress;
    settings.accessToken = token;

    HttpClient http;
    AppServices context(*prefs, http, settings);
    SystemTheme system;
    ThemeProvider theme(*prefs, system);
    OstrevaBMSMonitorApp root(context, theme);
    root.resize(1100, 900);
    root.show();

    double cpuStart = 0;
    QElapsedTimer wall;
    QTimer::singleShot(settle * 1000, &root, [&] {
        cpuStart = cpuSeconds();
        wall.start();
        QTimer::singleShot(seconds * 1000, &root, [&] {
            const double cpu = cpuSeconds() - cpuStart;
            const double elapsed = double(wall.elapsed()) / 1000.0;
            std::printf(
                "home_screen_bench: %d batteries on the home screen, %.1f s measured after a %d s settle\n",
                packs, elapsed, settle);
            std::printf("  CPU used:  %.3f s  (%.2f %% of one core)\n", cpu, 100.0 * cpu / elapsed);
            std::printf("  peak RSS:  %.1f MB  (now %.1f MB)\n", double(statusKiB("VmHWM:")) / 1024.0,
                        double(statusKiB("VmRSS:")) / 1024.0);
            std::fflush(stdout);
            app.quit();
        });
    });
    return app.exec();
}

// Fleet polling cost: cycles of 20 batteries (10 through the server, 10 straight from their
// modules) against ostreva-sim running as a separate process, so that the CPU time and memory
// measured here are the application's alone.
//
//   fleet_cycle_bench [--cycles N] [--warmup N] [--sim PATH] [--transport-only 1] [--mqtt-port P]
//
// With --mqtt-port every reading is also published, with Home Assistant discovery, to the MQTT
// broker listening on 127.0.0.1:P: the difference with the same run without it is what
// publishing costs.
//
// With --transport-only the same 20 requests are sent by the HTTP client alone, one after the
// other, without the poller: the difference is the cost of the polling rules themselves.
//
// Reports the CPU time (user + system) per cycle and the resident memory after warm-up and
// after all cycles. Goals: at most 1.2 × the CPU of the same requests through a bare
// QNetworkAccessManager (bench_fleet_floor), less than 1 MB of growth over
// 2,000 cycles. Not a test: it reports, it does not judge, except that it fails when a cycle
// leaves a battery not connected.
#include "bench_support.h"
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "services/mqtt_publisher.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <sys/resource.h>

using namespace ostreva;
using namespace std::chrono_literals;

using namespace ostreva::bench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int cycles = 2000, warmup = 50;
    bool transportOnly = false;
    int mqttPort = 0;
    QString simPath = QStringLiteral(OSTREVA_SIM_PATH);
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cycles"))
            cycles = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--warmup"))
            warmup = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sim"))
            simPath = args[i + 1];
        else if (args[i] == QLatin1String("--transport-only"))
            transportOnly = args[i + 1] != QLatin1String("0");
        else if (args[i] == QLatin1String("--mqtt-port"))
            mqttPort = args[i + 1].toInt();
    }
    // The log lines are still built, as in the application; only their printing is left out.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    constexpr int packs = 20;
    const QString token = QStringLiteral("Bn3_benchToken");
    SimProcess sim;
    if (!sim.start(simPath, token, packs)) {
        std::fprintf(stderr, "could not start %s\n", qPrintable(simPath));
        return 2;
    }

    auto prefs = PrefsStore::inMemory();
    if (mqttPort > 0) {
        prefs->set(prefkeys::mqttEnabled, true);
        prefs->set(prefkeys::mqttHost, QStringLiteral("127.0.0.1"));
        prefs->set(prefkeys::mqttPort, qint64(mqttPort));
        prefs->set(prefkeys::mqttDiscovery, true);
    }
    HttpClient http;
    BuildSettings settings;
    settings.serverAddress = sim.serverAddress;
    settings.accessToken = token;
    AppServices ctx(*prefs, http, settings);
    Json configs = Json::array();
    for (int i = 0; i < packs; ++i) {
        const bool direct = i % 2 == 0;
        configs.push_back(BatteryConfig(BatteryConfig::newId(), QStringLiteral("OSV%1").arg(1001 + i), {},
                                        true,
                                        direct ? ConnectionMethod::directServer : ConnectionMethod::customDNS,
                                        direct ? QString() : sim.moduleHosts[i], !direct)
                              .toJson());
    }
    prefs->set(prefkeys::batteryConfigs, dumpJson(configs));

    QObject home; // holds the poller as the home screen does
    FleetPoller& fleet = ctx.fleetPoller();
    fleet.hold(&home);
    fleet.setPeriod(1ms); // shortened from the 10 s of the application
    int done = 0, notConnected = 0;
    double cpuAtWarmup = 0;
    qint64 rssAtWarmup = 0;
    QElapsedTimer wall;
    QObject::connect(&fleet, &FleetPoller::cycleFinished, &app, [&] {
        ++done;
        for (bool c : fleet.batteryConnected())
            notConnected += c ? 0 : 1;
        if (done == warmup) {
            cpuAtWarmup = cpuSeconds();
            rssAtWarmup = rssKiB();
            wall.start();
        }
        if (done == warmup + cycles) {
            fleet._stopDataFetching();
            app.quit();
        }
    });
    if (transportOnly) {
        QStringList urls;
        for (int i = 0; i < packs; ++i)
            urls << (i % 2 == 0 ? ctx.endpoints().telemetry(sim.serverAddress,
                                                            QStringLiteral("OSV%1").arg(1001 + i), 1)
                                : QStringLiteral("http://") + sim.moduleHosts[i] +
                                      QStringLiteral(":7000/data?refresh=1"));
        auto loop = [&]() -> QCoro::Task<> {
            for (int c = 0; c < warmup + cycles; ++c) {
                for (const QString& url : urls) {
                    HttpOptions o;
                    o.deadline = 7s;
                    const HttpResult r = co_await http.get(url, o);
                    notConnected += r.ok() ? 0 : 1;
                }
                if (c + 1 == warmup) {
                    cpuAtWarmup = cpuSeconds();
                    rssAtWarmup = rssKiB();
                    wall.start();
                }
            }
        };
        QCoro::waitFor(loop());
    } else {
        ctx.configStore().loadGlobalSettings();
        ctx.configStore().loadBatteryConfigs();
        fleet._initializeBatteryStates();
        fleet._startDataFetching();
        app.exec();
    }

    const double cpuPerCycleMs = (cpuSeconds() - cpuAtWarmup) * 1000.0 / cycles;
    const double wallPerCycleMs = double(wall.elapsed()) / cycles;
    const qint64 rssEnd = rssKiB();
    std::printf("%s%s, %d batteries (10 server, 10 module), %d cycles after %d warm-up\n",
                transportOnly ? "HTTP requests alone" : "fleet cycle",
                mqttPort > 0 ? " publishing to MQTT (discovery on)" : "", packs, cycles, warmup);
    std::printf("  CPU per cycle:   %.3f ms (goal <= 1.2 x the same requests through bench_fleet_floor)\n",
                cpuPerCycleMs);
    std::printf("  wall per cycle:  %.3f ms\n", wallPerCycleMs);
    std::printf(
        "  RSS after warm-up: %lld KiB, after %d cycles: %lld KiB, growth %lld KiB (goal < 1024 KiB)\n",
        static_cast<long long>(rssAtWarmup), cycles, static_cast<long long>(rssEnd),
        static_cast<long long>(rssEnd - rssAtWarmup));
    if (mqttPort > 0)
        std::printf("  MQTT connected at the end: %s\n",
                    ctx.mqttPublisher().client().isConnected() ? "yes" : "no");
    std::printf("  batteries not connected at cycle ends: %d\n", notConnected);
    return notConnected == 0 ? 0 : 1;
}

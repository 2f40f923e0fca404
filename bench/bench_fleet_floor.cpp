// The floor of a fleet cycle: the same 20 telemetry requests as fleet_cycle_bench (10 to the
// server, 10 straight to the modules, against ostreva-sim in its own process), made with a bare
// QNetworkAccessManager and nothing done with the replies but reading them. What the application
// spends above this is its own.
//
// The requests go one at a time, each sent when the one before has answered, as the poller must
// send them (one battery at a time, each request awaited before the next). With --all-at-once
// every request of a cycle is sent at once instead: a figure the poller is not allowed to reach,
// since spreading a cycle's requests over one wait saves wake-ups of both threads.
//
// With --period-ms the next cycle starts that long after one has ended, as the application's
// loop does, and the program runs until it is ended: the floor of the program left running in
// the tray. It prints the benchmark mark ("[bench] first-frame ...") when its first cycle ends.
//
// With --server, --modules and --token it polls a simulator that is already running (its server
// address, its modules' telemetry addresses joined by ",", its token) instead of its own.
//
//   bench_fleet_floor [--cycles N] [--warmup N] [--sim PATH] [--all-at-once 1] [--period-ms N]
//                     [--server URL --modules URL,URL,... --token TEXT]
#include "bench_marks.h"
#include "bench_support.h"
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace ostreva::bench;

namespace {

// Runs one cycle after another, the next cycle when all have answered.
class Cycler : public QObject {
public:
    Cycler(QList<QUrl> urls, int total, bool allAtOnce, int periodMs = -1)
        : m_urls(std::move(urls)), m_total(total), m_allAtOnce(allAtOnce), m_periodMs(periodMs) {}
    std::function<void(int done)> onCycle;
    void cycle() {
        if (!m_allAtOnce) {
            send(0);
            return;
        }
        m_pending = int(m_urls.size());
        for (const QUrl& url : m_urls) {
            QNetworkReply* reply = m_nam.get(QNetworkRequest(url));
            connect(reply, &QNetworkReply::finished, this, [this, reply] {
                reply->readAll();
                if (reply->error() != QNetworkReply::NoError)
                    ++failures;
                reply->deleteLater();
                if (--m_pending == 0) {
                    ++m_done;
                    onCycle(m_done);
                    if (m_done < m_total)
                        cycle();
                }
            });
        }
    }
    int failures = 0;

private:
    // Address i of a cycle, then the next one when it has answered.
    void send(qsizetype i) {
        QNetworkReply* reply = m_nam.get(QNetworkRequest(m_urls[i]));
        connect(reply, &QNetworkReply::finished, this, [this, reply, i] {
            reply->readAll();
            if (reply->error() != QNetworkReply::NoError)
                ++failures;
            reply->deleteLater();
            if (i + 1 < m_urls.size()) {
                send(i + 1);
                return;
            }
            ++m_done;
            onCycle(m_done);
            if (m_periodMs >= 0)
                QTimer::singleShot(m_periodMs, this, [this] { cycle(); });
            else if (m_done < m_total)
                cycle();
        });
    }

    QNetworkAccessManager m_nam;
    QList<QUrl> m_urls;
    int m_total;
    bool m_allAtOnce;
    int m_periodMs;
    int m_pending = 0;
    int m_done = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int cycles = 2000, warmup = 50;
    bool allAtOnce = false;
    int periodMs = -1;
    QString server, token = QStringLiteral("floorBenchToken1");
    QStringList modules;
    QString simPath = QStringLiteral(OSTREVA_SIM_PATH);
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cycles"))
            cycles = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--warmup"))
            warmup = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sim"))
            simPath = args[i + 1];
        else if (args[i] == QLatin1String("--server"))
            server = args[i + 1];
        else if (args[i] == QLatin1String("--modules"))
            modules = args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--token"))
            token = args[i + 1];
        else if (args[i] == QLatin1String("--period-ms"))
            periodMs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--all-at-once"))
            allAtOnce = args[i + 1] != QLatin1String("0");
    }

    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    if (server.isEmpty())
        sim.start(simPath, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--packs"),
                            QStringLiteral("20"), QStringLiteral("--token"), token,
                            QStringLiteral("--module-params-port"), QStringLiteral("0")});
    static const QRegularExpression serverLine(QStringLiteral("server on (\\S+)"));
    static const QRegularExpression moduleLine(QStringLiteral("module telemetry (http://[^,\\s]+)"));
    bool ready = !server.isEmpty();
    while (!ready && sim.waitForReadyRead(10000)) {
        while (sim.canReadLine()) {
            const QString line = QString::fromUtf8(sim.readLine()).trimmed();
            if (auto m = serverLine.match(line); m.hasMatch())
                server = m.captured(1);
            if (auto m = moduleLine.match(line); m.hasMatch())
                modules << m.captured(1);
            ready = ready || line.contains(QLatin1String("business account"));
        }
    }
    if (!ready || server.isEmpty() || modules.size() < 20) {
        std::fprintf(stderr, "could not start %s\n", qPrintable(simPath));
        return 2;
    }
    QObject::connect(&sim, &QProcess::readyRead, &sim, [&sim] { sim.readAll(); });

    QList<QUrl> urls;
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0)
            urls << QUrl(server +
                         QStringLiteral("/data.php?token=%1&unique_code=OSV%2").arg(token).arg(1001 + i));
        else
            urls << QUrl(modules[i]);
    }

    if (periodMs >= 0) {
        // Polling as the application does, until the process is ended.
        Cycler cycler(urls, 0, false, periodMs);
        cycler.onCycle = [](int done) {
            if (done == 1)
                ostreva::benchmarks::printFirstFrameMark();
        };
        cycler.cycle();
        return app.exec();
    }

    Cycler cycler(urls, warmup + cycles, allAtOnce);
    double cpuAtWarmup = 0;
    qint64 rssAtWarmup = 0;
    cycler.onCycle = [&](int done) {
        if (done == warmup) {
            cpuAtWarmup = cpuSeconds();
            rssAtWarmup = rssKiB();
        }
        if (done == warmup + cycles)
            app.quit();
    };
    cycler.cycle();
    app.exec();

    std::printf("fleet cycle floor, 20 bare requests (10 server, 10 module) %s, %d cycles after %d warm-up\n",
                allAtOnce ? "all at once" : "one at a time", cycles, warmup);
    std::printf("  CPU per cycle:   %.3f ms\n", (cpuSeconds() - cpuAtWarmup) * 1000.0 / cycles);
    std::printf("  RSS after warm-up: %lld KiB, growth %lld KiB\n", static_cast<long long>(rssAtWarmup),
                static_cast<long long>(rssKiB() - rssAtWarmup));
    std::printf("  failed requests: %d\n", cycler.failures);
    sim.kill();
    sim.waitForFinished(5000);
    return cycler.failures == 0 ? 0 : 1;
}

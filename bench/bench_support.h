#pragma once
// Helpers shared by the benchmark programs: the process's own CPU time and memory, and
// ostreva-sim started as a separate process.

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

namespace ostreva::bench {

// User plus system CPU time of this process, in seconds.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A size field of /proc/self/status ("VmRSS:", "VmHWM:") in KiB, or -1.
inline qint64 statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resident set size in KiB.
inline qint64 rssKiB() {
    return statusKiB("VmRSS:");
}

// ostreva-sim in its own process, on ephemeral ports; start() returns once it serves.
struct SimProcess {
    QProcess process;
    QString serverAddress;
    QStringList moduleHosts;

    bool start(const QString& program, const QString& token, int packs) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--packs"),
                                QString::number(packs), QStringLiteral("--token"), token,
                                QStringLiteral("--module-params-port"), QStringLiteral("0")});
        if (!process.waitForStarted(10000))
            return false;
        static const QRegularExpression server(QStringLiteral("server on (\\S+)"));
        static const QRegularExpression module(QStringLiteral("module telemetry http://([^:/]+):"));
        while (process.state() == QProcess::Running) {
            if (!process.canReadLine() && !process.waitForReadyRead(10000))
                return false;
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (auto m = server.match(line); m.hasMatch())
                    serverAddress = m.captured(1);
                if (auto m = module.match(line); m.hasMatch())
                    moduleHosts << m.captured(1);
                if (line.contains(QLatin1String("business account"))) {
                    // From here on the simulator logs a line per request: drain them.
                    QObject::connect(&process, &QProcess::readyRead, &process, [this] { process.readAll(); });
                    return !serverAddress.isEmpty() && moduleHosts.size() == packs;
                }
            }
        }
        return false;
    }
    ~SimProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace ostreva::bench

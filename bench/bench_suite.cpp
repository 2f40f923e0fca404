// Runs every benchmark of the program side by side with the floor (a bare Qt Widgets window built
// with the same settings) and prints one markdown table: the median of several runs for each
// figure, the floor's figure from the same run, and their ratio, then a line per aim.
//
// Started by bench/run (which builds everything in Release and provides an X server and a session
// bus). Processes are measured whole with the kernel's own accounting: CPU time from
// /proc/<pid>/stat (all threads, user + system), memory from /proc/<pid>/status (VmRSS, VmHWM),
// the first painted frame from the in-process mark of bench_marks.h.
//
//   bench_suite [--runs N] [--steady-runs N] [--seconds S] [--settle S] [--cycles N]
//               [--fleet-runs N] [--only startup,steady,detail,tray,fleet,mqtt,sim,history,health]
#include "core/battery_config.h"
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/prefs_store.h"
#include "services/fleet_poller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace ostreva;

namespace {

// ---------------------------------------------------------------------------------------------
// Small helpers

void progress(const QString& text) {
    // Progress goes to stderr because stdout carries the finished markdown table, so redirecting
    // stdout gives a clean report.
    std::fprintf(stderr, "[bench] %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Runs the event loop until done() holds or the time is up; blocks between events, so the
// harness itself stays off the CPU it is measuring.
bool pumpUntil(const std::function<bool()>& done, qint64 timeoutMs) {
    // WaitForMoreEvents sleeps until some event arrives. Without this timer a silent child would
    // leave the loop asleep past the deadline; with it the deadline and done() are looked at about
    // every 20 ms, so a timeout is noticed at most about one tick late.
    QTimer tick;
    tick.start(20);
    const QDeadlineTimer deadline(timeoutMs);
    // done() is asked before the deadline, so a condition that came true during the last wait
    // still counts as success even when the time has just run out.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pumpFor(qint64 ms) {
    // The condition never holds, so this ends by the deadline. It is used in place of a sleep
    // because the event loop keeps draining the children's pipes meanwhile. With 0 ms the deadline
    // has expired at once and no event is processed.
    pumpUntil([] { return false; }, ms);
}

qint64 monotonicNs() {
    // CLOCK_MONOTONIC has one origin for the whole machine, so a child can subtract this value
    // from its own reading. msSinceProcessStart() in bench_marks.h does that and must keep using
    // the same clock.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// CPU seconds (user + system, every thread) a live process has used so far.
std::optional<double> cpuSecondsOf(qint64 pid) {
    // The kernel counts in clock ticks, so the result moves in steps: at 100 ticks a second, 7
    // user and 5 system ticks give 0.12 s, and less than 10 ms of work may not show. A process
    // that has gone has no such file and gives nullopt.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.readAll();
    // The command name in parentheses may itself hold spaces or parentheses, so counting starts
    // behind the last ")". For "812 (my app) S 1 ..." the cut text begins at "S", which is field 3
    // at index 0; field n is therefore at index n - 3.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Index 12 is the highest one read below, so 13 fields are the least that will do.
    if (fields.size() < 13)
        return std::nullopt;
    // Fields 14 and 15 (utime, stime) are at 11 and 12 once the first two are cut off.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// How often the threads of a live process have been woken so far: the context switches of
// every thread (/proc/<pid>/task/*/status), each a return from a wait or a preemption.
std::optional<qint64> wakeupsOf(qint64 pid) {
    // One directory per thread. The counters belong to the threads, so the sum covers those alive
    // at this moment; callers take the difference of two sums.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return std::nullopt;
    qint64 total = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task) + QStringLiteral("/status"));
        if (!f.open(QIODevice::ReadOnly))
            continue; // a thread that ended in between
        // Both kinds of switch are added. "nonvoluntary_..." does not begin with "voluntary_...",
        // so each line is matched by one of the two tests and no count is added twice.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

// A line of /proc/<pid>/status in KiB (VmRSS, VmHWM), -1 when unknown.
qint64 statusKiB(qint64 pid, const char* key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon is part of the prefix, so a key cannot match a longer one that begins the same
    // way. A line "VmRSS:   51200 kB" is cut to "51200 kB", and the part before the space gives
    // 51200.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Takes its values by copy, since sorting would otherwise reorder the runs kept in a Figure. {3,
// 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    // No samples give NaN, not 0, so that an unmeasured figure cannot pass for a very good one.
    // number() prints it as "n/a".
    if (v.empty())
        return qQNaN();
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

QString cpuModel() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    // The first "model name" line is taken as the name of the whole machine. Where /proc/cpuinfo
    // has no such line, the result is "unknown".
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown");
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // The file also holds process counts; the first three words are the averages over 1, 5 and 15
    // minutes. "0.52 0.58 0.59 1/467 9120" becomes "0.52 0.58 0.59".
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// ---------------------------------------------------------------------------------------------
// A measured child process: its output is drained continuously (so it never blocks on a full
// pipe) and scanned for the benchmark marks.

class Child {
public:
    explicit Child(QString name) : m_name(std::move(name)) {}
    // Ends the process on every way out of a measuring function, so an early return after a failed
    // step leaves no child running beside the next measurement.
    ~Child() { stop(); }
    // The handler connected in start() holds this object's address, so a Child must stay where it
    // was made. steadyOnce() keeps its children behind unique_ptr for that reason.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Called for each complete line after the marks in it have been taken. It runs from the event
    // loop, inside drain(), so whatever it refers to must live as long as it is set.
    std::function<void(const QString&)> onLine;

    // `env` is a copy: the benchmark variables added here reach this child alone and not the
    // environment the caller uses for the next one.
    bool start(const QString& program, const QStringList& args, QProcessEnvironment env) {
        env.insert(QStringLiteral("OSTREVA_BENCH_MARKS"), QStringLiteral("1"));
        // The marks are written to stderr and the benchmarks' figures to stdout. Merging them lets
        // one pipe and one parser serve both; unmerged, readAllStandardOutput() would not see the
        // marks.
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        // Connected before the process starts, so that its first output already has a reader.
        QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, &m_proc, [this] { drain(); });
        // The moment of the start, as close to fork() as the harness can take it.
        env.insert(QStringLiteral("OSTREVA_BENCH_T0_NS"), QString::number(monotonicNs()));
        // The environment is fixed when the process is started, so the time stamp has to be put in
        // before start() and counts the little work up to the fork as start-up time.
        m_proc.setProcessEnvironment(env);
        m_proc.start(program, args);
        // Blocks for at most 10 s. After a true result the process has been started, which the
        // later running() tests build on: they take any other state as an ended child.
        if (!m_proc.waitForStarted(10000)) {
            progress(
                QStringLiteral("%1: could not start %2 (%3)").arg(m_name, program, m_proc.errorString()));
            return false;
        }
        return true;
    }

    // Waits for "[bench] first-frame ms=.. rss_kb=..".
    bool waitFirstFrame(qint64 timeoutMs = 60000) {
        // The wait also ends when the process dies, so a crash is reported at once and not after
        // the full timeout. pumpUntil() then returns true without a mark, which is why the mark is
        // tested again behind it.
        const bool ok =
            pumpUntil([this] { return m_firstFrameMs >= 0 || !running(); }, timeoutMs) && m_firstFrameMs >= 0;
        if (!ok)
            progress(QStringLiteral("%1: no first frame; last output:\n%2")
                         .arg(m_name, m_tail.join(QLatin1Char('\n'))));
        return ok;
    }
    bool waitLine(const QString& text, qint64 timeoutMs) {
        // `text` must be a whole line as printed, "[bench] " included, since m_seen is searched
        // for equal entries and holds nothing but such lines. A line that arrived before this call
        // counts too. As in waitFirstFrame(), the second test tells the line from the death of the
        // process.
        const bool ok = pumpUntil([&] { return m_seen.contains(text) || !running(); }, timeoutMs) &&
                        m_seen.contains(text);
        if (!ok)
            progress(QStringLiteral("%1: no \"%2\"; last output:\n%3")
                         .arg(m_name, text, m_tail.join(QLatin1Char('\n'))));
        return ok;
    }
    bool waitFinished(qint64 timeoutMs) {
        // Waiting in the event loop keeps drain() running, so a benchmark that prints a lot is
        // read while it works.
        return pumpUntil([this] { return !running(); }, timeoutMs);
    }

    void stop() {
        // Makes a second call harmless: the destructor calls stop() again after an explicit stop.
        if (m_proc.state() == QProcess::NotRunning)
            return;
        // Asks first, so that the program can close in its own way, and kills it only if it is
        // still there after 5 s. Stopping a stubborn child can thus block for up to 10 s.
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

    bool running() const { return m_proc.state() == QProcess::Running; }
    // QProcess gives 0 once the process has ended. There is no /proc/0, so the readers above then
    // answer nullopt or -1.
    qint64 pid() const { return m_proc.processId(); }
    int exitCode() const { return m_proc.exitCode(); }
    double firstFrameMs() const { return m_firstFrameMs; }
    qint64 firstFrameRssKiB() const { return m_firstFrameRss; }
    double firstFrameCpuMs() const { return m_firstFrameCpuMs; }
    const QString& output() const { return m_all; }
    const QString& name() const { return m_name; }
    // To be set before start(), or the first lines are missing from output(). It is off unless
    // asked for, so a long-running child leaves just its short tail in memory.
    void keepOutput(bool keep) { m_keepAll = keep; }

private:
    void drain() {
        // A read may end anywhere, even inside a UTF-8 character, so bytes are gathered here and
        // decoded one whole line at a time. "[bench] fir" stays in m_partial until "st-frame
        // ms=...\n" has arrived.
        m_partial += m_proc.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_partial.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_partial.left(nl)).trimmed();
            m_partial.remove(0, nl + 1);
            handle(line);
        }
    }
    void handle(const QString& line) {
        // The format printed by printFirstFrameMark() in bench_marks.h; the two must change
        // together. The CPU figure is optional, and a mark without it still counts as a first
        // frame.
        static const QRegularExpression mark(
            QStringLiteral("^\\[bench\\] first-frame ms=([-\\d.]+) rss_kb=(-?\\d+)(?: cpu_ms=([\\d.]+))?"));
        // The first mark wins; a later one does not overwrite the figures of the first frame.
        if (auto m = mark.match(line); m.hasMatch() && m_firstFrameMs < 0) {
            m_firstFrameMs = m.captured(1).toDouble();
            m_firstFrameRss = m.captured(2).toLongLong();
            // NaN stands for "not given", so that a missing CPU figure does not enter a median as
            // 0 ms.
            m_firstFrameCpuMs = m.hasCaptured(3) ? m.captured(3).toDouble() : qQNaN();
        }
        // Marks are kept for the whole life of the child, apart from the tail, which forgets them
        // after a dozen further lines.
        if (line.startsWith(QLatin1String("[bench] ")))
            m_seen << line;
        m_tail << line;
        // The last 12 lines are enough to show in a failure message why a child gave no mark.
        if (m_tail.size() > 12)
            m_tail.removeFirst();
        if (m_keepAll)
            m_all += line + QLatin1Char('\n');
        if (onLine)
            onLine(line);
    }

    QString m_name;
    QProcess m_proc;
    QByteArray m_partial;
    QStringList m_tail;
    QStringList m_seen;
    QString m_all;
    bool m_keepAll = false;
    // Negative means that no mark has been seen yet; handle() and waitFirstFrame() both test for
    // it.
    double m_firstFrameMs = -1;
    qint64 m_firstFrameRss = -1;
    double m_firstFrameCpuMs = qQNaN();
};

// ---------------------------------------------------------------------------------------------
// The simulator next to the application, and homes holding the application's preferences.

struct Sim {
    // The simulator lives exactly as long as this object: Child's destructor ends it. Homes and
    // processes that use its addresses are only of use while it stands.
    Child child{QStringLiteral("ostreva-sim")};
    QString serverAddress;
    // Filled together with moduleTelemetry from the same output lines, so index i means the same
    // module in both lists. AppHome takes entry i for pack i.
    QStringList moduleHosts;
    QStringList moduleTelemetry;

    bool start(const QString& program, int packs, const QStringList& extra = {}) {
        // The simulator is started with port 0, so no port is known beforehand and the addresses
        // have to be read from its output.
        static const QRegularExpression server(QStringLiteral("server on (\\S+)"));
        static const QRegularExpression module(
            QStringLiteral("module telemetry (http://([^:/]+):\\d+/\\S*)"));
        child.onLine = [this](const QString& line) {
            if (auto m = server.match(line); m.hasMatch())
                serverAddress = m.captured(1);
            if (auto m = module.match(line); m.hasMatch()) {
                // A trailing comma belongs to the printed sentence, not to the address. It would
                // also add an empty part when the addresses are joined with "," for the polling
                // floor.
                moduleTelemetry << m.captured(1).remove(QRegularExpression(QStringLiteral(",$")));
                moduleHosts << m.captured(2);
            }
        };
        bool ready = false;
        // The first handler is wrapped, not replaced: each line is searched for addresses first
        // and then for the line that ends the wait. An address on that same line would still be
        // found.
        const auto watch = child.onLine;
        child.onLine = [watch, &ready](const QString& line) {
            watch(line);
            if (line.contains(QLatin1String("business account")))
                ready = true;
        };
        QStringList args{QStringLiteral("--packs"),
                         QString::number(packs),
                         QStringLiteral("--port"),
                         QStringLiteral("0"),
                         QStringLiteral("--module-params-port"),
                         QStringLiteral("0")};
        if (!child.start(program, args + extra, QProcessEnvironment::systemEnvironment()))
            return false;
        // Gives up after 20 s, or at once when the simulator ends. The second test of `ready`
        // tells those cases from success.
        const bool ok = pumpUntil([&] { return ready || !child.running(); }, 20000) && ready;
        // The handler refers to the local `ready`, so it must be gone before this function
        // returns. Lines printed later are still drained but no longer searched, so an address has
        // to be printed before the wait ends to be known.
        child.onLine = nullptr;
        if (!ok || serverAddress.isEmpty())
            progress(QStringLiteral("the simulator did not come up"));
        return ok && !serverAddress.isEmpty();
    }
};

// A private HOME with the application's preference file: `batteries` configured packs of the
// simulator, every other one read straight from its module, the rest through the server.
class AppHome {
public:
    AppHome(const Sim& sim, int batteries) {
        const QString configDir = m_dir.path() + QStringLiteral("/config");
        // The path below "config" has to be the one the application looks up under
        // XDG_CONFIG_HOME, which environment() sets to the same directory. If the two drift apart
        // the application starts with no batteries and the figures are those of an empty home.
        const QString path = configDir + QStringLiteral("/Ostreva/Ostreva-BMS/preferences.json");
        QDir().mkpath(QFileInfo(path).path());
        if (batteries == 0)
            return; // no preference file at all: a first start
        auto prefs = PrefsStore::openFile(path);
        Json configs = Json::array();
        QStringList ids;
        for (int i = 0; i < batteries; ++i) {
            // Odd positions go to the module, even ones to the server: 20 packs give 10 of each,
            // like the 20 requests of bench_fleet_floor. A pack for which the simulator named no
            // module falls back to the server.
            const bool viaModule = i % 2 == 1 && i < sim.moduleHosts.size();
            // The same ids are stored below as the batteries of the System Overview, so each has
            // to be kept as it is made.
            ids << BatteryConfig::newId();
            // The unique codes run from OSV1001, so 20 packs end at OSV1020, as in the requests of
            // bench_fleet_floor. The alert rules below build the code by the same sum.
            configs.push_back(
                BatteryConfig(ids.back(), QStringLiteral("OSV%1").arg(1001 + i),
                              QStringLiteral("Pack %1").arg(i + 1), true,
                              viaModule ? ConnectionMethod::customDNS : ConnectionMethod::directServer,
                              viaModule ? sim.moduleHosts[i] : QString(), viaModule)
                    .toJson());
        }
        prefs->set(prefkeys::batteryConfigs, dumpJson(configs));
        prefs->set(prefkeys::baseUrl, sim.serverAddress);
        // The System Overview open and combining every pack, so that its power flow runs, as
        // someone watching the whole fleet would keep it.
        prefs->set(prefkeys::summaryBatteryIds, ids);
        prefs->set(prefkeys::openOverviewOnStartup, true);
        prefs->set(prefkeys::gridVoltage, QStringLiteral("230"));
        // One alert rule per pack, so that every cycle's readings are evaluated as a user's would be
        // (a threshold no simulated pack reaches: no notification is raised).
        Json rules = Json::array();
        for (int i = 0; i < batteries; ++i)
            rules.push_back(Json{{"batteryUniqueCode", toStd(QStringLiteral("OSV%1").arg(1001 + i))},
                                 {"stateTrigger", "any"},
                                 {"sensorType", "state_of_charge"},
                                 {"thresholdValue", -1.0},
                                 {"customMessage", "Pack empty"},
                                 {"recurrence", "always"},
                                 {"isActive", true},
                                 {"sendEmail", false},
                                 {"emailAddress", ""}});
        prefs->set(prefkeys::notificationRules, dumpJson(rules));
        m_ok = prefs->lastWriteOk();
    }
    // Also false when the temporary directory could not be made, in which case nothing under it
    // could be written.
    bool ok() const { return m_ok && m_dir.isValid(); }

    QProcessEnvironment environment() const {
        // Starts from the harness's own environment, because the program still needs the display
        // and the session bus from it. The home and XDG directories are then redirected, so a run
        // neither reads nor changes the preferences of the user who started it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
        return env;
    }

private:
    // Removed with its contents when the AppHome goes, so the AppHome has to outlive the processes
    // started with its environment.
    QTemporaryDir m_dir;
    bool m_ok = true;
};

// ---------------------------------------------------------------------------------------------
// The table

struct Figure {
    QString name;
    QString unit;
    // One value per run. In the rows that describe a floor of their own, such as the moving dot or
    // the window with text, that program's values stand here as the measured side.
    std::vector<double> app;
    std::vector<double> floor; // empty: no floor for this figure
    int decimals = 1;
    QString note;

    // Both medians are NaN when there is no sample. Comparisons with NaN are false, so callers
    // look at whether the vectors are empty before they use a verdict.
    double appMedian() const { return median(app); }
    double floorMedian() const { return median(floor); }
};

QString number(double v, int decimals) {
    // Reached when runs took place but a figure was missing from their output.
    if (qIsNaN(v))
        return QStringLiteral("n/a");
    return QString::number(v, 'f', decimals);
}

QString runsText(size_t n) {
    if (n == 0)
        return QStringLiteral("not measured");
    return n == 1 ? QStringLiteral("1 run") : QStringLiteral("median of %1").arg(n);
}

struct Options {
    // Three counts for parts of very different length: `runs` repeats start-up, simulator, history
    // and health; `steadyRuns` the home, detail and tray windows; `fleetRuns` the fleet cycles
    // with and without MQTT.
    int runs = 3;
    int steadyRuns = 1;
    int seconds = 60;
    int settle = 5;
    int cycles = 2000;
    int fleetRuns = 1;
    int simSeconds = 5;
    // Empty means every part. A name has to match a part exactly; one that matches none selects
    // nothing.
    QStringList only;
    bool wants(const QString& part) const { return only.isEmpty() || only.contains(part); }
};

struct Paths {
    // The paths are compiled in by the build, so the suite runs the programs built along with it
    // and not whatever is installed.
    QString app = QStringLiteral(OSTREVA_APP_PATH);
    QString sim = QStringLiteral(OSTREVA_SIM_PATH);
    QString floor = QStringLiteral(OSTREVA_FLOOR_PATH);
    QString floorDot = QStringLiteral(OSTREVA_FLOOR_DOT_PATH);
    QString detail = QStringLiteral(OSTREVA_DETAIL_PATH);
    QString fleet = QStringLiteral(OSTREVA_FLEET_PATH);
    QString simBench = QStringLiteral(OSTREVA_SIM_BENCH_PATH);
    QString fleetFloor = QStringLiteral(OSTREVA_FLEET_FLOOR_PATH);
    QString history = QStringLiteral(OSTREVA_HISTORY_PATH);
    QString health = QStringLiteral(OSTREVA_HEALTH_PATH);
};

// ---------------------------------------------------------------------------------------------
// Figures

struct StartupSample {
    double ms = qQNaN();
    double rssMiB = qQNaN();
    double cpuMs = qQNaN();
};

std::optional<StartupSample> startOnce(const QString& name, const QString& program,
                                       const QProcessEnvironment& env, const QStringList& args = {}) {
    // A failure at any step returns nullopt and the destructor ends the child; the reason has been
    // printed by then.
    Child c(name);
    if (!c.start(program, args, env) || !c.waitFirstFrame())
        return std::nullopt;
    // The child reports KiB: 51200 KiB becomes 50.0 MiB. The values were taken inside the child at
    // its mark, so it makes no difference how long the harness takes to read them.
    StartupSample s{c.firstFrameMs(), double(c.firstFrameRssKiB()) / 1024.0, c.firstFrameCpuMs()};
    c.stop();
    return s;
}

struct SteadySample {
    // NaN where /proc could not be read; the memory fields are in MiB.
    double cpuS = qQNaN();
    double peakMiB = qQNaN();
    double endMiB = qQNaN();
    double wakeupsPerMinute = qQNaN();
};

// Starts every process, waits for its first frame (and readyLine when given), lets it settle,
// then measures CPU over the window and the peak memory at its end. The processes run side by
// side, so the floor sees the same machine as the application.
struct SteadyProc {
    QString name;
    QString program;
    QStringList args;
    QProcessEnvironment env;
    // A "[bench] ..." line to wait for after the first frame, or empty when the first frame is
    // enough.
    QString readyLine;
};

std::optional<std::vector<SteadySample>> steadyOnce(const std::vector<SteadyProc>& procs, const Options& o) {
    // The samples returned are in the order of `procs`, and the callers pick them by position.
    std::vector<std::unique_ptr<Child>> children;
    for (const SteadyProc& p : procs) {
        children.push_back(std::make_unique<Child>(p.name));
        if (!children.back()->start(p.program, p.args, p.env))
            return std::nullopt;
    }
    // The processes are already running side by side here, so waiting for one after the other
    // costs no extra time; the event loop reads the output of the others meanwhile.
    for (size_t i = 0; i < procs.size(); ++i) {
        if (!children[i]->waitFirstFrame())
            return std::nullopt;
        if (!procs[i].readyLine.isEmpty() && !children[i]->waitLine(procs[i].readyLine, 30000))
            return std::nullopt;
    }
    // The settle time starts when the last process is ready, which keeps start-up work out of the
    // window for all of them.
    pumpFor(qint64(o.settle) * 1000);
    std::vector<double> cpu0;
    std::vector<qint64> wake0;
    for (auto& c : children) {
        // An unreadable start value becomes NaN, which makes the difference below NaN as well and
        // not a number that looks measured. Wake-ups are whole numbers, so -1 marks them instead.
        cpu0.push_back(cpuSecondsOf(c->pid()).value_or(qQNaN()));
        wake0.push_back(wakeupsOf(c->pid()).value_or(-1));
    }
    pumpFor(qint64(o.seconds) * 1000);
    std::vector<SteadySample> out;
    for (size_t i = 0; i < children.size(); ++i) {
        auto& c = children[i];
        // An ended process has no counters left to read. One lost process spoils the comparison,
        // so the whole run is given up.
        if (!c->running()) {
            progress(QStringLiteral("%1 ended during the measurement").arg(c->name()));
            return std::nullopt;
        }
        SteadySample s;
        // CPU counters run from the start of the process, so the window is the difference of two
        // readings.
        s.cpuS = cpuSecondsOf(c->pid()).value_or(qQNaN()) - cpu0[i];
        // VmHWM is the highest value since the process started, so this peak includes start-up and
        // the settle time, unlike the CPU figure, which covers the window alone.
        s.peakMiB = double(statusKiB(c->pid(), "VmHWM")) / 1024.0;
        s.endMiB = double(statusKiB(c->pid(), "VmRSS")) / 1024.0;
        // Scaled to a minute so that windows of other lengths can be compared: 100 wake-ups in 20
        // s give 100 * 60 / 20 = 300. `seconds` is at least 1 by the way the arguments are read.
        if (const auto w = wakeupsOf(c->pid()); w && wake0[i] >= 0)
            s.wakeupsPerMinute = double(*w - wake0[i]) * 60.0 / o.seconds;
        out.push_back(s);
    }
    // Stopped only after the last reading, so that no process is measured while another shuts
    // down.
    for (auto& c : children)
        c->stop();
    return out;
}

struct FleetSample {
    // Read from what the benchmark prints about itself, not from /proc.
    double cpuMsPerCycle = qQNaN();
    double growthKiB = qQNaN();
    double rssEndKiB = qQNaN();
};

std::optional<FleetSample> fleetOnce(const QString& program, const QString& simPath, const Options& o,
                                     const QStringList& extra = {}) {
    Child c(QFileInfo(program).fileName());
    // Needed because the figures are searched for in the whole output after the end, and the
    // 12-line tail could have lost them.
    c.keepOutput(true);
    // The program is handed the simulator's path and runs against its own simulator, so no shared
    // one has to be up. `extra` comes last and adds switches such as --all-at-once.
    if (!c.start(program,
                 QStringList{QStringLiteral("--cycles"), QString::number(o.cycles), QStringLiteral("--sim"),
                             simPath} +
                     extra,
                 QProcessEnvironment::systemEnvironment()))
        return std::nullopt;
    if (!c.waitFinished(15 * 60 * 1000)) {
        progress(QStringLiteral("%1 did not finish").arg(c.name()));
        return std::nullopt;
    }
    // These texts are printed by bench_fleet_floor among others; a change of wording there has to
    // be made here too. The growth may be negative when memory was given back.
    static const QRegularExpression cpu(QStringLiteral("CPU per cycle:\\s+([\\d.]+) ms"));
    static const QRegularExpression growth(QStringLiteral("growth (-?\\d+) KiB"));
    const auto mc = cpu.match(c.output());
    const auto mg = growth.match(c.output());
    // Two grades of failure: without the figures there is no sample, but a non-zero exit with both
    // figures present is reported and the sample kept. bench_fleet_floor ends with 1 in that way
    // when some requests failed.
    if (!mc.hasMatch() || !mg.hasMatch() || c.exitCode() != 0) {
        progress(QStringLiteral("%1 failed:\n%2").arg(c.name(), c.output()));
        if (!mc.hasMatch() || !mg.hasMatch())
            return std::nullopt;
    }
    // Not each program prints this line: bench_fleet_floor has no such text, so its value stays
    // NaN. It is used for the MQTT comparison, which runs the other program.
    static const QRegularExpression end(QStringLiteral("after \\d+ cycles: (\\d+) KiB"));
    const auto me = end.match(c.output());
    return FleetSample{mc.captured(1).toDouble(), mg.captured(1).toDouble(),
                       me.hasMatch() ? me.captured(1).toDouble() : qQNaN()};
}

// The simulator's own throughput benchmark (sim_telemetry_bench): the server's telemetry path and
// one module's, each under keep-alive load from a second thread.
struct SimRates {
    double server = qQNaN();
    double module = qQNaN();
};

std::optional<SimRates> simThroughputOnce(const Paths& paths, const Options& o) {
    Child c(QStringLiteral("sim_telemetry_bench"));
    c.keepOutput(true);
    // The one argument is the length of the load in seconds; the limit of 120 s leaves ample room
    // for the default of 5 s.
    if (!c.start(paths.simBench, {QString::number(o.simSeconds)}, QProcessEnvironment::systemEnvironment()) ||
        !c.waitFinished(120000))
        return std::nullopt;
    // \S+ skips the address or path after the word, \s+ the padding: "server /x   5200.5
    // replies/s" gives 5200.5.
    static const QRegularExpression server(QStringLiteral("server \\S+\\s+([\\d.]+) replies/s"));
    static const QRegularExpression module(QStringLiteral("module \\S+\\s+([\\d.]+) replies/s"));
    const auto ms = server.match(c.output());
    const auto mm = module.match(c.output());
    if (!ms.hasMatch() || !mm.hasMatch()) {
        progress(QStringLiteral("sim_telemetry_bench gave no rates:\n%1").arg(c.output()));
        return std::nullopt;
    }
    return SimRates{ms.captured(1).toDouble(), mm.captured(1).toDouble()};
}

// The local history at two years of 20 batteries (history_bench): file size, CPU per written cycle,
// one upkeep step, the 30-day chart.
struct HistorySample {
    double fileMiB = qQNaN();
    double insertMs = qQNaN();
    double upkeepMs = qQNaN();
    double chartMs = qQNaN();
};

std::optional<HistorySample> historyOnce(const Paths& paths) {
    Child c(QStringLiteral("history_bench"));
    c.keepOutput(true);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Draws in memory, so no window of this benchmark appears on the X server. Set in the child's
    // environment alone.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!c.start(paths.history, {}, env) || !c.waitFinished(15 * 60 * 1000))
        return std::nullopt;
    // Takes the first number the pattern captures, or NaN, so that one missing line does not lose
    // the other figures.
    const auto grab = [&](const char* pattern) {
        const auto m = QRegularExpression(QLatin1String(pattern)).match(c.output());
        return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
    };
    HistorySample s{grab("file MiB=([\\d.]+)"), grab("insert cpu-ms per cycle=([\\d.]+)"),
                    grab("upkeep step ms=([\\d.]+)"), grab("chart-30d ms=([\\d.]+)")};
    // The file size and the chart are what a usable run must have; without either the run is given
    // up. Another missing figure stays NaN and is shown as "n/a".
    if (qIsNaN(s.fileMiB) || qIsNaN(s.chartMs)) {
        progress(QStringLiteral("history_bench failed:\n%1").arg(c.output()));
        return std::nullopt;
    }
    return s;
}

// The Health screen over two years of one battery (health_bench): opening it, and the health
// watch's CPU per fleet cycle of 20 batteries.
struct HealthSample {
    double openMs = qQNaN();
    double watchMs = qQNaN();
};

std::optional<HealthSample> healthOnce(const Paths& paths) {
    Child c(QStringLiteral("health_bench"));
    c.keepOutput(true);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!c.start(paths.health, {}, env) || !c.waitFinished(15 * 60 * 1000))
        return std::nullopt;
    // The same lookup as in historyOnce(), on this benchmark's output. Here both figures are
    // required.
    const auto grab = [&](const char* pattern) {
        const auto m = QRegularExpression(QLatin1String(pattern)).match(c.output());
        return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
    };
    HealthSample s{grab("open ms=([\\d.]+)"), grab("watch cpu-ms per cycle=([\\d.]+)")};
    if (qIsNaN(s.openMs) || qIsNaN(s.watchMs)) {
        progress(QStringLiteral("health_bench failed:\n%1").arg(c.output()));
        return std::nullopt;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the word after the option and moves `i` past it, so the loop does not read it as
        // an option. At the end of the line it gives an empty text, which toInt() turns into 0 and
        // std::max lifts to the smallest allowed value: a final "--runs" means one run.
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--runs"))
            o.runs = std::max(1, next().toInt());
        else if (a == QLatin1String("--steady-runs"))
            o.steadyRuns = std::max(1, next().toInt());
        else if (a == QLatin1String("--seconds"))
            o.seconds = std::max(1, next().toInt());
        else if (a == QLatin1String("--settle"))
            o.settle = std::max(0, next().toInt());
        else if (a == QLatin1String("--cycles"))
            o.cycles = std::max(1, next().toInt());
        else if (a == QLatin1String("--fleet-runs"))
            o.fleetRuns = std::max(1, next().toInt());
        else if (a == QLatin1String("--only"))
            o.only = next().split(QLatin1Char(','), Qt::SkipEmptyParts);
        else {
            // An unknown word stops the suite before anything is measured, so a mistyped option
            // cannot cost a long run with the wrong settings.
            std::fprintf(
                stderr,
                "usage: bench_suite [--runs N] [--steady-runs N] [--seconds S] [--settle S] [--cycles N]\n"
                "                   [--fleet-runs N] [--only "
                "startup,steady,detail,tray,fleet,mqtt,sim,history,health]\n");
            return 2;
        }
    }
    const Paths paths;
    // Taken before any child starts, so it shows what else the machine was doing; the value at the
    // end includes the suite's own work.
    const QString loadBefore = loadAverage();
    QElapsedTimer total;
    total.start();

    std::vector<Figure> figures;
    // Declared for all parts, whether chosen or not: a figure whose part did not run keeps an
    // empty `app` and is left out of the table.
    Figure cpuFf0, cpuFf20, ff20, rssFf0, rssFf20, ff0, textFf, textCpuFf, textRss, homeCpu, homeRss, dotCpu,
        slowDotCpu, detailCpu, detailRss, fleetCpu, fleetParallel, fleetGrowth, simServer, simModule, trayCpu,
        trayWakeups;
    // The braces follow the order of Figure's members: name, unit, the two empty sample lists,
    // decimals, note. A member added in the middle would shift them all.
    ff0 = {QStringLiteral("Start-up: first frame, no batteries"), QStringLiteral("ms"), {}, {}, 1, {}};
    ff20 = {QStringLiteral("Start-up: first frame, 20 batteries (simulator running)"),
            QStringLiteral("ms"),
            {},
            {},
            1,
            {}};
    cpuFf0 = {
        QStringLiteral("Start-up: CPU to first frame, no batteries"), QStringLiteral("ms"), {}, {}, 1, {}};
    cpuFf20 = {
        QStringLiteral("Start-up: CPU to first frame, 20 batteries"), QStringLiteral("ms"), {}, {}, 1, {}};
    rssFf0 = {
        QStringLiteral("Start-up: RSS at first frame, no batteries"), QStringLiteral("MiB"), {}, {}, 1, {}};
    rssFf20 = {
        QStringLiteral("Start-up: RSS at first frame, 20 batteries"), QStringLiteral("MiB"), {}, {}, 1, {}};
    // The bare window with one line of text: what any window that shows text pays before its
    // first frame (the font configuration, one font matched, loaded and shaped).
    textFf = {QStringLiteral("Start-up: first frame, bare window with one line of text"),
              QStringLiteral("ms"),
              {},
              {},
              1,
              {}};
    textCpuFf = {QStringLiteral("Start-up: CPU to first frame, bare window with one line of text"),
                 QStringLiteral("ms"),
                 {},
                 {},
                 1,
                 {}};
    textRss = {
        QStringLiteral("Bare window with one line of text: peak RSS"), QStringLiteral("MiB"), {}, {}, 1, {}};
    homeCpu = {
        QStringLiteral("Home screen, 20 live batteries, System Overview open: CPU over %1 s").arg(o.seconds),
        QStringLiteral("s"),
        {},
        {},
        3,
        {}};
    dotCpu = {QStringLiteral("Bare window moving one dot, a frame every 50 ms: CPU over %1 s").arg(o.seconds),
              QStringLiteral("s"),
              {},
              {},
              3,
              {}};
    slowDotCpu = {
        QStringLiteral("Bare window moving one dot, a frame every 100 ms: CPU over %1 s").arg(o.seconds),
        QStringLiteral("s"),
        {},
        {},
        3,
        {}};
    homeRss = {
        QStringLiteral("Home screen, 20 live batteries: peak RSS"), QStringLiteral("MiB"), {}, {}, 1, {}};
    detailCpu = {QStringLiteral("Detail screen open: CPU over %1 s").arg(o.seconds),
                 QStringLiteral("s"),
                 {},
                 {},
                 3,
                 {}};
    detailRss = {QStringLiteral("Detail screen open: peak RSS"), QStringLiteral("MiB"), {}, {}, 1, {}};
    fleetCpu = {QStringLiteral("Fleet cycle, 20 batteries on loopback: CPU per cycle"),
                QStringLiteral("ms"),
                {},
                {},
                3,
                {}};
    fleetParallel = {QStringLiteral("Bare QNetworkAccessManager, the 20 requests all at once: CPU per cycle"),
                     QStringLiteral("ms"),
                     {},
                     {},
                     3,
                     {}};
    fleetGrowth = {QStringLiteral("Fleet cycle: RSS growth over %1 cycles").arg(o.cycles),
                   QStringLiteral("KiB"),
                   {},
                   {},
                   0,
                   {}};
    trayCpu = {QStringLiteral("Hidden in the tray, 20 live batteries: CPU over %1 s").arg(o.seconds),
               QStringLiteral("s"),
               {},
               {},
               3,
               {}};
    trayWakeups = {QStringLiteral("Hidden in the tray, 20 live batteries: wake-ups per minute"),
                   QStringLiteral("1/min"),
                   {},
                   {},
                   0,
                   {}};
    simServer = {QStringLiteral("Simulator: server telemetry replies per second on loopback"),
                 QStringLiteral("1/s"),
                 {},
                 {},
                 0,
                 {}};
    simModule = {QStringLiteral("Simulator: module telemetry replies per second on loopback"),
                 QStringLiteral("1/s"),
                 {},
                 {},
                 0,
                 {}};

    // One simulator serves the four parts that show or poll live batteries. It is held by pointer
    // so that it can be ended before the parts that do not use it.
    std::unique_ptr<Sim> sim;
    if (o.wants(QStringLiteral("startup")) || o.wants(QStringLiteral("steady")) ||
        o.wants(QStringLiteral("detail")) || o.wants(QStringLiteral("tray"))) {
        progress(QStringLiteral("starting the simulator with 20 packs"));
        sim = std::make_unique<Sim>();
        if (!sim->start(paths.sim, 20))
            return 1;
    }
    // The floor programs read no application preferences, so they run in the harness's own
    // environment.
    const QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();

    if (o.wants(QStringLiteral("startup"))) {
        AppHome home0(*sim, 0), home20(*sim, 20);
        if (!home0.ok() || !home20.ok()) {
            progress(QStringLiteral("could not write the preference files"));
            return 1;
        }
        // One unmeasured start of each fills the file cache; then the three take turns, so that
        // a noisy moment of the machine falls on all of them alike.
        for (int run = 0; run <= o.runs; ++run) {
            progress(run == 0 ? QStringLiteral("start-up: warm-up starts")
                              : QStringLiteral("start-up: run %1 of %2").arg(run).arg(o.runs));
            const auto f = startOnce(QStringLiteral("floor window"), paths.floor, bare);
            pumpFor(300);
            const auto t = startOnce(QStringLiteral("floor window with text"), paths.floor, bare,
                                     {QStringLiteral("--text")});
            pumpFor(300);
            const auto a0 =
                startOnce(QStringLiteral("application, no batteries"), paths.app, home0.environment());
            pumpFor(300);
            const auto a20 =
                startOnce(QStringLiteral("application, 20 batteries"), paths.app, home20.environment());
            pumpFor(300);
            // Looked at after the round has been tried in full, so the messages of each failing
            // program are on stderr before the suite gives up.
            if (!f || !t || !a0 || !a20)
                return 1;
            if (run == 0)
                continue;
            // The window with text has a row of its own with the bare window as its floor, and its
            // medians are shown again beside the start-up aims.
            textFf.app.push_back(t->ms);
            textCpuFf.app.push_back(t->cpuMs);
            textFf.floor.push_back(f->ms);
            textCpuFf.floor.push_back(f->cpuMs);
            // One start of the bare window per round serves as the floor of both application
            // figures, so floor and application values of a round come from the same moment of the
            // machine.
            for (Figure* fig : {&ff0, &ff20}) {
                fig->floor.push_back(f->ms);
            }
            for (Figure* fig : {&rssFf0, &rssFf20})
                fig->floor.push_back(f->rssMiB);
            for (Figure* fig : {&cpuFf0, &cpuFf20})
                fig->floor.push_back(f->cpuMs);
            cpuFf0.app.push_back(a0->cpuMs);
            cpuFf20.app.push_back(a20->cpuMs);
            ff0.app.push_back(a0->ms);
            ff20.app.push_back(a20->ms);
            rssFf0.app.push_back(a0->rssMiB);
            rssFf20.app.push_back(a20->rssMiB);
        }
    }

    if (o.wants(QStringLiteral("steady"))) {
        AppHome home20(*sim, 20);
        for (int run = 1; run <= o.steadyRuns; ++run) {
            progress(QStringLiteral("home screen with 20 live batteries next to the idle floor window and "
                                    "the moving-dot floor, %1 s (run %2 of %3)")
                         .arg(o.seconds)
                         .arg(run)
                         .arg(o.steadyRuns));
            // The samples are picked by position below: 0 the application, 1 the bare window, 2
            // the dot at its default rate, 3 the window with text, 4 the dot at 100 ms. A process
            // put in the middle shifts those numbers.
            const auto r = steadyOnce(
                {{QStringLiteral("application, 20 batteries"), paths.app, {}, home20.environment(), {}},
                 {QStringLiteral("floor window"), paths.floor, {}, bare, {}},
                 {QStringLiteral("moving-dot floor"), paths.floorDot, {}, bare, {}},
                 {QStringLiteral("floor window with text"),
                  paths.floor,
                  {QStringLiteral("--text")},
                  bare,
                  {}},
                 {QStringLiteral("moving-dot floor at the rate without the focus"),
                  paths.floorDot,
                  {QStringLiteral("--frame-ms"), QStringLiteral("100")},
                  bare,
                  {}}},
                o);
            if (!r)
                return 1;
            textRss.app.push_back((*r)[3].peakMiB);
            textRss.floor.push_back((*r)[1].peakMiB);
            // The two dots are shown as rows without a floor; their use is as a yardstick in the
            // text of the home screen's aim.
            dotCpu.app.push_back((*r)[2].cpuS);
            slowDotCpu.app.push_back((*r)[4].cpuS);
            homeCpu.app.push_back((*r)[0].cpuS);
            homeRss.app.push_back((*r)[0].peakMiB);
            homeCpu.floor.push_back((*r)[1].cpuS);
            homeRss.floor.push_back((*r)[1].peakMiB);
        }
    }

    if (o.wants(QStringLiteral("detail"))) {
        AppHome home20(*sim, 20);
        for (int run = 1; run <= o.steadyRuns; ++run) {
            progress(QStringLiteral("detail screen next to the idle floor window, %1 s (run %2 of %3)")
                         .arg(o.seconds)
                         .arg(run)
                         .arg(o.steadyRuns));
            // The first frame is still that of the home screen, and the detail screen replaces it
            // afterwards. Waiting for the "detail-open" line keeps that change out of the measured
            // window. Without --index the first configured battery is shown.
            const auto r = steadyOnce({{QStringLiteral("detail screen"),
                                        paths.detail,
                                        {},
                                        home20.environment(),
                                        QStringLiteral("[bench] detail-open")},
                                       {QStringLiteral("floor window"), paths.floor, {}, bare, {}}},
                                      o);
            if (!r)
                return 1;
            detailCpu.app.push_back((*r)[0].cpuS);
            detailRss.app.push_back((*r)[0].peakMiB);
            detailCpu.floor.push_back((*r)[1].cpuS);
            detailRss.floor.push_back((*r)[1].peakMiB);
        }
    }
    if (o.wants(QStringLiteral("tray"))) {
        // The program started by the desktop session, its window in the tray: nothing to paint,
        // the fleet loop, the alerts, the history and the tray at work. Its floor polls the same
        // simulator the same way (one battery at a time, the period after each cycle) through a
        // bare QNetworkAccessManager.
        AppHome home20(*sim, 20);
        // The floor has to do the same work as the application, so it gets the same simulator, the
        // token from the build settings and the poller's own default period. A change of that
        // period then moves both sides alike.
        const QStringList floorArgs{
            QStringLiteral("--server"),    sim->serverAddress,
            QStringLiteral("--modules"),   sim->moduleTelemetry.join(QLatin1Char(',')),
            QStringLiteral("--token"),     buildSettings().accessToken,
            QStringLiteral("--period-ms"), QString::number(FleetPoller::kDefaultPeriod.count())};
        for (int run = 1; run <= o.steadyRuns; ++run) {
            progress(QStringLiteral("hidden in the tray with 20 live batteries next to the bare polling "
                                    "floor, %1 s (run %2 of %3)")
                         .arg(o.seconds)
                         .arg(run)
                         .arg(o.steadyRuns));
            // No frame is painted here. Both programs print the first-frame mark when their first
            // cycle has ended, so steadyOnce() can wait for them as usual and both have polled
            // once before the window opens.
            const auto r =
                steadyOnce({{QStringLiteral("application hidden in the tray"),
                             paths.app,
                             {QStringLiteral("--hidden")},
                             home20.environment(),
                             {}},
                            {QStringLiteral("bare polling floor"), paths.fleetFloor, floorArgs, bare, {}}},
                           o);
            if (!r)
                return 1;
            trayCpu.app.push_back((*r)[0].cpuS);
            trayWakeups.app.push_back((*r)[0].wakeupsPerMinute);
            trayCpu.floor.push_back((*r)[1].cpuS);
            trayWakeups.floor.push_back((*r)[1].wakeupsPerMinute);
        }
    }
    // The programs below are given the simulator's path, not this one's address. Left running, it
    // would take CPU time beside them.
    sim.reset();

    if (o.wants(QStringLiteral("fleet"))) {
        for (int run = 1; run <= o.fleetRuns; ++run) {
            progress(QStringLiteral("fleet cycles: %1 cycles, run %2 of %3")
                         .arg(o.cycles)
                         .arg(run)
                         .arg(o.fleetRuns));
            // The three programs of a run follow each other directly, so that the ratio compares
            // like with like on a machine whose load may drift.
            const auto r = fleetOnce(paths.fleet, paths.sim, o);
            const auto f = fleetOnce(paths.fleetFloor, paths.sim, o);
            // For comparison: the same requests all sent at once, which the poller may not do.
            const auto parallel = fleetOnce(paths.fleetFloor, paths.sim, o,
                                            {QStringLiteral("--all-at-once"), QStringLiteral("1")});
            if (!r || !f || !parallel)
                return 1;
            fleetParallel.app.push_back(parallel->cpuMsPerCycle);
            fleetCpu.app.push_back(r->cpuMsPerCycle);
            fleetGrowth.app.push_back(r->growthKiB);
            fleetCpu.floor.push_back(f->cpuMsPerCycle);
            fleetGrowth.floor.push_back(f->growthKiB);
        }
    }

    // The same fleet cycle publishing every reading (discovery on) to Debian's mosquitto on
    // loopback, beside it with publishing off.
    Figure mqttCpu{
        QStringLiteral("Fleet cycle with MQTT on (discovery, mosquitto on loopback): CPU per cycle; floor: "
                       "MQTT off"),
        QStringLiteral("ms"),
        {},
        {},
        3,
        {}},
        mqttRss{
            QStringLiteral("Fleet cycle with MQTT on: RSS after %1 cycles; floor: MQTT off").arg(o.cycles),
            QStringLiteral("MiB"),
            {},
            {},
            1,
            {}};
    if (o.wants(QStringLiteral("mqtt"))) {
        // With a list of directories findExecutable() looks in those alone and not in PATH. An
        // empty result is dealt with after the start below.
        const QString broker =
            QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")});
        QTemporaryDir dir;
        QTcpServer probe;
        // Port 0 lets the kernel pick a free port. The socket is there to learn its number and
        // must be closed again before the broker starts, or the broker could not listen on it.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        QFile conf(dir.filePath(QStringLiteral("mosquitto.conf")));
        conf.open(QIODevice::WriteOnly);
        // Bound to loopback, so the broker cannot be reached from outside. Nothing is stored
        // between runs, and clients need no login because the fleet benchmark is given just the
        // port.
        conf.write("listener " + QByteArray::number(port) +
                   " 127.0.0.1\npersistence false\nallow_anonymous true\n");
        // Closing writes the buffered text to disk; the broker reads the file as soon as it
        // starts.
        conf.close();
        // Declared after the directory and its file, so on an early return the process goes first
        // and its configuration afterwards.
        QProcess mosquitto;
        mosquitto.start(broker, {QStringLiteral("-c"), conf.fileName()});
        if (broker.isEmpty() || !mosquitto.waitForStarted()) {
            progress(QStringLiteral("mosquitto could not be started"));
            return 1;
        }
        // waitForStarted() says that the process exists, not that it listens yet. The pause gives
        // it time to open its port before the first client connects.
        QThread::msleep(500);
        for (int run = 1; run <= o.fleetRuns; ++run) {
            progress(QStringLiteral("fleet cycles with MQTT: %1 cycles, run %2 of %3")
                         .arg(o.cycles)
                         .arg(run)
                         .arg(o.fleetRuns));
            // The same program with and without publishing, so the difference is the cost of MQTT
            // alone. The "floor" of these two rows is the run with publishing off.
            const auto on =
                fleetOnce(paths.fleet, paths.sim, o, {QStringLiteral("--mqtt-port"), QString::number(port)});
            const auto off = fleetOnce(paths.fleet, paths.sim, o);
            if (!on || !off)
                return 1;
            mqttCpu.app.push_back(on->cpuMsPerCycle);
            mqttCpu.floor.push_back(off->cpuMsPerCycle);
            mqttRss.app.push_back(on->rssEndKiB / 1024.0);
            mqttRss.floor.push_back(off->rssEndKiB / 1024.0);
        }
        mosquitto.terminate();
        mosquitto.waitForFinished(5000);
    }

    if (o.wants(QStringLiteral("sim"))) {
        for (int run = 1; run <= o.runs; ++run) {
            progress(QStringLiteral("simulator throughput, run %1 of %2").arg(run).arg(o.runs));
            // One run gives both rates, so the server and module rows have the same number of
            // samples.
            const auto r = simThroughputOnce(paths, o);
            if (!r)
                return 1;
            simServer.app.push_back(r->server);
            simModule.app.push_back(r->module);
        }
    }

    Figure historyFile;
    // The history and health figures have no floor: nothing bare does comparable work, so their
    // aims are fixed limits and the ratio column shows a dash.
    historyFile.name = QStringLiteral("history file, two years of 20 batteries");
    historyFile.unit = QStringLiteral("MiB");
    Figure historyInsert;
    historyInsert.name = QStringLiteral("history: CPU per written cycle (20 rows)");
    historyInsert.unit = QStringLiteral("ms");
    Figure historyUpkeep;
    historyUpkeep.name = QStringLiteral("history: one upkeep step");
    historyUpkeep.unit = QStringLiteral("ms");
    Figure historyChart;
    historyChart.name = QStringLiteral("history: 30-day chart, read and drawn");
    historyChart.unit = QStringLiteral("ms");
    historyInsert.decimals = 3;
    historyUpkeep.decimals = 2;
    if (o.wants(QStringLiteral("history"))) {
        for (int run = 1; run <= o.runs; ++run) {
            progress(
                QStringLiteral("history at two years of 20 batteries, run %1 of %2").arg(run).arg(o.runs));
            const auto r = historyOnce(paths);
            if (!r)
                return 1;
            historyFile.app.push_back(r->fileMiB);
            historyInsert.app.push_back(r->insertMs);
            historyUpkeep.app.push_back(r->upkeepMs);
            historyChart.app.push_back(r->chartMs);
        }
    }

    Figure healthOpen;
    healthOpen.name = QStringLiteral("Health screen opened over two years of one battery");
    healthOpen.unit = QStringLiteral("ms");
    Figure healthWatch;
    healthWatch.name = QStringLiteral("health watch: CPU per fleet cycle (20 batteries)");
    healthWatch.unit = QStringLiteral("ms");
    // The aim is 0.1 ms, so at one decimal 0.06 and 0.14 would both read as 0.1.
    healthWatch.decimals = 4;
    if (o.wants(QStringLiteral("health"))) {
        for (int run = 1; run <= o.runs; ++run) {
            progress(QStringLiteral("Health over two years, run %1 of %2").arg(run).arg(o.runs));
            const auto r = healthOnce(paths);
            if (!r)
                return 1;
            healthOpen.app.push_back(r->openMs);
            healthWatch.app.push_back(r->watchMs);
        }
    }

    // ----- the table
    const auto header = [] {
        std::printf("| figure | program | floor | ratio | runs |\n|---|---:|---:|---:|---|\n");
    };
    // Nothing is printed on stdout before this point, so a part that fails ends the suite without
    // a half-filled table.
    std::printf("## Benchmarks\n\n");
    std::printf("Machine: %d cores, %s; %s; Qt %s; compiler %s; load average %s before, %s after; whole run "
                "%.0f s.\n\n",
                int(sysconf(_SC_NPROCESSORS_ONLN)), qPrintable(cpuModel()),
                qPrintable(QSysInfo::prettyProductName()), qVersion(), __VERSION__, qPrintable(loadBefore),
                qPrintable(loadAverage()), double(total.elapsed()) / 1000.0);
    header();
    // This list sets the order of the rows, which is not the order of measuring. A new figure has
    // to be added here to be shown.
    for (const Figure* f :
         {&ff0,           &ff20,          &cpuFf0,        &cpuFf20,      &rssFf0,      &rssFf20,
          &textFf,        &textCpuFf,     &homeCpu,       &dotCpu,       &slowDotCpu,  &homeRss,
          &textRss,       &detailCpu,     &detailRss,     &trayCpu,      &trayWakeups, &fleetCpu,
          &fleetParallel, &fleetGrowth,   &mqttCpu,       &mqttRss,      &simServer,   &simModule,
          &historyFile,   &historyInsert, &historyUpkeep, &historyChart, &healthOpen,  &healthWatch}) {
        if (f->app.empty())
            continue;
        const double a = f->appMedian();
        const bool hasFloor = !f->floor.empty();
        const double b = hasFloor ? f->floorMedian() : qQNaN();
        // 130 against 100 gives "1.30 ×". A floor of 0 or below has no useful ratio. For CPU in
        // seconds a 0 means that the idle window used less than one tick of the kernel's clock,
        // which the row then says; elsewhere, as with memory growth, it is a dash.
        const QString ratio = !hasFloor ? QStringLiteral("—")
                              : b > 0   ? QStringLiteral("%1 ×").arg(a / b, 0, 'f', 2)
                              : f->unit == QLatin1String("s")
                                  ? QStringLiteral("— (floor under one clock tick)")
                                  : QStringLiteral("—");
        // The temporary strings behind qPrintable() live until this call has ended. Kept in a
        // const char* before the call they would already be gone.
        std::printf("| %s | %s %s | %s | %s | %s |\n", qPrintable(f->name),
                    qPrintable(number(a, f->decimals)), qPrintable(f->unit),
                    hasFloor ? qPrintable(QString(number(b, f->decimals) + QLatin1Char(' ') + f->unit))
                             : "— (no floor)",
                    qPrintable(ratio), qPrintable(runsText(f->app.size())));
    }

    // ----- the aims
    std::printf("\n| aim | measured | verdict |\n|---|---|---|\n");
    // `value` is built by the callers even when there are no samples and may then hold "nan";
    // `measured` keeps such a text and its verdict out of the report.
    const auto aim = [](const char* text, bool measured, const QString& value, bool met) {
        std::printf("| %s | %s | %s |\n", text, measured ? qPrintable(value) : "not measured",
                    !measured ? "—"
                    : met     ? "met"
                              : "MISSED");
    };
    // `text`, when measured: the same figure of the bare window with one line of text, printed
    // beside the verdict (the verdict itself is against the bare window).
    const auto ratioAim = [&aim](const char* label, const Figure& f, double limit,
                                 const Figure* text = nullptr) {
        const double r = f.appMedian() / f.floorMedian();
        // %4 stands twice in the text and one arg() fills both places: "1.18 × (118.0 ms against
        // 100.0 ms)".
        QString value = QStringLiteral("%1 × (%2 %4 against %3 %4)")
                            .arg(r, 0, 'f', 2)
                            .arg(f.appMedian(), 0, 'f', f.decimals)
                            .arg(f.floorMedian(), 0, 'f', f.decimals)
                            .arg(f.unit);
        if (text && !text->app.empty())
            value += QStringLiteral("; against the bare window with one line of text: %1 × (%2 %3)")
                         .arg(f.appMedian() / text->appMedian(), 0, 'f', 2)
                         .arg(text->appMedian(), 0, 'f', f.decimals)
                         .arg(f.unit);
        // Both sides must have samples. Without them r is NaN, and the comparison would read as a
        // missed aim and not as an unmeasured one.
        aim(label, !f.app.empty() && !f.floor.empty(), value, r <= limit);
    };
    // The limit stands twice in each of these calls, in the label for the reader and as the number
    // that decides; change both together.
    ratioAim("First frame, no batteries ≤ 1.2 × the bare window", ff0, 1.2, &textFf);
    ratioAim("First frame, 20 batteries ≤ 1.3 × the bare window", ff20, 1.3, &textFf);
    ratioAim("CPU to first frame, 20 batteries ≤ 1.3 × the bare window", cpuFf20, 1.3, &textCpuFf);
    {
        // Seconds of CPU over seconds of window, as a share of one core: 0.24 s in 60 s is 0.4 %,
        // which meets the aim, and 0.36 s is 0.6 %, which does not.
        const double pct = homeCpu.appMedian() / o.seconds * 100.0;
        const double dotPct = dotCpu.appMedian() / o.seconds * 100.0;
        const double slowDotPct = slowDotCpu.appMedian() / o.seconds * 100.0;
        QString value =
            dotCpu.app.empty()
                ? QStringLiteral("%1 % of one core").arg(pct, 0, 'f', 2)
                : QStringLiteral(
                      "%1 % of one core (a bare window moving one dot: %2 % at a frame every 50 ms, "
                      "%3 % at a frame every 100 ms)")
                      .arg(pct, 0, 'f', 2)
                      .arg(dotPct, 0, 'f', 2)
                      .arg(slowDotPct, 0, 'f', 2);
        // What this screen cannot do without: its dot at the rate of a window without the focus,
        // and the fleet's requests once a period, each at the cost of its bare-Qt floor.
        if (!slowDotCpu.app.empty() && !fleetCpu.floor.empty()) {
            // Needs the steady and the fleet part in the same run. With a period of 2000 ms, for
            // example, a window of 60 s holds 30 cycles.
            const double cycles = o.seconds * 1000.0 / double(FleetPoller::kDefaultPeriod.count());
            // The cycles' cost is turned from ms into a share of a core: 30 cycles of 4 ms are
            // 0.12 s, over 60 s 0.2 %. With a dot at 0.1 % the floor would be 0.3 %. The sum is
            // shown for comparison and does not enter the verdict.
            const double floorPct = slowDotPct + fleetCpu.floorMedian() * cycles / 1000.0 / o.seconds * 100.0;
            value += QStringLiteral(
                         "; the floor of this screen, that dot plus the fleet's %1 cycles through a bare "
                         "QNetworkAccessManager: %2 % (%3 × the floor)")
                         .arg(cycles, 0, 'f', 0)
                         .arg(floorPct, 0, 'f', 2)
                         .arg(pct / floorPct, 0, 'f', 2);
        }
        aim("Home screen, 20 live batteries, System Overview open: CPU over 60 s ≤ 0.5 % of one core",
            !homeCpu.app.empty(), value, pct <= 0.5);
    }
    ratioAim("Fleet cycle CPU ≤ 1.2 × the same requests through a bare QNetworkAccessManager", fleetCpu, 1.2);
    ratioAim("Hidden in the tray, 20 live batteries: CPU over 60 s ≤ 1.1 × the same polling through a bare "
             "QNetworkAccessManager",
             trayCpu, 1.1);
    ratioAim(
        "Hidden in the tray, 20 live batteries: wake-ups per minute ≤ 1.1 × the same polling through a bare "
        "QNetworkAccessManager",
        trayWakeups, 1.1);
    {
        // The figures are in MiB but the aim is in MB of a million bytes, hence 1.048576. A
        // difference of 14 MiB is 14.7 MB and meets the aim; 14.5 MiB is 15.2 MB and misses it.
        const double d = homeRss.appMedian() - homeRss.floorMedian();
        QString value = QStringLiteral("+%1 MB (%2 MiB against %3 MiB)")
                            .arg(d * 1.048576, 0, 'f', 1)
                            .arg(homeRss.appMedian(), 0, 'f', 1)
                            .arg(homeRss.floorMedian(), 0, 'f', 1);
        if (!textRss.app.empty())
            value += QStringLiteral("; against the bare window with one line of text: +%1 MB (%2 MiB)")
                         .arg((homeRss.appMedian() - textRss.appMedian()) * 1.048576, 0, 'f', 1)
                         .arg(textRss.appMedian(), 0, 'f', 1);
        aim("RSS with 20 live batteries, tray, alerts and history on ≤ bare window + 15 MB",
            !homeRss.app.empty(), value, d * 1.048576 <= 15.0);
    }
    // The growth is in KiB and the limit a million bytes: 976 KiB are 999,424 bytes and pass, 977
    // KiB are 1,000,448 and do not.
    aim("< 1 MB growth over 2,000 cycles", !fleetGrowth.app.empty(),
        QStringLiteral("%1 KiB over %2 cycles").arg(fleetGrowth.appMedian(), 0, 'f', 0).arg(o.cycles),
        fleetGrowth.appMedian() * 1024.0 < 1e6);
    // These aims are about the extra cost of publishing, so they take differences and not ratios.
    // Unlike the other aims they are left out when the part did not run.
    if (!mqttCpu.app.empty()) {
        const double cpu = mqttCpu.appMedian() - mqttCpu.floorMedian();
        const double rss = mqttRss.appMedian() - mqttRss.floorMedian();
        aim("MQTT on: ≤ 0.5 ms more CPU per fleet cycle", true,
            QStringLiteral("%1 ms more").arg(cpu, 0, 'f', 3), cpu <= 0.5);
        aim("MQTT on: RSS ≤ 1 MB more", true, QStringLiteral("%1 MB more").arg(rss * 1.048576, 0, 'f', 2),
            rss * 1.048576 <= 1.0);
    }
    aim("< 1 ms CPU per written history cycle", !historyInsert.app.empty(),
        QStringLiteral("%1 ms").arg(historyInsert.appMedian(), 0, 'f', 3), historyInsert.appMedian() < 1.0);
    aim("30-day history chart < 100 ms", !historyChart.app.empty(),
        QStringLiteral("%1 ms").arg(historyChart.appMedian(), 0, 'f', 1), historyChart.appMedian() < 100.0);
    aim("Health screen over two years opened ≤ 300 ms", !healthOpen.app.empty(),
        QStringLiteral("%1 ms").arg(healthOpen.appMedian(), 0, 'f', 1), healthOpen.appMedian() <= 300.0);
    aim("health watch ≤ 0.1 ms per fleet cycle", !healthWatch.app.empty(),
        QStringLiteral("%1 ms").arg(healthWatch.appMedian(), 0, 'f', 4), healthWatch.appMedian() <= 0.1);
    // The text is a printf format whose single argument is the settle time; a percent sign added
    // to it has to be written twice.
    std::printf(
        "\nCPU is user + system time of every thread of the process (/proc/<pid>/stat), measured after a %d "
        "s settle; "
        "peak RSS is VmHWM (/proc/<pid>/status) at the end of the window. The floor window idles side by "
        "side with "
        "the measured screen, and so do two bare windows that move one dot, at the application's two frame "
        "rates (the floor "
        "of any animation): a frame every 50 ms for the window with the focus, every 100 ms for one without. "
        "No window "
        "manager runs on this X server, so no window is the active one: the application's dots move at the "
        "rate for a "
        "window without the focus. The home screen runs with a tray host, an alert rule and the local "
        "history on. The start-up runs take turns (floor, floor with one line of text, no batteries, 20 "
        "batteries) after one unmeasured start of each. Floors: a bare Qt Widgets window (start-up, "
        "screens), and beside "
        "it the same window showing one line of text, which pays what any text costs: the font configuration "
        "read, one "
        "font matched, loaded and shaped; the same 20 requests through a bare "
        "QNetworkAccessManager, one battery at a time as the poller must (fleet cycle). The fleet cycle's "
        "period is shortened to 1 ms; its figures are "
        "measured in its own process (getrusage, VmRSS) against a simulator in another.\n",
        o.settle);
    std::fflush(stdout);
    // A missed aim does not change the exit code. Non-zero means a wrong argument (2) or a
    // measurement that could not be made (1), so a script that cares about the aims has to read
    // the verdicts.
    return 0;
}

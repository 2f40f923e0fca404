#pragma once

// Marks for the benchmarks: printed by the benchmark builds of the application (bench_app,
// bench_detail_screen) and by the bare window they are compared with, never by the shipped
// program, and only when the environment variable OSTREVA_BENCH_MARKS is "1". The application
// and the bare window include this same header, so both measure the same way. Linux only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace ostreva::benchmarks {

inline bool marksEnabled() {
    return qgetenv("OSTREVA_BENCH_MARKS") == "1";
}

// Milliseconds since this process started. A launcher that knows the moment it started the
// process passes it as OSTREVA_BENCH_T0_NS (CLOCK_MONOTONIC nanoseconds), which is exact;
// otherwise the kernel's start time is used (clock-tick resolution, usually 10 ms).
inline double msSinceProcessStart() {
    timespec now{};
    bool ok = false;
    const qint64 t0 = qEnvironmentVariable("OSTREVA_BENCH_T0_NS").toLongLong(&ok);
    if (ok && t0 > 0) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(qint64(now.tv_sec) * 1000000000LL + now.tv_nsec - t0) / 1e6;
    }
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name in field 2 may hold spaces: count fields after its closing parenthesis.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const qint64 startTicks = fields.value(19).toLongLong(); // field 22, starttime
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - double(startTicks) / ticks) * 1000.0;
}

// Resident set size in KiB (VmRSS of /proc/self/status), -1 when unknown.
inline qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// CPU time this process has used so far (every thread, user + system), in milliseconds.
inline double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// One line on stderr when the window's first frame has been painted. With
// OSTREVA_BENCH_EXIT_AT_FIRST_FRAME=1 the process then ends at once (start-up profiles).
inline void printFirstFrameMark() {
    if (!marksEnabled())
        return;
    std::fprintf(stderr, "[bench] first-frame ms=%.1f rss_kb=%lld cpu_ms=%.1f\n", msSinceProcessStart(),
                 static_cast<long long>(residentKiB()), cpuMs());
    std::fflush(stderr);
    if (qgetenv("OSTREVA_BENCH_EXIT_AT_FIRST_FRAME") == "1")
        _exit(0);
}

} // namespace ostreva::benchmarks

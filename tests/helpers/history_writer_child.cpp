// Writes history cycles to the file named by its first argument for ever, 20 batteries a cycle,
// and prints "committed <n>" after each cycle is committed. The kill test ends it with SIGKILL.
#include "platform/history_store.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace ostreva;
using namespace ostreva::history;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    HistoryStore store(QString::fromLocal8Bit(argv[1]));
    if (!store.open())
        return 1;
    const qint64 start = 1'780'315'200'000;
    for (qint64 cycle = 0;; ++cycle) {
        std::vector<HistoryRow> rows;
        for (int b = 0; b < 20; ++b) {
            HistoryRow r;
            r.code = QStringLiteral("B%1").arg(b);
            r.timeMs = start + cycle * 10'000;
            for (int c = 0; c < columnCount; ++c)
                r.values[size_t(c)] = cycle * 100 + b;
            rows.push_back(std::move(r));
        }
        if (!store.writeCycle(rows, start + cycle * 10'000))
            return 3;
        std::printf("committed %lld\n", static_cast<long long>(cycle + 1));
        std::fflush(stdout);
    }
}

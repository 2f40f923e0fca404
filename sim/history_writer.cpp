/*
 * Runs the battery model over a stretch of past time and hands out one reading per step, either to
 * a caller's function or into a CSV file. Both entry points first settle the inputs in one plan,
 * then step each pack through the whole span on a model of its own. The file route spreads the
 * packs over threads but joins their rows in pack order, so both yield the same sequence.
 */
#include "history_writer.h"

#include "core/history_row.h"
#include "core/history_rules.h"
#include "pack_model.h"
#include "simulator_p.h"

#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace ostreva::sim {

namespace {

// The packs of a run and the moment their simulated past starts.
struct Plan {
    std::vector<PackProfile> packs;
    double dayLengthS = 86400.0, spanS = 0, stepS = 60;
    qint64 startMs = 0;
};

Plan plan(const HistoryRun& run) {
    Plan p;
    p.dayLengthS = run.options.dayLengthSeconds >= 60.0 ? run.options.dayLengthSeconds : 86400.0;
    p.spanS = std::max(0, run.days) * 86400.0;
    p.stepS = std::max(1.0, run.stepS);
    const QDateTime end = run.end.isValid() ? run.end : QDateTime::currentDateTimeUtc();
    p.startMs = end.toMSecsSinceEpoch() - qint64(p.spanS * 1000.0);
    // True days follow the local clock: the sun is highest at local noon.
    const QTime localStart = QDateTime::fromMSecsSinceEpoch(p.startMs).toLocalTime().time();
    p.packs = packProfiles(run.options);
    if (!run.onlyCodes.isEmpty())
        std::erase_if(
            p.packs, [&](const PackProfile& profile) { return !run.onlyCodes.contains(profile.deviceCode); });
    // Only a true day can follow the clock: a start at 06:00 local time gives 21,600,000 /
    // 86,400,000 = 0.25 of a day.
    if (p.dayLengthS == 86400.0)
        for (PackProfile& profile : p.packs)
            profile.startPhase = localStart.msecsSinceStartOfDay() / 86'400'000.0;
    return p;
}

void simulatePack(const Plan& p, const PackProfile& profile, const HistoryVisitor& visit) {
    PackModel model(profile, p.dayLengthS);
    // The first reading comes one step after the start: one day at 60 s gives 1440 of them, the
    // last at the end. The tiny margin keeps rounding in t from losing that last one.
    for (double t = p.stepS; t <= p.spanS + 1e-6; t += p.stepS) {
        model.advance(p.stepS);
        visit(profile.deviceCode, p.startMs + qint64(std::llround(model.timeS() * 1000.0)),
              model.readings(false));
    }
}

} // namespace

void simulateHistory(const HistoryRun& run, const HistoryVisitor& visit) {
    const Plan p = plan(run);
    for (const PackProfile& profile : p.packs)
        simulatePack(p, profile, visit);
}

bool writeHistoryCsv(const HistoryRun& run, const QString& path, QString* error) {
    // The packs are independent of each other: each runs on a thread of its own.
    const Plan p = plan(run);
    std::vector<std::vector<history::HistoryRow>> perPack(p.packs.size());
    // hardware_concurrency() may return 0, which the clamp turns into 1.
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t w = 0; w < std::min(workers, p.packs.size()); ++w)
        threads.emplace_back([&] {
            // next++ hands each index to one thread, and only that thread fills perPack[i]; the
            // outer vector keeps its size meanwhile, so no lock is needed.
            for (size_t i = next++; i < p.packs.size(); i = next++)
                simulatePack(p, p.packs[i], [&](const QString& code, qint64 timeMs, const Json& reading) {
                    perPack[i].push_back(history::rowFromReading(code, timeMs, reading));
                });
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<history::HistoryRow> rows;
    for (auto& pack : perPack)
        rows.insert(rows.end(), std::make_move_iterator(pack.begin()), std::make_move_iterator(pack.end()));
    const QByteArray text = history::toCsv(rows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace ostreva::sim

#include "history_writer.h"

#include "core/history_row.h"
#include "core/history_rules.h"
#include "pack_model.h"
#include "simulator_p.h"

#include <QSaveFile>
#include <cmath>

namespace ostreva::sim {

void simulateHistory(const HistoryRun& run, const HistoryVisitor& visit) {
    const double dayLengthS = run.options.dayLengthSeconds >= 60.0 ? run.options.dayLengthSeconds : 86400.0;
    const double spanS = std::max(0, run.days) * 86400.0;
    const double stepS = std::max(1.0, run.stepS);
    const QDateTime end = run.end.isValid() ? run.end : QDateTime::currentDateTimeUtc();
    const qint64 startMs = end.toMSecsSinceEpoch() - qint64(spanS * 1000.0);
    // The packs' days follow the local clock: the sun is highest at local noon.
    const QTime localStart = QDateTime::fromMSecsSinceEpoch(startMs).toLocalTime().time();
    const double startPhase = localStart.msecsSinceStartOfDay() / 86'400'000.0;
    for (PackProfile& profile : packProfiles(run.options)) {
        profile.startPhase = dayLengthS >= 86400.0 ? startPhase : profile.startPhase;
        PackModel model(profile, dayLengthS);
        for (double t = stepS; t <= spanS + 1e-6; t += stepS) {
            model.advance(stepS);
            visit(profile.deviceCode, startMs + qint64(std::llround(model.timeS() * 1000.0)),
                  model.readings(false));
        }
    }
}

bool writeHistoryCsv(const HistoryRun& run, const QString& path, QString* error) {
    std::vector<history::HistoryRow> rows;
    simulateHistory(run, [&](const QString& code, qint64 timeMs, const Json& reading) {
        rows.push_back(history::rowFromReading(code, timeMs, reading));
    });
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

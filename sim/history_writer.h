#pragma once

#include "core/json.h"
#include "simulator.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace ostreva::sim {

// A stretch of simulated past for every pack of a simulation: the same packs, inverter and day as
// the live simulator serves, stepped second by second over `days` days that end at `end`, with one
// reading taken every `stepS` seconds as a module would report it.
struct HistoryRun {
    SimOptions options;
    int days = 30;
    QDateTime end;
    double stepS = 60.0;
    QStringList onlyCodes; // the packs to write, by device code; empty: all of them
};

// Each reading in turn: all of pack 0 in time order, then pack 1, and so on.
using HistoryVisitor = std::function<void(const QString& code, qint64 timeMs, const Json& reading)>;
void simulateHistory(const HistoryRun& run, const HistoryVisitor& visit);

// The readings of simulateHistory as a file in the history's own CSV export format. False, with
// the reason in *error, when the file cannot be written whole; an existing file then stays as it was.
bool writeHistoryCsv(const HistoryRun& run, const QString& path, QString* error = nullptr);

} // namespace ostreva::sim

#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace ostreva::readingage {

// Whether a battery's last usable reading is too old to be shown as live, and how old it is.
// A reading is stale when it is older than `staleAfter` (two polling cycles), or when it was
// taken before the computer slept and no fresh one has arrived since (`fromBeforeSleep`).
// Without a reading time there is no age to tell: none.
std::optional<qint64> staleAgeSecs(const std::optional<QDateTime>& lastUpdate, const QDateTime& now,
                                   std::chrono::milliseconds staleAfter, bool fromBeforeSleep);

// "Last reading 45 s ago", "Last reading 12 min ago", "Last reading 3 h ago",
// "Last reading 1 day ago", "Last reading 4 days ago". Whole units, rounded down.
QString lastReadingText(qint64 ageSecs);

} // namespace ostreva::readingage

#pragma once

#include "core/battery_config.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ostreva::settingsrules {

// Most batteries the settings screen lets a user configure.
inline constexpr int maxBatteries = 20;

// A stored list longer than maxBatteries (written by hand or by another program) is shown and
// polled up to that many; this line says so. Empty when all `storedCount` are shown.
QString storedBeyondLimitText(qint64 shownCount, qint64 storedCount);

// No code, name or address typed (all trimmed).
bool isBlank(const BatteryConfig& c);
// Validated, or something typed: only such configurations are stored.
bool isWorthSaving(const BatteryConfig& c);
// Has a code, so it can be combined in the System Overview.
bool isEligibleForOverview(const BatteryConfig& c);
// Empty or a placeholder id ("[#…") that must be replaced at loading.
bool isInvalidConfigId(const QString& id);

// The ids that still name a configuration, in their order.
QStringList filterSummaryIds(const QStringList& ids, const std::vector<BatteryConfig>& configs);

// The configuration whose connection method becomes the global one: the first validated among
// `saved`, else the first of them; none when `saved` is empty.
const BatteryConfig* globalSettingsSource(const std::vector<BatteryConfig>& saved);

// A grid voltage text that parses as a number (any sign), trimmed first.
std::optional<double> parseGridVoltage(const QString& text);

// The leading part of typed grid voltage text that is digits with at most one decimal point.
QString gridVoltageFilter(const QString& text);

// The most characters of a grid voltage text that the settings screen shows or logs: a voltage
// is a few digits, and a longer stored text is shown cut.
inline constexpr qsizetype gridVoltageChars = 16;

// Moves the element at `from` so that it lands before the element that stood at `to` (`to` may
// be the size, meaning the end), as a drag and drop does.
template <typename T> void reorder(std::vector<T>& list, int from, int to) {
    if (from < 0 || from >= int(list.size()) || to < 0 || to > int(list.size()))
        return;
    if (from < to)
        --to;
    T moved = list[size_t(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(moved));
}

} // namespace ostreva::settingsrules

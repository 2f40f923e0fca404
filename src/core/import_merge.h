#pragma once

#include "core/battery_config.h"
#include "core/json.h"
#include "core/settings_rules.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace ostreva {

// One device received from the business import: a trimmed, non-empty code and a trimmed label
// (possibly empty).
struct ImportedDevice {
    QString code;
    QString label;
    friend bool operator==(const ImportedDevice&, const ImportedDevice&) = default;
};

// A device code and its label from a control-panel selection, in the order first seen.
using SelectionMap = std::vector<std::pair<QString, QString>>;

} // namespace ostreva

// How devices received from the business account are merged into the battery list. Pure: the
// caller supplies the id generator and applies the result.
namespace ostreva::importmerge {

// A reply value as text: text as it is, numbers and true/false in their JSON form; empty for
// anything missing or null.
QString valueText(const Json& v);

// The devices of an import reply's device array, in order: elements that are not objects and
// devices whose code is empty are skipped. The code is "device_code", else "code"; the label
// "label", else "name", else "display_name" (a later key only when the earlier ones are missing
// or null).
std::vector<ImportedDevice> devicesFrom(const Json& array);

// The codes of `devices`, each once, in order.
QStringList codesOf(const std::vector<ImportedDevice>& devices);

// The configurations an import would remove: those with a code that the import does not hold.
std::vector<BatteryConfig> toDrop(const std::vector<BatteryConfig>& configs,
                                  const std::vector<ImportedDevice>& devices);

// The text of the question asked before `dropped` are removed.
QString replaceQuestion(const std::vector<BatteryConfig>& dropped);

// Takes the devices whose code cannot be a device code (devicecode::isDeviceCode) out of
// `devices` and returns them, in order.
std::vector<ImportedDevice> takeRefused(std::vector<ImportedDevice>& devices);

// The lines that name refused devices (at most three, then how many more), one per line.
QString refusedText(const std::vector<ImportedDevice>& refused);

// What an import did to the battery list.
struct MergeResult {
    std::vector<BatteryConfig> configs;
    // Imported devices (each code once) that found no room in the list.
    int leftOut = 0;
};

// The new battery list: configurations without a code stay as they are, those whose code was
// imported are kept in place, validated and named by the import (the last label of a code
// wins unless it is empty), the others are left out; devices not yet in the list follow, each
// code once, named by its first device, while the list holds fewer than `limit`. Blank
// configurations (not worth saving) give up their place to imported devices when the list is
// full; configurations already there are never cut.
MergeResult merge(const std::vector<BatteryConfig>& configs, const std::vector<ImportedDevice>& devices,
                  const std::function<QString()>& newId, int limit = settingsrules::maxBatteries);

// The message after a successful import: `done`, then how many devices were left out and which
// were refused, each on a line of its own.
QString importedText(const QString& done, int leftOut, const std::vector<ImportedDevice>& refused);

// The System Overview selection after the list was replaced: it follows the device codes.
QStringList carrySelection(const std::vector<BatteryConfig>& oldConfigs, const QStringList& oldSelection,
                           const std::vector<BatteryConfig>& newConfigs);

// The battery of the upgrade check after the list was replaced: kept when it is still there,
// else the first configuration, else none (empty).
QString homeBatteryAfter(const std::vector<BatteryConfig>& newConfigs, const QString& homeBatteryId);

// --- a selection handed over by the control panel ---

// Code → label, a later label of the same code replacing the earlier one; empty codes and
// codes that cannot be a device code skipped.
SelectionMap selectionMap(const std::vector<ImportedDevice>& items);

// The list with every selected code present: an existing configuration (the first with that
// code) is validated and renamed unless the label is empty; a missing code is appended while
// the list holds fewer than settingsrules::maxBatteries.
std::vector<BatteryConfig> applySelection(const std::vector<BatteryConfig>& configs,
                                          const SelectionMap& selection,
                                          const std::function<QString()>& newId);

// Configurations with a code that the selection does not hold.
std::vector<BatteryConfig> staleFor(const std::vector<BatteryConfig>& configs, const SelectionMap& selection);

// The list without every configuration whose code is the code of one of `stale`.
std::vector<BatteryConfig> withoutCodesOf(const std::vector<BatteryConfig>& configs,
                                          const std::vector<BatteryConfig>& stale);

// The number of different codes among `stale`.
int distinctCodes(const std::vector<BatteryConfig>& stale);

// Title and text of the question asked before stale configurations are removed.
std::pair<QString, QString> staleQuestion(const std::vector<BatteryConfig>& stale);

} // namespace ostreva::importmerge

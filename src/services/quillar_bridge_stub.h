#pragma once

#include "core/import_merge.h"

#include <QCoroTask>
#include <vector>

namespace ostreva {

// One device of a selection handed over by the business control panel.
using QuillarSelectionItem = ImportedDevice;

// The device selection the business control panel hands to the application. The control panel
// can only hand one over to the application running inside its own page; the desktop has none,
// so this is always an empty list.
QCoro::Task<std::vector<QuillarSelectionItem>> loadQuillarSelection();

} // namespace ostreva

#pragma once

#include "core/json.h"
#include "core/sensor_map.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace ostreva {

// The System Overview figures: the selected batteries that are connected and have a reading,
// combined. A value a pack did not report (null, the sentinel) is left out of the sums and means:
// such a pack adds nothing to the total power, and its state of charge is not averaged.
struct FleetSummary {
    bool hasData = false; // at least one selected battery is in the figures
    double avgVoltage = 0;
    double totalCurrent = 0;
    double totalPower = 0;
    double gridCurrent = 0;
    double avgSoc = 0;
    // How many configurations are selected, and how many of them are in the figures.
    int selectedCount = 0;
    int reportingCount = 0;
    // How many of them reported a state of charge (avgSoc means nothing without one).
    int socCount = 0;

    // `configs` are the stored configurations; `connected` and `readings` the per-battery lists,
    // index-aligned with them (a position beyond either list counts as not connected);
    // `gridVoltage` the stored grid voltage text.
    static FleetSummary calculate(const std::vector<Json>& configs, const QStringList& selectedIds,
                                  const std::vector<bool>& connected, const std::vector<SensorMap>& readings,
                                  const QString& gridVoltage);
};

} // namespace ostreva

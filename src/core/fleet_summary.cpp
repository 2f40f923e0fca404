/*
 * Combines the readings of several battery packs into one set of totals and means. A first pass
 * picks the packs that are selected, connected and have a non-empty reading; a second adds up
 * their values. Voltage and state of charge each keep their own count, because a pack can be left
 * out of one mean and still be in the other.
 */
#include "core/fleet_summary.h"

#include "core/config_entry.h"
#include "core/main_estimation.h"
#include "core/reading_rules.h"

#include <algorithm>

namespace ostreva {

namespace {

double numberOrZero(const SensorMap& m, const char* key) {
    return sensorNumber(m, key).value_or(0.0);
}

// Adds the pack's value under `key` to *sum, 0 when the key is missing; a value the battery did
// not report is left out.
void addReported(double* sum, const SensorMap& m, const char* key) {
    if (!readings::notReported(m, key))
        *sum += numberOrZero(m, key);
}

} // namespace

FleetSummary FleetSummary::calculate(const std::vector<Json>& configs, const QStringList& selectedIds,
                                     const std::vector<bool>& connected,
                                     const std::vector<SensorMap>& readings, const QString& gridVoltage) {
    FleetSummary s;
    std::vector<const SensorMap*> selected;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const std::optional<QString> id = configentry::storedText(configs[i], "id");
        if (!id || !selectedIds.contains(*id))
            continue;
        // Counted before the connection test, so selectedCount includes packs that are offline or
        // have no reading.
        ++s.selectedCount;
        if (i >= connected.size() || i >= readings.size() || !connected[i])
            continue;
        const SensorMap& m = readings[i];
        if (!m.is_object() || m.empty())
            continue;
        selected.push_back(&m);
    }
    s.reportingCount = int(selected.size());
    // With no pack to combine, hasData stays false and the figures stay 0, but selectedCount is
    // already set.
    if (selected.empty())
        return s;
    s.hasData = true;

    double voltageSum = 0, socSum = 0;
    int voltageCount = 0, socCount = 0;
    for (const SensorMap* m : selected) {
        // A voltage of 0 or below is left out, so it cannot pull the mean down: 52 V and 0 V
        // average to 52 V, not 26 V.
        const double v = readings::reportedNumber(*m, "total_voltage").value_or(0.0);
        if (v > 0) {
            voltageSum += v;
            ++voltageCount;
        }
        addReported(&s.totalCurrent, *m, "current");
        addReported(&s.totalPower, *m, "power");
        if (readings::notReported(*m, "state_of_charge"))
            continue;
        const double soc = std::clamp(numberOrZero(*m, "state_of_charge"), 0.0, 100.0);
        if (soc >= 0) {
            socSum += soc;
            ++socCount;
        }
    }
    s.avgVoltage = voltageCount > 0 ? voltageSum / voltageCount : 0;
    const double grid = home::gridVoltageNumber(gridVoltage);
    // A total of 2300 W on a 230 V grid gives 10 A. A grid voltage of 0 or below gives 0 and
    // avoids the division.
    s.gridCurrent = grid > 0 ? s.totalPower / grid : 0;
    s.socCount = socCount;
    s.avgSoc = socCount > 0 ? std::clamp(socSum / socCount, 0.0, 100.0) : 0;
    return s;
}

} // namespace ostreva

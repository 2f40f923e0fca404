/*
 * Turns the latest readings of all batteries into what the tray shows. calculate() first walks the
 * configurations to make one tooltip line and one menu name for each, then asks FleetSummary for
 * the combined charge and current behind the icon. The two parts are independent: without combined
 * data the tooltip and names are still returned, and the icon fields keep their defaults.
 */
#include "core/tray_status.h"

#include "core/config_entry.h"
#include "core/fleet_summary.h"
#include "core/reading_age.h"
#include "core/reading_rules.h"

#include <algorithm>
#include <cmath>

namespace ostreva {

namespace {

QString displayName(const Json& config) {
    const QString name = configentry::text(config, "batteryId").trimmed();
    return name.isEmpty() ? configentry::text(config, "uniqueCode") : name;
}

} // namespace

// Both comparisons are strict, so exactly 0.1 or -0.1 reads "idle".
QString TrayStatus::direction(double current) {
    if (current > 0.1)
        return QStringLiteral("charging");
    if (current < -0.1)
        return QStringLiteral("discharging");
    return QStringLiteral("idle");
}

TrayStatus TrayStatus::calculate(const std::vector<Json>& configs, const QStringList& selectedIds,
                                 const std::vector<bool>& connected, const std::vector<SensorMap>& readings,
                                 const QString& gridVoltage,
                                 const std::vector<std::optional<qint64>>& staleAges) {
    TrayStatus status;
    QStringList lines{QStringLiteral("Ostreva-BMS Monitor")};
    QStringList allIds;
    // The other lists are checked against their own sizes, since they may be shorter than
    // `configs`; a battery beyond their end reads as not connected.
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const Json& config = configs[i];
        allIds << configentry::text(config, "id");
        const QString name = displayName(config);
        status.batteryNames << name;
        // The connected flag alone is not enough: the reading must also hold a state of charge, or
        // mark it as not reported.
        const bool isConnected = i < connected.size() && connected[i] && i < readings.size() &&
                                 (sensorNumber(readings[i], "state_of_charge").has_value() ||
                                  readings::notReported(readings[i], "state_of_charge"));
        // ", last reading 3 h ago" after a stale reading.
        QString age;
        // Worked out before the connection check, so a battery that is not connected can still
        // show how old its last reading is.
        if (i < staleAges.size() && staleAges[i] && i < readings.size() && readings[i].is_object() &&
            !readings[i].empty()) {
            age = readingage::lastReadingText(*staleAges[i]);
            age = QStringLiteral(", ") + age.left(1).toLower() + age.mid(1);
        }
        if (!isConnected) {
            lines << name + QStringLiteral(": not connected") + age;
            continue;
        }
        // A value the battery did not report reads "—"; no direction is guessed from it.
        const auto soc = readings::reportedNumber(readings[i], "state_of_charge");
        const bool currentReported = !readings::notReported(readings[i], "current");
        // With no number to read, 0.0 gives "idle", unless the current is marked as not reported.
        const double current = sensorNumber(readings[i], "current").value_or(0.0);
        // A stale reading's age takes the place of the direction, as in "Name: 57 %, last reading
        // 3 h ago". mid(2) drops the ", " that `age` starts with, because the separator is already
        // written.
        lines << name + QStringLiteral(": ") +
                     (soc ? QString::number(*soc, 'f', 0) + QStringLiteral(" %")
                          : readings::notReportedText()) +
                     QStringLiteral(", ") +
                     (!age.isEmpty()    ? age.mid(2)
                      : currentReported ? direction(current)
                                        : readings::notReportedText());
    }
    status.tooltip = lines.join(QLatin1Char('\n'));

    // The second try over all batteries also happens when a selection exists but gives no data.
    FleetSummary summary = FleetSummary::calculate(configs, selectedIds, connected, readings, gridVoltage);
    if (!summary.hasData)
        summary = FleetSummary::calculate(configs, allIds, connected, readings, gridVoltage);
    // Without any state of charge there is no average to draw, so anyConnected stays false even if
    // lines above show a battery as connected.
    if (!summary.hasData || summary.socCount == 0)
        return status;
    status.anyConnected = true;
    status.soc = std::clamp(summary.avgSoc, 0.0, 100.0);
    // Uses the charging limit of direction(), here on the combined current: a total of 0.05 does
    // not count as charging.
    status.charging = summary.totalCurrent > 0.1;
    return status;
}

} // namespace ostreva

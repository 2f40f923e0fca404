/*
 * Works out a battery's state line from one reading. The reported power, or a substitute for it,
 * is divided by the voltage to give a signed current: positive charges, negative discharges, and
 * up to 0.1 either way is idle. The time left is the charge still to move divided by that current,
 * counted to full capacity or down to a 20 % reserve. Missing inputs are turned away first,
 * because num() reads an absent value as 0.
 */
#include "core/main_estimation.h"

#include "core/hours_minutes.h"

#include <algorithm>
#include <cmath>

namespace ostreva::home {

namespace {

double num(const SensorMap& m, const char* key) {
    return sensorNumber(m, key).value_or(0.0);
}

// "~7H 0M" from a number of hours (positive and finite).
QString hoursMinutes(double hours) {
    const HoursMinutes hm = splitHours(hours);
    return QStringLiteral("~") + QString::number(hm.hours, 'f', 0) + QStringLiteral("H ") +
           QString::number(hm.minutes, 'f', 0) + QStringLiteral("M");
}

// Both tests are needed: NaN fails the first, infinity passes it and fails the second.
bool usableHours(double h) {
    return h > 0 && std::isfinite(h);
}

QString fallback(double remaining) {
    return remaining <= 0 ? QStringLiteral("Empty") : QStringLiteral("N/A");
}

} // namespace

QString _calculateEstimatedTime(const SensorMap& reading) {
    // Without a reported flow (or capacity, charge or voltage) the direction and the time are unknown.
    for (const char* key :
         {"total_battery_capacity_setting", "capacity_remaining", "total_voltage", "current", "power"})
        if (readings::notReported(reading, key))
            return QStringLiteral("N/A");
    const double capacity = num(reading, "total_battery_capacity_setting");
    const double remaining = num(reading, "capacity_remaining");
    const double voltage = num(reading, "total_voltage");
    const double power = num(reading, "power");
    const double current = num(reading, "current");
    const double chargingPower = num(reading, "charging_power");
    const double dischargingPower = num(reading, "discharging_power");

    double p = power;
    // A power near zero gives way to the first substitute above 0.1: charging power, discharging
    // power with its sign turned, then current times voltage.
    if (std::abs(power) < 0.1) {
        if (std::abs(chargingPower) > 0.1)
            p = chargingPower;
        else if (std::abs(dischargingPower) > 0.1)
            p = -dischargingPower;
        else if (std::abs(voltage) > 0.1 && std::abs(current) > 0.1)
            p = current * voltage;
    }

    if (capacity <= 0 || voltage <= 0)
        return QStringLiteral("N/A");

    const double i = p / voltage;

    // With capacity 280, remaining 140 and 1400 W at 50 V, i is 28 and the time to full is 140 /
    // 28 = 5 hours.
    if (i > 0.1 && remaining < capacity) {
        const double h = (capacity - remaining) / i;
        if (usableHours(h))
            return QStringLiteral("CHARGING:\n") + hoursMinutes(h) + QStringLiteral(" to 100%");
        return fallback(remaining);
    }

    const double reserve = capacity * 0.2;
    // The order matters: nearly full is tested before the plain idle case, which would also match
    // it. Exactly 20 % counts as below the reserve.
    if (i >= -0.1 && i <= 0.1) {
        if (remaining >= 0.99 * capacity)
            return QStringLiteral("Fully Charged");
        if (remaining > 0 && remaining <= reserve)
            return QStringLiteral("Idle (Below 20%)");
        if (remaining > reserve)
            return QStringLiteral("Idle");
        return fallback(remaining);
    }
    if (i > 0.1)
        return fallback(remaining);

    // Discharging.
    if (remaining > reserve) {
        // Only the charge above the reserve counts: with capacity 280, remaining 140 and i = -28,
        // (140 - 56) / 28 gives 3 hours.
        const double h = (remaining - reserve) / std::abs(i);
        if (usableHours(h))
            return QStringLiteral("DISCHARGING:\n") + hoursMinutes(h) + QStringLiteral(" to 20%");
        return fallback(remaining);
    }
    if (remaining > 0)
        return QStringLiteral("DISCHARGING:\nBelow 20%");
    return fallback(remaining);
}

} // namespace ostreva::home

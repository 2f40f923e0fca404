/*
 * Turns one battery reading into an estimate text, and a number of seconds into a runtime text.
 * calculateEstimatedTime first gives up on unreported values, then settles the charging and
 * discharging power, then tries charging, discharging and rest in that order; the first case that
 * fits returns. Both powers must be settled before the cases, because they alone choose between
 * charging and discharging.
 */
#include "core/detail_estimation.h"

#include "core/hours_minutes.h"
#include "core/reading_rules.h"

#include <QStringList>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ostreva::detail_estimation {

namespace {

constexpr double kZero = 0.1; // below this a power or current counts as nothing

// A missing or non-finite value counts as 0; for the two split powers, which may be unreported,
// that leads to deriving them below.
double num(const SensorMap& m, const char* key) {
    const double v = sensorNumber(m, key).value_or(0.0);
    return std::isfinite(v) ? v : 0.0;
}

// "<h>H <m>M": whole hours (toward minus infinity) and the whole minutes of the rest.
QString hoursMinutes(double h) {
    const HoursMinutes hm = splitHours(h);
    return QString::number(hm.hours, 'f', 0) + QStringLiteral("H ") + QString::number(hm.minutes, 'f', 0) +
           QStringLiteral("M");
}

const QString& noEstimate() {
    static const QString s = QStringLiteral("No Estimation Available");
    return s;
}

} // namespace

QString calculateEstimatedTime(const SensorMap& readings) {
    // Without a reported flow (or capacity, charge or voltage) the direction and the time are unknown.
    for (const char* key :
         {"total_battery_capacity_setting", "capacity_remaining", "total_voltage", "current", "power"})
        if (ostreva::readings::notReported(readings, key))
            return noEstimate();
    const double capacity = num(readings, "total_battery_capacity_setting");
    const double remaining = num(readings, "capacity_remaining");
    const double voltage = num(readings, "total_voltage");
    double chargingPower = num(readings, "charging_power");
    double dischargingPower = num(readings, "discharging_power");
    const double current = num(readings, "current");
    const double power = num(readings, "power");

    // Modules that do not report the split powers: derive them from power, or volts × amps.
    if (std::abs(chargingPower) < kZero && std::abs(dischargingPower) < kZero) {
        // The sign of the current alone gives the direction, and the sign of the power is dropped:
        // -10 A with 520 W becomes 520 W of discharging.
        if (std::abs(power) > kZero && std::abs(current) > kZero) {
            if (current > 0)
                chargingPower = std::abs(power);
            else if (current < 0)
                dischargingPower = std::abs(power);
        } else if (std::abs(voltage) > kZero && std::abs(current) > kZero) {
            const double q = voltage * current;
            if (current > 0)
                chargingPower = std::abs(q);
            else if (current < 0)
                dischargingPower = std::abs(q);
        }
    }

    // Past this point the voltage is positive, so the divisions below cannot divide by zero.
    if (capacity <= 0 || voltage <= 0)
        return noEstimate();

    // A full battery that still takes power does not enter here, as there is no time to 100% left
    // to tell.
    if (std::abs(chargingPower) > kZero && remaining < capacity) {
        const double ic = std::abs(voltage) > kZero ? chargingPower / voltage : 0.0;
        if (std::abs(ic) <= kZero)
            return noEstimate();
        // Missing charge over charging current: 50 of 100 Ah at 500 W and 50 V is 50 / 10 A = 5
        // hours.
        const double h = (capacity - remaining) / ic;
        return QStringLiteral("CHARGING:\n") + hoursMinutes(h) + QStringLiteral(" to 100%");
    }

    const double reserve = 0.2 * capacity;

    if (std::abs(dischargingPower) > kZero && remaining > 0) {
        // Exactly 20% already counts as below the reserve, so the time shown comes from a positive
        // amount of charge.
        if (remaining > reserve) {
            const double id = std::abs(voltage) > kZero ? dischargingPower / voltage : 0.0;
            if (std::abs(id) <= kZero)
                return noEstimate();
            // Only the charge above the reserve counts: a full 100 Ah at 10 A gives (100 - 20) /
            // 10 = 8 hours.
            const double h = (remaining - reserve) / id;
            return QStringLiteral("DISCHARGING:\n") + hoursMinutes(h) + QStringLiteral(" to 20%");
        }
        // The idle text needs a discharging power the battery reported itself, since a derived one
        // exists only when the current is above kZero.
        return std::abs(current) > kZero ? QStringLiteral("DISCHARGING:\nBelow 20% & Discharging")
                                         : QStringLiteral("DISCHARGING:\nBelow 20% & Idle");
    }

    // Current that fits neither case above ends here, for example that of a full battery still
    // being charged.
    if (std::abs(current) >= kZero)
        return noEstimate();
    if (remaining <= 0)
        return noEstimate();
    if (remaining > reserve)
        return QStringLiteral("NOT using the battery");
    return QStringLiteral("stopped (Below 20%)");
}

QString formatRuntime(double seconds) {
    std::int64_t s = 0;
    if (std::isfinite(seconds)) {
        const double t = std::trunc(seconds);
        // Just under the largest 64-bit value, so that the cast below stays defined for huge
        // inputs; NaN and infinity leave s at 0.
        constexpr double lim = 9.0e18;
        s = static_cast<std::int64_t>(t > lim ? lim : (t < -lim ? -lim : t));
    }

    constexpr std::int64_t year = 31536000, month = 2592000, day = 86400, hour = 3600, minute = 60;
    const std::int64_t years = s / year;
    // The remainder takes the sign of s, so a negative one is lifted by a year to keep the smaller
    // units from going negative.
    std::int64_t r = s % year;
    if (r < 0)
        r += year;
    // Can reach 12, because a year is 365 days and a month 30: a rest of 364 days gives 12 months
    // and 4 days.
    const std::int64_t months = r / month;
    r %= month;
    const std::int64_t days = r / day;
    r %= day;
    const std::int64_t hours = r / hour;
    const std::int64_t minutes = (r % hour) / minute;

    QStringList parts;
    const auto add = [&parts](std::int64_t n, const char* unit) {
        if (n > 0)
            parts << QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) +
                         (n >= 2 ? QStringLiteral("s") : QString());
    };
    add(years, "year");
    add(months, "month");
    add(days, "day");
    add(hours, "hour");
    add(minutes, "minute");
    return parts.isEmpty() ? QStringLiteral("0 minutes") : parts.join(QLatin1Char(' '));
}

} // namespace ostreva::detail_estimation

#include "core/main_estimation.h"

#include "core/hours_minutes.h"

#include <algorithm>
#include <cmath>

namespace ostreva::home {

namespace {

double num(const SensorMap& m, const char* key) { return sensorNumber(m, key).value_or(0.0); }

// "~7H 0M" from a number of hours (positive and finite).
QString hoursMinutes(double hours) {
    const HoursMinutes hm = splitHours(hours);
    return QStringLiteral("~") + QString::number(hm.hours, 'f', 0) + QStringLiteral("H ") +
           QString::number(hm.minutes, 'f', 0) + QStringLiteral("M");
}

bool usableHours(double h) { return h > 0 && std::isfinite(h); }

QString fallback(double remaining) { return remaining <= 0 ? QStringLiteral("Empty") : QStringLiteral("N/A"); }

// "-0" and "-0.00" read as zero.
QString withoutNegativeZero(QString t) {
    if (t.startsWith(QLatin1Char('-'))) {
        bool onlyZeros = true;
        for (qsizetype i = 1; i < t.size() && onlyZeros; ++i)
            onlyZeros = t[i] == QLatin1Char('0') || t[i] == QLatin1Char('.');
        if (onlyZeros)
            t.remove(0, 1);
    }
    return t;
}

} // namespace

QString _calculateEstimatedTime(const SensorMap& reading) {
    const double capacity = num(reading, "total_battery_capacity_setting");
    const double remaining = num(reading, "capacity_remaining");
    const double voltage = num(reading, "total_voltage");
    const double power = num(reading, "power");
    const double current = num(reading, "current");
    const double chargingPower = num(reading, "charging_power");
    const double dischargingPower = num(reading, "discharging_power");

    double p = power;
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

    if (i > 0.1 && remaining < capacity) {
        const double h = (capacity - remaining) / i;
        if (usableHours(h))
            return QStringLiteral("CHARGING:\n") + hoursMinutes(h) + QStringLiteral(" to 100%");
        return fallback(remaining);
    }

    const double reserve = capacity * 0.2;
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
        const double h = (remaining - reserve) / std::abs(i);
        if (usableHours(h))
            return QStringLiteral("DISCHARGING:\n") + hoursMinutes(h) + QStringLiteral(" to 20%");
        return fallback(remaining);
    }
    if (remaining > 0)
        return QStringLiteral("DISCHARGING:\nBelow 20%");
    return fallback(remaining);
}

QString _formatValue(double value, int decimals, const QString& unit) {
    if (!std::isfinite(value))
        return QString::number(value) + unit;
    decimals = std::max(decimals, 0);
    QString t = QString::number(value, 'f', decimals);
    if (decimals > 0 && t.endsWith(QLatin1Char('.') + QString(decimals, QLatin1Char('0'))))
        t = QString::number(std::round(value), 'f', 0);
    return withoutNegativeZero(t) + unit;
}

QString _formatValue(const Json& value, int decimals, const QString& unit) {
    if (value.is_number())
        return _formatValue(value.get<double>(), decimals, unit);
    if (value.is_string())
        return jsonString(value);
    return dumpJson(value);
}

SensorMap cleanCardReading(const SensorMap& reading) {
    SensorMap out = emptySensorMap();
    if (!reading.is_object())
        return out;
    out = reading;
    for (auto& v : out) {
        if (v.is_number() && v.get<double>() == 2147483647.0)
            v = 0;
    }
    return out;
}

double gridVoltageNumber(const QString& text) {
    QString digits;
    for (QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            digits += c;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace ostreva::home

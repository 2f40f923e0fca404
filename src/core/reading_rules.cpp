#include "core/reading_rules.h"

#include <algorithm>
#include <cmath>

namespace ostreva {

namespace {

// "-0" and "-0.00" read as a fault; a value that rounds to zero is zero.
QString withoutNegativeZero(QString t) {
    // Expects the bare number, before a unit is appended, since a unit's letters would defeat the
    // zeros test. "-0.00" becomes "0.00", while "-0.01" keeps its sign.
    if (t.startsWith(QLatin1Char('-'))) {
        bool onlyZeros = true;
        for (qsizetype i = 1; i < t.size() && onlyZeros; ++i)
            onlyZeros = t[i] == QLatin1Char('0') || t[i] == QLatin1Char('.');
        if (onlyZeros)
            t.remove(0, 1);
    }
    return t;
}

// Fractional numbers are refused even when they equal the marker, so 2147483647.0 does not match.
// The unsigned and signed cases are read separately because the JSON library stores them as
// different kinds.
bool isWholeSentinel(const Json& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() == std::uint64_t(sentinelValue);
    if (v.is_number_integer())
        return v.get<std::int64_t>() == sentinelValue;
    return false;
}

} // namespace

bool readings::isNotReported(const Json& v) {
    if (v.is_null())
        return true;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return std::isfinite(d) && std::trunc(d) == double(sentinelValue);
    }
    return isWholeSentinel(v);
}

bool readings::notReported(const SensorMap& map, const char* key) {
    if (!map.is_object())
        return false;
    const auto it = map.find(key);
    return it != map.end() && isNotReported(*it);
}

std::optional<double> readings::reportedNumber(const SensorMap& map, const char* key) {
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number() || isNotReported(*it))
        return std::nullopt;
    return it->get<double>();
}

void readings::markNotReported(SensorMap& map, const QSet<QString>& nanKeys, QSet<QString>* absent) {
    if (!map.is_object())
        return;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().is_null() &&
            (isNotReported(it.value()) || (!nanKeys.isEmpty() && nanKeys.contains(fromStd(it.key())))))
            it.value() = nullptr;
        if (absent && it.value().is_null())
            absent->insert(fromStd(it.key()));
    }
}

SensorMap readings::withNotReportedMarked(const SensorMap& reading) {
    SensorMap out = reading.is_object() ? reading : emptySensorMap();
    markNotReported(out);
    return out;
}

// "230 V" gives 230, and a minus sign is dropped along with the other characters. Text left with
// two points, such as "1.2.3", does not parse and gives 0.
double readings::gridVoltageNumber(const QString& text) {
    QString digits;
    for (QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            digits += c;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

void TelemetryClient::neutraliseSentinels(SensorMap& map, const QString& code,
                                          const QLoggingCategory& (*category)(), QSet<QString>* neutralised) {
    if (!map.is_object())
        return;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!isWholeSentinel(it.value()))
            continue;
        it.value() = nullptr;
        if (neutralised)
            neutralised->insert(fromStd(it.key()));
        qCInfo(category).noquote() << QStringLiteral("[_fetch] Sanitized sentinel value for key '") +
                                          fromStd(it.key()) + QStringLiteral("' in ") + code;
    }
}

SensorMap home::cleanCardReading(const SensorMap& reading) {
    return readings::withNotReportedMarked(reading);
}

QString home::_formatValue(double value, int decimals, const QString& unit) {
    if (!std::isfinite(value))
        return QString::number(value) + unit;
    decimals = std::max(decimals, 0);
    QString t = QString::number(value, 'f', decimals);
    if (decimals > 0 && t.endsWith(QLatin1Char('.') + QString(decimals, QLatin1Char('0'))))
        t = QString::number(std::round(value), 'f', 0);
    return withoutNegativeZero(t) + unit;
}

QString home::_formatValue(const Json& value, int decimals, const QString& unit) {
    if (readings::isNotReported(value))
        return readings::notReportedText();
    if (value.is_number())
        return _formatValue(value.get<double>(), decimals, unit);
    if (value.is_string())
        return jsonString(value);
    return dumpJson(value);
}

SensorMap detailview::cleanedReadings(const SensorMap& reading) {
    return readings::withNotReportedMarked(reading);
}

QString detailview::formatValue(const Json* value, int decimals, const QString& unit) {
    if (!value)
        return QStringLiteral("--");
    if (readings::isNotReported(*value))
        return readings::notReportedText();
    if (value->is_number()) {
        const double v = value->get<double>();
        if (!std::isfinite(v))
            return (std::isnan(v) ? QStringLiteral("NaN")
                                  : (v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"))) +
                   unit;
        return withoutNegativeZero(QString::number(v, 'f', decimals)) + unit;
    }
    if (value->is_string())
        return jsonString(*value);
    return dumpJson(*value);
}

QString detailview::formatValueOrZero(const Json* value, int decimals, const QString& unit) {
    if (!value) {
        const Json zero = 0;
        return formatValue(&zero, decimals, unit);
    }
    return formatValue(value, decimals, unit);
}

} // namespace ostreva

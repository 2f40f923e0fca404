#include "core/parameter_rules.h"

#include "core/body_text.h"
#include "core/config_entry.h"
#include "core/telemetry_rules.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ostreva::parameterrules {

namespace {

// The texts are decoded as UTF-8 because some labels hold characters outside ASCII, such as the
// degree and micro signs; a Latin-1 reading would garble them.
ParameterRow row(const char* key, const char* label, const char* description) {
    return {QString::fromUtf8(key), QString::fromUtf8(label), QString::fromUtf8(description)};
}

// Values shown as the nearest whole number.
const QSet<QString>& wholeNumberKeys() {
    // These spellings must match the row keys in groups() exactly. A key missing here is still
    // shown, but with its decimals, because valueText looks it up by its full text.
    static const QSet<QString> keys{
        QStringLiteral("cell_count"),
        QStringLiteral("total_battery_capacity_setting"),
        QStringLiteral("total_battery_capacity"),
        QStringLiteral("charge_overtemperature_protection"),
        QStringLiteral("charge_overtemperature_protection_recovery"),
        QStringLiteral("discharge_overtemperature_protection"),
        QStringLiteral("discharge_overtemperature_protection_recovery"),
        QStringLiteral("charge_undertemperature_protection"),
        QStringLiteral("charge_undertemperature_protection_recovery"),
        QStringLiteral("power_tube_overtemperature_protection"),
        QStringLiteral("power_tube_overtemperature_protection_recovery"),
    };
    return keys;
}

const QString kResistancePrefix = QStringLiteral("cell_resistance_");

// The cell count of the set: a number taken as a whole number, a text parsed as one, else 0.
qint64 cellCount(const Json& values) {
    if (!values.is_object())
        return 0;
    const auto it = values.find("cell_count");
    if (it == values.end() || readings::isNotReported(*it))
        return 0; // an unreported count: the set's own resistance keys
    if (it->is_number()) {
        // Clamped before the conversion: a count beyond any board would not fit a whole number.
        const double d = it->get<double>();
        if (!std::isfinite(d) || d < 1)
            return 0;
        return d >= double(kMaxCells) ? kMaxCells : static_cast<qint64>(d);
    }
    if (it->is_string()) {
        bool ok = false;
        const qint64 n = jsonString(*it).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// Reads the digits after the last underscore, so "cell_resistance_12" gives 12. A key with no
// readable number there gives 0 and therefore sorts before cell 1.
qint64 cellNumber(const QString& key) {
    bool ok = false;
    const qint64 n = key.mid(key.lastIndexOf(QLatin1Char('_')) + 1).toLongLong(&ok);
    return ok ? n : 0;
}

// Splits at underscores and raises the first letter of each part, so "cell_resistance_3" becomes
// "Cell Resistance 3". Empty parts, as from a doubled underscore, are skipped because they have no
// first character to change.
QString titleWords(const QString& key) {
    QStringList words = key.split(QLatin1Char('_'));
    for (QString& w : words)
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

} // namespace

const std::vector<ParameterGroup>& groups() {
    static const std::vector<ParameterGroup> all{
        {QStringLiteral("Basic Settings"),
         {
             row("cell_count", "Cell Count", "Number of cells connected in series."),
             row("total_battery_capacity_setting", "Battery Capacity (Ah)", "Configured capacity in Ah."),
             row("balance_trigger_voltage", "Balance Trigger Voltage (V)",
                 "Threshold voltage to start balancing."),
             row("total_battery_capacity", "Total Battery Capacity (Ah)", "Actual capacity setting in Ah."),
             row("balance_starting_voltage", "Balance Start Voltage (V)",
                 "Voltage at which balancing begins."),
         }},
        {QStringLiteral("Advanced Settings"),
         {
             row("cell_voltage_overvoltage_protection", "Overvoltage Protect (V)",
                 "Voltage above which overvoltage cut-off triggers."),
             row("cell_voltage_overvoltage_recovery", "Overvoltage Recover (V)",
                 "Voltage to clear overvoltage cut-off."),
             row("cell_voltage_undervoltage_protection", "Undervoltage Protect (V)",
                 "Voltage below which undervoltage cut-off triggers."),
             row("cell_voltage_undervoltage_recovery", "Undervoltage Recover (V)",
                 "Voltage to clear undervoltage cut-off."),
             row("voltage_calibration", "Voltage Calibration (V)", "Offset adjustment for voltage readings."),
             row("current_calibration", "Current Calibration (A)", "Offset adjustment for current readings."),
             row("power_off_voltage", "Power-Off Voltage (V)", "Shutdown voltage to protect battery."),
             row("max_balance_current", "Max Balance Current (A)", "Maximum balancing current (A)."),
             row("max_charge_current", "Max Charge Current (A)", "Maximum charging current (A)."),
             row("max_discharge_current", "Max Discharge Current (A)", "Maximum discharging current (A)."),
             row("charge_overcurrent_protection_delay", "Charge OC Delay (s)",
                 "Delay before charge overcurrent protection."),
             row("charge_overcurrent_protection_recovery_time", "Charge OC Recovery (s)",
                 "Time to recover from charge OC."),
             row("discharge_overcurrent_protection_delay", "Discharge OC Delay (s)",
                 "Delay before discharge overcurrent protection."),
             row("discharge_overcurrent_protection_recovery_time", "Discharge OC Recovery (s)",
                 "Time to recover from discharge OC."),
             row("short_circuit_protection_delay", "Short-Circuit Delay (µs)",
                 "Delay before short-circuit protection."),
             row("short_circuit_protection_recovery_time", "Short-Circuit Recovery (s)",
                 "Time to recover from short-circuit."),
             row("charge_overtemperature_protection", "Charge OTP (°C)", "Temp above which charging stops."),
             row("charge_overtemperature_protection_recovery", "Charge OTP Release (°C)",
                 "Temp to resume charging."),
             row("discharge_overtemperature_protection", "Discharge OTP (°C)",
                 "Temp above which discharging stops."),
             row("discharge_overtemperature_protection_recovery", "Discharge OTP Release (°C)",
                 "Temp to resume discharging."),
             row("charge_undertemperature_protection", "Charge UTP (°C)", "Temp below which charging stops."),
             row("charge_undertemperature_protection_recovery", "Charge UTP Release (°C)",
                 "Temp to resume charging."),
             row("power_tube_overtemperature_protection", "MOSFET OTP (°C)", "MOSFET overtemp threshold."),
             row("power_tube_overtemperature_protection_recovery", "MOSFET OTP Release (°C)",
                 "MOSFET temp clear threshold."),
         }},
    };
    return all;
}

std::vector<ParameterRow> presentRows(const ParameterGroup& group, const Json& values) {
    std::vector<ParameterRow> out;
    // The key test below is meant for objects, so a set of another kind yields no rows.
    if (!values.is_object())
        return out;
    // Only the presence of the key counts. A key holding null keeps its row, and valueText then
    // shows "--" for it.
    for (const ParameterRow& r : group.rows)
        if (values.contains(toStd(r.key)))
            out.push_back(r);
    return out;
}

std::optional<QString> makeUrl(const Endpoints& endpoints, const QString& baseUrl, const Json& config,
                               qint64 stamp) {
    const std::optional<ConnectionMethod> method = configentry::parameterViewMethod(config);
    if (method == ConnectionMethod::directServer) {
        const QString code = configentry::text(config, "uniqueCode");
        if (code.isEmpty())
            return std::nullopt;
        return endpoints.parameters(baseUrl, code, stamp);
    }
    if (method == ConnectionMethod::customDNS) {
        const QString address = configentry::text(config, "dnsUrl");
        if (address.isEmpty())
            return std::nullopt;
        return Endpoints::moduleParameters(address, stamp);
    }
    return std::nullopt;
}

std::optional<Json> parameterSet(const QString& body) {
    // A "nan" word is read as null: a value the battery did not report.
    const std::optional<Json> payload = TelemetryClient::decodeReading(body);
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto sensor = payload->find("sensor");
    if (sensor != payload->end() && sensor->is_object())
        return *sensor;
    return *payload;
}

QString valueText(const QString& key, const Json& value) {
    if (readings::isNotReported(value))
        return readings::notReportedText();
    if (value.is_number()) {
        if (wholeNumberKeys().contains(key)) {
            if (value.is_number_float())
                return QString::number(std::llround(value.get<double>()));
            return dumpJson(value);
        }
        return dumpJson(value); // integers without a decimal point, 3.0 stays 3.0
    }
    const QString text = cutText(TelemetryClient::valueText(value), kShownChars);
    return text.isEmpty() ? QStringLiteral("--") : text;
}

QStringList cellResistanceKeys(const Json& values) {
    QStringList keys;
    const qint64 n = cellCount(values);
    if (n > 0) {
        for (qint64 i = 1; i <= std::min<qint64>(n, kMaxCells); ++i)
            keys << kResistancePrefix + QString::number(i);
        return keys;
    }
    if (!values.is_object())
        return keys;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString k = fromStd(it.key());
        if (k.startsWith(kResistancePrefix))
            keys << k;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return cellNumber(a) < cellNumber(b); });
    if (keys.size() > kMaxCells)
        keys.resize(kMaxCells);
    return keys;
}

std::vector<ResistanceRow> resistanceRows(const Json& values, const QStringList& keys) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> numbers;
    std::vector<bool> unreported;
    numbers.reserve(keys.size());
    unreported.reserve(keys.size());
    for (const QString& key : keys) {
        double v = inf;
        bool absent = false;
        if (values.is_object()) {
            const auto it = values.find(toStd(key));
            if (it != values.end() && readings::isNotReported(*it)) {
                absent = true; // no reading: never the lowest or the highest
            } else if (it != values.end()) {
                bool ok = false;
                const double d = TelemetryClient::valueText(*it).trimmed().toDouble(&ok);
                // A value that is not a number (NaN) would never equal min or max: read as unknown.
                if (ok && !std::isnan(d))
                    v = d;
            }
        }
        numbers.push_back(v);
        unreported.push_back(absent);
    }
    std::vector<ResistanceRow> rows;
    if (numbers.empty())
        return rows;
    double lo = inf, hi = -inf;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (unreported[i])
            continue;
        lo = std::min(lo, numbers[i]);
        hi = std::max(hi, numbers[i]);
    }
    for (int i = 0; i < keys.size(); ++i) {
        const double v = numbers[static_cast<size_t>(i)];
        ResistanceRow r;
        r.label = cutText(titleWords(keys[i]), kShownChars);
        if (unreported[static_cast<size_t>(i)]) {
            r.value = readings::notReportedText();
            rows.push_back(r);
            continue;
        }
        r.value = std::isinf(v) ? QStringLiteral("-- Ω")
                                : cutText(QString::number(v, 'f', 3), kShownChars) + QStringLiteral(" Ω");
        r.tone =
            v == lo ? ResistanceTone::lowest : (v == hi ? ResistanceTone::highest : ResistanceTone::normal);
        rows.push_back(r);
    }
    return rows;
}

} // namespace ostreva::parameterrules

/*
 * Keeps the fixed list of sensors and answers questions about a sensor from its key. buildLabels()
 * fills the list once, and sensorLabels() hands it to sensorLabel(), defaultSensorKey() and
 * _allSensors(), so one order serves them all. Ranges and descriptions come from tables looked up
 * by the exact key, while categories and units come from substring tests in which the first hit
 * wins. _cellVoltageSensors() does not read the list but builds its own entries, which have to use
 * the same keys.
 */
#include "core/sensor_catalogue.h"

#include <QHash>

namespace ostreva {

namespace {

// Gives 36 entries: the state of charge, 24 cells and the 11 of the array below. The order of the
// pushes is the order callers see.
std::vector<SensorLabel> buildLabels() {
    std::vector<SensorLabel> out;
    // Has to stay the first push, because defaultSensorKey() takes the front of the list.
    out.push_back({QStringLiteral("state_of_charge"), QStringLiteral("State Of Charge")});
    // Cell numbers start at 1 and are not padded: "cell_voltage_1" to "cell_voltage_24".
    // _cellVoltageSensors() repeats these bounds and this pattern, so change both together.
    for (int n = 1; n <= 24; ++n)
        out.push_back({QStringLiteral("cell_voltage_%1").arg(n), QStringLiteral("Cell Voltage %1").arg(n)});
    // These literals are converted with fromLatin1(), so keep them to ASCII; a UTF-8 "°" here
    // would turn into two characters.
    const std::pair<const char*, const char*> rest[] = {
        {"delta_cell_voltage", "Delta Cell Voltage"},
        {"min_cell_voltage", "Min Cell Voltage"},
        {"max_cell_voltage", "Max Cell Voltage"},
        {"total_voltage", "Total Voltage"},
        {"current", "Current"},
        {"charging_power", "Charging Power"},
        {"discharging_power", "Discharging Power"},
        {"power", "Power"},
        {"temperature_sensor_1", "Temperature Sensor 1"},
        {"temperature_sensor_2", "Temperature Sensor 2"},
        {"power_tube_temperature", "Power Tube Temperature"},
    };
    for (const auto& [key, label] : rest)
        out.push_back({QString::fromLatin1(key), QString::fromLatin1(label)});
    return out;
}

// Case-sensitive, and matches anywhere in the key: "voltage" is found in "min_cell_voltage".
bool contains(const QString& key, const char* part) { return key.contains(QLatin1String(part)); }

} // namespace

const std::vector<SensorLabel>& sensorLabels() {
    // Built on the first call and kept until the program ends, so references to the list or its
    // entries stay valid and callers need no copy.
    static const std::vector<SensorLabel> labels = buildLabels();
    return labels;
}

// Compares whole keys, case included. A text that is already a label, such as "Total Voltage",
// matches no key and comes back unchanged.
QString sensorLabel(const QString& key) {
    for (const auto& s : sensorLabels())
        if (s.key == key)
            return s.label;
    return key;
}

QString defaultSensorKey() { return sensorLabels().front().key; }

namespace sensors {

// A single cell such as "cell_voltage_7" has no row here and gives an empty text;
// _cellVoltageSensors() writes that range itself. The table also holds keys outside the catalogue,
// such as "average_cell_voltage", which _allSensors() never asks for.
QString _rangeFor(const QString& key) {
    static const QHash<QString, QString> ranges = {
        {QStringLiteral("state_of_charge"), QStringLiteral("0 – 100 %")},
        {QStringLiteral("total_voltage"), QStringLiteral("0 – 60 V")},
        {QStringLiteral("min_cell_voltage"), QStringLiteral("2.5 – 3.65 V")},
        {QStringLiteral("max_cell_voltage"), QStringLiteral("2.5 – 3.65 V")},
        {QStringLiteral("delta_cell_voltage"), QStringLiteral("0 – 0.3 V")},
        {QStringLiteral("current"), QStringLiteral("−500 – 500 A")},
        {QStringLiteral("charging_power"), QStringLiteral("−15000 – 15000 W")},
        {QStringLiteral("discharging_power"), QStringLiteral("−15000 – 15000 W")},
        {QStringLiteral("power"), QStringLiteral("−15000 – 15000 W")},
        {QStringLiteral("temperature_sensor_1"), QStringLiteral("−20 – 60 °C")},
        {QStringLiteral("temperature_sensor_2"), QStringLiteral("−20 – 60 °C")},
        {QStringLiteral("power_tube_temperature"), QStringLiteral("20 – 120 °C")},
        {QStringLiteral("average_cell_voltage"), QStringLiteral("2.5 – 3.65 V")},
        {QStringLiteral("charging_current"), QStringLiteral("−500 – 500 A")},
        {QStringLiteral("discharging_current"), QStringLiteral("−500 – 500 A")},
    };
    return ranges.value(key);
}

QString _categoryFor(const QString& key) {
    // Tested before "power", since "power_tube_temperature" contains both words and belongs under
    // Temperature.
    if (contains(key, "temperature"))
        return QStringLiteral("Temperature");
    if (contains(key, "voltage"))
        return QStringLiteral("Voltage");
    if (contains(key, "current") || contains(key, "capacity"))
        return QStringLiteral("Current / Capacity");
    if (contains(key, "power"))
        return QStringLiteral("Power");
    // Reached by "state_of_charge", which contains none of the words above.
    return QStringLiteral("General");
}

// Looked up by the exact key, like the ranges, but the two tables do not cover the same keys:
// "heating_current" has a description and no range.
QString _sensorDescription(const QString& key) {
    static const QHash<QString, QString> descriptions = {
        {QStringLiteral("state_of_charge"), QStringLiteral("Battery charge percentage of total capacity.")},
        {QStringLiteral("total_voltage"), QStringLiteral("Combined voltage of all cells together.")},
        {QStringLiteral("min_cell_voltage"),
         QStringLiteral("Lowest individual cell voltage — usually reached during discharge. Normal range: 2.5–3.0 V "
                        "when the pack is nearly empty.")},
        {QStringLiteral("max_cell_voltage"),
         QStringLiteral("Highest individual cell voltage — usually reached during charge. Normal range: up to 3.65 V "
                        "when the pack is full.")},
        {QStringLiteral("delta_cell_voltage"),
         QStringLiteral("Voltage difference between highest and lowest cells (pack balance indicator). Typical "
                        "healthy range: 0.010–0.100 V (10–100 mV).")},
        {QStringLiteral("current"), QStringLiteral("Real-time current (A). Positive = charging, negative = discharging.")},
        {QStringLiteral("charging_power"),
         QStringLiteral("Power entering the battery during charging (W). Example: 4000 W = 4 kW.")},
        {QStringLiteral("discharging_power"),
         QStringLiteral("Power drawn from the battery during discharge (W). Example: 10000 W ≈ 10 kW load.")},
        {QStringLiteral("power"), QStringLiteral("Net power flow (positive = charging, negative = discharging).")},
        {QStringLiteral("temperature_sensor_1"),
         QStringLiteral("Measures battery cell or pack ambient temperature depending on installation.")},
        {QStringLiteral("temperature_sensor_2"),
         QStringLiteral("Measures battery cell or pack ambient temperature depending on installation.")},
        {QStringLiteral("power_tube_temperature"),
         QStringLiteral("Monitors BMS MOSFET (power-tube) temperature — protects electronics from overheating.")},
        {QStringLiteral("average_cell_voltage"), QStringLiteral("Average voltage across all cells.")},
        {QStringLiteral("charging_current"), QStringLiteral("Current flowing into the battery during charge (A).")},
        {QStringLiteral("discharging_current"), QStringLiteral("Current drawn from the battery during discharge (A).")},
        {QStringLiteral("heating_current"), QStringLiteral("Current consumed by heater circuits if available.")},
        {QStringLiteral("balancing_current"), QStringLiteral("Current used for balancing between cells.")},
        {QStringLiteral("capacity_remaining"), QStringLiteral("Remaining usable capacity of the battery pack (Ah).")},
    };
    return descriptions.value(key);
}

std::vector<SensorEntry> _allSensors() {
    std::vector<SensorEntry> out;
    for (const auto& s : sensorLabels()) {
        // A prefix test, not contains(): "delta_cell_voltage", "min_cell_voltage" and
        // "max_cell_voltage" hold "cell_" further in and must stay in the list.
        if (s.key.startsWith(QLatin1String("cell_")))
            continue;
        // The values follow the field order of SensorEntry. All five are strings, so swapping two
        // would still compile.
        out.push_back({s.key, s.label, _rangeFor(s.key), _categoryFor(s.key), _sensorDescription(s.key)});
    }
    return out;
}

std::vector<SensorEntry> _cellVoltageSensors() {
    std::vector<SensorEntry> out;
    // The label differs from the catalogue's on purpose of display: cell 7 reads "Cell 7 Voltage
    // (V)" here and "Cell Voltage 7" there, while the key is the same.
    for (int n = 1; n <= 24; ++n)
        out.push_back({QStringLiteral("cell_voltage_%1").arg(n), QStringLiteral("Cell %1 Voltage (V)").arg(n),
                       QStringLiteral("2.5 – 3.65 V"), QString(),
                       QStringLiteral("Voltage of individual cell %1 — used to detect imbalance.").arg(n)});
    return out;
}

QString _unitFor(const QString& key) {
    if (contains(key, "voltage"))
        return QStringLiteral("V");
    if (contains(key, "current"))
        return QStringLiteral("A");
    // Has to come before "power", or "power_tube_temperature" would be shown in watts.
    if (contains(key, "temperature"))
        return QStringLiteral("°C");
    if (contains(key, "power"))
        return QStringLiteral("W");
    // Matches "state_of_charge" but not "charging_power", because "charging" does not contain
    // "charge".
    if (contains(key, "charge") || contains(key, "soc"))
        return QStringLiteral("%");
    if (contains(key, "capacity"))
        return QStringLiteral("Ah");
    return QString();
}

} // namespace sensors

} // namespace ostreva

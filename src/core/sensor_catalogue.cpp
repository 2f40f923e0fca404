/*
 * Holds the sensor catalogue as one table, built on first use and constant afterwards, and answers
 * lookups from it. buildTable() fixes the order; the key index, the label list and the two picker
 * lists are derived from its rows, so a sensor is added or changed in one place. The index hands
 * out pointers into the table, which stay valid because no row is added or moved once it is built.
 * A key without a row is not an error: the lookups fall back to null, an empty text, "General" or
 * the key itself.
 */
#include "core/sensor_catalogue.h"

#include <QHash>

namespace ostreva {

namespace {

// The literals hold characters outside ASCII, such as "°", "₄" and the real minus sign, so their
// bytes must be decoded as UTF-8.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The picker's categories.
constexpr const char* kVoltage = "Voltage";
constexpr const char* kCurrent = "Current / Capacity";
constexpr const char* kPower = "Power";
constexpr const char* kTemperature = "Temperature";
constexpr const char* kGeneral = "General";

// One listed sensor of the picker's list.
SensorInfo listed(const char* key, const char* label, const char* unit, const char* category,
                  const char* rangeText, std::optional<SensorRange> range, const char* description,
                  const char* explanation) {
    // The values follow the order of SensorInfo's members, so a member inserted there must be
    // inserted at the same place here, in unlisted() and in cell(). The two empty strings at the
    // end are the cell-section columns.
    return {text(key),         text(label),       text(unit),          text(category), text(rangeText), range,
            text(description), text(explanation), PickerSection::list, QString(),      QString()};
}

// One sensor the catalogue does not list; the picker and the editor never show it.
SensorInfo unlisted(const char* key, const char* unit, const char* category, const char* rangeText,
                    std::optional<SensorRange> range, const char* description) {
    // The empty label keeps the row out of sensorLabels(), and the section keeps it out of both
    // picker lists. sensorInfo() still finds it, so an average_cell_voltage value still gets its
    // "V".
    return {text(key),         QString(), text(unit),          text(category), text(rangeText), range,
            text(description), QString(), PickerSection::none, QString(),      QString()};
}

// The label must keep the form "Cell Voltage 7", because the rule evaluator turns it back into
// cell_voltage_7 for rules stored by label. The general range text stays empty and cellEntryRange
// holds it instead, so _rangeFor() returns an empty text for a cell.
SensorInfo cell(int n) {
    return {QStringLiteral("cell_voltage_%1").arg(n),
            QStringLiteral("Cell Voltage %1").arg(n),
            QStringLiteral("V"),
            text(kVoltage),
            QString(),
            SensorRange{2.5, 3.65},
            QStringLiteral("Voltage of individual cell %1 — used to detect imbalance.").arg(n),
            QStringLiteral("Tracks individual cell voltage and sends alerts when it hits a threshold."),
            PickerSection::cells,
            QStringLiteral("Cell %1 Voltage (V)").arg(n),
            QStringLiteral("2.5 – 3.65 V")};
}

// state_of_charge must stay first, because defaultSensorKey() takes the front of the label list.
// Keys must be unique: of two rows with one key, the index would keep the later.
std::vector<SensorInfo> buildTable() {
    std::vector<SensorInfo> rows;
    rows.push_back(listed("state_of_charge", "State Of Charge", "%", kGeneral, "0 – 100 %",
                          SensorRange{0, 100}, "Battery charge percentage of total capacity.",
                          "Percentage of remaining battery capacity (0–100%)."));
    // Both ends are included, which gives cell_voltage_1 to cell_voltage_24. A cell 25 has no row,
    // so its key serves as its label and its unit is empty.
    for (int n = 1; n <= 24; ++n)
        rows.push_back(cell(n));
    rows.push_back(
        listed("delta_cell_voltage", "Delta Cell Voltage", "V", kVoltage, "0 – 0.3 V", SensorRange{0, 0.3},
               "Voltage difference between highest and lowest cells (pack balance indicator). Typical "
               "healthy range: 0.010–0.100 V (10–100 mV).",
               "Difference between highest and lowest cell voltage. Should stay under 0.050 V for healthy "
               "balancing."));
    rows.push_back(listed(
        "min_cell_voltage", "Min Cell Voltage", "V", kVoltage, "2.5 – 3.65 V", SensorRange{2.5, 3.65},
        "Lowest individual cell voltage — usually reached during discharge. Normal range: 2.5–3.0 V "
        "when the pack is nearly empty.",
        "Lowest voltage among all cells — helps detect weak cells. Typical LiFePO₄ range: 2.5–3.65 V."));
    rows.push_back(listed(
        "max_cell_voltage", "Max Cell Voltage", "V", kVoltage, "2.5 – 3.65 V", SensorRange{2.5, 3.65},
        "Highest individual cell voltage — usually reached during charge. Normal range: up to 3.65 V "
        "when the pack is full.",
        "Highest voltage among all cells — helps detect overcharge. Typical LiFePO₄ range: 2.5–3.65 V."));
    rows.push_back(
        listed("total_voltage", "Total Voltage", "V", kVoltage, "0 – 60 V", SensorRange{0, 60},
               "Combined voltage of all cells together.",
               "Total pack voltage across all cells. Expected range: around 48–58 V for 16-cell LiFePO₄ "
               "packs."));
    rows.push_back(
        listed("current", "Current", "A", kCurrent, "−500 – 500 A", SensorRange{-500, 500},
               "Real-time current (A). Positive = charging, negative = discharging.",
               "Instant battery current. Positive when charging, negative when discharging. Measured in "
               "amps (A)."));
    // The editor's ranges of the two directed powers are one-sided; the picker's texts are not.
    rows.push_back(listed("charging_power", "Charging Power", "W", kPower, "−15000 – 15000 W",
                          SensorRange{0, 15000},
                          "Power entering the battery during charging (W). Example: 4000 W = 4 kW.",
                          "Power going into the battery during charge (W)."));
    rows.push_back(listed("discharging_power", "Discharging Power", "W", kPower, "−15000 – 15000 W",
                          SensorRange{-15000, 0},
                          "Power drawn from the battery during discharge (W). Example: 10000 W ≈ 10 kW load.",
                          "Power going out of the battery during discharge (W)."));
    rows.push_back(
        listed("power", "Power", "W", kPower, "−15000 – 15000 W", SensorRange{-15000, 15000},
               "Net power flow (positive = charging, negative = discharging).",
               "Net power flow (positive = charging, negative = discharging). Shown in watts (W)."));
    rows.push_back(listed("temperature_sensor_1", "Temperature Sensor 1", "°C", kTemperature, "−20 – 60 °C",
                          SensorRange{-20, 60},
                          "Measures battery cell or pack ambient temperature depending on installation.",
                          "Battery pack or cell temperature sensor. Normal range: 15–45 °C."));
    rows.push_back(listed("temperature_sensor_2", "Temperature Sensor 2", "°C", kTemperature, "−20 – 60 °C",
                          SensorRange{-20, 60},
                          "Measures battery cell or pack ambient temperature depending on installation.",
                          "Secondary pack temperature. Useful for thermal comparison or safety monitoring."));
    rows.push_back(
        listed("power_tube_temperature", "Power Tube Temperature", "°C", kTemperature, "20 – 120 °C",
               SensorRange{20, 120},
               "Monitors BMS MOSFET (power-tube) temperature — protects electronics from overheating.",
               "Internal BMS MOSFET temperature (controller temperature). Normal range: 20–60 °C."));

    rows.push_back(unlisted("average_cell_voltage", "V", kVoltage, "2.5 – 3.65 V", SensorRange{2.5, 3.65},
                            "Average voltage across all cells."));
    // std::nullopt says that there is no expected range, which differs from a SensorRange left at
    // its defaults, a range of 0 to 0.
    rows.push_back(unlisted("charging_current", "A", kCurrent, "−500 – 500 A", std::nullopt,
                            "Current flowing into the battery during charge (A)."));
    rows.push_back(unlisted("discharging_current", "A", kCurrent, "−500 – 500 A", std::nullopt,
                            "Current drawn from the battery during discharge (A)."));
    rows.push_back(unlisted("heating_current", "A", kCurrent, "", std::nullopt,
                            "Current consumed by heater circuits if available."));
    rows.push_back(unlisted("balancing_current", "A", kCurrent, "", std::nullopt,
                            "Current used for balancing between cells."));
    rows.push_back(unlisted("capacity_remaining", "Ah", kCurrent, "", std::nullopt,
                            "Remaining usable capacity of the battery pack (Ah)."));
    return rows;
}

} // namespace

// The local static is initialised once, even when several threads make the first call. Callers
// share this table by reference, so a pointer to a row outlives the call.
const std::vector<SensorInfo>& sensorTable() {
    static const std::vector<SensorInfo> table = buildTable();
    return table;
}

const SensorInfo* sensorInfo(const QString& key) {
    static const QHash<QString, const SensorInfo*> byKey = [] {
        QHash<QString, const SensorInfo*> index;
        // The loop variable must be a reference, since the address of a copy would dangle after
        // its step. Calling sensorTable() here also builds the table before the index that points
        // into it.
        for (const SensorInfo& row : sensorTable())
            index.insert(row.key, &row);
        return index;
    }();
    return byKey.value(key, nullptr);
}

const std::vector<SensorLabel>& sensorLabels() {
    static const std::vector<SensorLabel> labels = [] {
        std::vector<SensorLabel> out;
        for (const SensorInfo& row : sensorTable())
            if (!row.label.isEmpty())
                out.push_back({row.key, row.label});
        return out;
    }();
    return labels;
}

// A row with an empty label is treated like a missing one: "average_cell_voltage" comes back as
// itself. The same fallback lets a caller pass text that already is a label.
QString sensorLabel(const QString& key) {
    const SensorInfo* row = sensorInfo(key);
    return row && !row->label.isEmpty() ? row->label : key;
}

// front() needs a list that is not empty, which the labelled first row of buildTable() guarantees.
QString defaultSensorKey() {
    return sensorLabels().front().key;
}

} // namespace ostreva

namespace ostreva::sensors {

QString _rangeFor(const QString& key) {
    const SensorInfo* row = sensorInfo(key);
    return row ? row->rangeText : QString();
}

QString _categoryFor(const QString& key) {
    const SensorInfo* row = sensorInfo(key);
    return row ? row->category : text(kGeneral);
}

QString _unitFor(const QString& key) {
    const SensorInfo* row = sensorInfo(key);
    return row ? row->unit : QString();
}

// Selects by section and not by label, since the cells are labelled as well. Each call builds a
// new vector of copies, which the caller owns.
std::vector<SensorEntry> _allSensors() {
    std::vector<SensorEntry> out;
    for (const SensorInfo& row : sensorTable())
        if (row.section == PickerSection::list)
            out.push_back({row.key, row.label, row.rangeText, row.category, row.description});
    return out;
}

// Label and range come from the cell-section columns: cell 7 is entered here as "Cell 7 Voltage
// (V)", while sensorLabel() gives "Cell Voltage 7". The category is left empty.
std::vector<SensorEntry> _cellVoltageSensors() {
    std::vector<SensorEntry> out;
    for (const SensorInfo& row : sensorTable())
        if (row.section == PickerSection::cells)
            out.push_back({row.key, row.cellEntryLabel, row.cellEntryRange, QString(), row.description});
    return out;
}

} // namespace ostreva::sensors

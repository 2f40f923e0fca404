#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace ostreva {

// The expected range of a sensor on the alert rule editor.
struct SensorRange {
    double min = 0;
    double max = 0;
};

// Where the sensor picker lists a sensor: not at all, in its searchable list, or in the
// collapsible section of the cell voltages.
enum class PickerSection { none, list, cells };

// Everything the program says about one sensor, in one row. The editor and the picker give some
// of it differently (the numeric range against the range text, the explanation against the
// description); each has its own column.
struct SensorInfo {
    QString key;
    // The display label every screen and notification names the sensor by; empty for a sensor
    // the catalogue does not list (its other columns are never shown).
    QString label;
    QString unit;     // "V", "A", "°C", "W", "%", "Ah"
    QString category; // the picker's category: "Temperature", "Voltage", "Current / Capacity", …
    // The picker's range text: "0 – 100 %", "−500 – 500 A" (a real minus sign, an en dash
    // between); empty where the picker's list gives none.
    QString rangeText;
    std::optional<SensorRange> range; // the editor's expected range
    QString description;              // the picker's longer text
    QString explanation;              // the editor's sentence under the sensor box
    PickerSection section = PickerSection::none;
    // The entry of the cell-voltage section: "Cell 7 Voltage (V)" over "2.5 – 3.65 V".
    QString cellEntryLabel;
    QString cellEntryRange;
};

// Every sensor: the catalogue's 36 in their fixed order (the order the editor, the sensor picker,
// the evaluator and the rule reader share), then the few the catalogue does not list.
const std::vector<SensorInfo>& sensorTable();
// The row of `key`, or none.
const SensorInfo* sensorInfo(const QString& key);

// The catalogue: each listed sensor's key and label, in catalogue order.
struct SensorLabel {
    QString key;
    QString label;
};
const std::vector<SensorLabel>& sensorLabels();
// The catalogue label of a key, or the key itself when the catalogue has none.
QString sensorLabel(const QString& key);
// "state_of_charge": the sensor of a rule read without one.
QString defaultSensorKey();

// One entry of the sensor picker. Cell-voltage entries have no category.
struct SensorEntry {
    QString key;
    QString label;
    QString range;
    QString category;
    QString description;
};

} // namespace ostreva

namespace ostreva::sensors {
// The row's range text; empty for a key without a row.
QString _rangeFor(const QString& key);
// The row's category; "General" for a key without a row.
QString _categoryFor(const QString& key);
// The entries of the picker's list, in catalogue order (12 entries).
std::vector<SensorEntry> _allSensors();
// The entries of the cell-voltage section (24 entries).
std::vector<SensorEntry> _cellVoltageSensors();
// The row's unit; empty for a key without a row.
QString _unitFor(const QString& key);
} // namespace ostreva::sensors

#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace ostreva {

// The sensors an alert rule may watch: each reading's key and its display label, in the fixed
// order the editor, the sensor picker, the evaluator and the rule reader share.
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

namespace sensors {
// "0 – 100 %", "−500 – 500 A" (a real minus sign, an en dash between); empty for other keys.
QString _rangeFor(const QString& key);
// "Temperature", "Voltage", "Current / Capacity", "Power" or "General", judged on the key's text.
QString _categoryFor(const QString& key);
// The longer explanation of the picker; empty for a key without one.
QString _sensorDescription(const QString& key);
// Every catalogue sensor but the single cells, in catalogue order (12 entries).
std::vector<SensorEntry> _allSensors();
// The 24 cell voltages.
std::vector<SensorEntry> _cellVoltageSensors();
// "V", "A", "°C", "W", "%", "Ah" or empty, judged on the key's text.
QString _unitFor(const QString& key);
} // namespace sensors

} // namespace ostreva

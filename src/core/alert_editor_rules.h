#pragma once

#include "core/notification_rule.h"
#include "core/sensor_catalogue.h"

#include <QString>
#include <optional>
#include <vector>

namespace ostreva::alertrules {

// The rules of the alert rule editor and its sensor picker, kept apart from the widgets so they
// can be checked without a window.

// The expected range of a sensor on the editor (these differ from the picker's range texts for
// the charging and discharging power).
struct SensorRange {
    double min = 0;
    double max = 0;
};
std::optional<SensorRange> _sensorRange(const QString& sensorKey);

// A floating-point value as its shortest text that keeps a decimal point: 50.0, 3.65, -500.0.
QString shortestNumber(double value);

// The threshold as typed, read as a number after every "," became "."; none when it does not
// read as one (empty, "-", "1.2.3").
std::optional<double> readThreshold(const QString& text);

// The line under the threshold field: empty without a known sensor, the expected range while the
// field is empty, else whether the text is a number and inside the range. It only informs.
enum class LineTone { none, hint, error, valid };
struct ThresholdLine {
    QString text;
    LineTone tone = LineTone::none;
};
ThresholdLine thresholdLine(const QString& sensorKey, const QString& thresholdText);

// The explanation shown under the sensor box (looked up lower-cased and trimmed); empty for a
// sensor without one.
QString sensorExplanation(const QString& sensorKey);
// The sensor's name over its explanation: the catalogue label, else the key with "_" as spaces,
// blanks collapsed; first letter in upper case.
QString explanationName(const QString& sensorKey);

// The picker's entries that pass the query: all for an empty query, else those whose label
// contains the query, both lower-cased (the query is not trimmed).
std::vector<SensorEntry> filterSensors(const QString& query);

// "Any" / "Charging" / "Discharging" and "Always" / "Daily" / "Once".
QString triggerName(BatteryStateTrigger trigger);
QString recurrenceName(NotificationRecurrence recurrence);

// The stored rule list as the editor reads it, element by element: the elements that read as
// rules, in stored order, and every other element kept as it was stored, with its place among
// them, so that a rewrite puts it back unchanged.
struct StoredRuleList {
    // An element that did not read as a rule, and the number of readable rules stored before it.
    struct Kept {
        std::size_t before = 0;
        Json element;
    };
    std::vector<NotificationRule> rules;
    std::vector<Kept> kept;
    // False when the text is no JSON list at all: nothing of it was read and it must not be
    // replaced by a list made from `rules` alone.
    bool readable = true;
    // Why the text, or the first element kept, did not read; empty when everything read.
    QString error;
};
StoredRuleList readRuleList(const QString& text);

// The array to store: the rules in order, every kept element back in its place (after the
// rules that stood before it; those past the end of `rules` come last).
Json storedRuleArray(const std::vector<NotificationRule>& rules, const std::vector<StoredRuleList::Kept>& kept);
// Keeps the kept elements in their places after the rule at `index` was removed.
void ruleRemoved(std::vector<StoredRuleList::Kept>& kept, std::size_t index);

// The editor's line about stored rules it could not read; empty when everything read.
QString unreadableRulesNote(const StoredRuleList& list);

// What a rule on the form still lacks before it can be saved, as one sentence; empty when
// nothing is missing.
QString missingForSave(bool hasBattery, bool hasSensor, bool hasThreshold);

} // namespace ostreva::alertrules

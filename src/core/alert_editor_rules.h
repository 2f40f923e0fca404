#pragma once

#include "core/json.h"
#include "core/notification_rule.h"
#include "core/sensor_catalogue.h"

#include <QString>
#include <optional>
#include <vector>

namespace ostreva::alertrules {

// The rules of the alert rule editor and its sensor picker, kept apart from the widgets so they
// can be checked without a window.

// The expected range of a sensor on the editor, from its catalogue row (these differ from the
// picker's range texts for the charging and discharging power).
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
// them, so that a rewrite puts it back unchanged. The day the evaluator last fired each rule
// ("lastTriggeredDate", which the rule record does not hold) is kept beside it, so that a
// rewrite does not let a daily rule fire a second time that day.
struct StoredRuleList {
    // An element that did not read as a rule, and the number of readable rules stored before it.
    struct Kept {
        std::size_t before = 0;
        Json element;
    };
    std::vector<NotificationRule> rules;
    // One per rule: its stored "lastTriggeredDate", null when it has none.
    std::vector<Json> lastTriggered;
    std::vector<Kept> kept;
    // False when the text is no JSON list at all: nothing of it was read and it must not be
    // replaced by a list made from `rules` alone.
    bool readable = true;
    // Why the text, or the first element kept, did not read; empty when everything read.
    QString error;
};
StoredRuleList readRuleList(const QString& text);

// The array to store: the rules in order, each with its "lastTriggeredDate" when it has one
// (`lastTriggered` parallel to `rules`; missing or null entries write none), every kept element
// back in its place (after the rules that stood before it; those past the end of `rules` come
// last).
Json storedRuleArray(const std::vector<NotificationRule>& rules,
                     const std::vector<StoredRuleList::Kept>& kept,
                     const std::vector<Json>& lastTriggered = {});
// Keeps the kept elements in their places after the rule at `index` was removed.
void ruleRemoved(std::vector<StoredRuleList::Kept>& kept, std::size_t index);

// Whether an edit that turned `before` into `after` leaves it the rule that fired: the same
// battery, sensor, threshold, trigger and recurrence. Only then does it keep the day it last
// fired; a changed message, e-mail or switch does not make it another rule.
bool sameFiringRule(const NotificationRule& before, const NotificationRule& after);
// Whether two rules are the same apart from their switch (which the evaluator turns off).
bool sameButSwitch(const NotificationRule& a, const NotificationRule& b);

// The e-mail line of the form. Nothing sends e-mail from the desktop; the address is kept with
// the rule, and one that is filled in must read as an address.
QString emailNote();
// Whether `text` (trimmed) reads as one address: a local part, "@", and a domain of two or more
// dot-separated labels, with no blanks.
bool isEmailAddress(const QString& text);
// The line under the recipient field: empty when the field is empty or holds an address.
QString emailError(const QString& text);

// The editor's line about stored rules it could not read; empty when everything read.
QString unreadableRulesNote(const StoredRuleList& list);

// What a rule on the form still lacks before it can be saved, as one sentence; empty when
// nothing is missing.
QString missingForSave(bool hasBattery, bool hasSensor, bool hasThreshold);

} // namespace ostreva::alertrules

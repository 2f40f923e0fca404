#pragma once

#include "core/json.h"
#include "core/notification_rule.h"
#include "core/sensor_map.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace ostreva {

// One notification an evaluation pass raises.
struct RuleFiring {
    int id = 0;      // 0, 1, … over the whole run: every alert is a notification of its own
    QString title;   // "Battery <name> Notification Alert"
    QString body;    // "<label> is <reading><unit>", then the rule's own message on a line of its own
    QString payload; // {"ruleKey":"<key>"}
    QString ruleKey;
    QString rule; // what identifies the rule that fired (its stored form without the evaluator's keys)
};

// The rules of alert evaluation, without I/O: a rule fires when its sensor's reading crosses
// the threshold in the rule's direction between two passes, at most once per cooldown for one
// rule key, and a daily rule at most once per local day. The caller runs a pass as
// beginPass(), then evaluate() for each stored element in order (showing each firing before
// evaluating the next element), and writes the elements back when any changed.
class RuleEvaluator {
public:
    std::chrono::seconds cooldown{300};

    // The readings of one pass, each with the configuration it belongs to. A rule reads only the
    // fresh reading of its own battery: a reading the battery did not answer in this cycle, or
    // one taken for another configuration or another code, never fires. A value the battery did
    // not report (readings::isNotReported) is no reading: it neither fires nor becomes the
    // previous reading of the next pass.
    struct Pass {
        const std::vector<BatteryReading>* readings = nullptr;
        const std::vector<Json>* configurations = nullptr;
        QDateTime now;
        QString today; // _ymd(now)
    };

    void beginPass(const Pass& pass);
    // Evaluates one stored element. A fired `once` rule gets "isActive": false and a fired
    // `daily` rule gets "lastTriggeredDate" in the element, and *changed is set. An element that
    // cannot be read gives an error and nothing else (the caller skips it).
    std::optional<RuleFiring> evaluate(Json& element, bool* changed, QString* error);

    // "<code>_<sensor key>_<trigger index>"
    static QString ruleKey(const NotificationRule& rule, const QString& sensorKey);
    // The reading key of a rule's sensor (older rules hold display labels).
    static QString _sensorKey(const QString& sensorType);
    // The local date as "2026-12-05" (the year unpadded).
    static QString _ymd(const QDateTime& localTime);
    // A reading as an alert shows it: cell voltages (and their delta, minimum, maximum and
    // average) to the millivolt, everything else to one decimal, the sensor's unit appended.
    static QString valueText(const QString& sensorKey, double value);
    // The alert's text: "<label> is <value>", for a cell-voltage rule the lowest and highest
    // cell of the same reading, and the rule's own message, when set, on the second line.
    static QString bodyText(const NotificationRule& rule, const QString& sensorKey, double value,
                            const SensorMap& reading);

    const QHash<QString, QHash<QString, double>>& lastValues() const { return m_lastValues; }

private:
    Pass m_pass;
    int m_nextId = 0;
    QHash<QString, QDateTime> m_lastFired;
    QHash<QString, QHash<QString, double>> m_lastValues;       // battery code → sensor → reading
    QHash<QString, QHash<QString, double>> m_valuesBeforePass; // as they stood when the pass began
};

// What identifies a stored rule across passes and rewrites by the editor: the element without
// the two keys the evaluator itself changes ("isActive", "lastTriggeredDate").
Json ruleIdentity(const Json& element);

// The position of the configuration whose battery a notification payload ({"ruleKey": …}) is
// about, or -1. Rule keys begin with the battery's code and "_"; the longest matching code wins.
int batteryPositionForPayload(const QString& payload, const std::vector<Json>& configs);

} // namespace ostreva

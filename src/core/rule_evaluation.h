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
    int id = 0;       // 0, 1, … within one pass
    QString title;    // "Battery <name> Notification Alert"
    QString body;     // "<label> is <reading with one decimal><unit>"
    QString payload;  // {"ruleKey":"<key>"}
    QString ruleKey;
};

// The rules of alert evaluation, without I/O: a rule fires when its sensor's reading crosses
// the threshold in the rule's direction between two passes, at most once per cooldown for one
// rule key, and a daily rule at most once per local day. The caller runs a pass as
// beginPass(), then evaluate() for each stored element in order (showing each firing before
// evaluating the next element), and writes the elements back when any changed.
class RuleEvaluator {
public:
    std::chrono::seconds cooldown{300};

    // Readings of every battery for one pass, in configuration order, and for each battery the
    // keys whose value is no real reading (a "nan" word or a sentinel turned into 0): those keys
    // neither fire nor become the previous reading of the next pass.
    struct Pass {
        const std::vector<SensorMap>* readings = nullptr;
        const std::vector<QSet<QString>>* absentKeys = nullptr; // may be null: every key is real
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

    const QHash<QString, QHash<QString, double>>& lastValues() const { return m_lastValues; }

private:
    Pass m_pass;
    int m_nextId = 0;
    QHash<QString, QDateTime> m_lastFired;
    QHash<QString, QHash<QString, double>> m_lastValues;       // battery code → sensor → reading
    QHash<QString, QHash<QString, double>> m_valuesBeforePass; // as they stood when the pass began
};

// The position of the configuration whose battery a notification payload ({"ruleKey": …}) is
// about, or -1. Rule keys begin with the battery's code and "_"; the longest matching code wins.
int batteryPositionForPayload(const QString& payload, const std::vector<Json>& configs);

} // namespace ostreva

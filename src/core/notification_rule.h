#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

namespace ostreva {

// The direction of a threshold crossing that fires a rule. The index is part of the
// evaluator's rule key.
enum class BatteryStateTrigger { any = 0, charge = 1, discharge = 2 };
// How often a rule may fire.
enum class NotificationRecurrence { always, daily, once };

// "any" / "charge" / "discharge", and "always" / "daily" / "once": the stored forms.
QString storedForm(BatteryStateTrigger t);
QString storedForm(NotificationRecurrence r);

// One alert rule: one sensor of one battery, a threshold and how the alert is sent. Only
// isActive changes after a rule is built.
struct NotificationRule {
    std::optional<qint64> ruleId; // assigned by the vendor server; none until it acknowledged the rule
    QString batteryUniqueCode;
    BatteryStateTrigger stateTrigger = BatteryStateTrigger::any;
    QString sensorType;
    double thresholdValue = 0.0;
    QString customMessage;
    NotificationRecurrence recurrence = NotificationRecurrence::always;
    bool isActive = true;
    bool sendEmail = false;
    QString emailAddress;

    // Reads each key on its own by the stored form's rules (lenient: a missing or odd value
    // takes its default). A number or other non-text value under one of the four text keys
    // fails: the result is empty and *error says which key.
    static std::optional<NotificationRule> fromJson(const Json& json, QString* error = nullptr);
    // The ten keys in their fixed order ("ruleId" only when present); the threshold is always
    // written as a floating-point number (50.0).
    Json toJson() const;

    friend bool operator==(const NotificationRule&, const NotificationRule&) = default;
};

} // namespace ostreva

/*
 * Converts a notification rule to and from its stored JSON. Reading is strict about text fields,
 * where a wrong kind refuses the whole rule with a reason, and lenient about the rest, where an
 * unusable value falls back to a default. The storedForm() functions give the words toJson()
 * writes, and fromJson() compares against the same words, so the two sides must change together.
 */
#include "core/notification_rule.h"

#include "core/json.h"
#include "core/sensor_catalogue.h"

#include <cstdint>
#include <limits>

namespace ostreva {

// A value outside the listed ones ends as "any", the same fallback fromJson() uses for a word it
// does not know.
QString storedForm(BatteryStateTrigger t) {
    switch (t) {
    case BatteryStateTrigger::charge:
        return QStringLiteral("charge");
    case BatteryStateTrigger::discharge:
        return QStringLiteral("discharge");
    case BatteryStateTrigger::any:
        break;
    }
    return QStringLiteral("any");
}

QString storedForm(NotificationRecurrence r) {
    switch (r) {
    case NotificationRecurrence::daily:
        return QStringLiteral("daily");
    case NotificationRecurrence::once:
        return QStringLiteral("once");
    case NotificationRecurrence::always:
        break;
    }
    return QStringLiteral("always");
}

namespace {

// A text key: missing or null gives `fallback`; text gives itself; any other kind fails.
bool readText(const Json& json, const char* key, const QString& fallback, QString* out, QString* error) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        *out = fallback;
        return true;
    }
    // On failure `out` is left untouched, and the caller gives up the half-filled rule.
    if (!it->is_string()) {
        if (error)
            *error = QStringLiteral("type '%1' is not a subtype of type 'String?' for key \"%2\"")
                         .arg(QString::fromLatin1(it->type_name()), QString::fromLatin1(key));
        return false;
    }
    *out = jsonString(*it);
    return true;
}

} // namespace

std::optional<NotificationRule> NotificationRule::fromJson(const Json& json, QString* error) {
    if (!json.is_object()) {
        if (error)
            *error =
                QStringLiteral("expected an object, found %1").arg(QString::fromLatin1(json.type_name()));
        return std::nullopt;
    }
    NotificationRule r;
    // A whole number above the signed 64-bit range is no id the server gave (it would wrap).
    constexpr auto largestId = std::uint64_t(std::numeric_limits<qint64>::max());
    if (auto it = json.find("ruleId"); it != json.end() && it->is_number_integer()) {
        // The range test applies to unsigned numbers only, so negative ids pass.
        // 9223372036854775807 is the last id accepted; one more leaves ruleId as it started. A
        // fraction such as 5.0 is not an integer and is ignored as well.
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() <= largestId)
            r.ruleId = it->get<qint64>();
    }

    r.stateTrigger = BatteryStateTrigger::any;
    if (auto it = json.find("stateTrigger"); it != json.end() && it->is_string()) {
        // Case and outer spaces are forgiven here: " Charge " is read as charge.
        const QString t = jsonString(*it).toLower().trimmed();
        if (t == QLatin1String("charge"))
            r.stateTrigger = BatteryStateTrigger::charge;
        else if (t == QLatin1String("discharge"))
            r.stateTrigger = BatteryStateTrigger::discharge;
    }
    r.recurrence = NotificationRecurrence::always;
    if (auto it = json.find("recurrence"); it != json.end() && it->is_string()) {
        const QString t = jsonString(*it).toLower(); // not trimmed: " daily" is no daily
        if (t == QLatin1String("daily"))
            r.recurrence = NotificationRecurrence::daily;
        else if (t == QLatin1String("once"))
            r.recurrence = NotificationRecurrence::once;
    }
    // The chain stops at the first field that fails, so `error` names that key. Only the sensor
    // type has a default other than empty text.
    if (!readText(json, "batteryUniqueCode", QString(), &r.batteryUniqueCode, error) ||
        !readText(json, "sensorType", defaultSensorKey(), &r.sensorType, error) ||
        !readText(json, "customMessage", QString(), &r.customMessage, error) ||
        !readText(json, "emailAddress", QString(), &r.emailAddress, error))
        return std::nullopt;

    // A threshold given as text, such as "50", is ignored and the default stays.
    if (auto it = json.find("thresholdValue"); it != json.end() && it->is_number())
        r.thresholdValue = it->get<double>();
    if (auto it = json.find("isActive"); it != json.end() && it->is_boolean())
        r.isActive = it->get<bool>();
    // True and the number 1 switch the e-mail on. Whatever else is present, null and the text
    // "true" included, switches it off; only a missing key keeps the default.
    if (auto it = json.find("sendEmail"); it != json.end())
        r.sendEmail = (it->is_boolean() && it->get<bool>()) || (it->is_number() && it->get<double>() == 1.0);
    return r;
}

Json NotificationRule::toJson() const {
    Json j = Json::object();
    // A rule without an id is written without the key, not with null.
    if (ruleId)
        j["ruleId"] = *ruleId;
    j["batteryUniqueCode"] = toStd(batteryUniqueCode);
    j["stateTrigger"] = toStd(storedForm(stateTrigger));
    j["sensorType"] = toStd(sensorType);
    // Stored as a floating-point number, so a threshold of 50 is written as 50.0. Json keeps
    // insertion order, so the order of these lines is the order of the keys in the text.
    j["thresholdValue"] = double(thresholdValue);
    j["customMessage"] = toStd(customMessage);
    j["recurrence"] = toStd(storedForm(recurrence));
    j["isActive"] = isActive;
    j["sendEmail"] = sendEmail;
    j["emailAddress"] = toStd(emailAddress);
    return j;
}

} // namespace ostreva

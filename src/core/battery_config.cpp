/*
 * Turns one battery's settings into JSON and back, and makes changed copies of them. Reading goes
 * through fromJson, which checks the shape, settles the id and then passes the text and flag
 * fields to helpers that either yield a value or throw; the throw is caught there and becomes an
 * empty result with a message. toJson writes the same keys, so a stored record comes back with the
 * id it had. That id decides identity: equality compares nothing else.
 */
#include "core/battery_config.h"

#include "core/config_entry.h"
#include "core/json.h"
#include "core/log.h"

#include <QUuid>

namespace ostreva {

QString connectionMethodName(ConnectionMethod m) {
    // Tests for customDNS alone, so a value outside the enum would print as directServer.
    return m == ConnectionMethod::customDNS ? QStringLiteral("ConnectionMethod.customDNS")
                                            : QStringLiteral("ConnectionMethod.directServer");
}

BatteryConfig::BatteryConfig(QString id, QString uniqueCode, QString batteryId, bool isSaved,
                             ConnectionMethod connectionMethod, QString dnsUrl, bool dnsSaved)
    : m_id(std::move(id)), m_uniqueCode(std::move(uniqueCode)), m_batteryId(std::move(batteryId)),
      m_isSaved(isSaved), m_connectionMethod(connectionMethod), m_dnsUrl(std::move(dnsUrl)),
      m_dnsSaved(dnsSaved) {}

QString BatteryConfig::newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

BatteryConfig BatteryConfig::blank() {
    return BatteryConfig(newId(), {}, {}, false, ConnectionMethod::directServer, {}, false);
}

namespace {

// How a value appears inside a log line: text as it is, anything else as JSON ("null", 5, ...).
QString logForm(const Json& v) {
    return v.is_string() ? jsonString(v) : dumpJson(v);
}

struct FieldError {
    QString text;
};

// A missing key and a JSON null both give a null QString. Another type throws instead of being
// converted: the number 5 under "batteryId" is an error, not the text "5". Callers must catch
// FieldError.
QString textField(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw FieldError{QStringLiteral("type '%1' is not a subtype of type 'String?' for key '%2'")
                             .arg(QString::fromLatin1(it->type_name()), QString::fromLatin1(key))};
    return jsonString(*it);
}

// Same rule as textField, with false as the default: 1 or the text "true" is an error, not a truth
// value.
bool boolField(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        throw FieldError{QStringLiteral("type '%1' is not a subtype of type 'bool?' for key '%2'")
                             .arg(QString::fromLatin1(it->type_name()), QString::fromLatin1(key))};
    return it->get<bool>();
}

} // namespace

std::optional<BatteryConfig> BatteryConfig::fromJson(const Json& json, QString* error) {
    qCInfo(lcConfig).noquote() << QStringLiteral("BatteryConfig.fromJson called with JSON: ") +
                                      dumpJson(json);
    if (!json.is_object()) {
        if (error)
            *error = QStringLiteral("a battery configuration must be a JSON object, not %1")
                         .arg(QString::fromLatin1(json.type_name()));
        return std::nullopt;
    }
    const auto idIt = json.find("id");
    std::optional<QString> id;
    // A missing, null or non-text id is only logged here and replaced below, so it does not fail
    // the load as a mistyped field does. An empty text is still a string and is kept as the id.
    if (idIt != json.end() && idIt->is_string()) {
        id = jsonString(*idIt);
    } else {
        // The end iterator must not be dereferenced, so a missing key is logged as JSON null.
        const Json shown = idIt == json.end() ? Json() : *idIt;
        qCInfo(lcConfig).noquote()
            << QStringLiteral(
                   "BatteryConfig.fromJson: Warning: Loaded ID from JSON is not a String or is null: '") +
                   logForm(shown) + QStringLiteral("'");
    }
    qCInfo(lcConfig).noquote() << QStringLiteral("BatteryConfig.fromJson: Parsed loaded ID as String: '") +
                                      (id ? *id : QStringLiteral("null")) + QStringLiteral("'");
    if (!id) {
        // This id exists only in the returned record until that is stored: reading the same JSON
        // again draws another one, and the two records compare unequal.
        id = newId();
        qCInfo(lcConfig).noquote() << QStringLiteral("BatteryConfig.fromJson: Generated new UUID: '") + *id +
                                          QStringLiteral("'");
    }
    try {
        // C++ does not fix the order in which these arguments are evaluated, so with two mistyped
        // fields either may be the one named in the error.
        BatteryConfig config(*id, textField(json, "uniqueCode"), textField(json, "batteryId"),
                             boolField(json, "isSaved"), configentry::recordMethod(json),
                             textField(json, "dnsUrl"), boolField(json, "dnsSaved"));
        qCInfo(lcConfig).noquote() << QStringLiteral("BatteryConfig.fromJson: Created config with ID: '") +
                                          *id + QStringLiteral("'");
        return config;
    } catch (const FieldError& e) {
        if (error)
            *error = e.text;
        return std::nullopt;
    }
}

Json BatteryConfig::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(m_id);
    j["uniqueCode"] = toStd(m_uniqueCode);
    j["batteryId"] = toStd(m_batteryId);
    j["isSaved"] = m_isSaved;
    // Stored as the enum's number, 0 or 1, so renumbering ConnectionMethod would change what
    // existing records mean.
    j["connectionMethod"] = static_cast<int>(m_connectionMethod);
    j["dnsUrl"] = toStd(m_dnsUrl);
    j["dnsSaved"] = m_dnsSaved;
    return j;
}

// An omitted argument keeps the current value, while an empty text passed explicitly replaces it.
// The connection fields have no parameter and are carried over. A copy that keeps the id equals
// the original, whatever else differs.
BatteryConfig BatteryConfig::copyWith(std::optional<QString> id, std::optional<QString> uniqueCode,
                                      std::optional<QString> batteryId, std::optional<bool> isSaved) const {
    return BatteryConfig(id.value_or(m_id), uniqueCode.value_or(m_uniqueCode),
                         batteryId.value_or(m_batteryId), isSaved.value_or(m_isSaved), m_connectionMethod,
                         m_dnsUrl, m_dnsSaved);
}

} // namespace ostreva

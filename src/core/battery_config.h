#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

namespace ostreva {

// How a battery's readings are reached. The index is what a stored configuration holds.
enum class ConnectionMethod { directServer = 0, customDNS = 1 };

// "ConnectionMethod.directServer" / "ConnectionMethod.customDNS", the printed form in log lines.
QString connectionMethodName(ConnectionMethod m);

// The persisted description of one monitored battery. An immutable value: every change builds
// a new record through copyWith or the constructor. Two records are equal when their ids are.
class BatteryConfig {
public:
    BatteryConfig(QString id, QString uniqueCode, QString batteryId, bool isSaved,
                  ConnectionMethod connectionMethod, QString dnsUrl, bool dnsSaved);

    // A blank configuration with a fresh id, as "Add Battery" creates it.
    static BatteryConfig blank();
    // A new random (version 4) UUID, without braces.
    static QString newId();

    // Builds a record from a decoded JSON object. A value of the wrong type under "uniqueCode",
    // "batteryId", "isSaved", "dnsUrl" or "dnsSaved" (or a value that is not an object) fails:
    // the result is empty and *error says why.
    static std::optional<BatteryConfig> fromJson(const Json& json, QString* error = nullptr);
    // The seven keys in their fixed order.
    Json toJson() const;

    BatteryConfig copyWith(std::optional<QString> id = std::nullopt,
                           std::optional<QString> uniqueCode = std::nullopt,
                           std::optional<QString> batteryId = std::nullopt,
                           std::optional<bool> isSaved = std::nullopt) const;

    const QString& id() const { return m_id; }
    const QString& uniqueCode() const { return m_uniqueCode; }
    const QString& batteryId() const { return m_batteryId; }
    bool isSaved() const { return m_isSaved; }
    ConnectionMethod connectionMethod() const { return m_connectionMethod; }
    const QString& dnsUrl() const { return m_dnsUrl; }
    bool dnsSaved() const { return m_dnsSaved; }

    friend bool operator==(const BatteryConfig& a, const BatteryConfig& b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_uniqueCode;
    QString m_batteryId;
    bool m_isSaved = false;
    ConnectionMethod m_connectionMethod = ConnectionMethod::directServer;
    QString m_dnsUrl;
    bool m_dnsSaved = false;
};

} // namespace ostreva

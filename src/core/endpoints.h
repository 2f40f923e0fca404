#pragma once

#include "core/build_settings.h"

#include <QString>

namespace ostreva {

// Every address the program calls outside itself: the vendor server's paths and the module's
// exchanges. Query values are percent-encoded. Addresses hold the access token; anything that
// writes one to a log line passes it through maskToken first.
class Endpoints {
public:
    explicit Endpoints(BuildSettings settings) : m_s(std::move(settings)) {}
    const BuildSettings& settings() const { return m_s; }

    // --- vendor server ---
    // base + "/data.php?token=…&unique_code=…&refresh=…" (telemetry under the telemetry base address)
    QString telemetry(const QString& baseUrl, const QString& uniqueCode, qint64 refresh) const;
    // base + "/para.php?token=…&unique_code=…&refresh=…"
    QString parameters(const QString& baseUrl, const QString& uniqueCode, qint64 refresh) const;
    // server + "/data.php?token=…&unique_code=…" (module address lookup, no refresh key)
    QString moduleLookup(const QString& uniqueCode) const;
    // server + "/validate_code.php?token=…&code=…"
    QString validateCode(const QString& code) const;
    // server + "/api/notification_rules.php?token=…"
    QString notificationRules() const;
    // server + "/api/delete_rule.php?token=…"
    QString deleteRule() const;
    // server + "/app_import_devices.php"
    QString importDevices() const;
    // server + "/ota/manifest.json"
    QString firmwareManifest() const;
    // server + "/ota/" + file name (encoded as one path segment)
    QString firmwareImage(const QString& fileName) const;
    // server + "/ota/app_pc/manifest.json"
    QString desktopManifest() const;
    // download address + "/download/" + the build's installer file name ("Ostreva-BMS-Setup.exe")
    QString desktopInstaller() const;
    // server + "/history/dashboard.php" + "?" + the query given (already encoded by its builder)
    QString statisticsDashboard(const QString& encodedQuery) const;
    // server + "/quillar.php"
    QString businessPortal() const;
    // echo service + "?format=json"
    QString publicAddressEcho() const;

    // --- battery module ---
    // The module telemetry address (port 7000), or empty when the address text is empty.
    static QString moduleTelemetry(const QString& address, qint64 refresh, bool stripDataSuffix);
    // The module parameter set: address + "/data?refresh=" + stamp, no port added.
    static QString moduleParameters(const QString& address, qint64 refresh);
    // Module in access-point mode, at the "host:port" of the build settings (accessPointModule).
    static QString accessPointProbe(const QString& module);
    static QString accessPointWifiSave(const QString& module);

private:
    QString tokenQuery() const;
    BuildSettings m_s;
};

// Percent-encodes a text as a query value (letters, digits and -._~ stay as they are).
QString encodeQueryValue(const QString& value);

// The address with the value of every "token" query parameter replaced by "***".
QString maskToken(const QString& address);

} // namespace ostreva

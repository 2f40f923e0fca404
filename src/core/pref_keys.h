#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace ostreva {

// A preference key with the type its value is stored as.
template <typename T> struct PrefKey {
    std::string_view name;
    QString qname() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
};

} // namespace ostreva

// Every key the application reads, writes or removes, with its stored type. Defaults are the
// readers' own and are noted with each key.
namespace ostreva::prefkeys {
// JSON array text of battery configurations, display order. Absent: no batteries.
inline constexpr PrefKey<QString> batteryConfigs{"battery_configs"};
// "directServer" or "custom". Absent: "directServer".
inline constexpr PrefKey<QString> connectionMethod{"connectionMethod"};
// Global custom-DNS module address, present only while connectionMethod is "custom". Absent: empty.
inline constexpr PrefKey<QString> customDns{"customDns"};
// Telemetry base address. Absent: the build's server address. Never written by the application.
inline constexpr PrefKey<QString> baseUrl{"baseUrl"};
// Decimal text such as "230" (a stored number is read as its decimal text). Absent: empty on the
// home and detail screens, "220" on the settings screen.
inline constexpr PrefKey<QString> gridVoltage{"grid_voltage"};
// Open the System Overview panel expanded. Absent: false.
inline constexpr PrefKey<bool> openOverviewOnStartup{"open_overview_on_startup"};
// Ids of the configurations combined in the System Overview. Absent: empty.
inline constexpr PrefKey<QStringList> summaryBatteryIds{"summary_battery_ids"};
// JSON array text of alert rules. Absent: no rules.
inline constexpr PrefKey<QString> notificationRules{"notification_rules"};
// Follow the platform's light/dark setting. Absent: true.
inline constexpr PrefKey<bool> useSystemTheme{"useSystemTheme"};
// The explicit dark choice. Absent: whether the platform is dark.
inline constexpr PrefKey<bool> isDarkMode{"isDarkMode"};
// Remembered business login user name. Absent: none.
inline constexpr PrefKey<QString> businessImportUsername{"business_import_username"};
// Only ever read to move an old value into the credential store, then removed.
inline constexpr PrefKey<QString> businessImportPassword{"business_import_password"};
// End of the remembered business login, ms since the epoch. Absent: 0.
inline constexpr PrefKey<qint64> businessImportUntilMs{"business_import_until_ms"};
// Keys this application only ever removes.
inline constexpr PrefKey<QString> quillarImportUsername{"quillar_import_username"};
inline constexpr PrefKey<QString> quillarSessionCookie{"quillar_session_cookie"};
inline constexpr PrefKey<QString> quillarSavedUsername{"quillar_saved_username"};
inline constexpr PrefKey<QString> quillarSavedPassword{"quillar_saved_password"};
inline constexpr PrefKey<QString> quillarSessionExpiryMs{"quillar_session_expiry_ms"};
// Whether closing the window leaves the program running in the tray. Absent: true.
inline constexpr PrefKey<bool> keepRunningInTray{"keep_running_in_tray"};
// Whether the tray has once said that the program keeps running there. Absent: false.
inline constexpr PrefKey<bool> trayHintShown{"tray_hint_shown"};
} // namespace ostreva::prefkeys

namespace ostreva {

// Name of the protected credential store entry holding the business login password.
inline constexpr std::string_view credentialBusinessImportPassword = "business_import_password";

} // namespace ostreva

#pragma once

#include <QString>
#include <QStringList>
#include <string_view>
#include <type_traits>
#include <variant>

namespace ostreva {

// What a key's default is written as in the catalogue: its own type, except a text (written as a
// literal) and a list of text (always empty).
template <typename T> struct PrefLiteral { using type = T; };
template <> struct PrefLiteral<QString> { using type = std::string_view; };
template <> struct PrefLiteral<QStringList> { using type = std::monostate; };

// A preference key with the type its value is stored as and the value an absent key reads as.
template <typename T> struct PrefKey {
    std::string_view name;
    typename PrefLiteral<T>::type fallback{};

    QString qname() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
    T defaultValue() const {
        if constexpr (std::is_same_v<T, QString>)
            return QString::fromUtf8(fallback.data(), qsizetype(fallback.size()));
        else if constexpr (std::is_same_v<T, QStringList>)
            return {};
        else
            return fallback;
    }
};

// "grid_voltage" has a second default: the settings screen shows (and its first save writes) a
// voltage where the other screens show none.
struct GridVoltageKey : PrefKey<QString> {
    std::string_view settingsFallback;
    QString settingsDefault() const {
        return QString::fromUtf8(settingsFallback.data(), qsizetype(settingsFallback.size()));
    }
};

// Every key the application reads, writes or removes, with its stored type and its default; a
// reader takes that default (PrefsStore::read). Two defaults are not fixed but known only at run
// time, "baseUrl" and "isDarkMode": their readers give them, as the key's note says. Keys that
// are only removed have no default.
} // namespace ostreva

namespace ostreva::prefkeys {
// JSON array text of battery configurations, display order. Absent: no batteries.
inline constexpr PrefKey<QString> batteryConfigs{"battery_configs", "[]"};
// "directServer" or "custom".
inline constexpr PrefKey<QString> connectionMethod{"connectionMethod", "directServer"};
// Global custom-DNS module address, present only while connectionMethod is "custom".
inline constexpr PrefKey<QString> customDns{"customDns", ""};
// Telemetry base address. Absent: the build's server address (from the reader). Never written by
// the application.
inline constexpr PrefKey<QString> baseUrl{"baseUrl"};
// Decimal text such as "230" (a stored number is read as its decimal text). Absent: empty on the
// home and detail screens, "220" on the settings screen.
inline constexpr GridVoltageKey gridVoltage{{"grid_voltage", ""}, "220"};
// Open the System Overview panel expanded.
inline constexpr PrefKey<bool> openOverviewOnStartup{"open_overview_on_startup", false};
// Ids of the configurations combined in the System Overview. Absent: empty.
inline constexpr PrefKey<QStringList> summaryBatteryIds{"summary_battery_ids", {}};
// JSON array text of alert rules. Absent: no rules (the rule store tells absent from empty).
inline constexpr PrefKey<QString> notificationRules{"notification_rules", ""};
// Follow the platform's light/dark setting.
inline constexpr PrefKey<bool> useSystemTheme{"useSystemTheme", true};
// The explicit dark choice. Absent: whether the platform is dark (from the reader).
inline constexpr PrefKey<bool> isDarkMode{"isDarkMode"};
// Remembered business login user name. Absent: none.
inline constexpr PrefKey<QString> businessImportUsername{"business_import_username", ""};
// Only ever read to move an old value into the credential store (when present), then removed.
inline constexpr PrefKey<QString> businessImportPassword{"business_import_password"};
// End of the remembered business login, ms since the epoch.
inline constexpr PrefKey<qint64> businessImportUntilMs{"business_import_until_ms", 0};
// Keys this application only ever removes.
inline constexpr PrefKey<QString> quillarImportUsername{"quillar_import_username"};
inline constexpr PrefKey<QString> quillarSessionCookie{"quillar_session_cookie"};
inline constexpr PrefKey<QString> quillarSavedUsername{"quillar_saved_username"};
inline constexpr PrefKey<QString> quillarSavedPassword{"quillar_saved_password"};
inline constexpr PrefKey<QString> quillarSessionExpiryMs{"quillar_session_expiry_ms"};
// Whether closing the window leaves the program running in the tray.
inline constexpr PrefKey<bool> keepRunningInTray{"keep_running_in_tray", true};
// Whether the tray has once said that the program keeps running there.
inline constexpr PrefKey<bool> trayHintShown{"tray_hint_shown", false};
// Publishing readings to an MQTT broker: off by default.
inline constexpr PrefKey<bool> mqttEnabled{"mqtt_enabled", false};
inline constexpr PrefKey<QString> mqttHost{"mqtt_host", ""};
// Absent: 1883 (8883 with TLS, from the reader).
inline constexpr PrefKey<qint64> mqttPort{"mqtt_port", 1883};
inline constexpr PrefKey<bool> mqttTls{"mqtt_tls", false};
inline constexpr PrefKey<QString> mqttUsername{"mqtt_username", ""};
inline constexpr PrefKey<QString> mqttTopicPrefix{"mqtt_topic_prefix", "ostreva"};
inline constexpr PrefKey<bool> mqttDiscovery{"mqtt_discovery", true};
inline constexpr PrefKey<QString> mqttDiscoveryPrefix{"mqtt_discovery_prefix", "homeassistant"};
} // namespace ostreva::prefkeys

namespace ostreva {

// Name of the protected credential store entry holding the business login password.
inline constexpr std::string_view credentialBusinessImportPassword = "business_import_password";
// Name of the protected credential store entry holding the MQTT broker password.
inline constexpr std::string_view credentialMqttPassword = "mqtt_password";

} // namespace ostreva

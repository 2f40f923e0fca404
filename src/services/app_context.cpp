/*
 * Loads the application-wide settings and battery list from the preference store and brings up the
 * notification services. The two load methods fill separate public fields and replace what was
 * there, so they can run in either order and be repeated. Start-up of the notification services
 * logs exceptions instead of passing them on.
 */
#include "services/app_context.h"

#include "core/battery_config.h"
#include "core/log.h"
#include "core/pref_keys.h"
#include "platform/prefs_store.h"
#include "services/onesignal_service.h"

#include <exception>

namespace ostreva {

AppContext::AppContext(PrefsStore& prefs, HttpClient& http, BuildSettings settings, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_http(http), m_endpoints(std::move(settings)),
      m_push(std::make_unique<OneSignalService>()) {}

// Defined here because destroying m_push needs the complete OneSignalService type, which the
// header only declares.
AppContext::~AppContext() = default;

QCoro::Task<> AppContext::_loadGlobalSettings() {
    // A missing entry means directServer, and so does any stored text other than "custom".
    const QString methodText = m_prefs.get(prefkeys::connectionMethod).value_or(QStringLiteral("directServer"));
    const auto method =
        methodText == QLatin1String("custom") ? ConnectionMethod::customDNS : ConnectionMethod::directServer;
    qCInfo(lcApp).noquote() << QStringLiteral("[_loadGlobalSettings] Loaded connectionMethod: ") + connectionMethodName(method);
    if (method == ConnectionMethod::customDNS) {
        customDns = m_prefs.get(prefkeys::customDns).value_or(QString());
        qCInfo(lcApp).noquote() << QStringLiteral("[_loadGlobalSettings] Loaded customDns: ") + customDns;
    } else {
        // Drops an address left from an earlier load, keeping customDns empty outside the custom
        // method.
        customDns.clear();
        qCInfo(lcApp).noquote() << "[_loadGlobalSettings] Connection method is not custom DNS, customDns cleared.";
    }
    // The build's server address stands in only when nothing is stored; a stored empty text is
    // kept.
    baseUrl = m_prefs.get(prefkeys::baseUrl).value_or(buildSettings().serverAddress);
    qCInfo(lcApp).noquote() << QStringLiteral("[_loadGlobalSettings] Loaded baseUrl: ") + baseUrl;
    co_return;
}

QCoro::Task<> AppContext::_loadBatteryConfigs() {
    const auto stored = m_prefs.get(prefkeys::batteryConfigs);
    // Cleared before any check, so missing or unreadable data leaves an empty list, not the
    // previous one.
    batteryConfigs.clear();
    if (!stored) {
        qCInfo(lcApp).noquote() << "[_loadBatteryConfigs] No battery configs found.";
        co_return;
    }
    Json decoded;
    QString error;
    try {
        decoded = Json::parse(stored->toStdString());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Valid JSON of another kind is refused too: a stored {} gives "expected a list, found
    // object".
    if (error.isEmpty() && !decoded.is_array())
        error = QStringLiteral("expected a list, found %1").arg(QString::fromLatin1(decoded.type_name()));
    if (!error.isEmpty()) {
        qCWarning(lcApp).noquote() << QStringLiteral("[_loadBatteryConfigs] Error decoding battery_configs: ") + error;
        co_return;
    }
    batteryConfigs.assign(decoded.begin(), decoded.end());
    qCInfo(lcApp).noquote() << QStringLiteral("[_loadBatteryConfigs] Loaded ") + QString::number(batteryConfigs.size()) +
                                   QStringLiteral(" battery configs.");
}

QCoro::Task<> AppContext::_initNotifications() {
    try {
        // The hook may be unset, and calling an empty std::function would throw. If the hook
        // itself throws, the catch below is reached and the push service is not started.
        if (initAlertService)
            co_await initAlertService();
        co_await m_push->init();
        qCInfo(lcApp).noquote() << QStringLiteral("OneSignal subscription id: ") +
                                       m_push->subscriptionId().value_or(QStringLiteral("null"));
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << QString::fromUtf8(e.what()) + QStringLiteral("\n") +
                                          QStringLiteral("(no stack trace available)");
    }
}

} // namespace ostreva

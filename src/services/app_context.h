#pragma once

#include "core/build_settings.h"
#include "core/endpoints.h"
#include "core/json.h"

#include <QObject>
#include <QCoroTask>
#include <memory>
#include <vector>

namespace ostreva {

class PrefsStore;
class HttpClient;
class OneSignalService;

// The application-wide values and the shared clients. One instance lives for the whole run
// and is handed to every screen and service that needs it.
class AppContext : public QObject {
    Q_OBJECT
public:
    AppContext(PrefsStore& prefs, HttpClient& http, BuildSettings settings, QObject* parent = nullptr);
    ~AppContext() override;

    PrefsStore& prefs() const { return m_prefs; }
    HttpClient& http() const { return m_http; }
    const BuildSettings& buildSettings() const { return m_endpoints.settings(); }
    const Endpoints& endpoints() const { return m_endpoints; }

    // The stored battery configurations exactly as decoded from "battery_configs" (JSON objects).
    std::vector<Json> batteryConfigs;
    // Global custom-DNS module address; non-empty only when the global method is "custom".
    QString customDns;
    // Telemetry base address (scheme and host, no trailing "/").
    QString baseUrl;

    // Fills customDns and baseUrl from the preference store.
    QCoro::Task<> _loadGlobalSettings();
    // Replaces batteryConfigs with the stored list.
    QCoro::Task<> _loadBatteryConfigs();
    // Brings up the alert service and the push service; never fails to its caller.
    QCoro::Task<> _initNotifications();

    // Filled in by the alert service when it exists: called with nothing during start-up.
    std::function<QCoro::Task<>()> initAlertService;

    OneSignalService& pushService() const { return *m_push; }

private:
    PrefsStore& m_prefs;
    HttpClient& m_http;
    Endpoints m_endpoints;
    std::unique_ptr<OneSignalService> m_push;
};

} // namespace ostreva

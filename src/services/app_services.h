#pragma once

#include "core/build_settings.h"
#include "core/endpoints.h"

#include <QObject>
#include <QCoroTask>
#include <functional>
#include <memory>

namespace ostreva {

class BatteryConfigStore;
class CodeValidation;
class FleetPoller;
class HttpClient;
class OneSignalService;
class PrefsStore;

// Owns the long-lived services of one run and wires them together: the store of battery
// configurations, the fleet poller, the push service, and the clients the services share. Screens reach stored
// data and the network only through what this hands out.
class AppServices : public QObject {
    Q_OBJECT
public:
    AppServices(PrefsStore& prefs, HttpClient& http, BuildSettings settings, QObject* parent = nullptr);
    ~AppServices() override;

    const BuildSettings& buildSettings() const { return m_endpoints.settings(); }
    const Endpoints& endpoints() const { return m_endpoints; }
    // The one owner of the stored configurations and the global connection settings.
    BatteryConfigStore& configStore() const { return *m_configs; }
    OneSignalService& pushService() const { return *m_push; }
    // The one fleet polling loop; the home screen holds it while it is shown.
    FleetPoller& fleetPoller() const { return *m_fleet; }
    // The shared HTTP client, for services (screens ask a service).
    HttpClient& http() const { return m_http; }

    // A device code check for a screen that validates codes.
    std::unique_ptr<CodeValidation> makeCodeValidation() const;

    // Brings up the alert service and the push service; never fails to its caller.
    QCoro::Task<> _initNotifications();

    // Filled in by the alert service when it exists: awaited first in _initNotifications().
    std::function<QCoro::Task<>()> initAlertService;

private:
    HttpClient& m_http;
    Endpoints m_endpoints;
    std::unique_ptr<BatteryConfigStore> m_configs;
    std::unique_ptr<OneSignalService> m_push;
    std::unique_ptr<FleetPoller> m_fleet;
};

} // namespace ostreva

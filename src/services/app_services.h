#pragma once

#include "core/build_settings.h"
#include "core/endpoints.h"
#include "core/json_fwd.h"
#include "services/desktop_session.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace ostreva {

struct BatteryReading;
class BatteryConfigStore;
class BusinessImport;
class CredentialStore;
class CodeValidation;
class DetailPoller;
class FirmwareUploader;
class FleetPoller;
class FreedesktopNotifier;
class HealthWatch;
class HistoryRecorder;
class NotificationRuleStore;
class NotificationService;
class HttpClient;
class NetworkInfo;
class InstallerHandover;
class NetworkCheck;
class MqttPublisher;
class PCUpdater;
class ParameterPoller;
class PrefsStore;
class WifiProvisioner;
class RuleServerCopy;
class WebViewService;

// Owns the long-lived services of one run and wires them together: the store of battery
// configurations, the fleet poller, the alert rules and their evaluation after every polling
// cycle, and the clients the services share. Screens reach stored data and
// the network only through what this hands out.
class AppServices : public QObject {
    Q_OBJECT
public:
    AppServices(PrefsStore& prefs, HttpClient& http, BuildSettings settings, QObject* parent = nullptr);
    ~AppServices() override;

    const BuildSettings& buildSettings() const { return m_endpoints.settings(); }
    const Endpoints& endpoints() const { return m_endpoints; }
    // The one owner of the stored configurations and the global connection settings.
    BatteryConfigStore& configStore() const { return *m_configs; }
    // This installation's push subscription, the "deviceUserId" of a rule's server copy. The
    // push-message service is not offered on the desktop, so there is never one.
    std::optional<QString> pushSubscriptionId() const { return std::nullopt; }
    // The one fleet polling loop; the home screen holds it while it is shown.
    FleetPoller& fleetPoller() const { return *m_fleet; }
    // The stored alert rules and the one alert service, which evaluates them after every cycle.
    NotificationRuleStore& ruleStore() const { return *m_rules; }
    NotificationService& notificationService() const { return *m_alerts; }
    // Where alerts are shown on this desktop.
    FreedesktopNotifier& desktopNotifier() const { return *m_notifier; }
    // The local reading history: every cycle's readings, the chart's and the export's source.
    // Off until the application names its file (tests leave it off).
    HistoryRecorder& history() const { return *m_history; }
    // What the recent history warns about, per battery (a cold charge, a growing top delta).
    HealthWatch& healthWatch() const { return *m_healthWatch; }
    // The business import and its remembered login.
    BusinessImport& businessImport() const { return *m_businessImport; }
    // Publishing the readings to the user's MQTT broker (off unless the preferences say so).
    MqttPublisher& mqttPublisher() const { return *m_mqtt; }
    // The shared HTTP client, for services (screens ask a service).
    HttpClient& http() const { return m_http; }

    // A device code check for a screen that validates codes.
    std::unique_ptr<CodeValidation> makeCodeValidation() const;
    // The desktop self-updater: its check starts once the home screen is up (see PCUpdater).
    PCUpdater& pcUpdater() const { return *m_updater; }

    // The polling loop of the battery at `configIndex`, for its detail screen.
    std::unique_ptr<DetailPoller> makeDetailPoller(int configIndex) const;
    // The parameter-set poll of one battery's configuration entry, for the parameter view.
    std::unique_ptr<ParameterPoller> makeParameterPoller(const Json& config) const;
    // The server copy of alert rules, for the rule editor.
    std::unique_ptr<RuleServerCopy> makeRuleServerCopy() const;

    // The Wi-Fi setup of a module in access-point mode, for the Wi-Fi setup screen.
    std::unique_ptr<WifiProvisioner> makeWifiProvisioner() const;
    // The interfaces of this computer; tests replace the listing (before a screen makes a
    // provisioner from it).
    NetworkInfo& networkInfo() const { return *m_networkInfo; }
    // The fleet poller hears from it when the network comes back.
    void setNetworkInfo(std::unique_ptr<NetworkInfo> info);
    // The web view helper and the external browser, for the web view screens.
    WebViewService& webViews() const { return *m_webViews; }
    // The firmware upload of the upgrade screen, and the address and manifest lookups around it.
    std::unique_ptr<FirmwareUploader> makeFirmwareUploader() const;
    std::unique_ptr<NetworkCheck> makeNetworkCheck() const;
    // Whether the desktop session starts the program at login.
    DesktopSession& desktopSession() { return m_desktopSession; }

    // Brings up the alert service and says that the push service is not offered; never fails to
    // its caller.
    QCoro::Task<> _initNotifications();

signals:
    // An alert pass after a polling cycle is over (for tests and benchmarks).
    void alertPassFinished();
    // The user clicked an alert about the battery at `position` of the stored configurations.
    void alertOpened(int position);

private:
    QCoro::Task<> runAlertPass(std::vector<BatteryReading> readings);

    HttpClient& m_http;
    Endpoints m_endpoints;
    std::unique_ptr<BatteryConfigStore> m_configs;
    std::unique_ptr<FleetPoller> m_fleet;
    std::unique_ptr<NotificationRuleStore> m_rules;
    std::unique_ptr<FreedesktopNotifier> m_notifier;
    std::unique_ptr<NotificationService> m_alerts;
    std::unique_ptr<InstallerHandover> m_installer;
    std::unique_ptr<PCUpdater> m_updater;
    bool m_alertPassRunning = false;
    std::unique_ptr<NetworkInfo> m_networkInfo;
    std::unique_ptr<HistoryRecorder> m_history;
    std::unique_ptr<HealthWatch> m_healthWatch;
    std::unique_ptr<WebViewService> m_webViews;
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<BusinessImport> m_businessImport;
    std::unique_ptr<MqttPublisher> m_mqtt;
    DesktopSession m_desktopSession;
};

} // namespace ostreva

#include "services/app_services.h"

#include "core/log.h"
#include "core/rule_evaluation.h"
#include "platform/credential_store.h"
#include "platform/desktop_notifier.h"
#include "platform/installer_handover.h"
#include "platform/network_info.h"
#include "services/alerts/notification_rule_store.h"
#include "services/alerts/notification_service.h"
#include "services/alerts/rule_server_copy.h"
#include "services/battery_config_store.h"
#include "services/business_import.h"
#include "services/code_validation.h"
#include "services/detail_poller.h"
#include "services/firmware_uploader.h"
#include "services/fleet_poller.h"
#include "services/history/health_watch.h"
#include "services/history/history_recorder.h"
#include "services/mqtt_publisher.h"
#include "services/network_check.h"
#include "services/parameter_poller.h"
#include "services/pc_updater.h"
#include "services/web_view_service.h"
#include "services/wifi_provisioner.h"

#include <QPointer>

#include <exception>

namespace ostreva {

AppServices::AppServices(PrefsStore& prefs, HttpClient& http, BuildSettings settings, QObject* parent)
    : QObject(parent), m_http(http), m_endpoints(std::move(settings)),
      m_configs(std::make_unique<BatteryConfigStore>(prefs, m_endpoints.settings().serverAddress)),
      m_fleet(std::make_unique<FleetPoller>(*m_configs, m_http, m_endpoints)),
      m_rules(std::make_unique<NotificationRuleStore>(prefs)),
      m_notifier(std::make_unique<FreedesktopNotifier>(QStringLiteral("Ostreva-BMS Monitor"))),
      m_alerts(std::make_unique<NotificationService>(*m_rules, *m_notifier)),
      m_installer(std::make_unique<InstallerHandover>(m_endpoints.settings())),
      m_updater(std::make_unique<PCUpdater>(m_http, m_endpoints, *m_installer)),
      m_webViews(std::make_unique<WebViewService>()),
      m_credentials(std::make_unique<CredentialStore>(QStringLiteral("Ostreva-BMS Monitor"))),
      m_businessImport(std::make_unique<BusinessImport>(prefs, *m_credentials, m_http, m_endpoints)) {
    // After every polling cycle the readings go to the alert rules, each with the configuration
    // it belongs to and whether its battery answered in this cycle.
    // Without stored rules a pass evaluates nothing and never reads the readings: they are not
    // copied for it then.
    connect(m_fleet.get(), &FleetPoller::cycleFinished, this, [this] {
        runAlertPass(m_rules->text() ? m_fleet->cycleReadings() : std::vector<BatteryReading>());
    });
    // A click on an alert leads to its battery.
    connect(m_notifier.get(), &FreedesktopNotifier::activated, this, [this](int id, const QString& payload) {
        NotificationService::_onTapBackground(id, payload);
        const int position = batteryPositionForPayload(payload, m_configs->batteryConfigs());
        if (position >= 0)
            emit alertOpened(position);
    });
    setNetworkInfo(std::make_unique<NetworkInfo>(m_endpoints.settings().demoInterfaceAddress));
    // The readings of every cycle also go into the local history.
    m_history = std::make_unique<HistoryRecorder>();
    m_healthWatch = std::make_unique<HealthWatch>(*m_history);
    connect(m_fleet.get(), &FleetPoller::cycleFinished, this, [this](const std::vector<SensorMap>& readings) {
        m_history->recordCycle(m_configs->batteryConfigs(), readings, m_fleet->batteryConnected(),
                               m_fleet->lastUpdate(), m_fleet->absentKeys());
        m_healthWatch->recordCycle(m_configs->batteryConfigs(), readings, m_fleet->batteryConnected(),
                                   m_fleet->lastUpdate(), m_fleet->absentKeys());
    });
    // Each battery's reading also goes to the MQTT broker when the user asked for it.
    m_mqtt = std::make_unique<MqttPublisher>(prefs, *m_credentials, *m_configs, *m_fleet);
    m_mqtt->reload();
}

AppServices::~AppServices() {
    // The fleet poller hands on a running cycle's readings when it goes, after the alert service
    // and the history it would hand them to are gone: nothing of this object listens any more.
    if (m_fleet) {
        disconnect(m_fleet.get(), nullptr, this, nullptr);
        if (m_mqtt)
            disconnect(m_fleet.get(), nullptr, m_mqtt.get(), nullptr);
    }
}

std::unique_ptr<CodeValidation> AppServices::makeCodeValidation() const {
    return std::make_unique<CodeValidation>(m_http, m_endpoints);
}

std::unique_ptr<DetailPoller> AppServices::makeDetailPoller(int configIndex) const {
    return std::make_unique<DetailPoller>(*this, configIndex);
}

std::unique_ptr<ParameterPoller> AppServices::makeParameterPoller(const Json& config) const {
    return std::make_unique<ParameterPoller>(*this, config);
}

std::unique_ptr<WifiProvisioner> AppServices::makeWifiProvisioner() const {
    return std::make_unique<WifiProvisioner>(m_http, *m_networkInfo, m_endpoints.settings());
}

void AppServices::setNetworkInfo(std::unique_ptr<NetworkInfo> info) {
    m_networkInfo = std::move(info);
    // When the network comes back the next cycle starts at once. The platform's notices are
    // asked for once the first cycle is over, so that loading them never delays the first one.
    NetworkInfo* network = m_networkInfo.get();
    connect(network, &NetworkInfo::reachabilityRestored, m_fleet.get(), &FleetPoller::networkRestored);
    connect(
        m_fleet.get(), &FleetPoller::cycleFinished, network, [network] { network->watchConnectivity(); },
        Qt::SingleShotConnection);
}

std::unique_ptr<RuleServerCopy> AppServices::makeRuleServerCopy() const {
    return std::make_unique<RuleServerCopy>(m_http, m_endpoints);
}

std::unique_ptr<FirmwareUploader> AppServices::makeFirmwareUploader() const {
    return std::make_unique<FirmwareUploader>(m_http, m_endpoints);
}

std::unique_ptr<NetworkCheck> AppServices::makeNetworkCheck() const {
    return std::make_unique<NetworkCheck>(m_http, m_endpoints);
}

QCoro::Task<> AppServices::_initNotifications() {
    try {
        co_await m_alerts->init();
        // The push-message service registers nothing on the desktop.
        qCInfo(lcApp).noquote() << QStringLiteral(
            "⚠️ OneSignalService.init() skipped: unsupported platform");
        qCInfo(lcApp).noquote() << QStringLiteral("OneSignal subscription id: ") +
                                       pushSubscriptionId().value_or(QStringLiteral("null"));
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << QString::fromUtf8(e.what()) + QStringLiteral("\n") +
                                          QStringLiteral("(no stack trace available)");
    }
}

QCoro::Task<> AppServices::runAlertPass(std::vector<BatteryReading> readings) {
    // Passes never overlap: a cycle that ends while the previous pass still waits for the
    // desktop is not evaluated (its crossings are seen against the next cycle's readings).
    if (m_alertPassRunning) {
        qCDebug(lcAlerts).noquote() << QStringLiteral(
            "[NotificationService] Pass still running; this cycle is not evaluated.");
        co_return;
    }
    m_alertPassRunning = true;
    QPointer<AppServices> self(this);
    const QString error = co_await m_alerts->checkRules(std::move(readings), m_configs->batteryConfigs());
    if (!self)
        co_return;
    m_alertPassRunning = false;
    if (!error.isEmpty())
        qCWarning(lcFleet).noquote() << QStringLiteral(
                                            "[_fetchDataForAllBatteries] Notification check error: ") +
                                            error;
    emit alertPassFinished();
}

} // namespace ostreva

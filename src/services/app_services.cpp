#include "services/app_services.h"

#include "core/log.h"
#include "services/battery_config_store.h"
#include "services/code_validation.h"
#include "services/fleet_poller.h"
#include "services/onesignal_service.h"

#include <exception>

namespace ostreva {

AppServices::AppServices(PrefsStore& prefs, HttpClient& http, BuildSettings settings, QObject* parent)
    : QObject(parent), m_http(http), m_endpoints(std::move(settings)),
      m_configs(std::make_unique<BatteryConfigStore>(prefs, m_endpoints.settings().serverAddress)),
      m_push(std::make_unique<OneSignalService>()),
      m_fleet(std::make_unique<FleetPoller>(*m_configs, m_http, m_endpoints)) {}

AppServices::~AppServices() = default;

std::unique_ptr<CodeValidation> AppServices::makeCodeValidation() const {
    return std::make_unique<CodeValidation>(m_http, m_endpoints);
}

QCoro::Task<> AppServices::_initNotifications() {
    try {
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

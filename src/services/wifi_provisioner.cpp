/*
 * Hands the home network's SSID and password to a module over HTTP while this computer is on the
 * module's own network. detectAccessPoint() and watchConnectivity() work from NetworkInfo, while
 * probe() and send() build their URLs from the module setting copied at construction and go
 * through HttpClient. Code that runs after a co_await reads locals, not members, because this
 * object may be gone by then; keep it that way.
 */
#include "services/wifi_provisioner.h"

#include "core/endpoints.h"
#include "core/log.h"
#include "platform/http_client.h"
#include "platform/network_info.h"

#include <QCoroTimer>

namespace ostreva {

WifiProvisioner::WifiProvisioner(HttpClient& http, NetworkInfo& network, const BuildSettings& settings,
                                 QObject* parent)
    : QObject(parent), m_http(http), m_network(network), m_module(settings.accessPointModule),
      m_prefix(settings.accessPointPrefix) {}

WifiProvisioner::~WifiProvisioner() = default;

QString WifiProvisioner::moduleHost() const {
    return wifirules::moduleHost(m_module);
}

QCoro::Task<bool> WifiProvisioner::detectAccessPoint() const {
    // Copied first: the caller may be gone when the loop comes back here.
    QPointer<NetworkInfo> network(&m_network);
    const QString prefix = m_prefix;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // With no NetworkInfo left there are no addresses to compare, so the answer is "not on the
    // access point".
    if (!network)
        co_return false;
    co_return wifirules::onAccessPoint(network->interfaceAddresses(), prefix);
}

bool WifiProvisioner::watchConnectivity() {
    // The signal is passed straight on to this object's own signal. UniqueConnection lets a caller
    // start watching twice without getting two notices per change.
    connect(&m_network, &NetworkInfo::connectivityChanged, this, &WifiProvisioner::connectivityChanged,
            Qt::UniqueConnection);
    return m_network.watchConnectivity();
}

QCoro::Task<> WifiProvisioner::probe(QPointer<QObject> owner) {
    HttpOptions options;
    options.deadline = probeDeadline;
    options.owner = owner;
    options.maxBodyBytes = 64 * 1024;
    // The reply is dropped, so a timeout or an error status looks the same to the caller as
    // success.
    co_await m_http.get(Endpoints::accessPointProbe(m_module), options);
}

QCoro::Task<wifirules::SendOutcome> WifiProvisioner::send(QString ssid, QString password,
                                                          QPointer<QObject> owner) {
    HttpOptions options;
    options.deadline = sendDeadline;
    options.owner = owner;
    // Only the status counts.
    options.maxBodyBytes = 64 * 1024;
    const QString url = Endpoints::accessPointWifiSave(m_module);
    // The log names the SSID and the address; the password must stay out of this line.
    qCInfo(lcUi).noquote() << QStringLiteral("[WifiSetupPage] Sending credentials for SSID '") +
                                  ssid.trimmed() + QStringLiteral("' to ") + url;
    const HttpResult reply =
        co_await m_http.post(url, wifirules::credentialsForm(ssid, password),
                             QByteArrayLiteral("application/x-www-form-urlencoded"), options);
    wifirules::SendOutcome outcome;
    // A status with a broken body still counts as the module's answer; no status at all (no
    // connection, the limit passed, the screen went away) is no reply.
    outcome.replied = !reply.timedOut && !reply.aborted && reply.status > 0;
    outcome.status = reply.status;
    if (outcome.replied)
        qCInfo(lcUi).noquote() << QStringLiteral("[WifiSetupPage] The module answered HTTP ") +
                                      QString::number(reply.status);
    else
        qCWarning(lcUi).noquote() << QStringLiteral("[WifiSetupPage] No reply from the module: ") +
                                         reply.error;
    co_return outcome;
}

} // namespace ostreva

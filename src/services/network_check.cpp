#include "services/network_check.h"

#include "core/body_text.h"
#include "core/log.h"
#include "platform/http_client.h"

namespace ostreva {

namespace {
HttpOptions optionsFor(std::chrono::milliseconds deadline, QPointer<QObject> owner) {
    HttpOptions options;
    options.deadline = deadline;
    options.owner = std::move(owner);
    return options;
}
} // namespace

QCoro::Task<netcheck::PublicAddress> NetworkCheck::publicAddress(QPointer<QObject> owner) {
    HttpClient& http = m_http;
    const QString address = m_endpoints.publicAddressEcho();
    const HttpOptions options = optionsFor(publicAddressDeadline, owner);
    const HttpResult reply = co_await http.get(address, options);
    if (!reply.error.isEmpty()) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("SettingsPage _fetchPublicIP error: ") + reply.error;
        co_return netcheck::publicAddressFailure(reply.error);
    }
    qCInfo(lcSettings).noquote() << QStringLiteral("SettingsPage _fetchPublicIP response. Status: ") +
                                        QString::number(reply.status) + QStringLiteral(", Body: ") +
                                        cutText(reply.body, kLoggedBodyChars);
    const netcheck::PublicAddress result = netcheck::publicAddressFromReply(reply.status, reply.body);
    if (!result.error.isEmpty())
        qCWarning(lcSettings).noquote()
            << QStringLiteral("SettingsPage _fetchPublicIP error: ") + result.error;
    co_return result;
}

QCoro::Task<QString> NetworkCheck::moduleAddress(QString uniqueCode, QPointer<QObject> owner) {
    HttpClient& http = m_http;
    const QString address = m_endpoints.moduleLookup(uniqueCode);
    const HttpOptions options = optionsFor(moduleAddressDeadline, owner);
    const HttpResult reply = co_await http.get(address, options);
    if (!reply.error.isEmpty())
        co_return QString();
    co_return netcheck::moduleAddressFromReply(reply.status, reply.body);
}

QCoro::Task<NetworkCheck::Manifest> NetworkCheck::latestFirmware(QPointer<QObject> owner) {
    HttpClient& http = m_http;
    const QString address = m_endpoints.firmwareManifest();
    const HttpOptions options = optionsFor(manifestDeadline, owner);
    const HttpResult reply = co_await http.get(address, options);
    Manifest out;
    out.status = reply.status;
    if (reply.aborted) {
        out.kind = Manifest::Kind::abandoned;
    } else if (!reply.error.isEmpty()) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("SettingsPage manifest request failed: ") + reply.error;
        out.kind = Manifest::Kind::unreachable;
    } else if (reply.status != 200) {
        out.kind = Manifest::Kind::badStatus;
    } else if (auto release = netcheck::releaseFromManifest(reply.body)) {
        out.kind = Manifest::Kind::ok;
        out.release = *release;
    } else {
        qCWarning(lcSettings).noquote() << QStringLiteral("SettingsPage manifest without version and bin: ") +
                                               cutText(reply.body, kLoggedBodyChars);
        out.kind = Manifest::Kind::malformed;
    }
    co_return out;
}

QCoro::Task<NetworkCheck::DeviceIps>
NetworkCheck::deviceIps(QString uniqueCode, upgraderules::DeviceIps previous, QPointer<QObject> owner) {
    HttpClient& http = m_http;
    const QString address = m_endpoints.moduleLookup(uniqueCode);
    const HttpOptions options = optionsFor(deviceIpsDeadline, owner);
    const HttpResult reply = co_await http.get(address, options);
    DeviceIps out;
    out.ips = previous;
    if (reply.aborted) {
        out.abandoned = true;
    } else if (!reply.error.isEmpty()) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("UpgradePage _fetchDeviceIps error: ") + reply.error;
        out.message = QStringLiteral("Unable to reach server.");
    } else if (reply.status != 200) {
        out.message = QStringLiteral("Server error ") + QString::number(reply.status);
    } else if (auto ips = upgraderules::deviceIpsFromReply(reply.body, previous)) {
        out.ips = *ips;
        if (ips->localIp.isEmpty() && ips->ipAddress.isEmpty())
            out.message = QStringLiteral("Device replied—but no IP fields found.");
    } else {
        out.message = QStringLiteral("Unable to reach server.");
    }
    co_return out;
}

} // namespace ostreva

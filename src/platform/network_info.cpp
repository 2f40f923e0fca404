/*
 * Lists the addresses of this computer's interfaces and passes Qt's connectivity notices on as
 * this class's signals. Addresses are read afresh at each call and nothing is cached. Notices flow
 * only after watchConnectivity() has found a backend and connected to it.
 */
#include "platform/network_info.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace ostreva {

namespace {

wifirules::InterfaceAddress describe(const QHostAddress& a) {
    return {a.toString(), a.isLoopback(), a.isLinkLocal()};
}

} // namespace

NetworkInfo::NetworkInfo(QString demoAddress, QObject* parent)
    : QObject(parent), m_demoAddress(std::move(demoAddress)) {}

NetworkInfo::~NetworkInfo() = default;

QList<wifirules::InterfaceAddress> NetworkInfo::interfaceAddresses() const {
    QList<wifirules::InterfaceAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            out.append(describe(entry.ip()));
    }
    // An empty demo address adds nothing, nor does text that is not an IP address, for which
    // QHostAddress is null.
    if (const QHostAddress extra(m_demoAddress); !m_demoAddress.isEmpty() && !extra.isNull())
        out.append(describe(extra));
    return out;
}

bool NetworkInfo::watchConnectivity() {
    // A second call must not connect again, or each change would be signalled twice.
    if (m_watching)
        return true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return false;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return false;
    // The lambda keeps the last level in `before`: Local to Online counts as restored, Online to
    // Local does not.
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this, before = info->reachability()](QNetworkInformation::Reachability now) mutable {
                // The enumeration runs from Unknown and Disconnected to Online.
                const bool restored =
                    now != QNetworkInformation::Reachability::Unknown && int(now) > int(before);
                before = now;
                emit connectivityChanged();
                if (restored)
                    emit reachabilityRestored();
            });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { emit connectivityChanged(); });
    m_watching = true;
    return true;
}

} // namespace ostreva

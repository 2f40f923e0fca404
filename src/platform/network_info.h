#pragma once

#include "core/wifi_rules.h"

#include <QList>
#include <QObject>

namespace ostreva {

// The network interfaces of this computer and the platform's notices of connectivity changes.
// Tests replace it with a subclass that lists the addresses they need.
class NetworkInfo : public QObject {
    Q_OBJECT
public:
    explicit NetworkInfo(QObject* parent = nullptr);
    ~NetworkInfo() override;

    // Every address of every interface, with its loopback and link-local marks. The environment
    // variable OSTREVA_DEMO_INTERFACE_ADDRESS adds one more address (a demo of the Wi-Fi setup
    // without a module in access-point mode nearby).
    virtual QList<wifirules::InterfaceAddress> interfaceAddresses() const;

    // Starts passing the platform's connectivity changes on as connectivityChanged(). False when
    // no connectivity backend is available on this platform (callers then rely on polling).
    virtual bool watchConnectivity();

signals:
    void connectivityChanged();

private:
    bool m_watching = false;
};

} // namespace ostreva

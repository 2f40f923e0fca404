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
    // `demoAddress`: the demo build setting (BuildSettings::demoInterfaceAddress), one more
    // address listed as this computer's; empty in every other build.
    explicit NetworkInfo(QString demoAddress = {}, QObject* parent = nullptr);
    ~NetworkInfo() override;

    // Every address of every interface, with its loopback and link-local marks, and the demo
    // address when the build has one.
    virtual QList<wifirules::InterfaceAddress> interfaceAddresses() const;

    // Starts passing the platform's connectivity changes on as connectivityChanged(). False when
    // no connectivity backend is available on this platform (callers then rely on polling).
    virtual bool watchConnectivity();

signals:
    void connectivityChanged();
    // The network came back: the platform reports more reachability than before (from none to
    // the local network or beyond, from the local network to the internet). Only while
    // watchConnectivity() is on.
    void reachabilityRestored();

private:
    QString m_demoAddress;
    bool m_watching = false;
};

} // namespace ostreva

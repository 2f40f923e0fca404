#pragma once

#include "core/build_settings.h"
#include "core/wifi_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace ostreva {

class HttpClient;
class NetworkInfo;

// Gives a module in access-point mode the home network: tells whether this computer has joined
// the module's network, opens the local path to the module, and sends the credentials form.
// The password passes through only: it is never logged or kept.
class WifiProvisioner : public QObject {
    Q_OBJECT
public:
    WifiProvisioner(HttpClient& http, NetworkInfo& network, const BuildSettings& settings,
                    QObject* parent = nullptr);
    ~WifiProvisioner() override;

    // Limits for the whole exchange.
    std::chrono::milliseconds sendDeadline{12000};
    std::chrono::milliseconds probeDeadline{2000};

    // The module's host as the messages name it ("192.168.4.1").
    QString moduleHost() const;

    // Whether an address of this computer lies in the module's network. The interfaces are read
    // after a turn of the event loop, so a screen that asks first draws its waiting state.
    QCoro::Task<bool> detectAccessPoint() const;

    // Starts passing connectivity changes on as connectivityChanged(); false when the platform
    // has no connectivity notices (then only polling finds changes). Ends with this object.
    bool watchConnectivity();

    // GET "/" of the module, outcome ignored.
    QCoro::Task<> probe(QPointer<QObject> owner = {});

    // POST "/wifi_save" with the SSID (trimmed) and the password (as typed). When `owner` is
    // destroyed the request is abandoned. Safe to destroy this object while a send is running.
    QCoro::Task<wifirules::SendOutcome> send(QString ssid, QString password, QPointer<QObject> owner = {});

signals:
    void connectivityChanged();

private:
    HttpClient& m_http;
    NetworkInfo& m_network;
    QString m_module;
    QString m_prefix;
};

} // namespace ostreva

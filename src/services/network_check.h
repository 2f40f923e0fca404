#pragma once

#include "core/endpoints.h"
#include "core/network_check_rules.h"
#include "core/upgrade_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace ostreva {

class HttpClient;

// The lookups around a firmware upgrade: the computer's public address (echo service), the
// module's addresses as the vendor server last saw them, and the latest module firmware named
// by the manifest. Each returns a plain result and never throws; when `owner` is destroyed the
// request is abandoned. Safe to destroy while a lookup runs.
class NetworkCheck {
public:
    NetworkCheck(HttpClient& http, Endpoints endpoints) : m_http(http), m_endpoints(std::move(endpoints)) {}

    std::chrono::milliseconds publicAddressDeadline{10000};
    std::chrono::milliseconds moduleAddressDeadline{8000};
    std::chrono::milliseconds manifestDeadline{10000};
    std::chrono::milliseconds deviceIpsDeadline{6000};

    // The text to show for the public address (logged as the settings screen's lookup).
    QCoro::Task<netcheck::PublicAddress> publicAddress(QPointer<QObject> owner = {});

    // The module's public address for a device code; empty when it cannot be had.
    QCoro::Task<QString> moduleAddress(QString uniqueCode, QPointer<QObject> owner = {});

    struct Manifest {
        enum class Kind { ok, unreachable, badStatus, malformed, abandoned } kind = Kind::abandoned;
        int status = 0;
        netcheck::FirmwareRelease release;
    };
    QCoro::Task<Manifest> latestFirmware(QPointer<QObject> owner = {});

    struct DeviceIps {
        // The addresses after the reply (the previous ones where it named none).
        upgraderules::DeviceIps ips;
        // A message for the user, or empty.
        QString message;
        bool abandoned = false;
    };
    // Both addresses of a module ("local_ip", "ip_address"), starting from `previous`.
    QCoro::Task<DeviceIps> deviceIps(QString uniqueCode, upgraderules::DeviceIps previous,
                                     QPointer<QObject> owner = {});

private:
    HttpClient& m_http;
    Endpoints m_endpoints;
};

} // namespace ostreva

#pragma once

#include "core/endpoints.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace ostreva {

class HttpClient;

// What an upgrade came to, with the one message the screen shows for it.
struct UpgradeOutcome {
    enum class Kind {
        succeeded,       // the module answered "HTTP/1.x 200" after the whole image
        moduleRefused,   // the module answered something else, or answered before the end
        downloadFailed,  // the server did not give a usable image; nothing was sent
        downloadError,   // the image could not be downloaded (no connection, time limit)
        connectionError, // connecting, sending or reading the reply failed
        abandoned,       // the asking object went away; nothing to show
    };
    Kind kind = Kind::abandoned;
    QString message;
    // Bytes of the image the socket accepted, and the module's whole reply.
    qint64 imageBytes = 0;
    qint64 bytesSent = 0;
    QString reply;
};

// What the upgrade is doing at the moment, for the screen's status line.
enum class UpgradePhase { downloading, connecting, sending, waitingForModule };

// Installs a firmware image on a battery module: downloads it from the server's firmware
// folder, refuses an image that cannot be one, then writes a raw HTTP/1.1 POST /ota to the
// module over TCP in 1024-byte slices, each waiting until the socket has accepted it, and reads
// the module's whole reply. A module that answers before the last slice stops the sending. One coroutine;
// never throws; safe to destroy while it runs.
class FirmwareUploader {
public:
    FirmwareUploader(HttpClient& http, Endpoints endpoints)
        : m_http(http), m_endpoints(std::move(endpoints)) {}

    // Limits, injectable for tests.
    std::chrono::milliseconds downloadDeadline{60000}; // the whole download
    std::chrono::milliseconds connectDeadline{60000};  // the TCP connection
    std::chrono::milliseconds writeStallLimit{30000};  // one slice waiting to be accepted
    std::chrono::milliseconds replyDeadline{30000};    // the module's whole reply

    struct Callbacks {
        // Percent: 30 when sending starts, 100 when the whole image is out.
        std::function<void(double)> progress;
        std::function<void(UpgradePhase)> phase;
    };

    // When `owner` is destroyed the download or connection is abandoned at once.
    QCoro::Task<UpgradeOutcome> upgrade(QString firmwareFile, QString host, quint16 port,
                                        Callbacks callbacks = {}, QPointer<QObject> owner = {});

private:
    HttpClient& m_http;
    Endpoints m_endpoints;
};

} // namespace ostreva

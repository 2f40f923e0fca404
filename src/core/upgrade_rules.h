#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace ostreva {

// The two ways to reach a module for a firmware upgrade: its LAN address, or a public address
// or host name with a port forwarded on the user's router.
enum class UpgradeMode { local, remote };

// The rules of the firmware upgrade, free of I/O: what is sent to the module, how the reply
// is judged, which address is offered, and which images are refused before anything is sent.
namespace upgraderules {

// The module's upgrade port when the port field holds no number.
constexpr quint16 defaultPort = 7000;
// Bytes written to the socket at a time.
constexpr qint64 sliceBytes = 1024;
// Larger images are refused (also the download's body cap).
constexpr qint64 maxImageBytes = 16 * 1024 * 1024;
// The first byte of every ESP32 application image.
constexpr quint8 esp32ImageMagic = 0xE9;

// The address offered for a mode: for remote the public address, then the LAN address, then
// the caller's; for local the LAN address, then the public one, then the caller's.
QString _pickIp(UpgradeMode mode, const QString& localIp, const QString& ipAddress, const QString& deviceIp);

// The port typed in the port field. Empty or not a whole number: 7000. A whole number outside
// 1..65535: none (the screen refuses it rather than upgrade whatever listens on 7000).
std::optional<quint16> portFromText(const QString& text);

// Why a downloaded image must not be sent, or empty when it may be. `announced` is the
// length the download announced (negative when it announced none).
QString imageProblem(const QByteArray& image, qint64 announced);

// The request head written before the image: POST /ota, Host, Content-Type, Content-Length,
// Connection: close, each line ended by CR LF, then an empty line.
QByteArray requestHead(const QString& host, quint16 port, qint64 imageBytes);

// Progress in percent after `sent` of `total` bytes: 30 at the start of sending, 100 when all
// are out.
double progressAfter(qint64 sent, qint64 total);

// The message for the module's whole reply: "Upgrade succeeded!" when it holds "200 OK"
// anywhere, else "Module responded: " and the reply's first line.
struct ModuleVerdict {
    bool succeeded = false;
    QString message;
};
ModuleVerdict moduleVerdict(const QString& reply);

// The module's addresses as the vendor server reported them.
struct DeviceIps {
    QString localIp;
    QString ipAddress;
};
// Reads "local_ip" and "ip_address" of a reply object, then of its "sensor" object, each
// present non-null value replacing the one before. None when the body is not a JSON object.
std::optional<DeviceIps> deviceIpsFromReply(const QString& body, DeviceIps previous);

// (code, name) of every stored configuration entry; empty when the text is not a JSON array.
QList<QPair<QString, QString>> configsFromJson(const Json& configs);

} // namespace upgraderules
} // namespace ostreva

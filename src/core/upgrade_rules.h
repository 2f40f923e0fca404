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

} // namespace ostreva

// The rules of the firmware upgrade, free of I/O: what is sent to the module, how the reply
// is judged, which address is offered, and which images are refused before anything is sent.
namespace ostreva::upgraderules {

// The module's upgrade port when the port field holds no number.
constexpr quint16 defaultPort = 7000;
// Bytes written to the socket at a time.
constexpr qint64 sliceBytes = 1024;
// Larger images are refused (also the download's body cap).
constexpr qint64 maxImageBytes = 16 * 1024 * 1024;
// The first byte of every ESP32 application image.
constexpr quint8 esp32ImageMagic = 0xE9;
// The image header (8 bytes) and its extended part (16 bytes), as the ESP32 boot loader reads
// them, and the most segments it loads.
constexpr qsizetype esp32HeaderBytes = 24;
constexpr int esp32MaxSegments = 16;

// The address offered for a mode: for remote the public address, then the LAN address, then
// the caller's; for local the LAN address, then the public one, then the caller's.
QString _pickIp(UpgradeMode mode, const QString& localIp, const QString& ipAddress, const QString& deviceIp);

// The port typed in the port field. Empty or not a whole number: 7000. A whole number outside
// 1..65535: none (the screen refuses it rather than upgrade whatever listens on 7000).
std::optional<quint16> portFromText(const QString& text);

// Why a downloaded image must not be sent, or empty when it may be. `announced` is the
// length the download announced (negative when it announced none). Beyond its size, the image
// is checked as the ESP32 boot loader reads it (see esp32ImageProblem).
QString imageProblem(const QByteArray& image, qint64 announced);

// Why these bytes are not an ESP32 application image, or empty when they are one. The layout:
// an 8-byte header (magic 0xE9, segment count, SPI mode, SPI speed and size, entry address), a
// 16-byte extended header (WP pin, 3 drive bytes, chip id as u16, minimum revision, minimum and
// maximum chip revision as u16, 4 reserved bytes, hash_appended), then the segments, each an
// 8-byte header (load address, length, both u32 little-endian) and its data. After the last
// segment, padding up to a 16-byte boundary whose last byte is the checksum (0xEF XOR every
// data byte), then, when hash_appended is 1, the SHA-256 of everything before it. Checked: the
// magic, 1 to 16 segments, a chip id of the ESP32 family, every segment inside the file, the
// checksum and the digest. Bytes after the image are left alone, as the boot loader does.
QString esp32ImageProblem(const QByteArray& image);

// Whether a chip id of the extended header names a chip of the ESP32 family.
bool isEsp32FamilyChip(quint16 chipId);

// The request head written before the image: POST /ota, Host, Content-Type, Content-Length,
// Connection: close, each line ended by CR LF, then an empty line.
QByteArray requestHead(const QString& host, quint16 port, qint64 imageBytes);

// Progress in percent after `sent` of `total` bytes: 30 at the start of sending, 100 when all
// are out.
double progressAfter(qint64 sent, qint64 total);

// The message for the module's whole reply: "Upgrade succeeded!" when the whole image was
// written before the reply came and the reply's status line is "HTTP/1.x 200"; anything else is
// the module's refusal, "Module responded: " and the reply's first line (the text before the
// first line feed; a carriage return before it stays). "200 OK" elsewhere in a reply is no
// success, nor is a 200 sent before the module had the whole image.
struct ModuleVerdict {
    bool succeeded = false;
    QString message;
};
ModuleVerdict moduleVerdict(const QString& reply, bool wholeImageWritten);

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

} // namespace ostreva::upgraderules

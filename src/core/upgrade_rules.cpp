/*
 * Settles the choices of a firmware upgrade in functions that keep no state between calls:
 * address, port, image, request text, progress and verdict. An image enters through imageProblem,
 * which judges its size and then has esp32ImageProblem walk header, segments, checksum and digest
 * in that order. A problem comes back as a sentence, and an empty string means none was found. The
 * JSON readers turn server replies into addresses and stored configurations into pairs.
 */
#include "core/upgrade_rules.h"

#include "core/config_entry.h"
#include "core/telemetry_rules.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <iterator>

namespace ostreva::upgraderules {

QString _pickIp(UpgradeMode mode, const QString& localIp, const QString& ipAddress, const QString& deviceIp) {
    const QString& first = mode == UpgradeMode::remote ? ipAddress : localIp;
    const QString& second = mode == UpgradeMode::remote ? localIp : ipAddress;
    if (!first.isEmpty())
        return first;
    if (!second.isEmpty())
        return second;
    return deviceIp;
}

// Blanks at both ends are dropped first, so " 8080 " gives 8080; "abc" does not parse and gives
// 7000; "70000" parses but gives none. The range test must come before the cast, which would turn
// 70000 into 4464.
std::optional<quint16> portFromText(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return defaultPort;
    if (n < 1 || n > 65535)
        return std::nullopt;
    return quint16(n);
}

QString imageProblem(const QByteArray& image, qint64 announced) {
    if (image.isEmpty())
        return QStringLiteral("the file is empty");
    if (image.size() > maxImageBytes)
        return QStringLiteral("the file is larger than 16 MiB");
    if (announced >= 0 && image.size() < announced)
        return QStringLiteral("the download is incomplete (%1 of %2 bytes)").arg(image.size()).arg(announced);
    return esp32ImageProblem(image);
}

bool isEsp32FamilyChip(quint16 chipId) {
    // ESP32, S2, C3, S3, C2, C6, H2, P4, C61, C5, H21, H4.
    static constexpr quint16 family[] = {0x0000, 0x0002, 0x0005, 0x0009, 0x000C, 0x000D,
                                         0x0010, 0x0012, 0x0014, 0x0017, 0x0019, 0x001C};
    return std::find(std::begin(family), std::end(family), chipId) != std::end(family);
}

QString esp32ImageProblem(const QByteArray& image) {
    if (image.isEmpty() || quint8(image.at(0)) != esp32ImageMagic)
        return QStringLiteral("the file is not an ESP32 firmware image");
    const auto* bytes = reinterpret_cast<const uchar*>(image.constData());
    // A one-byte file has no segment count; it skips the count test with 0 and is refused by the
    // header length test below.
    const int segments = image.size() > 1 ? bytes[1] : 0;
    if (image.size() > 1 && (segments < 1 || segments > esp32MaxSegments))
        return QStringLiteral("the image has %1 segments (an ESP32 image has 1 to %2)")
            .arg(segments)
            .arg(esp32MaxSegments);
    if (image.size() < esp32HeaderBytes)
        return QStringLiteral("the file ends inside the ESP32 image header");
    const quint16 chip = qFromLittleEndian<quint16>(bytes + 12);
    if (!isEsp32FamilyChip(chip))
        return QStringLiteral("the image is for chip id 0x%1, not a chip of the ESP32 family")
            .arg(chip, 4, 16, QLatin1Char('0'));

    // The segments, each inside the file; the checksum covers their data.
    const qint64 size = image.size();
    // At the top of the loop `at` never exceeds `size`, because each length is compared with the
    // bytes left before it is added; size - at therefore cannot go negative.
    qint64 at = esp32HeaderBytes;
    quint8 checksum = 0xEF;
    for (int i = 1; i <= segments; ++i) {
        if (size - at < 8)
            return QStringLiteral("the file ends inside the header of segment %1 of %2").arg(i).arg(segments);
        // Kept in 64 bits, so even the largest u32 length stays positive when compared with the
        // bytes left.
        const qint64 length = qFromLittleEndian<quint32>(bytes + at + 4);
        at += 8;
        if (length > size - at)
            return QStringLiteral(
                       "segment %1 of %2 runs past the end of the file (%3 bytes announced, %4 left)")
                .arg(i)
                .arg(segments)
                .arg(length)
                .arg(size - at);
        for (qint64 k = at; k < at + length; ++k)
            checksum ^= bytes[k];
        at += length;
    }

    // The checksum is the last byte of the padding to the next 16-byte boundary.
    const qint64 checksumAt = at + (15 - at % 16);
    // One segment of 4 data bytes ends at 24 + 8 + 4 = 36; 36 % 16 is 4, so the checksum sits at
    // 36 + 11 = 47. Data ending exactly on a boundary, say at 48, is followed by a full row of 16,
    // with the checksum at 63.
    if (checksumAt >= size)
        return QStringLiteral("the file ends before the image's checksum");
    if (bytes[checksumAt] != checksum)
        return QStringLiteral("the image's checksum does not match its contents");

    constexpr qsizetype digestBytes = 32;
    if (bytes[esp32HeaderBytes - 1] == 1) {
        const qint64 end = checksumAt + 1;
        if (size - end < digestBytes)
            return QStringLiteral("the file ends before the image's SHA-256 digest");
        // The hash includes the checksum byte: with the checksum at 47 it covers bytes 0 to 47,
        // and the digest is read from 48 to 79.
        const QByteArray digest =
            QCryptographicHash::hash(QByteArrayView(image).first(end), QCryptographicHash::Sha256);
        if (digest != QByteArrayView(image).sliced(end, digestBytes))
            return QStringLiteral("the image's SHA-256 digest does not match its contents");
    }
    return {};
}

// join() puts CR LF between the parts, so the two empty strings at the end produce the line end of
// the last header and then the blank line.
QByteArray requestHead(const QString& host, quint16 port, qint64 imageBytes) {
    const QStringList parts{QStringLiteral("POST /ota HTTP/1.1"),
                            QStringLiteral("Host: ") + host + QLatin1Char(':') + QString::number(port),
                            QStringLiteral("Content-Type: application/octet-stream"),
                            QStringLiteral("Content-Length: ") + QString::number(imageBytes),
                            QStringLiteral("Connection: close"),
                            QString(),
                            QString()};
    return parts.join(QStringLiteral("\r\n")).toUtf8();
}

// Half of the image sent gives 30 + 35 = 65. The early return keeps a zero total out of the
// division.
double progressAfter(qint64 sent, qint64 total) {
    if (total <= 0)
        return 0;
    return 30.0 + 70.0 * double(sent) / double(total);
}

ModuleVerdict moduleVerdict(const QString& reply, bool wholeImageWritten) {
    const qsizetype lf = reply.indexOf(QLatin1Char('\n'));
    const QString firstLine = lf < 0 ? reply : reply.left(lf);
    // "HTTP/1.0 200", "HTTP/1.1 200 OK": the version, one space, the code, then the reason or
    // the line's end.
    static const QRegularExpression status200(QStringLiteral("^HTTP/1\\.[0-9] 200(?:[ \r]|$)"));
    if (wholeImageWritten && status200.match(firstLine).hasMatch())
        return {true, QStringLiteral("Upgrade succeeded!")};
    return {false, QStringLiteral("Module responded: ") + firstLine};
}

namespace {
void readIps(const Json& object, DeviceIps& ips) {
    if (auto it = object.find("local_ip"); it != object.end() && !it->is_null())
        ips.localIp = TelemetryClient::valueText(*it);
    if (auto it = object.find("ip_address"); it != object.end() && !it->is_null())
        ips.ipAddress = TelemetryClient::valueText(*it);
}
} // namespace

std::optional<DeviceIps> deviceIpsFromReply(const QString& body, DeviceIps previous) {
    const Json decoded = parseJson(body);
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    // `previous` is this function's own copy, so an address the reply lacks keeps its former text.
    // The sensor object is read second, so its addresses win over those at the top level.
    readIps(decoded, previous);
    if (auto sensor = decoded.find("sensor"); sensor != decoded.end() && sensor->is_object())
        readIps(*sensor, previous);
    return previous;
}

QList<QPair<QString, QString>> configsFromJson(const Json& configs) {
    QList<QPair<QString, QString>> out;
    if (!configs.is_array())
        return out;
    // An entry with no text to show still adds a pair, with an empty string in that place, so
    // pairs and array entries match in number and order.
    for (const Json& entry : configs)
        out.append({configentry::shownText(entry, "uniqueCode").value_or(QString()),
                    configentry::shownText(entry, "batteryId").value_or(QString())});
    return out;
}

} // namespace ostreva::upgraderules

/*
 * Holds the decisions around sending a firmware image to a module, as functions that keep no state
 * between calls. Before a transfer they choose the address and port and check the image; for the
 * transfer they build the request head and the percentage; afterwards they judge the reply. Two
 * more read module addresses and stored configurations out of JSON, using TelemetryClient's text
 * conversion so that numbers are accepted as well as strings.
 */
#include "core/upgrade_rules.h"

#include "core/telemetry_client.h"

#include <QStringList>

namespace ostreva::upgraderules {

// The mode only swaps the first two candidates. The caller's address is returned as it is, so the
// result is empty when all three are.
QString _pickIp(UpgradeMode mode, const QString& localIp, const QString& ipAddress, const QString& deviceIp) {
    const QString& first = mode == UpgradeMode::remote ? ipAddress : localIp;
    const QString& second = mode == UpgradeMode::remote ? localIp : ipAddress;
    if (!first.isEmpty())
        return first;
    if (!second.isEmpty())
        return second;
    return deviceIp;
}

// Surrounding spaces are ignored: " 8080 " gives 8080, "abc" gives 7000, and "70000" gives none.
std::optional<quint16> portFromText(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return defaultPort;
    if (n < 1 || n > 65535)
        return std::nullopt;
    return quint16(n);
}

// The order matters: the empty check must come first because the last check reads byte 0. Only an
// image shorter than announced is refused as incomplete; a longer one passes that check.
QString imageProblem(const QByteArray& image, qint64 announced) {
    if (image.isEmpty())
        return QStringLiteral("the file is empty");
    if (image.size() > maxImageBytes)
        return QStringLiteral("the file is larger than 16 MiB");
    if (announced >= 0 && image.size() < announced)
        return QStringLiteral("the download is incomplete (%1 of %2 bytes)").arg(image.size()).arg(announced);
    if (quint8(image.at(0)) != esp32ImageMagic)
        return QStringLiteral("the file is not an ESP32 firmware image");
    return {};
}

QByteArray requestHead(const QString& host, quint16 port, qint64 imageBytes) {
    // The join puts CR LF only between parts, so the two empty strings at the end produce the line
    // end after "Connection: close" and the blank line that closes the head. With one fewer, the
    // module would take the image as more header text.
    const QStringList parts{QStringLiteral("POST /ota HTTP/1.1"),
                            QStringLiteral("Host: ") + host + QLatin1Char(':') + QString::number(port),
                            QStringLiteral("Content-Type: application/octet-stream"),
                            QStringLiteral("Content-Length: ") + QString::number(imageBytes),
                            QStringLiteral("Connection: close"),
                            QString(),
                            QString()};
    return parts.join(QStringLiteral("\r\n")).toUtf8();
}

double progressAfter(qint64 sent, qint64 total) {
    if (total <= 0)
        return 0;
    // Sending fills the last 70 points: 512 of 1024 bytes gives 30 + 35 = 65. The check above
    // keeps a zero total out of the division.
    return 30.0 + 70.0 * double(sent) / double(total);
}

ModuleVerdict moduleVerdict(const QString& reply) {
    if (reply.contains(QLatin1String("200 OK")))
        return {true, QStringLiteral("Upgrade succeeded!")};
    const qsizetype lf = reply.indexOf(QLatin1Char('\n'));
    return {false, QStringLiteral("Module responded: ") + (lf < 0 ? reply : reply.left(lf))};
}

namespace {
// Null is skipped because valueText would turn it into empty text and wipe an address already
// known.
void readIps(const Json& object, DeviceIps& ips) {
    if (auto it = object.find("local_ip"); it != object.end() && !it->is_null())
        ips.localIp = TelemetryClient::valueText(*it);
    if (auto it = object.find("ip_address"); it != object.end() && !it->is_null())
        ips.ipAddress = TelemetryClient::valueText(*it);
}
} // namespace

// `previous` is a copy that collects the result, so an address the reply doesn't mention keeps its
// old value. The "sensor" object is read last and therefore wins over the top level.
std::optional<DeviceIps> deviceIpsFromReply(const QString& body, DeviceIps previous) {
    const Json decoded = parseJson(body);
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    readIps(decoded, previous);
    if (auto sensor = decoded.find("sensor"); sensor != decoded.end() && sensor->is_object())
        readIps(*sensor, previous);
    return previous;
}

QList<QPair<QString, QString>> configsFromJson(const Json& configs) {
    QList<QPair<QString, QString>> out;
    if (!configs.is_array())
        return out;
    // An entry that is not an object still gives a pair, of two empty texts, so the list keeps the
    // length and order of the array.
    const auto text = [](const Json& entry, const char* key) {
        if (!entry.is_object())
            return QString();
        auto it = entry.find(key);
        return it == entry.end() || it->is_null() ? QString() : TelemetryClient::valueText(*it);
    };
    for (const Json& entry : configs)
        out.append({text(entry, "uniqueCode"), text(entry, "batteryId")});
    return out;
}

} // namespace ostreva::upgraderules

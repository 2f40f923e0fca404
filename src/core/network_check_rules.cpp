/*
 * Interprets the replies behind the remote upgrade check: the public address, the module's address
 * and the firmware manifest. Each reader parses the body with parseJson(), which gives a discarded
 * value for bad text, and tests a value's kind before using it. They differ in how they fail: the
 * public address carries a text to show, while the other two just come back empty. natVerdict()
 * then compares the two addresses.
 */
#include "core/network_check_rules.h"

#include "core/body_text.h"
#include "core/json.h"
#include "core/telemetry_rules.h"

namespace ostreva::netcheck {

namespace {
QString typeName(const Json& j) {
    return QString::fromLatin1(j.type_name());
}
} // namespace

PublicAddress publicAddressFromReply(int status, const QString& body) {
    // A refused status sets only the text; the error field stays empty, unlike for a body that
    // cannot be read.
    if (status != 200)
        return {QStringLiteral("Error ") + QString::number(status), {}};
    const Json decoded = parseJson(body);
    if (decoded.is_discarded())
        return publicAddressFailure(QStringLiteral("FormatException: the reply is not valid JSON"));
    if (!decoded.is_object())
        return publicAddressFailure(QStringLiteral("FormatException: expected a JSON object, got ") +
                                    typeName(decoded));
    auto ip = decoded.find("ip");
    if (ip == decoded.end() || ip->is_null())
        return {QStringLiteral("Unavailable"), {}};
    if (!ip->is_string())
        return publicAddressFailure(QStringLiteral("TypeError: \"ip\" is ") + typeName(*ip) +
                                    QStringLiteral(", not text"));
    const QString address = jsonString(*ip);
    const QString shown = cutText(address, kAddressChars);
    // Equal lengths mean that nothing was cut, so the text is the whole "ip" and may be treated as
    // an address.
    return {shown, {}, shown.size() == address.size()};
}

PublicAddress publicAddressFailure(const QString& error) {
    return {QStringLiteral("Error: ") + error, error};
}

QString moduleAddressFromReply(int status, const QString& body) {
    if (status != 200)
        return {};
    const Json decoded = parseJson(body);
    if (decoded.is_discarded() || !decoded.is_object())
        return {};
    // A null at the top level counts as missing, so the search goes on inside "sensor".
    if (auto top = decoded.find("ip_address"); top != decoded.end() && !top->is_null())
        return cutText(TelemetryClient::valueText(*top), kAddressChars);
    if (auto sensor = decoded.find("sensor"); sensor != decoded.end() && sensor->is_object())
        if (auto inner = sensor->find("ip_address"); inner != sensor->end() && !inner->is_null())
            return cutText(TelemetryClient::valueText(*inner), kAddressChars);
    return {};
}

// Two empty texts are equal but prove nothing, so the public address must be filled before a match
// counts. Any other text is taken as an address, even "Unavailable"; PublicAddress::isAddress
// tells the two apart.
QString natVerdict(const QString& publicAddress, const QString& moduleAddress) {
    if (!publicAddress.isEmpty() && publicAddress == moduleAddress)
        return QStringLiteral("✅ Congratulations – remote firmware upgrade is possible.");
    if (!publicAddress.isEmpty() && !moduleAddress.isEmpty())
        return QStringLiteral("⚠️ Your module is behind NAT. Upgrades only work on the same LAN.");
    return QStringLiteral(
        "Could not verify module IP. Ensure the module reported data and you’re on the same network.");
}

std::optional<FirmwareRelease> releaseFromManifest(const QString& body) {
    const Json decoded = parseJson(body);
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    auto version = decoded.find("version");
    auto bin = decoded.find("bin");
    // The missing-key tests come first in each pair, because the end iterator must not be
    // dereferenced.
    if (version == decoded.end() || !version->is_string() || bin == decoded.end() || !bin->is_string())
        return std::nullopt;
    return FirmwareRelease{jsonString(*version), jsonString(*bin)};
}

} // namespace ostreva::netcheck

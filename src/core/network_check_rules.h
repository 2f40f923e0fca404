#pragma once

#include <QString>
#include <optional>

namespace ostreva::netcheck {

// What the public-address echo service's reply comes to: the text to show, and the error when
// the reply could not be read (then the text is "Error: " and that error).
struct PublicAddress {
    QString text;
    QString error;
    // `text` is the whole "ip" of the reply (not "Unavailable", an error or a cut text).
    bool isAddress = false;
};
// The most characters an address from outside shows; a longer one is cut (and is not an address).
inline constexpr qsizetype kAddressChars = 64;
// Status 200: the reply's "ip" text, cut to kAddressChars, or "Unavailable" when "ip" is missing
// or null; a body that is not JSON or an "ip" that is not text is an error. Any other status:
// "Error " and the status.
PublicAddress publicAddressFromReply(int status, const QString& body);
// The text shown for a lookup that failed before a reply (time limit, no network).
PublicAddress publicAddressFailure(const QString& error);

// The module's public address from the server's module address reply: "ip_address" at the top
// level, else inside "sensor", cut to kAddressChars; empty for any other status or body.
QString moduleAddressFromReply(int status, const QString& body);

// The verdict of the remote upgrade check, by exact comparison of the two addresses.
QString natVerdict(const QString& publicAddress, const QString& moduleAddress);

// The latest module firmware named by the manifest; none when the body is not a JSON object
// holding "version" and "bin" as text.
struct FirmwareRelease {
    QString version;
    QString file;
};
std::optional<FirmwareRelease> releaseFromManifest(const QString& body);

} // namespace ostreva::netcheck

/*
 * Builds request addresses by joining a base, a fixed path and percent-encoded query values;
 * nothing is sent here. The vendor server's addresses start from the build settings or from a base
 * the caller passes, and several carry the access token through one shared helper. The module's
 * addresses come from typed text, which is first brought to a common form. A separate function
 * hides token values so that an address can be written to a log.
 */
#include "core/endpoints.h"

#include <QUrl>

namespace ostreva {

// The encoded form is pure ASCII, so reading it as Latin-1 loses nothing. "a b&c" becomes
// "a%20b%26c", which keeps the value from ending early at the "&".
QString encodeQueryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString maskToken(const QString& address) {
    if (!address.contains(QLatin1String("token=")))
        return address; // nothing to mask, and no expression to run (a module's address)
    // Every "?token=" or "&token=" value, up to the next '&' or '#', becomes "***". A plain scan:
    // this runs for each logged request, and the regular-expression engine costs memory to keep.
    static const QLatin1String key("token=");
    QString out;
    out.reserve(address.size());
    qsizetype from = 0;
    for (qsizetype at = address.indexOf(key); at >= 0; at = address.indexOf(key, at + 1)) {
        // Only a whole parameter name counts: in "?mytoken=1" the match follows a "y" and is
        // passed over.
        if (at == 0 || (address[at - 1] != u'?' && address[at - 1] != u'&'))
            continue;
        const qsizetype valueStart = at + key.size();
        qsizetype valueEnd = valueStart;
        while (valueEnd < address.size() && address[valueEnd] != u'&' && address[valueEnd] != u'#')
            ++valueEnd;
        // Copies the text since the last masked value, "token=" included, so only the value is
        // replaced: "?token=abc&code=1" becomes "?token=***&code=1".
        out += QStringView(address).mid(from, valueStart - from);
        out += QLatin1String("***");
        from = valueEnd;
    }
    out += QStringView(address).mid(from);
    return out;
}

// Has no leading separator, so callers end their path with "?". That also puts the name where
// maskToken looks for it.
QString Endpoints::tokenQuery() const {
    return QStringLiteral("token=") + encodeQueryValue(m_s.accessToken);
}

// The path brings its own "/", so the base is expected without one at its end.
QString Endpoints::telemetry(const QString& baseUrl, const QString& uniqueCode, qint64 refresh) const {
    return baseUrl + QStringLiteral("/data.php?") + tokenQuery() + QStringLiteral("&unique_code=") +
           encodeQueryValue(uniqueCode) + QStringLiteral("&refresh=") + QString::number(refresh);
}

QString Endpoints::parameters(const QString& baseUrl, const QString& uniqueCode, qint64 refresh) const {
    return baseUrl + QStringLiteral("/para.php?") + tokenQuery() + QStringLiteral("&unique_code=") +
           encodeQueryValue(uniqueCode) + QStringLiteral("&refresh=") + QString::number(refresh);
}

QString Endpoints::moduleLookup(const QString& uniqueCode) const {
    return m_s.serverAddress + QStringLiteral("/data.php?") + tokenQuery() + QStringLiteral("&unique_code=") +
           encodeQueryValue(uniqueCode);
}

QString Endpoints::validateCode(const QString& code) const {
    return m_s.serverAddress + QStringLiteral("/validate_code.php?") + tokenQuery() +
           QStringLiteral("&code=") + encodeQueryValue(code);
}

QString Endpoints::notificationRules() const {
    return m_s.serverAddress + QStringLiteral("/api/notification_rules.php?") + tokenQuery();
}

QString Endpoints::deleteRule() const {
    return m_s.serverAddress + QStringLiteral("/api/delete_rule.php?") + tokenQuery();
}

QString Endpoints::importDevices() const {
    return m_s.serverAddress + QStringLiteral("/app_import_devices.php");
}

QString Endpoints::firmwareManifest() const {
    return m_s.serverAddress + QStringLiteral("/ota/manifest.json");
}

QString Endpoints::firmwareImage(const QString& fileName) const {
    return m_s.serverAddress + QStringLiteral("/ota/") + encodeQueryValue(fileName);
}

QString Endpoints::desktopManifest() const {
    return m_s.serverAddress + QStringLiteral("/ota/app_pc/manifest.json");
}

QString Endpoints::desktopInstaller() const {
    return m_s.downloadAddress + QStringLiteral("/download/") + encodeQueryValue(m_s.installerFileName);
}

// The query is added as it stands; encoding it again would turn each "%" into "%25". An empty
// query leaves out the "?" too.
QString Endpoints::statisticsDashboard(const QString& encodedQuery) const {
    return m_s.serverAddress + QStringLiteral("/history/dashboard.php") +
           (encodedQuery.isEmpty() ? QString() : QStringLiteral("?") + encodedQuery);
}

QString Endpoints::businessPortal() const {
    return m_s.serverAddress + QStringLiteral("/quillar.php");
}

// The service address may already have a query, in which case the new key must follow with "&"
// instead of a second "?".
QString Endpoints::publicAddressEcho() const {
    return m_s.echoServiceUrl +
           (m_s.echoServiceUrl.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
           QStringLiteral("format=json");
}

namespace {
// A module address as typed: "http://" put in front unless it already starts with "http://" or
// "https://" (exactly, in lower case), and one trailing "/" removed.
QString normaliseModuleAddress(const QString& address) {
    QString text = address;
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("http://"));
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}
} // namespace

QString Endpoints::moduleTelemetry(const QString& address, qint64 refresh, bool stripDataSuffix) {
    if (address.isEmpty())
        return {};
    // The trailing "/" has to go before the suffix test: "host/data/" first becomes "host/data",
    // then "host", and the result ends in "host:7000/data" and the refresh value.
    QString text = normaliseModuleAddress(address);
    if (stripDataSuffix && text.endsWith(QLatin1String("/data"), Qt::CaseInsensitive))
        text.chop(5);
    // The port and path go on the end whatever the text holds: a port already there is not recognised.
    return text + QStringLiteral(":7000/data?refresh=") + QString::number(refresh);
}

// Any port has to be in the typed text already: "host:81/" leads to "host:81/data". A "/data"
// suffix is not stripped here, unlike in moduleTelemetry.
QString Endpoints::moduleParameters(const QString& address, qint64 refresh) {
    if (address.isEmpty())
        return {};
    return normaliseModuleAddress(address) + QStringLiteral("/data?refresh=") + QString::number(refresh);
}

// The host goes in unchecked and unencoded, so it must be a bare "host:port" without a scheme or
// path.
QString Endpoints::accessPointProbe(const QString& host) {
    return QStringLiteral("http://") + host + QStringLiteral("/");
}

QString Endpoints::accessPointWifiSave(const QString& host) {
    return QStringLiteral("http://") + host + QStringLiteral("/wifi_save");
}

} // namespace ostreva

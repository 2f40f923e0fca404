/*
 * Supports handing Wi-Fi credentials to a module: it detects the module's access point, checks the
 * SSID, builds the form and words the result. The functions share no state. Both form values pass
 * through encodeFormValue, and the outcome of the send picks one of three dialogs.
 */
#include "core/wifi_rules.h"

namespace ostreva::wifirules {

bool onAccessPoint(const QList<InterfaceAddress>& addresses, const QString& prefix) {
    if (prefix.isEmpty())
        return false;
    for (const InterfaceAddress& a : addresses) {
        if (a.loopback || a.linkLocal)
            continue;
        if (a.text.startsWith(prefix))
            return true;
    }
    return false;
}

QString ssidError(const QString& ssid) {
    return ssid.trimmed().isEmpty() ? QStringLiteral("Enter SSID") : QString();
}

QByteArray encodeFormValue(const QString& value) {
    // Letters, digits and "-._~" stay; the space is kept back from the percent-encoding and then
    // written as "+", so a literal "+" still goes out as %2B.
    QByteArray encoded = value.toUtf8().toPercentEncoding(QByteArrayLiteral(" "));
    // The only spaces left here are the ones kept back: "a b+c" has become "a b%2Bc" and leaves as
    // "a+b%2Bc".
    encoded.replace(' ', '+');
    return encoded;
}

// Encoding both values keeps an "&" or "=" inside a password from splitting the form.
QByteArray credentialsForm(const QString& ssid, const QString& password) {
    return QByteArrayLiteral("ssid=") + encodeFormValue(ssid.trimmed()) + QByteArrayLiteral("&password=") +
           encodeFormValue(password);
}

QString moduleHost(const QString& moduleAddress) {
    // "[v6]:port", "v4:port" or a bare host.
    if (moduleAddress.startsWith(QLatin1Char('['))) {
        const qsizetype end = moduleAddress.indexOf(QLatin1Char(']'));
        // "[fe80::1]:80" has its closing bracket at 8, so 7 characters from 1 give "fe80::1".
        // Without a closing bracket the text is returned unchanged.
        return end > 0 ? moduleAddress.mid(1, end - 1) : moduleAddress;
    }
    const qsizetype colon = moduleAddress.lastIndexOf(QLatin1Char(':'));
    // Only a single colon marks a port. A bare "fe80::1" has two and is returned whole, as is
    // ":80", which has no host before its colon.
    return colon > 0 && moduleAddress.indexOf(QLatin1Char(':')) == colon ? moduleAddress.left(colon)
                                                                         : moduleAddress;
}

ResultDialog resultDialog(const SendOutcome& outcome, const QString& trimmedSsid, const QString& moduleHost) {
    // Must be tested first: without a reply the status is not meaningful.
    if (!outcome.replied)
        return {QStringLiteral("⚠️  Timeout"), QStringLiteral("No reply from ") + moduleHost +
                                                       QStringLiteral(".\nCheck that you’re still on “") +
                                                       accessPointName + QStringLiteral("” and retry.")};
    if (outcome.status == 200)
        return {
            QStringLiteral("✅ Credentials saved"),
            QStringLiteral("Your network details were accepted.\nThe module will reboot and try to\njoin “") +
                trimmedSsid + QStringLiteral("”.")};
    return {QStringLiteral("⚠️  Error"),
            QStringLiteral("The ESP32 responded with HTTP ") + QString::number(outcome.status) +
                QStringLiteral(".\nPlease retry. If it persists, reset the module.")};
}

} // namespace ostreva::wifirules

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ostreva::wifirules {

// The network a module in access-point mode opens.
inline const QString accessPointName = QStringLiteral("ostreva_setup");

// One address of a network interface of this computer, as the interface listing gives it.
struct InterfaceAddress {
    QString text; // the address written as text ("192.168.4.23", "fe80::1")
    bool loopback = false;
    bool linkLocal = false;
};

// Whether this computer has joined the module's access point: some address that is neither
// loopback nor link-local begins, as text, with `prefix` (which ends with its dot, so
// "192.168.4." does not match 192.168.40.5). An empty prefix matches nothing.
bool onAccessPoint(const QList<InterfaceAddress>& addresses, const QString& prefix);

// The message the SSID field shows, or empty when the SSID can be sent.
QString ssidError(const QString& ssid);

// A form field value: UTF-8, percent-encoded, a space written as "+".
QByteArray encodeFormValue(const QString& value);
// The body of the credentials form: "ssid=…&password=…", the SSID trimmed at both ends and the
// password exactly as typed.
QByteArray credentialsForm(const QString& ssid, const QString& password);

// The host part of a "host:port" module address ("192.168.4.1:80" → "192.168.4.1").
QString moduleHost(const QString& moduleAddress);

// How sending the credentials ended.
struct SendOutcome {
    bool replied = false; // a complete reply arrived in time
    int status = 0;       // its status
};

// The dialog that reports a send.
struct ResultDialog {
    QString title;
    QString message;
};
ResultDialog resultDialog(const SendOutcome& outcome, const QString& trimmedSsid, const QString& moduleHost);

} // namespace ostreva::wifirules

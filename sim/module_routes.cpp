// The battery modules: telemetry and firmware upload on port 7000, the parameter set on the
// module address itself, and a module in access-point mode.
#include "payload_faults.h"
#include "sim_log.h"
#include "simulator_p.h"

#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QUrlQuery>

namespace ostreva::sim {

namespace {

QString where(const QString& host, quint16 port) {
    return QStringLiteral("module ") + host + QLatin1Char(':') + QString::number(port);
}

// An HTML form body: "+" stands for a space, then percent-decoding.
QString formValue(const QByteArray& body, const char* key) {
    // Splitting comes before decoding, so an encoded "&" stays inside its value:
    // "ssid=My+Net%26Co" gives "My Net&Co". Plus signs are replaced first for the same reason,
    // which keeps "%2B" a real plus. The first matching field wins.
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(QByteArray(pair.left(eq)).replace('+', ' '));
        if (name == key)
            return eq < 0 ? QString()
                          : QString::fromUtf8(QByteArray::fromPercentEncoding(
                                QByteArray(pair.mid(eq + 1)).replace('+', ' ')));
    }
    return {};
}

// Tells an empty field from an absent one, which formValue() cannot, as both give an empty string:
// "password=" counts as present.
bool formHas(const QByteArray& body, const char* key) {
    for (const QByteArray& pair : body.split('&')) {
        const QByteArray name =
            QByteArray::fromPercentEncoding(QByteArray(pair.left(pair.indexOf('='))).replace('+', ' '));
        if (name == key)
            return true;
    }
    return false;
}

HttpReply plain(int status, const QByteArray& text) {
    HttpReply r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = text;
    return r;
}

} // namespace

// Checks the method first, then the path, and only then builds a payload, so a PUT to an unknown
// path gets 405 and not 404. The query plays no part in the match. The pack number is used as an
// index unchecked.
void SimulatorPrivate::handleModuleTelemetry(int pack, const ModuleRequest& request, QTcpSocket* socket) {
    const PackRuntime& p = packs[size_t(pack)];
    const QString pathAndQuery = request.url.toString(QUrl::FullyEncoded);
    const Fault fault = faultFor(pack);
    HttpReply reply;
    if (request.method != "GET")
        reply = plain(405, "Method Not Allowed");
    else if (request.url.path() != QLatin1String("/data"))
        reply = plain(404, "Not Found");
    else if (fault.kind == FaultKind::None)
        reply.body = moduleTelemetryBody(pack);
    else
        reply = faultedJsonReply(modulePayload(pack), fault, nowUtc());
    logRequest(where(p.moduleHost, p.telemetry->port()), request.method, pathAndQuery, reply.status);
    // A fault shapes the delivery only of a 200 reply or when it is a Status fault. With another
    // kind set, a request for a wrong path still gets its 404 delivered as if no fault were there.
    deliver(socket, reply,
            deliveryFor(reply.status == 200 || fault.kind == FaultKind::Status ? fault : Fault{},
                        request.keepAlive));
}

void SimulatorPrivate::handleModuleUpload(int pack, const ModuleRequest& request, QTcpSocket* socket) {
    PackRuntime& p = packs[size_t(pack)];
    // Also called while the listener itself goes away (a connection cut mid-upload).
    const QString place = where(p.moduleHost, p.telemetry ? p.telemetry->port() : options.modulePort);
    const QString path = request.url.path();
    // Must come before anything that replies, since there is no socket to write to. The partial
    // image is recorded for /ota alone, but the log line is written for any path.
    if (!socket) {
        // The sender went away before the whole image arrived.
        if (path == QLatin1String("/ota"))
            p.uploads.append({request.body, false});
        qCInfo(lcSimRequests).noquote() << QStringLiteral("[sim] ") + place + QStringLiteral(" POST ") +
                                               path +
                                               QStringLiteral(" stopped after %1 of %2 bytes")
                                                   .arg(request.body.size())
                                                   .arg(request.contentLength);
        return;
    }
    if (path != QLatin1String("/ota")) {
        const HttpReply r = plain(404, "Not Found");
        logRequest(place, request.method, path, r.status);
        deliver(socket, r, {Delivery::Normal, 0, 1000, false});
        return;
    }
    // Both must hold: all bytes arrived and the image itself passes its check. An upload can be
    // complete by length and still be stored as not whole.
    const bool whole = request.complete && firmwareImageIsWhole(request.body);
    // Recorded before any fault is applied, so an upload that is answered with an error, or not
    // answered from here at all, still appears in the list with its true state.
    p.uploads.append({request.body, whole});
    if (uploadFaulted(pack, request, socket))
        return;
    Fault fault = faultFor(pack);
    HttpReply r;
    // The fault is tested before the image, so even a whole image can be refused, while its record
    // above still says whole.
    if (fault.kind == FaultKind::OtaNot200 || fault.kind == FaultKind::Status) {
        // A failure must not carry a success code: a fault status of 200 is sent as 500, while 503
        // goes out unchanged.
        r = plain(fault.status == 200 ? 500 : fault.status, "Update failed: flash write error\n");
    } else if (whole) {
        r = plain(200, "Update successful. Rebooting...\n");
    } else {
        r = plain(400, "Update failed: image check failed\n");
    }
    logRequest(place, request.method, path, r.status);
    // Unlike telemetry, the fault shapes the delivery whatever the status, a 400 for a bad image
    // included.
    DeliveryOptions d = deliveryFor(fault, false);
    // Keep-alive is forced off whatever deliveryFor() returned, in line with the connection
    // reader, which treats an upload as the last request.
    d.keepAlive = false;
    deliver(socket, r, d);
}

// Answers the same /data path as telemetry, but through Qt's HTTP server on another port, so the
// method is an enum and keep-alive comes from wantsKeepAlive(). Both handlers ask faultFor() for
// the same pack.
void SimulatorPrivate::handleModuleParams(int pack, const QHttpServerRequest& request, QTcpSocket* socket) {
    const PackRuntime& p = packs[size_t(pack)];
    const QUrl url = request.url();
    const QString pathAndQuery =
        url.hasQuery() ? url.path() + QLatin1Char('?') + url.query(QUrl::FullyEncoded) : url.path();
    const Fault fault = faultFor(pack);
    HttpReply reply;
    if (request.method() != QHttpServerRequest::Method::Get)
        reply = plain(405, "Method Not Allowed");
    else if (url.path() != QLatin1String("/data"))
        reply = plain(404, "Not Found");
    else
        reply = faultedJsonReply(moduleParameters(pack), fault, nowUtc());
    logRequest(where(p.moduleHost, p.paramsPort), "GET", pathAndQuery, reply.status);
    deliver(socket, reply,
            deliveryFor(reply.status == 200 || fault.kind == FaultKind::Status ? fault : Fault{},
                        wantsKeepAlive(request)));
}

void SimulatorPrivate::handleAccessPoint(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    const QString place = QStringLiteral("access point ") + options.accessPointAddress.toString() +
                          QLatin1Char(':') + QString::number(accessPoint->port());
    // The access point belongs to no pack, so its fault has its own key. Without an entry, value()
    // returns a default Fault.
    const Fault fault = faults.value(QStringLiteral("ap"));
    const bool isPost = request.method() == QHttpServerRequest::Method::Post;
    HttpReply reply;
    if (path == QLatin1String("/") && !isPost) {
        reply = plain(200, "");
        reply.contentType = "text/html; charset=utf-8";
        // The form's action and its two field names must match the path and keys used in the
        // branch below, or a save from this page is refused.
        reply.body =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ostreva_setup</title></head><body>"
            "<h1>ostreva_setup</h1><form method=\"post\" action=\"/wifi_save\">"
            "<label>SSID <input name=\"ssid\"></label><br><label>Password <input name=\"password\" "
            "type=\"password\"></label><br><button type=\"submit\">Save</button></form></body></html>";
    } else if (path == QLatin1String("/wifi_save") && isPost) {
        const QByteArray body = request.body();
        const QString ssid = formValue(body, "ssid");
        // Tested before the fields, so a Status fault answers even an incomplete form, and nothing
        // is added to wifiSaves.
        if (fault.kind == FaultKind::Status) {
            reply = plain(fault.status, "Error\n");
        } else if (ssid.trimmed().isEmpty() || !formHas(body, "password")) {
            // An SSID of spaces alone is refused, but an accepted one is stored untrimmed. The
            // password may be empty as long as its field was sent.
            reply = plain(400, "Missing ssid or password\n");
        } else {
            // The password is kept for inspection by tests and never logged.
            wifiSaves.append({ssid, formValue(body, "password")});
            reply = plain(200, "Saved. Rebooting to join the network...\n");
        }
    } else {
        // A GET on /wifi_save or a POST on / also ends here, with 404 and not 405.
        reply = plain(404, "Not Found");
    }
    logRequest(place, isPost ? "POST" : "GET", path, reply.status);
    deliver(socket, reply, deliveryFor(fault, wantsKeepAlive(request)));
}

} // namespace ostreva::sim

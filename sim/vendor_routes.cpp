// The vendor web server's paths.
#include "payload_faults.h"
#include "simulator_p.h"

#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QUrlQuery>

namespace ostreva::sim {

namespace {

// Answers requests to the simulated vendor server by testing the path against a fixed sequence of
// routes; the first match replies and returns, and what is left gets a 404. Routes typically check
// the method, then where needed the token, then the input. A fault set for the path or the device
// code can change the payload or its delivery. Notification rules live in memory in the shared
// rules map and are changed only by the save and delete routes here.
HttpReply jsonReply(const Json& j, int status = 200) {
    HttpReply r;
    r.status = status;
    // Compact output on one line; the replace handler turns invalid UTF-8 into U+FFFD, where the
    // default handler would throw.
    r.body = QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
    return r;
}

HttpReply textReply(const QByteArray& text, const QByteArray& type = "text/plain; charset=utf-8",
                    int status = 200) {
    HttpReply r;
    r.status = status;
    r.contentType = type;
    r.body = text;
    return r;
}

// The name is for the request log; routing compares the enum itself.
const char* methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

const QByteArray kLicence =
    "Apache License\nVersion 2.0, January 2004\nhttp://www.apache.org/licenses/\n\n"
    "Licensed under the Apache License, Version 2.0 (the \"License\"); you may not use this file except in\n"
    "compliance with the License. You may obtain a copy of the License at\n\n"
    "    http://www.apache.org/licenses/LICENSE-2.0\n\n"
    "Unless required by applicable law or agreed to in writing, software distributed under the License is\n"
    "distributed on an \"AS IS\" BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or\n"
    "implied. See the License for the specific language governing permissions and limitations under the\n"
    "License.\n\n"
    "(This is the short form served by the stand-in server; the full text is at the address above.)\n";

} // namespace

void SimulatorPrivate::handleServer(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QUrl url = request.url();
    const QString path = url.path();
    const QUrlQuery query(url);
    const QByteArray method = methodName(request.method());
    const bool isGet = request.method() == QHttpServerRequest::Method::Get;
    const bool isPost = request.method() == QHttpServerRequest::Method::Post;
    const bool keepAlive = wantsKeepAlive(request);
    // The encoded form keeps escapes in the log, so an escaped "&" inside a value can still be
    // told from a separator.
    const QString pathAndQuery =
        url.hasQuery() ? path + QLatin1Char('?') + url.query(QUrl::FullyEncoded) : path;

    // A fault can be set for a server path itself ("/ota/manifest.json") or for a device code.
    Fault fault = faults.value(path);
    HttpReply reply;
    // Captures fault by reference, so a device fault assigned later in a route still reaches
    // deliveryFor. Replies from this method go through here to be logged with their final status.
    const auto send = [&](const HttpReply& r) {
        logRequest(QStringLiteral("server"), method, pathAndQuery, r.status);
        deliver(socket, r, deliveryFor(fault, keepAlive));
    };
    // Lets the fault reshape the JSON before it is sent. Error replies call send directly, so for
    // them the fault acts only on delivery.
    const auto sendPayload = [&](const Json& payload) {
        HttpReply r = faultedJsonReply(payload, fault, nowUtc());
        send(r);
    };
    const auto tokenOk = [&] {
        return query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) == token;
    };
    // On false the 405 has already been sent, so the caller must return without replying again.
    const auto needMethod = [&](bool ok) {
        if (!ok)
            send(jsonError(405, "Method not allowed"));
        return ok;
    };

    if (path == QLatin1String("/data.php") || path == QLatin1String("/para.php")) {
        if (!needMethod(isGet))
            return;
        if (!tokenOk()) {
            send(jsonError(403, "Invalid token"));
            return;
        }
        // Trimmed first, so a code of blanks alone is reported as missing (400) and not as unknown
        // (404).
        const QString code =
            query.queryItemValue(QStringLiteral("unique_code"), QUrl::FullyDecoded).trimmed();
        if (code.isEmpty()) {
            send(jsonError(400, "Missing unique_code"));
            return;
        }
        const int pack = q->packOf(code);
        if (pack < 0) {
            send(jsonError(404, "Unknown device"));
            return;
        }
        // A fault on the path wins over one on the device. The device is consulted only once its
        // code is known, so the refusals above can carry a path fault only.
        if (fault.kind == FaultKind::None)
            fault = faultForCode(code);
        // The cached body is already dumped text, which a fault could not reshape; with a fault
        // the JSON is built afresh below.
        if (path == QLatin1String("/data.php") && fault.kind == FaultKind::None) {
            HttpReply r;
            r.body = serverTelemetryBody(pack);
            send(r);
            return;
        }
        sendPayload(path == QLatin1String("/data.php") ? serverTelemetry(pack) : serverParameters(pack));
        return;
    }

    if (path == QLatin1String("/validate_code.php")) {
        if (!needMethod(isGet))
            return;
        if (!tokenOk()) {
            send(jsonError(403, "Invalid token"));
            return;
        }
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
        // Looked up before the code is checked, so faultForCode sees empty and unknown codes too.
        // A code that is not found is a normal answer with "valid" false, not an HTTP error.
        if (fault.kind == FaultKind::None)
            fault = faultForCode(code);
        Json j = Json::object();
        if (code.isEmpty()) {
            j["valid"] = false;
            j["message"] = "No device code given.";
        } else if (q->packOf(code) >= 0) {
            j["valid"] = true;
            j["message"] = "Device code is valid.";
        } else {
            j["valid"] = false;
            j["message"] = "Device code not found. Check the code on the module's label.";
        }
        sendPayload(j);
        return;
    }

    if (path == QLatin1String("/api/notification_rules.php")) {
        if (!needMethod(isPost))
            return;
        if (!tokenOk()) {
            send(jsonError(403, "Invalid token"));
            return;
        }
        // A body that does not parse becomes a discarded value, which is not an object, so it
        // falls into the same 400 as a body of the wrong shape.
        const Json body = readJson(request.body()).value_or(Json(Json::value_t::discarded));
        Json out = Json::object();
        // contains has to come before each lookup: body is const, and operator[] on a const object
        // must not be given a missing key.
        if (!body.is_object() || !body.contains("batteryUniqueCode") ||
            !body["batteryUniqueCode"].is_string() || !body.contains("sensorType") ||
            !body["sensorType"].is_string()) {
            out["success"] = false;
            out["message"] = "Invalid rule.";
            send(jsonReply(out, 400));
            return;
        }
        if (q->packOf(fromStd(body["batteryUniqueCode"].get<std::string>())) < 0) {
            out["success"] = false;
            out["message"] = "Unknown device.";
            sendPayload(out);
            return;
        }
        qint64 id = 0;
        // Only an id that is already stored updates a rule; others get a fresh number. With rules
        // 1 and 2 stored and nextRuleId at 3, ruleId 2 replaces rule 2, while ruleId 9 is stored
        // as 3.
        if (body.contains("ruleId") && body["ruleId"].is_number_integer() &&
            rules.count(body["ruleId"].get<qint64>()))
            id = body["ruleId"].get<qint64>();
        else
            id = nextRuleId++;
        Json stored = Json::object();
        stored["ruleId"] = id;
        // The client's ruleId is skipped so that it cannot overwrite the id chosen above.
        for (const auto& [key, value] : body.items())
            if (key != "ruleId")
                stored[key] = value;
        // Replaces the whole rule: a field left out of an update is gone, not kept from before.
        rules[id] = stored;
        out["success"] = true;
        out["ruleId"] = id;
        sendPayload(out);
        return;
    }

    if (path == QLatin1String("/api/delete_rule.php")) {
        if (!needMethod(isPost))
            return;
        if (!tokenOk()) {
            send(jsonError(403, "Invalid token"));
            return;
        }
        const Json body = readJson(request.body()).value_or(Json(Json::value_t::discarded));
        Json out = Json::object();
        if (!body.is_object() || !body.contains("ruleId") || !body["ruleId"].is_number_integer()) {
            out["success"] = false;
            out["message"] = "Invalid request.";
            send(jsonReply(out, 400));
            return;
        }
        // Deleting the same id twice reports success and then "Rule not found.". nextRuleId is not
        // lowered, so a deleted number is not handed out again.
        const bool existed = rules.erase(body["ruleId"].get<qint64>()) > 0;
        out["success"] = existed;
        if (!existed)
            out["message"] = "Rule not found.";
        sendPayload(out);
        return;
    }

    if (path == QLatin1String("/app_import_devices.php")) {
        if (!needMethod(isPost))
            return;
        const auto [status, answer] = importDevicesAnswer(request.body());
        // Only a 200 answer can be reshaped by a fault; other statuses keep their JSON as it is.
        if (status == 200)
            sendPayload(answer);
        else
            send(jsonReply(answer, status));
        return;
    }

    if (path == QLatin1String("/ota/manifest.json")) {
        if (!needMethod(isGet))
            return;
        // "bin" is the bare file name that the /ota/ route below compares with. This exact path
        // must be tested before that prefix, which would answer it with 404.
        sendPayload(
            Json{{"version", toStd(q->latestFirmwareVersion())}, {"bin", toStd(q->latestFirmwareFile())}});
        return;
    }

    // On true the reply has already been sent. It stands before the /ota/ prefix route, which
    // refuses names other than the current firmware file.
    if (handleDesktopUpdate(request, socket))
        return;

    if (path.startsWith(QLatin1String("/ota/"))) {
        if (!needMethod(isGet))
            return;
        // Drops the five characters of "/ota/", so "/ota/a.bin" is compared as "a.bin". Only the
        // latest image is served.
        if (path.mid(5) != q->latestFirmwareFile()) {
            send(jsonError(404, "No such firmware image"));
            return;
        }
        send(textReply(firmware, "application/octet-stream"));
        return;
    }

    if (path == QLatin1String("/download/Ostreva-BMS-Setup.exe")) {
        if (!needMethod(isGet))
            return;
        HttpReply r = textReply(installer, "application/octet-stream");
        // Makes a browser save the file under this name instead of trying to show it.
        r.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                   QByteArray("attachment; filename=\"Ostreva-BMS-Setup.exe\"")));
        send(r);
        return;
    }

    if (path == QLatin1String("/echo") || path == QLatin1String("/echo/")) {
        if (!needMethod(isGet))
            return;
        const QString ip = homePublicAddress(request.remoteAddress());
        if (query.queryItemValue(QStringLiteral("format")) == QLatin1String("json"))
            sendPayload(Json{{"ip", toStd(ip)}});
        else
            send(textReply(ip.toLatin1()));
        return;
    }

    if (path == QLatin1String("/licenses/LICENSE-2.0.txt")) {
        if (!needMethod(isGet))
            return;
        send(textReply(kLicence));
        return;
    }

    if (path == QLatin1String("/history/dashboard.php")) {
        if (!needMethod(isGet))
            return;
        send(dashboardPage(query));
        return;
    }

    if (path == QLatin1String("/quillar.php")) {
        if (!needMethod(isGet))
            return;
        send(portalPage());
        return;
    }

    // Answers whatever the method, unlike the routes above that check it themselves.
    if (path == QLatin1String("/") || path.isEmpty()) {
        send(indexPage());
        return;
    }

    send(jsonError(404, "Not found"));
}

} // namespace ostreva::sim

// The business account of the vendor server: the device import of the demo account.
#include "simulator_p.h"

namespace ostreva::sim {

// Answers with an HTTP status and a JSON body. The body is checked first, then the login, and only
// then is the device list built in the shape set by `setImportReplyShape`.
std::pair<int, Json> SimulatorPrivate::importDevicesAnswer(const QByteArray& requestBody) const {
    // Unparsable text becomes a discarded value, which is not an object, so it gets the same 400
    // as a valid array or number. The check must precede `value()`, which throws on anything but
    // an object.
    const Json body = readJson(requestBody).value_or(Json(Json::value_t::discarded));
    Json out = Json::object();
    if (!body.is_object()) {
        out["success"] = false;
        out["message"] = "Invalid request.";
        return {400, out};
    }
    const QString user = jsonString(body.value("username", Json()));
    const QString password = jsonString(body.value("password", Json()));
    if (user != options.businessUsername || password != options.businessPassword) {
        out["success"] = false;
        out["message"] = "Invalid username or password.";
        // A refused login is still status 200; only `success` tells it apart.
        return {200, out};
    }
    Json devices = Json::array();
    if (importShape == ImportReplyShape::MixedElements) {
        devices.push_back(42);
        devices.push_back("OSV1001");
        devices.push_back(nullptr);
    }
    if (importShape != ImportReplyShape::Empty) {
        // With mixed elements the key names depend on the pack index: pack 1 is sent with `code`
        // and `name`, pack 2 with `device_code` and `label`.
        for (int i : businessDevices()) {
            const PackProfile& s = packs[size_t(i)].model->profile();
            if (importShape == ImportReplyShape::MixedElements && i % 2 == 1)
                devices.push_back(Json{{"code", toStd(s.deviceCode)}, {"name", toStd(s.label)}});
            else
                devices.push_back(Json{{"device_code", toStd(s.deviceCode)}, {"label", toStd(s.label)}});
        }
    }
    if (importShape == ImportReplyShape::MixedElements)
        devices.push_back(Json{{"device_code", ""}, {"code", "OSV9999"}, {"label", "Not a device"}});
    out["success"] = true;
    out["message"] = "OK";
    // The empty shape still carries a `devices` array, just without entries.
    if (importShape == ImportReplyShape::UnderData)
        out["data"] = Json{{"devices", std::move(devices)}};
    else
        out["devices"] = std::move(devices);
    return {200, out};
}

void Simulator::setImportReplyShape(ImportReplyShape shape) {
    d->importShape = shape;
}

} // namespace ostreva::sim

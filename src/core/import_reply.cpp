/*
 * Turns the reply to the import request into devices to merge, a message to show, or nothing.
 * interpret checks from the outside in, from status through JSON and success flag to device array,
 * and the first check that fails decides the message.
 */
#include "core/import_reply.h"

namespace ostreva {

namespace {

ImportReply say(const QString& text) {
    ImportReply r;
    r.kind = ImportReply::Kind::message;
    r.message = text;
    return r;
}

// The device array: "devices" when it is an array, else "devices" of a "data" object.
const Json* deviceArray(const Json& reply) {
    // The pointer refers into `reply`, which must outlive its use. An empty top-level array still
    // wins over the one in "data".
    if (const auto it = reply.find("devices"); it != reply.end() && it->is_array())
        return &*it;
    if (const auto data = reply.find("data"); data != reply.end() && data->is_object())
        if (const auto it = data->find("devices"); it != data->end() && it->is_array())
            return &*it;
    return nullptr;
}

} // namespace

ImportReply ImportReply::failed(const QString& error) {
    return say(QStringLiteral("Import error: ") + error);
}

ImportReply ImportReply::interpret(int status, const QString& body) {
    if (status != 200)
        return say(QStringLiteral("Error ") + QString::number(status) +
                   QStringLiteral(" loading Control Panel devices."));
    const Json reply = parseJson(body);
    if (reply.is_discarded())
        return failed(QStringLiteral("the reply is not valid JSON"));
    if (!reply.is_object())
        return say(QStringLiteral("Invalid response from Control Panel."));
    // Only a literal false counts as failure; a missing flag or the text "false" passes.
    if (const auto it = reply.find("success"); it != reply.end() && it->is_boolean() && !it->get<bool>()) {
        const auto msg = reply.find("message");
        const bool none = msg == reply.end() || msg->is_null();
        return say(none ? QStringLiteral("Login failed.") : importmerge::valueText(*msg));
    }
    const Json* array = deviceArray(reply);
    if (!array || array->empty())
        return say(QStringLiteral(
            "No saved devices found for your Business account. Save them first in the Control Panel."));
    ImportReply r;
    r.devices = importmerge::devicesFrom(*array);
    // Refused devices stay in the result even when others are accepted, so the caller can still
    // name them after importing.
    r.refused = importmerge::takeRefused(r.devices);
    if (r.devices.empty() && !r.refused.empty()) {
        r.kind = Kind::message;
        r.message = importmerge::refusedText(r.refused);
        return r;
    }
    // Reaching here without devices means none were refused either: no entry had a code.
    r.kind = r.devices.empty() ? Kind::nothing : Kind::devices;
    return r;
}

} // namespace ostreva

/*
 * Turns an intact JSON payload into the reply a fault asks for. One function shapes the body and
 * the other picks the delivery, so a caller needs both; a kind that one of them does not handle
 * gets its defaults there. The payload arrives by value and is edited in place. Cases that need
 * special text build it and return early, the rest break out to the shared dump at the end.
 */
#include "payload_faults.h"

#include <array>

namespace ostreva::sim {

namespace {

// Finds the object that holds the readings in either shape: nested under "sensor", or the payload
// itself when flat. The result is a reference, so edits reach the caller's payload.
Json& readingsOf(Json& payload) {
    if (payload.is_object() && payload.contains("sensor") && payload["sensor"].is_object())
        return payload["sensor"];
    return payload;
}

// The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
QByteArray dump(const Json& j) {
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace

QString tsText(const QDateTime& utc) {
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

DeliveryOptions deliveryFor(const Fault& fault, bool keepAlive) {
    DeliveryOptions d;
    d.keepAlive = keepAlive;
    switch (fault.kind) {
    case FaultKind::Late:
        d.mode = Delivery::Late;
        d.delayMs = fault.delayMs;
        break;
    case FaultKind::Drip:
        d.mode = Delivery::Drip;
        break;
    case FaultKind::DropMidBody:
        d.mode = Delivery::DropMidBody;
        break;
    default:
        break;
    }
    return d;
}

HttpReply faultedJsonReply(Json payload, const Fault& fault, const QDateTime& nowUtc) {
    HttpReply reply;
    switch (fault.kind) {
    case FaultKind::Status:
        return jsonError(fault.status, "Simulated failure");
    case FaultKind::NanWords: {
        // Bare words in place of numbers, as a module that prints a float that is not a number.
        static constexpr std::array<const char*, 6> keys{"current",
                                                         "power",
                                                         "temperature_sensor_2",
                                                         "voltage_calibration",
                                                         "current_calibration",
                                                         "max_charge_current"};
        static constexpr std::array<const char*, 3> words{"NaN", "nan", "NAN"};
        Json& r = readingsOf(payload);
        int n = 0;
        for (const char* key : keys) {
            if (r.is_object() && r.contains(key)) {
                // The JSON writer cannot print a bare NaN, so a marked string goes in first and
                // loses its quotes after the dump. n counts only keys that are present: the fourth
                // one found takes words[3 % 3], NaN again.
                r[key] = std::string("@@") + words[n % 3] + "@@";
                ++n;
            }
        }
        QByteArray body = dump(payload);
        for (const char* word : words)
            body.replace(QByteArray(QByteArray("\"@@") + word + "@@\""), QByteArray(word));
        reply.body = body;
        return reply;
    }
    case FaultKind::Sentinels: {
        Json& r = readingsOf(payload);
        if (r.is_object()) {
            // The first group is stored as integers, the second as doubles that print as
            // 2147483647.0, so a parser meets both forms.
            for (const char* key :
                 {"min_cell_voltage", "power_tube_temperature", "cell_resistance_1", "max_charge_current"})
                if (r.contains(key))
                    r[key] = 2147483647;
            for (const char* key : {"delta_cell_voltage", "balancing_current", "cell_resistance_2"})
                if (r.contains(key))
                    r[key] = 2147483647.0;
        }
        break;
    }
    case FaultKind::BrokenJson: {
        const QByteArray text = dump(payload);
        // Cuts by bytes: of 900, the first 600 remain.
        reply.body = text.left(text.size() * 2 / 3);
        return reply;
    }
    case FaultKind::JsonArray:
        payload = Json::array({payload});
        break;
    case FaultKind::EmptySensor:
        if (payload.is_object() && payload.contains("sensor")) {
            payload["sensor"] = Json::object();
        } else if (payload.is_object()) {
            Json kept = Json::object();
            for (const char* key : {"firmware_version", "ts"})
                if (payload.contains(key))
                    kept[key] = payload[key];
            payload = kept;
        }
        break;
    case FaultKind::Latin1: {
        if (payload.is_object())
            payload["device_name"] = "Gerätehaus Süd – Säule 2";
        QString text = QString::fromStdString(payload.dump());
        text.replace(QChar(0x2013), QLatin1Char('-')); // no en dash in Latin-1
        reply.body = text.toLatin1();
        reply.contentType = "application/json; charset=ISO-8859-1";
        return reply;
    }
    case FaultKind::Oversized: {
        const QByteArray small = dump(payload);
        // The 16 bytes make room for the new key with its quotes, colon and comma, 13 in compact
        // form. With sizeBytes 1000 and a 200-byte object, pad is 784.
        const qint64 pad = std::max<qint64>(0, fault.sizeBytes - small.size() - 16);
        if (payload.is_object())
            payload["padding"] = std::string(size_t(pad), 'x');
        break;
    }
    case FaultKind::StaleTs:
        if (payload.is_object()) {
            const QDateTime stale = nowUtc.addSecs(-kStaleSeconds);
            // Keeps ts in the type it came in, a number or text, so only its age changes.
            if (payload.contains("ts"))
                payload["ts"] =
                    payload["ts"].is_number() ? Json(stale.toSecsSinceEpoch()) : Json(toStd(tsText(stale)));
            if (payload.contains("last_update"))
                payload["last_update"] = toStd(tsText(stale));
        }
        break;
    default:
        break;
    }
    reply.body = dump(payload);
    return reply;
}

} // namespace ostreva::sim

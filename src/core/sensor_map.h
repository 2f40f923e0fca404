#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

namespace ostreva {

// The readings of one battery: sensor key → value, in the order the payload gave them. Always a
// JSON object. Numbers stay numbers (whole and fractional kept apart: 2147483647 is not
// 2147483647.0) and text stays text.
using SensorMap = Json;

inline SensorMap emptySensorMap() {
    return Json::object();
}

// The value under `key` when it is a number (whole or fractional; a boolean is not a number).
inline std::optional<double> sensorNumber(const SensorMap& m, const char* key) {
    if (!m.is_object())
        return std::nullopt;
    auto it = m.find(key);
    if (it == m.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The value under `key` when it is text.
inline std::optional<QString> sensorText(const SensorMap& m, const char* key) {
    if (!m.is_object())
        return std::nullopt;
    auto it = m.find(key);
    if (it == m.end() || !it->is_string())
        return std::nullopt;
    return jsonString(*it);
}

inline bool sensorHas(const SensorMap& m, const char* key) {
    return m.is_object() && m.contains(key);
}

// One battery's reading as a polling cycle hands it on: the configuration it was taken for (its
// "id" and the code that was polled) and whether the battery answered in this cycle. A poll that
// failed keeps the previous reading for the screens; that reading is not fresh.
struct BatteryReading {
    QString configId;
    QString code;
    SensorMap values = emptySensorMap();
    bool fresh = false;
};

} // namespace ostreva

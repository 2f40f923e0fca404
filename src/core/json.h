#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace ostreva {

// Everything stored or sent is ordered JSON: keys keep their order and 50.0 stays 50.0.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Parses without throwing; a discarded value means the text is not JSON.
inline Json parseJson(const QString& text) { return Json::parse(text.toStdString(), nullptr, false); }

// Compact JSON text of a value, never throwing on invalid UTF-8 (it is replaced).
inline QString dumpJson(const Json& j) {
    return fromStd(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The text of a string value, or an empty text for anything else.
inline QString jsonString(const Json& j) { return j.is_string() ? fromStd(j.get<std::string>()) : QString(); }

} // namespace ostreva

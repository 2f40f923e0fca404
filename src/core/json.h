#pragma once

#include "core/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace ostreva {

// Everything stored or sent is ordered JSON (Json, declared in core/json_fwd.h): keys keep their
// order and 50.0 stays 50.0.

inline std::string toStd(const QString& s) {
    return s.toStdString();
}
inline QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

// What a decoded value may be. Copying, comparing or writing a value recurses once per level, so
// the nesting is checked while the text is read, before a level too deep is built; the size is
// checked before anything is read.
struct JsonLimits {
    qsizetype maxBytes = 16 * 1024 * 1024;
    int maxDepth = 256;
};

// The one reader for every reply and every stored value: never throws, never recurses over the
// text, and says in `error` (when given) why a text was refused.
std::optional<Json> readJson(std::string_view text, QString* error = nullptr, JsonLimits limits = {});
std::optional<Json> readJson(const QByteArray& text, QString* error = nullptr, JsonLimits limits = {});
std::optional<Json> readJson(const QString& text, QString* error = nullptr, JsonLimits limits = {});

// The same reader for callers that test the value: a discarded value means the text was refused.
inline Json parseJson(const QString& text) {
    auto v = readJson(text);
    return v ? std::move(*v) : Json(Json::value_t::discarded);
}

// Compact JSON text of a value, never throwing on invalid UTF-8 (it is replaced).
inline QString dumpJson(const Json& j) {
    return fromStd(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The text of a string value, or an empty text for anything else.
inline QString jsonString(const Json& j) {
    return j.is_string() ? fromStd(j.get<std::string>()) : QString();
}

} // namespace ostreva

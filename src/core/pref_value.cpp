#include "core/pref_value.h"

#include "core/json.h"

namespace ostreva {

QString decimalText(qint64 v) {
    return QString::number(v);
}

QString decimalText(double v) {
    // The shortest text that reads back as the same double, with ".0" kept on whole values.
    return fromStd(Json(v).dump());
}

std::optional<QString> prefValueAsText(const std::optional<PrefValue>& v) {
    if (!v)
        return std::nullopt;
    if (auto s = std::get_if<QString>(&*v))
        return *s;
    if (auto i = std::get_if<qint64>(&*v))
        return decimalText(*i);
    if (auto d = std::get_if<double>(&*v))
        return decimalText(*d);
    return std::nullopt;
}

} // namespace ostreva

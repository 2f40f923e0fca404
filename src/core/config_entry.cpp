#include "core/config_entry.h"

#include "core/json.h"

#include <cmath>

namespace ostreva::configentry {

namespace {

// The value under `key`, or null when the entry is not an object or does not hold the key.
const Json* field(const Json& entry, const char* key) {
    if (!entry.is_object())
        return nullptr;
    const auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
}

// The whole numbers 0 and 1 as their methods; none for anything else.
std::optional<ConnectionMethod> wholeMethod(const Json& v) {
    if (v.is_number_integer()) {
        if (v == 0)
            return ConnectionMethod::directServer;
        if (v == 1)
            return ConnectionMethod::customDNS;
    }
    return std::nullopt;
}

} // namespace

QString text(const Json& entry, const char* key) {
    return storedText(entry, key).value_or(QString());
}

std::optional<QString> storedText(const Json& entry, const char* key) {
    const Json* v = field(entry, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return jsonString(*v);
}

std::optional<QString> shownText(const Json& entry, const char* key) {
    const Json* v = field(entry, key);
    if (!v || v->is_null())
        return std::nullopt;
    return v->is_string() ? jsonString(*v) : dumpJson(*v);
}

ConnectionMethod recordMethod(const Json& entry) {
    const Json* v = field(entry, "connectionMethod");
    return v && wholeMethod(*v) == ConnectionMethod::customDNS ? ConnectionMethod::customDNS
                                                               : ConnectionMethod::directServer;
}

std::optional<ConnectionMethod> fleetPollerMethod(const Json& entry) {
    const Json* v = field(entry, "connectionMethod");
    if (!v || v->is_null())
        return ConnectionMethod::directServer;
    return wholeMethod(*v);
}

std::optional<ConnectionMethod> detailPollerMethod(const Json& entry) {
    return fleetPollerMethod(entry);
}

bool detailScreenIsDirect(const Json& entry) {
    const Json* v = field(entry, "connectionMethod");
    return !v || (v->is_number() && v->get<double>() == 0);
}

std::optional<ConnectionMethod> parameterViewMethod(const Json& entry) {
    const Json* v = field(entry, "connectionMethod");
    if (!v || !v->is_number())
        return ConnectionMethod::directServer;
    // Truncated toward zero; a number far outside the methods' range is no method at all.
    const double whole = std::trunc(v->get<double>());
    if (whole == 0)
        return ConnectionMethod::directServer;
    if (whole == 1)
        return ConnectionMethod::customDNS;
    return std::nullopt;
}

} // namespace ostreva::configentry

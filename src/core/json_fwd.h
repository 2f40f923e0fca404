#pragma once

#include <nlohmann/json_fwd.hpp>

namespace ostreva {

// The JSON value type by name only, for a header that passes values by reference or declares
// functions that take or return one. Whatever reads, builds or holds a value includes core/json.h.
using Json = nlohmann::ordered_json;

} // namespace ostreva

#pragma once

#include "core/json_fwd.h"

#include <memory>

namespace ostreva {

// One stored configuration entry as a screen hands it to the next: a copy that does not change,
// shared by the copies of the handle. It stands for the entry itself (it converts both ways), so
// that the route arguments can carry one without making every screen read the JSON library's
// header. A default handle holds a null value and owns nothing, so that it costs nothing to
// make and to drop. Its fields are read through core/config_entry.h.
class ConfigEntryCopy {
public:
    ConfigEntryCopy() = default;
    ConfigEntryCopy(const Json& entry);
    ConfigEntryCopy(Json&& entry);

    const Json& json() const;
    operator const Json&() const { return json(); }

private:
    std::shared_ptr<const Json> m_entry; // none: a null value
};

} // namespace ostreva

/*
 * Builds the shared constant value behind a handle and lets handles without one refer to a single
 * static null value.
 */
#include "core/config_entry_copy.h"

#include "core/json.h"

namespace ostreva {

ConfigEntryCopy::ConfigEntryCopy(const Json& entry) : m_entry(std::make_shared<const Json>(entry)) {}

ConfigEntryCopy::ConfigEntryCopy(Json&& entry) : m_entry(std::make_shared<const Json>(std::move(entry))) {}

const Json& ConfigEntryCopy::json() const {
    static const Json null;
    return m_entry ? *m_entry : null;
}

} // namespace ostreva

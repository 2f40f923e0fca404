#include "core/config_entry_copy.h"

#include "core/json.h"

namespace ostreva {

namespace {

const std::shared_ptr<const Json>& nullEntry() {
    static const std::shared_ptr<const Json> entry = std::make_shared<const Json>();
    return entry;
}

} // namespace

ConfigEntryCopy::ConfigEntryCopy() : m_entry(nullEntry()) {}

ConfigEntryCopy::ConfigEntryCopy(const Json& entry) : m_entry(std::make_shared<const Json>(entry)) {}

ConfigEntryCopy::ConfigEntryCopy(Json&& entry) : m_entry(std::make_shared<const Json>(std::move(entry))) {}

} // namespace ostreva

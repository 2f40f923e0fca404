#pragma once

#include "core/battery_config.h"
#include "core/json_fwd.h"

#include <QString>
#include <optional>

// Reading a stored configuration entry: the JSON object form of a BatteryConfig as it sits in the
// stored list of configurations (or a copy of one handed to a screen), which may hold anything.
// Every reader of an entry goes through here; nobody else looks into its fields.
//
// The text fields, the same for every reader:
//   text        the value when it is text, else empty (absent, null, a number, not an object)
//   storedText  the value when it is text, else none: an empty text is still a text
//   shownText   the value when it is text, any other value as its JSON text (5, true, [1]),
//               none when absent or null
//
// "connectionMethod" is read differently by each reader, side by side:
//                      0 / absent  1         null      2, -1    1.5       0.0       "1"      not an object
//   record             direct      customDNS direct    direct   direct    direct    direct   direct
//   fleet poller       direct      customDNS direct    unknown  unknown   unknown   unknown  direct
//   detail poller      as the fleet poller
//   detail screen      direct      custom    custom    custom   custom    direct    custom   direct
//   parameter view     direct      customDNS direct    unknown  customDNS direct    direct   direct
// (BatteryConfig::fromJson refuses an entry that is not an object before it asks for the method.)
// The record reads only a whole number 1 as custom DNS. The pollers know only the whole numbers 0
// and 1; anything else is a method they cannot fetch with. The detail screen trims the cell list
// only for a number equal to 0 or an absent key: null counts as custom. The parameter view takes
// any number truncated toward zero (1.5 is 1, 0.7 is 0, -0.5 is 0) and anything else as 0.
namespace ostreva::configentry {

QString text(const Json& entry, const char* key);
std::optional<QString> storedText(const Json& entry, const char* key);
std::optional<QString> shownText(const Json& entry, const char* key);

// The method a BatteryConfig record takes from its JSON form.
ConnectionMethod recordMethod(const Json& entry);
// The method the fleet poller fetches with; none: an unrecognised method.
std::optional<ConnectionMethod> fleetPollerMethod(const Json& entry);
// The method the detail poller fetches with; none: an unrecognised method.
std::optional<ConnectionMethod> detailPollerMethod(const Json& entry);
// Whether the detail screen treats the entry as direct server (and trims its cell list).
bool detailScreenIsDirect(const Json& entry);
// The method the parameter view asks with; none: an unrecognised method.
std::optional<ConnectionMethod> parameterViewMethod(const Json& entry);

} // namespace ostreva::configentry

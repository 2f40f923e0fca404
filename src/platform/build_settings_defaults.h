#pragma once

#include "core/build_settings.h"

namespace ostreva {

// The settings this build was configured with (CMake cache variables).
BuildSettings buildSettings();

} // namespace ostreva

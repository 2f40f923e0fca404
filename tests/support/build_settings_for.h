#pragma once

#include "core/build_settings.h"

#include <QString>

namespace ostreva::testsupport {

// A test's build settings: `base` (by default nothing outside, so no request leaves loopback)
// with the vendor server at `server` and its access token.
inline BuildSettings settingsFor(const QString& server, const QString& token, BuildSettings base = {}) {
    base.serverAddress = server;
    base.accessToken = token;
    return base;
}

} // namespace ostreva::testsupport

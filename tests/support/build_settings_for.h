#pragma once

#include "core/build_settings.h"

#include <QString>

namespace ostreva::testsupport {

// A test's build settings: `base` (by default nothing outside, so no request leaves loopback)
// with the vendor server at `server`; its access token stays the base's.
inline BuildSettings withServer(const QString& server, BuildSettings base = {}) {
    base.serverAddress = server;
    return base;
}

// The same with the vendor server's access token.
inline BuildSettings settingsFor(const QString& server, const QString& token, BuildSettings base = {}) {
    base = withServer(server, std::move(base));
    base.accessToken = token;
    return base;
}

// The settings with the installer downloaded from their vendor server and the connectivity
// check answered by this machine: what a test of the program's update needs.
inline BuildSettings withUpdateServer(BuildSettings settings) {
    settings.downloadAddress = settings.serverAddress;
    settings.connectivityHost = QStringLiteral("localhost");
    return settings;
}

} // namespace ostreva::testsupport

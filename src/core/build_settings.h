#pragma once

#include <QString>

namespace ostreva {

// What is fixed for a build: the outside addresses and the access token. Services receive this
// as a value, so tests point it at the simulator.
struct BuildSettings {
    QString serverAddress;    // scheme and host of the vendor server, no trailing "/"
    QString downloadAddress;  // scheme and host of the installer download
    QString accessToken;      // query value "token"; never logged or shown
    QString echoServiceUrl;   // returns the caller's public address
    QString connectivityHost; // a host name looked up to test connectivity
    QString licenceUrl;       // the Apache License 2.0 text
    QString statisticsOrigin; // scheme and host of the statistics dashboard, no trailing "/"
};

} // namespace ostreva

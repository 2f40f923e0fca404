#pragma once

#include <QByteArray>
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
    // A module in access-point mode: its "host:port" and the start of the addresses its network
    // hands out (text, ending with a dot).
    QString accessPointModule;
    QString accessPointPrefix;
    // Demo builds only: one more interface address this computer is taken to have, so that the
    // Wi-Fi setup shows its form without a module nearby. Empty in every other build.
    QString demoInterfaceAddress;
    // The desktop installer: its file name under "/download/" of the download address and in
    // the temporary folder, and who must have signed it for the program to start it.
    QString installerFileName = QStringLiteral("Ostreva-BMS-Setup.exe");
    QByteArray installerPublicKey; // Linux: the Ed25519 public key (32 bytes) of the signer
    QString installerSigner;       // Windows: the Authenticode signer's name
    QString statisticsOrigin;      // scheme and host of the statistics dashboard, no trailing "/"
};

} // namespace ostreva

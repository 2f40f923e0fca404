/*
 * Gathers the values fixed when the program was configured into one BuildSettings object. Each
 * call builds a new one from macros, which must expand to string literals because QStringLiteral
 * accepts nothing else. The installer key is the one value with a fallback, taken from a header
 * that may not exist in the build tree.
 */
#include "platform/build_settings_defaults.h"

#include "build_settings_config.h"
#if __has_include("installer_test_key.h")
#include "installer_test_key.h" // made in the build tree by cmake/InstallerTestSigning.cmake
#else
// Keeps the name defined, so that buildSettings() compiles when the header was not generated.
#define OSTREVA_TEST_INSTALLER_PUBLIC_KEY ""
#endif

namespace ostreva {

BuildSettings buildSettings() {
    BuildSettings s;
    s.serverAddress = QStringLiteral(OSTREVA_CFG_SERVER_ADDRESS);
    s.downloadAddress = QStringLiteral(OSTREVA_CFG_DOWNLOAD_ADDRESS);
    s.accessToken = QStringLiteral(OSTREVA_CFG_ACCESS_TOKEN);
    s.echoServiceUrl = QStringLiteral(OSTREVA_CFG_ECHO_SERVICE);
    s.connectivityHost = QStringLiteral(OSTREVA_CFG_CONNECTIVITY_HOST);
    s.licenceUrl = QStringLiteral(OSTREVA_CFG_LICENCE_PAGE);
    s.accessPointModule = QStringLiteral(OSTREVA_CFG_AP_MODULE_ADDRESS);
    s.accessPointPrefix = QStringLiteral(OSTREVA_CFG_AP_PREFIX);
    s.demoInterfaceAddress = QStringLiteral(OSTREVA_CFG_DEMO_INTERFACE_ADDRESS);
    s.installerFileName = QStringLiteral(OSTREVA_CFG_INSTALLER_FILE);
    // A build that names no signer trusts its own tree's test key (the stand-in installer's).
    const QByteArray givenKey = QByteArray::fromHex(OSTREVA_CFG_INSTALLER_PUBLIC_KEY);
    // The choice rests on the decoded bytes, so a configured key that decodes to at least one byte
    // takes precedence over the test key.
    s.installerPublicKey =
        givenKey.isEmpty() ? QByteArray::fromHex(OSTREVA_TEST_INSTALLER_PUBLIC_KEY) : givenKey;
    s.installerSigner = QStringLiteral(OSTREVA_CFG_INSTALLER_SIGNER);
    s.statisticsOrigin = QStringLiteral(OSTREVA_CFG_STATISTICS_ORIGIN);
    return s;
}

} // namespace ostreva

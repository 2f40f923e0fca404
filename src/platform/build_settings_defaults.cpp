#include "platform/build_settings_defaults.h"

#include "build_settings_config.h"

namespace ostreva {

BuildSettings buildSettings() {
    BuildSettings s;
    s.serverAddress = QStringLiteral(OSTREVA_CFG_SERVER_ADDRESS);
    s.downloadAddress = QStringLiteral(OSTREVA_CFG_DOWNLOAD_ADDRESS);
    s.accessToken = QStringLiteral(OSTREVA_CFG_ACCESS_TOKEN);
    s.echoServiceUrl = QStringLiteral(OSTREVA_CFG_ECHO_SERVICE);
    s.connectivityHost = QStringLiteral(OSTREVA_CFG_CONNECTIVITY_HOST);
    s.licenceUrl = QStringLiteral(OSTREVA_CFG_LICENCE_PAGE);
    s.statisticsOrigin = QStringLiteral(OSTREVA_CFG_STATISTICS_ORIGIN);
    return s;
}

} // namespace ostreva

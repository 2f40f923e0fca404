/*
 * Writes one log line and completes at once, without registering anything.
 */
#include "services/onesignal_service.h"

#include "core/log.h"

namespace ostreva {

QCoro::Task<> OneSignalService::init() {
    qCInfo(lcApp).noquote() << QStringLiteral("⚠️ OneSignalService.init() skipped: unsupported platform");
    co_return;
}

} // namespace ostreva

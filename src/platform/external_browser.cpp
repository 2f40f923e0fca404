/*
 * Passes the address to Qt's desktop services and returns their answer unchanged.
 */
#include "platform/external_browser.h"

#include <QDesktopServices>

namespace ostreva {

bool openInExternalBrowser(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

} // namespace ostreva

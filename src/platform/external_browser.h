#pragma once

#include <QUrl>

namespace ostreva {

// Hands an address to the desktop's web browser. False when the desktop refused it.
bool openInExternalBrowser(const QUrl& address);

} // namespace ostreva

#pragma once

#include <QColor>
#include <QIcon>

namespace ostreva::wifiicons {

// Icons of the Wi-Fi setup screen, drawn in the given colour at any size.
QIcon wifi(const QColor& color);
QIcon wifiOff(const QColor& color); // crossed out
QIcon eye(const QColor& color);     // open: the password is hidden, press to show it
QIcon eyeOff(const QColor& color);  // crossed: the password is shown, press to hide it

} // namespace ostreva::wifiicons

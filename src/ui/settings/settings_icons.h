#pragma once

#include <QColor>
#include <QIcon>

namespace ostreva::settingsicons {

// Icons of the settings screen and its battery cards, drawn in the given colour at any size.
QIcon batteryCharging(const QColor& color);
QIcon dashboard(const QColor& color);
QIcon powerPlug(const QColor& color);
QIcon globe(const QColor& color);
QIcon wifi(const QColor& color);
QIcon systemUpdate(const QColor& color);
QIcon briefcase(const QColor& color);
QIcon desktopTray(const QColor& color);
QIcon dragIndicator(const QColor& color);
QIcon bin(const QColor& color);
QIcon check(const QColor& color);
QIcon checkCircle(const QColor& color);
QIcon cancelCircle(const QColor& color);

} // namespace ostreva::settingsicons

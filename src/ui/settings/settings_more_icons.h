#pragma once

#include <QColor>
#include <QIcon>

namespace ostreva::settingsicons {

// Icons of the business and about panels, the login dialog and the scroll arrows.
QIcon info(const QColor& color);
QIcon openInNew(const QColor& color);
QIcon download(const QColor& color);
QIcon logout(const QColor& color);
QIcon eye(const QColor& color);
QIcon eyeOff(const QColor& color);
QIcon arrowUp(const QColor& color);
QIcon arrowDown(const QColor& color);

} // namespace ostreva::settingsicons

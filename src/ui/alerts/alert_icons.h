#pragma once

#include <QColor>
#include <QIcon>

namespace ostreva::alerticons {

// Icons of the alert rule editor and the sensor picker, drawn in the given colour at any size.
QIcon email(const QColor& color);
QIcon edit(const QColor& color);
QIcon bin(const QColor& color);
QIcon search(const QColor& color);
QIcon close(const QColor& color);
QIcon arrowUp(const QColor& color);
QIcon arrowDown(const QColor& color);
QIcon chevronRight(const QColor& color);

} // namespace ostreva::alerticons

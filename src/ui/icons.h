#pragma once

#include <QColor>
#include <QIcon>

namespace ostreva::icons {

// Line icons drawn at any size in the given colour, so they follow the theme.
QIcon home(const QColor& color);
QIcon settings(const QColor& color);
QIcon refresh(const QColor& color);
QIcon back(const QColor& color);
QIcon add(const QColor& color);

} // namespace ostreva::icons

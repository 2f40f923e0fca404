#pragma once

#include <QColor>
#include <QIcon>
#include <functional>

class QPainter;
class QPainterPath;

namespace ostreva::icons {

// Draws an icon into a 24×24 box. The painter comes antialiased, with a 2 px round pen in the
// icon's colour (faded when disabled) and no brush; the colour is passed for fills.
using Draw = std::function<void(QPainter&, const QColor&)>;
// An icon drawn by `draw` at any size, in `color`.
QIcon drawn(const QColor& color, Draw draw);
// Fills `path` in `color` without an outline (for use inside a Draw).
void fillPath(QPainter& p, const QColor& color, const QPainterPath& path);

// Line icons drawn at any size in the given colour, so they follow the theme.
QIcon home(const QColor& color);
QIcon settings(const QColor& color);
QIcon refresh(const QColor& color);
QIcon back(const QColor& color);
QIcon add(const QColor& color);
// Notices: a circled "i" and a triangle with "!".
QIcon info(const QColor& color);
QIcon warning(const QColor& color);
// The open (up) and closed (down) marks of an expandable section.
QIcon chevronDown(const QColor& color);
QIcon chevronUp(const QColor& color);

} // namespace ostreva::icons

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

// The detail screen: its bottom bar, its buttons and the title bar's bell.
QIcon bell(const QColor& color);
QIcon bellActive(const QColor& color); // a ringing bell
QIcon barChart(const QColor& color);
QIcon update(const QColor& color);  // a circular arrow around a downward arrow
QIcon tune(const QColor& color);    // three sliders
QIcon history(const QColor& color); // a line that wanders up between two axes

// Wi-Fi and password fields.
QIcon wifi(const QColor& color);
QIcon wifiOff(const QColor& color); // crossed out
QIcon eye(const QColor& color);     // open: the password is hidden, press to show it
QIcon eyeOff(const QColor& color);  // crossed: the password is shown, press to hide it

// The settings panels and the battery cards.
QIcon batteryCharging(const QColor& color);
QIcon dashboard(const QColor& color);
QIcon powerPlug(const QColor& color);
QIcon globe(const QColor& color);
QIcon systemUpdate(const QColor& color); // a phone with a downward arrow
QIcon briefcase(const QColor& color);
QIcon desktopTray(const QColor& color);
QIcon dragIndicator(const QColor& color);
QIcon bin(const QColor& color);
QIcon check(const QColor& color);
QIcon checkCircle(const QColor& color);
QIcon cancelCircle(const QColor& color);
QIcon openInNew(const QColor& color);
QIcon download(const QColor& color);
QIcon logout(const QColor& color);

// Alert rules and the sensor picker.
QIcon email(const QColor& color);
QIcon edit(const QColor& color);
QIcon search(const QColor& color);
QIcon close(const QColor& color);
QIcon chevronRight(const QColor& color);

// Scroll arrows: thin ones over a list, bold ones beside the settings page.
QIcon arrowUp(const QColor& color);
QIcon arrowDown(const QColor& color);
QIcon boldArrowUp(const QColor& color);
QIcon boldArrowDown(const QColor& color);

} // namespace ostreva::icons

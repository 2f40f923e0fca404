#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QWidget;

namespace ostreva {

// The colours of the light and dark themes, for widgets that paint themselves.
struct ThemeColors {
    bool dark = false;
    QColor background; // screen background
    QColor surface;    // cards and panels
    QColor titleBar;   // flat title bar
    QColor titleText;  // title text and icons
    QColor text;
    QColor subtleText;
    QColor primary;      // blue
    QColor onPrimary;    // text and icons on a primary fill: 4.5:1 or more against it
    QColor primaryHover; // a primary fill under the pointer, onPrimary still as readable
    QColor secondary;    // teal
    QColor divider;
    QColor outline; // borders of fields, outlined buttons, switches' tracks: 3:1 or more around them
    QColor success;
    QColor warning;
    QColor error;
};

ThemeColors themeColors(bool dark);
// The contrast ratio of two colours as WCAG defines it: (L1 + 0.05) / (L2 + 0.05) of their
// relative luminances, from 1 (the same) to 21 (black on white). Body text needs 4.5.
double contrastRatio(const QColor& a, const QColor& b);
// `c` darkened (on a light background) or lightened (on a dark one) just as far as it takes to
// reach `ratio` against `background`; `c` itself when it already does. The hue is kept.
QColor withContrast(const QColor& c, const QColor& background, double ratio);
// Whether the theme in place is the dark one.
bool appliedThemeIsDark();
// The colours of the theme in place, for a widget that paints itself.
ThemeColors themeColorsFor(const QWidget* w);

// Installs the palette of the light or dark theme on the application.
void applyTheme(QApplication& app, bool dark);
// The style sheet of a screen with input fields, in a theme's colours.
QString screenStyleSheet(const ThemeColors& c);

} // namespace ostreva

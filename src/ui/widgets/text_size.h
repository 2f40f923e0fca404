#pragma once

// Every text size the program sets is relative to the application font, which is the desktop's:
// a user who makes the system font larger gets every text larger by as much. The sizes were
// chosen against the usual desktop font of 10 pt (13⅓ px at 96 dpi) and stay exactly those there.
#include <QFont>

namespace ostreva {

// The application font's size the program's text sizes were chosen against.
inline constexpr double kDesignPointSize = 10.0;

// How much larger the application font is than the one the sizes were chosen against (1 at 10 pt).
double textScale();

// `base` (family, weight, style kept) with its size `factor` times its own.
QFont scaledFont(QFont base, double factor);

// `base` at the size that is `designPixels` px with the usual 10 pt font at 96 dpi, and grows and
// shrinks with the application font.
QFont designFont(QFont base, double designPixels);

} // namespace ostreva

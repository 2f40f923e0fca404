#pragma once

#include "core/tray_status.h"

#include <QImage>
#include <QRectF>

namespace ostreva::tray {

inline constexpr QRgb reserveRed = 0xffe53935;
inline constexpr QRgb chargeGreen = 0xff43a047;

// The inside of the battery body of a glyph `size` pixels square; the level fills it from the
// bottom.
QRectF glyphBody(int size);

// A small upright battery filled to the combined state of charge: red below the 20 % reserve,
// green otherwise, with a lightning mark while charging. A null image when no battery is
// connected (the application icon is shown then).
QImage drawGlyph(const TrayStatus& status, int size);

} // namespace ostreva::tray

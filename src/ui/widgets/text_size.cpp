#include "ui/widgets/text_size.h"

#include <QApplication>

namespace ostreva {

namespace {

// A font's size in points; a font given in pixels is counted at 96 dpi.
double pointsOf(const QFont& f) {
    if (f.pointSizeF() > 0)
        return f.pointSizeF();
    if (f.pixelSize() > 0)
        return f.pixelSize() * 72.0 / 96.0;
    return kDesignPointSize;
}

} // namespace

double textScale() {
    return pointsOf(QApplication::font()) / kDesignPointSize;
}

QFont scaledFont(QFont base, double factor) {
    base.setPointSizeF(pointsOf(base) * factor);
    return base;
}

QFont designFont(QFont base, double designPixels) {
    base.setPointSizeF(designPixels * 72.0 / 96.0 * textScale());
    return base;
}

} // namespace ostreva

/*
 * Draws the battery glyph at a given pixel size. All shapes are fractions of that size, with lower
 * limits on the thin parts so they survive at 16 pixels. Painting goes from back to front: dark
 * edge, light shell, dark interior, level, then the charging mark, so the order of the steps
 * matters.
 */
#include "ui/tray/tray_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ostreva::tray {

namespace {

// The outer outline of the body and of the terminal cap.
QRectF outerBody(int size) {
    const double s = size;
    return {s * 0.22, s * 0.14, s * 0.56, s * 0.82};
}

} // namespace

QRectF glyphBody(int size) {
    // The wall is 7 % of the size but at least 1.5 pixels: size 16 would give 1.12 and gets 1.5,
    // size 64 gets 4.48.
    const double inset = std::max(1.5, size * 0.07);
    return outerBody(size).adjusted(inset, inset, -inset, -inset);
}

QImage drawGlyph(const TrayStatus& status, int size) {
    // A painter cannot work on an empty image, so a size of zero or less also returns a null one.
    if (!status.anyConnected || size <= 0)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const double s = size;
    const QRectF body = outerBody(size);
    const QRectF cap(s * 0.38, s * 0.04, s * 0.24, s * 0.11);
    const double stroke = std::max(1.0, s * 0.06);

    // A light outline with a dark edge reads on light and dark panels alike.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x21, 0x21));
    // Both dark shapes come before both light ones. Body and cap overlap slightly, so the light
    // fill covers the dark edge where they meet and they read as one outline.
    p.drawRoundedRect(body.adjusted(-stroke / 2, -stroke / 2, stroke / 2, stroke / 2), s * 0.1, s * 0.1);
    p.drawRoundedRect(cap.adjusted(-stroke / 2, -stroke / 2, stroke / 2, 0), s * 0.04, s * 0.04);
    p.setBrush(QColor(0xf5, 0xf5, 0xf5));
    p.drawRoundedRect(body, s * 0.08, s * 0.08);
    p.drawRect(cap);

    const QRectF inside = glyphBody(size);
    p.setBrush(QColor(0x42, 0x42, 0x42));
    p.drawRect(inside);
    // Clamped so that a charge outside 0 to 100 cannot draw beyond the interior.
    const double level = std::clamp(status.soc, 0.0, 100.0) / 100.0;
    QRectF fill = inside;
    // Only the top edge moves. At size 100 the interior spans 21 to 89, 68 high; a charge of 25 %
    // gives 89 - 17 = 72 as the top. At 0 % the rectangle has no height and nothing is painted.
    fill.setTop(inside.bottom() - inside.height() * level);
    p.setBrush(QColor::fromRgba(status.belowReserve() ? reserveRed : chargeGreen));
    p.drawRect(fill);

    if (status.charging) {
        // The points are fractions of the interior, so the mark scales with it and stays inside
        // the wall.
        const QRectF r = inside;
        QPainterPath bolt;
        bolt.moveTo(r.left() + r.width() * 0.62, r.top() + r.height() * 0.12);
        bolt.lineTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.56);
        bolt.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.56);
        bolt.lineTo(r.left() + r.width() * 0.36, r.top() + r.height() * 0.90);
        bolt.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.42);
        bolt.lineTo(r.left() + r.width() * 0.54, r.top() + r.height() * 0.42);
        bolt.closeSubpath();
        // Small sizes get no outline: a pixel of it would swallow the mark.
        if (size >= 32)
            p.setPen(QPen(QColor(0x21, 0x21, 0x21), s * 0.03));
        p.setBrush(QColor(0xff, 0xd6, 0x00));
        p.drawPath(bolt);
    }
    return image;
}

} // namespace ostreva::tray

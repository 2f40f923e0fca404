/*
 * Builds each icon from a paint function handed to icons::drawn() together with the colour. The
 * crossed variants run the same function as the plain ones and add one diagonal line, so a change
 * to a base shape shows in both.
 */
#include "ui/wifi/wifi_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ostreva::wifiicons {

namespace {

void drawWifi(QPainter& p, const QColor& c) {
    // Qt counts arc angles in sixteenths of a degree: from 45° over 90°, the top quarter. All
    // three squares are centred on (12, 15), with radii 10, 6.5 and 3.
    p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
    p.drawArc(QRectF(5.5, 8.5, 13, 13), 45 * 16, 90 * 16);
    p.drawArc(QRectF(9, 12, 6, 6), 45 * 16, 90 * 16);
    QPainterPath dot;
    dot.addEllipse(QPointF(12, 19), 1.6, 1.6);
    icons::fillPath(p, c, dot);
}

void drawEye(QPainter& p, const QColor& c) {
    QPainterPath outline;
    outline.moveTo(2, 12);
    outline.quadTo(12, 2, 22, 12);
    outline.quadTo(12, 22, 2, 12);
    p.drawPath(outline);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(12, 12), 3, 3);
    icons::fillPath(p, c, pupil);
}

} // namespace

QIcon wifi(const QColor& color) { return icons::drawn(color, drawWifi); }

QIcon wifiOff(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor& c) {
        drawWifi(p, c);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
    });
}

QIcon eye(const QColor& color) { return icons::drawn(color, drawEye); }

QIcon eyeOff(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor& c) {
        drawEye(p, c);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    });
}

} // namespace ostreva::wifiicons

/*
 * Draws the settings icons with vector shapes instead of image files. Each function gives a colour
 * and a drawing lambda to make(), which passes them to icons::drawn(). The lambdas capture nothing
 * and take painter and colour as arguments, so they stay valid after the function has returned.
 * Shapes lie between 0 and 24 on both axes, mostly centred on (12, 12), and a new icon should keep
 * to that range.
 */
#include "ui/settings/settings_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace ostreva::settingsicons {

namespace {

using icons::Draw;

// The callable is taken by value and moved on, which avoids a second copy.
QIcon make(const QColor& c, Draw d) { return icons::drawn(c, std::move(d)); }

using icons::fillPath;

} // namespace

QIcon batteryCharging(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        p.drawRoundedRect(QRectF(7, 4, 10, 17.5), 1.5, 1.5);
        // The cap path is built by a lambda that is called on the spot. It spans y 2 to 4 and so
        // sits exactly on the body, which starts at 4.
        fillPath(p, c, [] {
            QPainterPath cap;
            cap.addRect(QRectF(10, 2, 4, 2));
            return cap;
        }());
        QPainterPath bolt;
        bolt.moveTo(13, 7);
        bolt.lineTo(9.5, 13);
        bolt.lineTo(12, 13);
        bolt.lineTo(11, 18.5);
        bolt.lineTo(14.5, 12);
        bolt.lineTo(12, 12);
        bolt.closeSubpath();
        fillPath(p, c, bolt);
    });
}

QIcon dashboard(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        // Both columns are 18 high with a gap of 2: 10 + 2 + 6 on the left and 6 + 2 + 10 on the
        // right. Changing one tile means adjusting its neighbour to keep the edges level.
        QPainterPath path;
        path.addRoundedRect(QRectF(3, 3, 8, 10), 1, 1);
        path.addRoundedRect(QRectF(13, 3, 8, 6), 1, 1);
        path.addRoundedRect(QRectF(3, 15, 8, 6), 1, 1);
        path.addRoundedRect(QRectF(13, 11, 8, 10), 1, 1);
        fillPath(p, c, path);
    });
}

// A monitor with a small square in the corner of its task bar.
QIcon desktopTray(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        p.drawRoundedRect(QRectF(3, 4, 18, 13), 1.5, 1.5);
        p.drawLine(QPointF(9, 21), QPointF(15, 21));
        p.drawLine(QPointF(12, 17), QPointF(12, 21));
        QPainterPath dot;
        // The square ends at (18.5, 15), inside the screen's corner at (21, 17), so it stays apart
        // from the frame.
        dot.addRect(QRectF(15.5, 12, 3, 3));
        fillPath(p, c, dot);
    });
}

QIcon powerPlug(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        p.drawLine(QPointF(9, 2.5), QPointF(9, 7));
        p.drawLine(QPointF(15, 2.5), QPointF(15, 7));
        QPainterPath body;
        body.moveTo(6, 7.5);
        body.lineTo(18, 7.5);
        body.lineTo(18, 11.5);
        // The two curves mirror each other about x = 12 and meet at (12, 16.5), where the cable
        // starts. Moving that point means moving the cable too.
        body.cubicTo(18, 14.5, 15.5, 16.5, 12, 16.5);
        body.cubicTo(8.5, 16.5, 6, 14.5, 6, 11.5);
        body.closeSubpath();
        fillPath(p, c, body);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 21.5));
    });
}

QIcon globe(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        // At 4.5 above or below the centre, a circle of radius 9 is about 7.8 wide to each side.
        // These lines reach 7.5, so they end just inside the outline.
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
    });
}

QIcon wifi(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock, so
        // each arc runs from 45 to 135 degrees, the top quarter. The three squares share the
        // centre (12, 15) with radii 10, 6.5 and 3, which spaces the arcs evenly by 3.5.
        p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
        p.drawArc(QRectF(5.5, 8.5, 13, 13), 45 * 16, 90 * 16);
        p.drawArc(QRectF(9, 12, 6, 6), 45 * 16, 90 * 16);
        QPainterPath dot;
        dot.addEllipse(QPointF(12, 19), 1.6, 1.6);
        fillPath(p, c, dot);
    });
}

QIcon systemUpdate(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
        p.drawLine(QPointF(12, 7), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(9, 12);
        // The arrow's tip is the end point of the shaft above; the two have to move together.
        head.lineTo(12, 15);
        head.lineTo(15, 12);
        p.drawPath(head);
    });
}

QIcon briefcase(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        // The handle reaches down to 7.5 while the body starts at 7. The body is painted
        // afterwards and covers the overlap, so no gap shows between them.
        p.drawRoundedRect(QRectF(9, 3.5, 6, 4), 1, 1);
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
        fillPath(p, c, body);
    });
}

QIcon dragIndicator(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        QPainterPath dots;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                dots.addEllipse(QPointF(9 + col * 6, 6 + row * 6), 1.8, 1.8);
        fillPath(p, c, dots);
    });
}

QIcon bin(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        QPainterPath can;
        // The can is left open at the top, where the lid line at y 6.5 already closes it.
        can.moveTo(6, 6.5);
        can.lineTo(7, 20.5);
        can.lineTo(17, 20.5);
        can.lineTo(18, 6.5);
        p.drawPath(can);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    });
}

QIcon check(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        QPainterPath tick;
        tick.moveTo(4.5, 12.5);
        tick.lineTo(9.5, 17.5);
        tick.lineTo(19.5, 6.5);
        p.drawPath(tick);
    });
}

QIcon checkCircle(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        fillPath(p, c, disc);
        // The disc has to be filled first, as the tick is painted over it. The tick is white
        // whatever colour was asked for, so that colour must contrast with white.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(7.5, 12.5);
        tick.lineTo(10.5, 15.5);
        tick.lineTo(16.5, 9);
        p.drawPath(tick);
    });
}

QIcon cancelCircle(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        fillPath(p, c, disc);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Two separate strokes crossing at the disc's centre; with no corner between them, the pen
        // needs round caps but no join style.
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
    });
}

} // namespace ostreva::settingsicons

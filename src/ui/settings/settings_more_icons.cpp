/*
 * Draws a set of icons as strokes and fills, each from a painter callback that make hands to
 * icons::drawn together with the colour. The shapes share one coordinate grid centred on (12, 12),
 * with every point between 2 and 22. Outlines start from the pen the painter arrives with, while
 * solid parts go through icons::fillPath with the callback's colour.
 */
#include "ui/settings/settings_more_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ostreva::settingsicons {

namespace {

QIcon make(const QColor& c, icons::Draw d) { return icons::drawn(c, std::move(d)); }

// A quadTo curve reaches only halfway to its control point: with controls at y 2 and 22 the lids
// peak at y 7 and 17, so the eye is 20 wide and 10 high.
void drawEye(QPainter& p, const QColor& c) {
    QPainterPath lid;
    lid.moveTo(2, 12);
    lid.quadTo(12, 2, 22, 12);
    lid.quadTo(12, 22, 2, 12);
    p.drawPath(lid);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(12, 12), 3.2, 3.2);
    icons::fillPath(p, c, pupil);
}

// Both sides of the head start at y 12, which is 7 units across and 7 units behind the tip in
// either direction (12 - 5 and 19 - 12). The flag is captured by value, so the callback does not
// depend on this function still running.
QIcon arrow(const QColor& color, bool up) {
    return make(color, [up](QPainter& p, const QColor&) {
        QPen pen = p.pen();
        pen.setWidthF(2.4);
        p.setPen(pen);
        const double tip = up ? 5 : 19, back = 12;
        p.drawLine(QPointF(12, tip), QPointF(12, up ? 20 : 4));
        p.drawLine(QPointF(5, back), QPointF(12, tip));
        p.drawLine(QPointF(19, back), QPointF(12, tip));
    });
}

} // namespace

QIcon info(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        QPainterPath dot;
        dot.addEllipse(QPointF(12, 7.5), 1.3, 1.3);
        icons::fillPath(p, c, dot);
    });
}

QIcon openInNew(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        QPainterPath box;
        // The outline stays open between (11, 4) and (20, 13), which leaves the top right corner
        // free for the arrow.
        box.moveTo(11, 4);
        box.lineTo(5, 4);
        box.quadTo(4, 4, 4, 5);
        box.lineTo(4, 19);
        box.quadTo(4, 20, 5, 20);
        box.lineTo(19, 20);
        box.quadTo(20, 20, 20, 19);
        box.lineTo(20, 13);
        p.drawPath(box);
        p.drawLine(QPointF(14, 4), QPointF(20, 4));
        p.drawLine(QPointF(20, 4), QPointF(20, 10));
        p.drawLine(QPointF(20, 4), QPointF(11, 13));
    });
}

QIcon download(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawLine(QPointF(7, 10), QPointF(12, 15));
        p.drawLine(QPointF(17, 10), QPointF(12, 15));
        p.drawLine(QPointF(4, 16), QPointF(4, 20));
        p.drawLine(QPointF(4, 20), QPointF(20, 20));
        p.drawLine(QPointF(20, 20), QPointF(20, 16));
    });
}

QIcon logout(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(10, 4), QPointF(4, 4));
        p.drawLine(QPointF(4, 4), QPointF(4, 20));
        p.drawLine(QPointF(4, 20), QPointF(10, 20));
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        p.drawLine(QPointF(16, 8), QPointF(20, 12));
        p.drawLine(QPointF(16, 16), QPointF(20, 12));
    });
}

QIcon eye(const QColor& color) { return make(color, drawEye); }

QIcon eyeOff(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        // The eye comes first so that the slash lies over both lid and pupil.
        drawEye(p, c);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    });
}

QIcon arrowUp(const QColor& color) { return arrow(color, true); }
QIcon arrowDown(const QColor& color) { return arrow(color, false); }

} // namespace ostreva::settingsicons

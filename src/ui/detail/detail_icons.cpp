/*
 * Draws the line icons of the detail screen with painter calls instead of image files. Each public
 * function passes a colour and a small drawing routine through make to icons::drawn, which returns
 * the finished icon. The routines place their shapes within 0 to 24 on both axes, with y growing
 * downwards, and use the colour argument only where a shape is filled.
 */
#include "ui/detail/detail_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace ostreva::detailicons {

namespace {

using icons::Draw;

QIcon make(const QColor& c, Draw d) { return icons::drawn(c, std::move(d)); }

// Shared by both bell icons so that their outlines match. The body path is left open at the
// bottom, where the separate rim line runs just below it.
void drawBell(QPainter& p) {
    QPainterPath body;
    body.moveTo(6, 17);
    body.lineTo(6, 11);
    body.cubicTo(6, 7.2, 8.6, 4.8, 12, 4.8);
    body.cubicTo(15.4, 4.8, 18, 7.2, 18, 11);
    body.lineTo(18, 17);
    p.drawPath(body);
    p.drawLine(QPointF(4, 17.5), QPointF(20, 17.5));
    p.drawLine(QPointF(12, 3), QPointF(12, 4.8));
    QPainterPath clapper;
    clapper.moveTo(10, 20.2);
    clapper.quadTo(12, 22, 14, 20.2);
    p.drawPath(clapper);
}

} // namespace

QIcon bell(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) { drawBell(p); });
}

QIcon bellActive(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        drawBell(p);
        // Ringing marks on both sides.
        p.drawArc(QRectF(1, 5, 6, 10), 120 * 16, 60 * 16);
        p.drawArc(QRectF(17, 5, 6, 10), -60 * 16, 60 * 16);
    });
}

QIcon barChart(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
        // The pen is dropped only after the base line, which needs it. The bars are pure fills
        // that all end at y = 19, for example 5 + 14 for the middle one.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(5, 11, 3.5, 8), 1, 1);
        p.drawRoundedRect(QRectF(10.25, 5, 3.5, 14), 1, 1);
        p.drawRoundedRect(QRectF(15.5, 8.5, 3.5, 10.5), 1, 1);
    });
}

QIcon update(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // starts at 60 degrees and sweeps 300, leaving the gap at the upper right; its start lies
        // near (16.2, 4.6), where the arrow head is attached.
        p.drawArc(QRectF(3.5, 3.5, 17, 17), 60 * 16, 300 * 16);
        // Arrow head at the open end of the circle.
        p.drawLine(QPointF(16.2, 4.6), QPointF(20.5, 4));
        p.drawLine(QPointF(16.2, 4.6), QPointF(16.8, 8.8));
        // Downward arrow inside.
        p.drawLine(QPointF(12, 8), QPointF(12, 15.5));
        p.drawLine(QPointF(9, 12.8), QPointF(12, 15.8));
        p.drawLine(QPointF(15, 12.8), QPointF(12, 15.8));
    });
}

QIcon tune(const QColor& color) {
    return make(color, [](QPainter& p, const QColor& c) {
        const double ys[] = {6, 12, 18};
        const double knobs[] = {15, 8, 13};
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(3, ys[i]), QPointF(21, ys[i]));
            p.save();
            p.setBrush(c);
            p.drawEllipse(QPointF(knobs[i], ys[i]), 2.2, 2.2);
            p.restore();
        }
    });
}

QIcon history(const QColor& color) {
    return make(color, [](QPainter& p, const QColor&) {
        // Axes, then a line that wanders up: a chart of readings over time.
        p.drawLine(QPointF(3.5, 4), QPointF(3.5, 20.5));
        p.drawLine(QPointF(3.5, 20.5), QPointF(21, 20.5));
        QPainterPath line;
        line.moveTo(6.5, 16);
        line.lineTo(10, 11.5);
        line.lineTo(13.5, 14);
        line.lineTo(19.5, 6.5);
        p.drawPath(line);
    });
}

} // namespace ostreva::detailicons

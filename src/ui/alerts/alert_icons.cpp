/*
 * Draws small line icons from hand-placed coordinates between 3 and 21 on both axes, roughly
 * centred on 12. Each function passes a drawing lambda to icons::drawn() together with the colour.
 * The lambdas ignore their own colour parameter and set no pen or brush, so the look of the
 * strokes comes from the painter as they receive it.
 */
#include "ui/alerts/alert_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ostreva::alerticons {

QIcon email(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        // The flap is an open path: its two strokes meet at (12, 12.5), and the envelope's top
        // edge closes the shape visually.
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 12.5);
        flap.lineTo(20.5, 6.5);
        p.drawPath(flap);
    });
}

QIcon edit(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(4.8, 16);
        pen.lineTo(15.5, 5.3);
        pen.lineTo(18.7, 8.5);
        pen.lineTo(8, 19.2);
        pen.closeSubpath();
        p.drawPath(pen);
        // Marks off the pencil's upper end. Both ends lie on the long edges, where x + y is 20.8
        // and 27.2; moving the body means moving this line too.
        p.drawLine(QPointF(13.3, 7.5), QPointF(16.5, 10.7));
        p.drawLine(QPointF(16.8, 4), QPointF(20, 7.2));
    });
}

QIcon bin(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        // Handle and can both start and end at y = 6.5, the height of the lid line, so the three
        // parts join without gaps.
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    });
}

QIcon search(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // The lens reaches about 14.2 on the diagonal (10 + 6 × 0.707), so the handle starts just
        // outside it.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
    });
}

QIcon close(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon arrowUp(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        // The head's middle point is the shaft's end at (12, 5); arrowDown() mirrors these points
        // about y = 12, so 5 becomes 19 and 11 becomes 13.
        p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
    });
}

QIcon arrowDown(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(12, 19), QPointF(18, 13)}));
    });
}

QIcon chevronRight(const QColor& color) {
    return icons::drawn(color, [](QPainter& p, const QColor&) {
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
    });
}

} // namespace ostreva::alerticons

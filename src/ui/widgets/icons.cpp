/*
 * Draws the icons as vector shapes on a 24 × 24 grid instead of loading images. Each icon function
 * passes a colour and a drawing function to drawn(), which wraps them in an icon engine. The
 * engine scales the grid to the size asked for, sets up the pen and calls the drawing function,
 * whether it paints directly or into a pixmap. The colour is fixed when the icon is made, so a
 * theme change needs a new icon.
 */
#include "ui/widgets/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace ostreva::icons {

namespace {

class DrawnIconEngine : public QIconEngine {
public:
    DrawnIconEngine(QColor color, Draw draw) : m_color(color), m_draw(std::move(draw)) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Scaling, pen and brush are undone at the end, so the caller's painter is left as it was.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.topLeft());
        // In a 48 × 48 rectangle the factor is 2: grid point (12, 12) lands 24 pixels in, and the
        // 2-unit pen becomes 4 pixels wide. The move comes first, so the offset itself is not
        // scaled.
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        QColor c = m_color;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38);
        QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        m_draw(*p, c);
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap has undefined content; without the fill, stray pixels could show around the
        // lines.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new DrawnIconEngine(m_color, m_draw); }

private:
    QColor m_color;
    Draw m_draw;
};

} // namespace

// Restores the line pen afterwards, so a drawing function can go on stroking after a fill.
void fillPath(QPainter& p, const QColor& color, const QPainterPath& path) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

// The QIcon takes ownership of the engine.
QIcon drawn(const QColor& color, Draw draw) { return QIcon(new DrawnIconEngine(color, std::move(draw))); }

QIcon home(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        QPainterPath roof;
        roof.moveTo(3, 11);
        roof.lineTo(12, 3.5);
        roof.lineTo(21, 11);
        p.drawPath(roof);
        // The walls stay open at the top, where the roof covers them, and the path runs around a
        // doorway from x 10 to 14.
        QPainterPath body;
        body.moveTo(5.5, 9.5);
        body.lineTo(5.5, 20);
        body.lineTo(10, 20);
        body.lineTo(10, 14);
        body.lineTo(14, 14);
        body.lineTo(14, 20);
        body.lineTo(18.5, 20);
        body.lineTo(18.5, 9.5);
        p.drawPath(body);
    });
}

QIcon settings(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        const QPointF c(12, 12);
        QPainterPath gear;
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            // Sixteen steps of 22.5°, each an edge reaching about 10.2° to both sides of its
            // middle. Step 0 runs from -10.2° to 10.2° at radius 9.5, step 1 from 12.3° to 32.7°
            // at 7.2; the 2° between them form the slanted flank of a tooth.
            const double a0 = (i * M_PI) / teeth - M_PI / (teeth * 2.2);
            const double a1 = (i * M_PI) / teeth + M_PI / (teeth * 2.2);
            const double r = (i % 2 == 0) ? 9.5 : 7.2;
            const QPointF p0 = c + QPointF(r * qCos(a0), r * qSin(a0));
            const QPointF p1 = c + QPointF(r * qCos(a1), r * qSin(a1));
            if (i == 0)
                gear.moveTo(p0);
            else
                gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(c, 3.0, 3.0);
    });
}

QIcon refresh(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: from 60°
        // over 280° to 340°, which leaves a gap of 80°. The arrow head sits at the 60° end, near
        // (15.75, 5.5).
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(16.5, 2.5);
        head.lineTo(16.8, 6.6);
        head.lineTo(12.8, 7.2);
        p.drawPath(head);
    });
}

QIcon back(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(20, 12), QPointF(4.5, 12));
        QPainterPath head;
        head.moveTo(11, 5);
        head.lineTo(4, 12);
        head.lineTo(11, 19);
        p.drawPath(head);
    });
}

QIcon add(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

QIcon chevronDown(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        // Mirrors chevronUp() about y 12 with the same width, so swapping the two does not shift
        // the mark.
        QPainterPath v;
        v.moveTo(6, 9);
        v.lineTo(12, 15);
        v.lineTo(18, 9);
        p.drawPath(v);
    });
}

QIcon chevronUp(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        QPainterPath v;
        v.moveTo(6, 15);
        v.lineTo(12, 9);
        v.lineTo(18, 15);
        p.drawPath(v);
    });
}

QIcon info(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        QPainterPath dot;
        // The dot ends at y 8.8 and the round cap of the stem begins at 10, so the two stay apart.
        dot.addEllipse(QPointF(12, 7.5), 1.3, 1.3);
        fillPath(p, c, dot);
    });
}

QIcon warning(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        QPainterPath tri;
        tri.moveTo(12, 2.5);
        tri.lineTo(22.5, 21);
        tri.lineTo(1.5, 21);
        tri.closeSubpath();
        fillPath(p, c, tri);
        // The mark is drawn in white over the filled triangle, so the fill has to come first.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 9), QPointF(12, 14.5));
        // With a round cap, a single point shows as a dot as wide as the pen.
        p.drawPoint(QPointF(12, 18));
    });
}

} // namespace ostreva::icons

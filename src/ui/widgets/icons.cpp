/*
 * Builds the interface's icons as vector drawings, so they stay sharp at different sizes and take
 * their colour from the caller. Each icon function hands a small drawing callback to drawn(),
 * which wraps it in an engine owned by the returned QIcon. Nothing is painted at that point: the
 * callback runs when Qt asks the engine to paint or to make a pixmap. The engine maps a 24 by 24
 * grid onto the target and sets the pen, so the callbacks work in plain grid coordinates with y
 * growing downwards. Callbacks may change the pen or brush freely, because the engine restores the
 * painter afterwards.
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

// Both ways Qt asks for an icon end in paint(), so direct painting and pixmaps look the same. The
// on/off state is ignored, and of the modes only Disabled changes the result.
class DrawnIconEngine : public QIconEngine {
public:
    DrawnIconEngine(QColor color, Draw draw) : m_color(color), m_draw(std::move(draw)) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The painter belongs to the caller, so the transform, pen and brush set below, and
        // whatever the callback changes, must be undone at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The move must come before the scaling, or the offset would be scaled too. For a 48 by 48
        // target at (10, 10), the grid's centre (12, 12) lands at 10 + 12 * 2 = 34 on both axes.
        p->translate(rect.topLeft());
        // The axes scale separately, so a target that is not square stretches the drawing.
        // Dividing by 24.0 keeps the fraction: 16 pixels give a factor of about 0.67, where
        // whole-number division would give 0.
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        QColor c = m_color;
        // Multiplying keeps a colour that is already translucent in proportion: an alpha of 0.5
        // becomes 0.19. The faded colour goes to both the pen and the callback, so strokes and
        // fills fade alike.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38);
        // The width is in grid units and scales with the icon: 2 pixels wide at size 24, 4 at size
        // 48.
        QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        m_draw(*p, c);
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap has undefined contents, so without this the area around the strokes could
        // show garbage.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // QIcon asks for a clone when it needs its own copy of the engine; the new one shares no
    // members with this one, and the caller owns it.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_color, m_draw); }

private:
    QColor m_color;
    // Runs on every paint, long after the icon function has returned, so a callback must capture
    // by value. An empty function would throw when the icon is painted.
    Draw m_draw;
};

} // namespace

// Saving and restoring lets a callback go on stroking with its line pen after a fill. With the pen
// off, the shape ends exactly at its path instead of growing by half a pen width.
void fillPath(QPainter& p, const QColor& color, const QPainterPath& path) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

QIcon drawn(const QColor& color, Draw draw) {
    // QIcon takes ownership of the engine and deletes it, so it must not be kept or deleted
    // elsewhere.
    return QIcon(new DrawnIconEngine(color, std::move(draw)));
}

QIcon home(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        QPainterPath roof;
        roof.moveTo(3, 11);
        roof.lineTo(12, 3.5);
        roof.lineTo(21, 11);
        p.drawPath(roof);
        QPainterPath body;
        // The walls start just under the roof line, which is at about y = 8.9 here, so the thick
        // strokes touch. The path stays open at the top, and its notch from x = 10 to 14 forms the
        // door.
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
        // Even steps are teeth at radius 9.5 and odd steps are gaps at 7.2, with centres 22.5
        // degrees apart. Each covers about 10.2 degrees either side, so step 0 ends at 10.2 and
        // step 1 begins at 12.3; the line between them is the tooth's steep flank.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a0 = (i * M_PI) / teeth - M_PI / (teeth * 2.2);
            const double a1 = (i * M_PI) / teeth + M_PI / (teeth * 2.2);
            const double r = (i % 2 == 0) ? 9.5 : 7.2;
            const QPointF p0 = c + QPointF(r * qCos(a0), r * qSin(a0));
            const QPointF p1 = c + QPointF(r * qCos(a1), r * qSin(a1));
            // The first point must open the path, otherwise an edge would run in from the grid's
            // origin.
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
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // This one runs from 60 to 340 degrees, leaving an 80 degree gap on the right; the arrow
        // head sits by its start, near (15.75, 5.5).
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
        // The shaft stops half a unit short of the tip at x = 4, so its round cap does not blunt
        // the point.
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
        // The same shape as chevronDown mirrored about y = 12, so swapping the two does not make
        // the mark jump.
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
        // The dot spans y = 6.2 to 8.8 and the stem's round cap reaches up to 10, which leaves a
        // clear gap between them.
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
        // The mark has to follow the fill, or the triangle would cover it. It is a fixed white,
        // independent of the icon's colour, and the round cap is what makes the single point below
        // a round dot.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 9), QPointF(12, 14.5));
        p.drawPoint(QPointF(12, 18));
    });
}

// --- helpers shared by several icons ---

namespace {

void drawBell(QPainter& p) {
    QPainterPath body;
    // The sides end at y = 17 and the rim is stroked at 17.5, close enough for the strokes to
    // merge, so the body needs no closing edge.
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
    // A quadratic curve reaches only halfway to its control point: from 20.2 towards 22 it bottoms
    // out at y = 21.1.
    clapper.quadTo(12, 22, 14, 20.2);
    p.drawPath(clapper);
}

void drawWifi(QPainter& p, const QColor& c) {
    // The three rectangles share the centre (12, 15) with radii 10, 6.5 and 3, and each arc covers
    // the top quarter from 45 to 135 degrees. Changing one rectangle alone would break the
    // concentric look.
    p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
    p.drawArc(QRectF(5.5, 8.5, 13, 13), 45 * 16, 90 * 16);
    p.drawArc(QRectF(9, 12, 6, 6), 45 * 16, 90 * 16);
    QPainterPath dot;
    dot.addEllipse(QPointF(12, 19), 1.6, 1.6);
    fillPath(p, c, dot);
}

void drawEye(QPainter& p, const QColor& c) {
    QPainterPath outline;
    outline.moveTo(2, 12);
    // The control points at y = 2 and 22 put the lids at y = 7 and 17, since each curve goes only
    // halfway to its control point.
    outline.quadTo(12, 2, 22, 12);
    outline.quadTo(12, 22, 2, 12);
    p.drawPath(outline);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(12, 12), 3, 3);
    fillPath(p, c, pupil);
}

QIcon boldArrow(const QColor& color, bool up) {
    // The direction is captured by value because the callback outlives this call.
    return drawn(color, [up](QPainter& p, const QColor&) {
        // Changing a copy of the current pen keeps its colour, including the disabled fade, and
        // its round ends; only the width differs.
        QPen pen = p.pen();
        pen.setWidthF(2.4);
        p.setPen(pen);
        // Up has its tip at y = 5 and tail at 20, down has 19 and 4, which mirror each other about
        // y = 12. The barbs start at 12 in both cases.
        const double tip = up ? 5 : 19, back = 12;
        p.drawLine(QPointF(12, tip), QPointF(12, up ? 20 : 4));
        p.drawLine(QPointF(5, back), QPointF(12, tip));
        p.drawLine(QPointF(19, back), QPointF(12, tip));
    });
}

} // namespace

QIcon bell(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) { drawBell(p); });
}

QIcon bellActive(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        drawBell(p);
        // Ringing marks on both sides.
        p.drawArc(QRectF(1, 5, 6, 10), 120 * 16, 60 * 16);
        p.drawArc(QRectF(17, 5, 6, 10), -60 * 16, 60 * 16);
    });
}

QIcon barChart(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        // The base line needs the pen, so it comes before the pen is switched off for the bars.
        // All three bars end at y = 19, half a unit above the line's upper edge.
        p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(5, 11, 3.5, 8), 1, 1);
        p.drawRoundedRect(QRectF(10.25, 5, 3.5, 14), 1, 1);
        p.drawRoundedRect(QRectF(15.5, 8.5, 3.5, 10.5), 1, 1);
    });
}

QIcon update(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        // Runs from 60 degrees round to three o'clock, leaving a 60 degree gap. The start lies at
        // about (16.2, 4.6), where the head's two strokes meet.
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
    return drawn(color, [](QPainter& p, const QColor& c) {
        const double ys[] = {6, 12, 18};
        const double knobs[] = {15, 8, 13};
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(3, ys[i]), QPointF(21, ys[i]));
            // The brush is set for the knob alone. The pen stays on, so a knob's visible radius is
            // 2.2 plus half the pen width, 3.2 units.
            p.save();
            p.setBrush(c);
            p.drawEllipse(QPointF(knobs[i], ys[i]), 2.2, 2.2);
            p.restore();
        }
    });
}

QIcon history(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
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

QIcon wifi(const QColor& color) {
    // The helper already has the signature of a Draw, so it is passed without a lambda.
    return drawn(color, drawWifi);
}

QIcon wifiOff(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        drawWifi(p, c);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
    });
}

QIcon eye(const QColor& color) {
    return drawn(color, drawEye);
}

QIcon eyeOff(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        drawEye(p, c);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    });
}

QIcon batteryCharging(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        p.drawRoundedRect(QRectF(7, 4, 10, 17.5), 1.5, 1.5);
        // The path is built by a lambda called on the spot. The cap ends at y = 4, where the
        // outline of the case runs, so the two join.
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
    return drawn(color, [](QPainter& p, const QColor& c) {
        // Both columns share the same top, bottom and two-unit gap, but the split differs: the
        // left tiles are 10 and 6 high, the right ones 6 and 10.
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
    return drawn(color, [](QPainter& p, const QColor& c) {
        p.drawRoundedRect(QRectF(3, 4, 18, 13), 1.5, 1.5);
        p.drawLine(QPointF(9, 21), QPointF(15, 21));
        p.drawLine(QPointF(12, 17), QPointF(12, 21));
        QPainterPath dot;
        dot.addRect(QRectF(15.5, 12, 3, 3));
        fillPath(p, c, dot);
    });
}

QIcon powerPlug(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        // The prongs stop at y = 7, but their round caps reach 8 and so overlap the body, whose
        // top edge is at 7.5.
        p.drawLine(QPointF(9, 2.5), QPointF(9, 7));
        p.drawLine(QPointF(15, 2.5), QPointF(15, 7));
        QPainterPath body;
        body.moveTo(6, 7.5);
        body.lineTo(18, 7.5);
        body.lineTo(18, 11.5);
        body.cubicTo(18, 14.5, 15.5, 16.5, 12, 16.5);
        body.cubicTo(8.5, 16.5, 6, 14.5, 6, 11.5);
        body.closeSubpath();
        fillPath(p, c, body);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 21.5));
    });
}

QIcon globe(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        // At 4.5 units from the centre the circle is about 7.8 units wide to each side; these
        // lines go 7.5, so their caps end within the ring's stroke.
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
    });
}

QIcon systemUpdate(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
        p.drawLine(QPointF(12, 7), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(9, 12);
        head.lineTo(12, 15);
        head.lineTo(15, 12);
        p.drawPath(head);
    });
}

QIcon briefcase(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        // The handle's lower edge at y = 7.5 falls inside the body, which starts at 7, so the two
        // read as one shape.
        p.drawRoundedRect(QRectF(9, 3.5, 6, 4), 1, 1);
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
        fillPath(p, c, body);
    });
}

QIcon dragIndicator(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        QPainterPath dots;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                dots.addEllipse(QPointF(9 + col * 6, 6 + row * 6), 1.8, 1.8);
        fillPath(p, c, dots);
    });
}

QIcon bin(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        QPainterPath can;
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
    return drawn(color, [](QPainter& p, const QColor&) {
        QPainterPath tick;
        tick.moveTo(4.5, 12.5);
        tick.lineTo(9.5, 17.5);
        tick.lineTo(19.5, 6.5);
        p.drawPath(tick);
    });
}

QIcon checkCircle(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        fillPath(p, c, disc);
        // The tick is one path, so its corner needs the round join; the cross in cancelCircle has
        // separate strokes and does without.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(7.5, 12.5);
        tick.lineTo(10.5, 15.5);
        tick.lineTo(16.5, 9);
        p.drawPath(tick);
    });
}

QIcon cancelCircle(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor& c) {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        fillPath(p, c, disc);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
    });
}

QIcon openInNew(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        QPainterPath box;
        // The frame is left open at the top right, from (11, 4) round to (20, 13), so that the
        // arrow can pass out through the gap.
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
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawLine(QPointF(7, 10), QPointF(12, 15));
        p.drawLine(QPointF(17, 10), QPointF(12, 15));
        p.drawLine(QPointF(4, 16), QPointF(4, 20));
        p.drawLine(QPointF(4, 20), QPointF(20, 20));
        p.drawLine(QPointF(20, 20), QPointF(20, 16));
    });
}

QIcon logout(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(10, 4), QPointF(4, 4));
        p.drawLine(QPointF(4, 4), QPointF(4, 20));
        p.drawLine(QPointF(4, 20), QPointF(10, 20));
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        p.drawLine(QPointF(16, 8), QPointF(20, 12));
        p.drawLine(QPointF(16, 16), QPointF(20, 12));
    });
}

QIcon boldArrowUp(const QColor& color) {
    return boldArrow(color, true);
}
QIcon boldArrowDown(const QColor& color) {
    return boldArrow(color, false);
}

QIcon email(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 12.5);
        flap.lineTo(20.5, 6.5);
        p.drawPath(flap);
    });
}

QIcon edit(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(4.8, 16);
        pen.lineTo(15.5, 5.3);
        pen.lineTo(18.7, 8.5);
        pen.lineTo(8, 19.2);
        pen.closeSubpath();
        p.drawPath(pen);
        // This stroke and the next run parallel to the pencil's upper end, each 3.2 units across
        // and down; moving one point alone would skew them.
        p.drawLine(QPointF(13.3, 7.5), QPointF(16.5, 10.7));
        p.drawLine(QPointF(16.8, 4), QPointF(20, 7.2));
    });
}

QIcon search(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // The lens rim crosses the diagonal at about 14.2, so a handle starting at 14.5 touches it
        // without entering the glass.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
    });
}

QIcon close(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon arrowUp(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        // A polyline stays open, so no base line joins the barbs, and its corner coincides with
        // the shaft's end at (12, 5).
        p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
    });
}

QIcon arrowDown(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(12, 19), QPointF(18, 13)}));
    });
}

QIcon chevronRight(const QColor& color) {
    return drawn(color, [](QPainter& p, const QColor&) {
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
    });
}

} // namespace ostreva::icons

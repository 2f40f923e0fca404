/*
 * Paints a checkable button as a rounded track whose knob sits right when on and left when off.
 * QAbstractButton keeps the state and does the toggling; paintEvent() reads it afresh, picks the
 * theme's colours, fades them when disabled, then draws from back to front.
 */
#include "ui/widgets/settings_switch.h"

#include "ui/widgets/theme.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace ostreva {

SettingsSwitch::SettingsSwitch(QWidget* parent, double scale) : QAbstractButton(parent), m_scale(scale) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Focus, and its ring, only from the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const {
    // The 46×26 track plus a margin of 2 on each side, all scaled: 50×30 at 1.0, 40×24 at 0.8.
    return QSize(qRound(50 * m_scale), qRound(30 * m_scale));
}

bool SettingsSwitch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors c = themeColorsFor(this);
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(46, 26) * m_scale).translated(2 * m_scale, 2 * m_scale);
    const double radius = track.height() / 2;
    // At scale 1.0 the track's radius is 13 and the knob's 10, which leaves a rim of 3.
    const double knobR = radius - 3 * m_scale;
    const bool on = isChecked();

    QColor trackColor, knobColor;
    if (on) {
        // The dark theme draws the switch in its secondary colour, the track at half opacity.
        knobColor = c.dark ? c.secondary : c.primary;
        trackColor = knobColor;
        trackColor.setAlphaF(c.dark ? 0.5 : 0.35);
    } else {
        trackColor = c.dark ? QColor(0x5a, 0x5a, 0x5a) : c.outline;
        knobColor = c.dark ? QColor(0xbd, 0xbd, 0xbd) : QColor(0xff, 0xff, 0xff);
    }
    if (!isEnabled()) {
        // Multiplied, not set, so the track keeps its state's own opacity: 0.35 becomes 0.14.
        trackColor.setAlphaF(trackColor.alphaF() * 0.4);
        knobColor.setAlphaF(0.6);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, radius, radius);
    // At scale 1.0 the track runs from 2 to 48, which puts the knob's centre at 35 or 15.
    const double cx = on ? track.right() - radius : track.left() + radius;
    // A soft shadow sets the white knob off; it must come before the knob, which covers all but
    // its edge.
    if (!on && !c.dark) {
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(QPointF(cx, track.center().y() + 1), knobR + 0.5, knobR + 0.5);
    }
    p.setBrush(knobColor);
    p.drawEllipse(QPointF(cx, track.center().y()), knobR, knobR);
    if (hasFocus()) {
        QPen ring(c.primary, 1.5);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}

} // namespace ostreva

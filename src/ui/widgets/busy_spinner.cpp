/*
 * Draws a three-quarter arc and turns it with a timer that runs between the show and hide events,
 * so a hidden spinner costs no repaints. The angle survives hiding, and the arc goes on from where
 * it stopped.
 */
#include "ui/widgets/busy_spinner.h"

#include "ui/widgets/theme.h"

#include <QPainter>

namespace ostreva {

BusySpinner::BusySpinner(int diameter, bool withDisc, QWidget* parent) : QWidget(parent), m_disc(withDisc) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 33 ms makes 30 steps a turn, about one second.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors c = themeColorsFor(this);
    QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (m_disc) {
        p.setPen(QPen(c.divider, 1));
        p.setBrush(c.surface);
        p.drawEllipse(r);
        r.adjust(8, 8, -8, -8);
    } else {
        r.adjust(2, 2, -2, -2);
    }
    p.setPen(QPen(c.primary, m_disc ? 2.5 : 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the minus sign makes the arc turn
    // clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

} // namespace ostreva

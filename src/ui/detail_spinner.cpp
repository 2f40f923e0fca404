/*
 * Turns an arc with a timer that runs while the widget is shown: a tick advances the angle and
 * requests a repaint, and hiding stops the ticks.
 */
#include "ui/detail_spinner.h"

#include "ui/theme.h"

#include <QPainter>
#include <QTimer>

namespace ostreva {

DetailSpinner::DetailSpinner(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setFixedSize(40, 40);
    setAccessibleName(QStringLiteral("Loading"));
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms makes a full turn in 60 ticks, about 0.96 s.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void DetailSpinner::showEvent(QShowEvent* e) {
    m_timer->start();
    QWidget::showEvent(e);
}

void DetailSpinner::hideEvent(QHideEvent* e) {
    m_timer->stop();
    QWidget::hideEvent(e);
}

void DetailSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(themeColorsFor(this).primary, 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the negated start turns
    // the arc clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

} // namespace ostreva

/*
 * Reduces the connection and the age of the last reading to one of three states, and shows that
 * state as a coloured dot. Colour, tooltip and accessible name all derive from the state, so
 * setStatus() has to renew them together.
 */
#include "ui/widgets/connection_status_indicator.h"

#include <QPainter>
#include <QRadialGradient>

namespace ostreva {

// A lost connection wins over the age of the data. A missing or invalid time counts as not
// reporting; an age of exactly 3600 seconds is still online, 3601 is not.
DotStatus dotStatusFor(bool connected, const std::optional<QDateTime>& lastUpdate, const QDateTime& now) {
    if (!connected)
        return DotStatus::appOffline;
    if (!lastUpdate || !lastUpdate->isValid() || lastUpdate->secsTo(now) > 3600)
        return DotStatus::moduleOffline;
    return DotStatus::online;
}

QColor dotStatusColor(DotStatus s) {
    switch (s) {
    case DotStatus::online:
        return QColor(0x43, 0xa0, 0x47);
    case DotStatus::moduleOffline:
        return QColor(0xfb, 0x8c, 0x00);
    // Shares the red below the switch, which also serves as the fallback for a value outside the
    // enum.
    case DotStatus::appOffline:
        break;
    }
    return QColor(0xe5, 0x39, 0x35);
}

QString dotStatusText(DotStatus s) {
    switch (s) {
    case DotStatus::online:
        return QStringLiteral("Online");
    case DotStatus::moduleOffline:
        return QStringLiteral("Module not reporting");
    case DotStatus::appOffline:
        break;
    }
    return QStringLiteral("Not reachable");
}

ConnectionStatusIndicator::ConnectionStatusIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connectionStatusIndicator"));
    setFixedSize(sizeHint());
    setToolTip(dotStatusText(m_status));
    setAccessibleName(dotStatusText(m_status));
}

void ConnectionStatusIndicator::setStatus(DotStatus s) {
    // An unchanged state costs no repaint.
    if (s == m_status)
        return;
    m_status = s;
    setToolTip(dotStatusText(s));
    setAccessibleName(dotStatusText(s));
    update();
}

void ConnectionStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = dotStatusColor(m_status);
    const QPointF centre = QRectF(rect()).center();
    // Glow: the colour at half opacity fading out over a 4 px blur around the dot.
    QRadialGradient glow(centre, 9);
    QColor half = c;
    half.setAlphaF(0.5);
    QColor clear = c;
    clear.setAlphaF(0.0);
    // The glow reaches 9 px, the 5 px dot plus 4 px. Its alpha stays at 0.5 up to 5/9 of the
    // radius and then falls to zero, so at 7 px it is 0.25.
    glow.setColorAt(0.0, half);
    glow.setColorAt(5.0 / 9.0, half);
    glow.setColorAt(1.0, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 9, 9);
    p.setBrush(c);
    p.drawEllipse(centre, 5, 5);
}

} // namespace ostreva

/*
 * A push button painted entirely by hand from the theme colours, with the text and click handling
 * left to QAbstractButton. Enter and leave events record whether the pointer is over it and
 * request a repaint. The paint code combines that flag with the pressed state to pick the shades,
 * looking the theme up anew on each paint.
 */
#include "ui/update/update_button.h"

#include "ui/widgets/theme.h"

#include <QPainter>

namespace ostreva {

UpdateButton::UpdateButton(const QString& text, bool filled, QWidget* parent)
    : QAbstractButton(parent), m_filled(filled) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

QSize UpdateButton::sizeHint() const {
    const QFontMetrics fm(font());
    // 14 beside and 7 above and below the text: 60 by 16 becomes 88 by 30.
    return {fm.horizontalAdvance(text()) + 28, fm.height() + 14};
}

void UpdateButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void UpdateButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void UpdateButton::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the outline, centred on this edge, is not half clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    QColor fill = m_filled ? c.primary : QColor(Qt::transparent);
    if (m_hover || isDown())
        fill = m_filled ? c.primaryHover : QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 28);
    // Under the pointer an outlined button's tint takes some contrast from its text: the text
    // then takes the hover shade, which moves away from the background.
    const QColor line = (m_hover || isDown()) ? c.primaryHover : c.primary;
    p.setPen(m_filled ? Qt::NoPen : QPen(line, 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(m_filled ? c.onPrimary : line);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace ostreva

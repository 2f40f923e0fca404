#include "ui/detail/detail_nav_item.h"

#include "ui/widgets/text_size.h"

#include <QPainter>
#include <QStyleOptionToolButton>

namespace ostreva {

DetailNavItem::DetailNavItem(const QString& label, IconFactory icon, QWidget* parent)
    : QToolButton(parent), m_icon(std::move(icon)) {
    setText(label);
    setAccessibleName(label);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(72);
    QFont f = font();
    f = scaledFont(f, 0.85);
    setFont(f);
    setColor(QColor(0, 0, 0));
}

void DetailNavItem::setColor(const QColor& color) {
    // The null-icon test lets the constructor's first call through even if the stored colour
    // already equals black.
    if (color == m_color && !icon().isNull())
        return;
    m_color = color;
    setIcon(m_icon(color));
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    update();
}

void DetailNavItem::setBadge(bool on) {
    if (on == m_badge)
        return;
    m_badge = on;
    update();
}

void DetailNavItem::paintEvent(QPaintEvent* e) {
    // The button is painted first so that the dot lies on top. At a width of 72 the icon starts at
    // x = 24 and the dot at x = 42, overlapping its upper right corner.
    QToolButton::paintEvent(e);
    if (!m_badge)
        return;
    // The icon sits centred at the top of the button.
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const int iconLeft = (width() - iconSize().width()) / 2;
    const int iconTop = 4;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe5, 0x39, 0x35));
    p.drawEllipse(QRectF(iconLeft + iconSize().width() - 6, iconTop - 2, 9, 9));
}

} // namespace ostreva

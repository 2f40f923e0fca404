/*
 * Makes a button act as a list row that paints nothing but a tint and leaves its content to child
 * widgets in its layout. The size methods ask that layout, with fallbacks while there is none, so
 * text that wraps at a narrower width makes the row taller. Pointer entry and exit only schedule a
 * repaint; paintEvent decides from the current state whether to tint.
 */
#include "ui/alerts/sensor_row.h"

#include "ui/widgets/theme.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

namespace ostreva {

SensorRow::SensorRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool SensorRow::hasHeightForWidth() const {
    return layout() && layout()->hasHeightForWidth();
}

int SensorRow::heightForWidth(int width) const {
    return layout() ? layout()->totalHeightForWidth(width) : QAbstractButton::heightForWidth(width);
}

QSize SensorRow::sizeHint() const {
    return layout() ? layout()->totalSizeHint() : QSize(100, 40);
}

QSize SensorRow::minimumSizeHint() const {
    return layout() ? layout()->totalMinimumSize() : QSize(40, 40);
}

void SensorRow::keyPressEvent(QKeyEvent* e) {
    // Enter picks a focused row as Space does.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void SensorRow::paintEvent(QPaintEvent*) {
    // At rest nothing is painted, so the sheet's own background shows through behind the labels.
    if (!underMouse() && !hasFocus() && !isDown())
        return;
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.dark ? QColor(0x2c, 0x2c, 0x2c) : QColor(0xf0, 0xf4, 0xfa));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void SensorRow::enterEvent(QEnterEvent* e) {
    update();
    QAbstractButton::enterEvent(e);
}

void SensorRow::leaveEvent(QEvent* e) {
    update();
    QAbstractButton::leaveEvent(e);
}

} // namespace ostreva

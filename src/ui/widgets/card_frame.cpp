/*
 * Sets up a card once and paints it at each repaint: buildCardFrame() hands back the pointers that
 * paintCardFrame() needs, so colours follow the current theme and the divider its laid-out place.
 * A separate helper makes the centred column for the cards.
 */
#include "ui/widgets/card_frame.h"

#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ostreva {

CardFrame buildCardFrame(QFrame* card, const QString& title) {
    CardFrame frame;
    card->setAccessibleName(title);
    // Installs itself on the card, which must not have a layout yet.
    frame.layout = new QVBoxLayout(card);
    frame.layout->setContentsMargins(16, 12, 16, 12);
    frame.layout->setSpacing(6);
    if (!title.isEmpty()) {
        frame.title = new QLabel(title, card);
        frame.title->setObjectName(QStringLiteral("cardTitle"));
        frame.title->setTextFormat(Qt::PlainText); // a card may be titled by a battery's name
        QFont f = frame.title->font();
        f.setBold(true);
        f = scaledFont(f, 1.15);
        frame.title->setFont(f);
        frame.layout->addWidget(frame.title);
        // Only reserves one pixel of height; paintCardFrame() fills it with colour.
        frame.divider = new QWidget(card);
        frame.divider->setFixedHeight(1);
        frame.layout->addWidget(frame.divider);
    }
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    card->setGraphicsEffect(shadow);
    return frame;
}

void paintCardFrame(QFrame* card, const CardFrame& frame) {
    const ThemeColors c = themeColorsFor(card);
    QPainter p(card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(card->rect()), 12, 12);
    if (frame.divider) {
        p.setBrush(c.divider);
        // The divider is a direct child of the card, so its geometry is already in the painter's
        // coordinates.
        p.drawRect(frame.divider->geometry());
    }
}

ReadableColumn makeReadableColumn(const QString& contentName) {
    ReadableColumn column;
    // Has no parent, so it belongs to the caller until placed in one.
    column.holder = new QWidget;
    auto* centring = new QHBoxLayout(column.holder);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(column.holder);
    content->setObjectName(contentName);
    content->setMaximumWidth(820);
    centring->addStretch(1);
    // The content takes nearly all the width until it reaches its maximum, then the side stretches
    // share the rest: a 1220 wide holder leaves 200 on either side of 820.
    centring->addWidget(content, 1000);
    centring->addStretch(1);
    column.layout = new QVBoxLayout(content);
    column.layout->setContentsMargins(16, 12, 16, 20);
    column.layout->setSpacing(14);
    return column;
}

} // namespace ostreva

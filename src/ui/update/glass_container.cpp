#include "ui/update/glass_container.h"

#include "ui/update/update_button.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ostreva {

GlassContainer::GlassContainer(const QString& heading, QWidget* parent) : QFrame(parent) {
    setFixedWidth(panelWidth);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    m_heading = new QLabel(heading, this);
    m_heading->setObjectName(QStringLiteral("noticeHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    QFont f = m_heading->font();
    f.setBold(true);
    f = scaledFont(f, 1.2);
    m_heading->setFont(f);
    layout->addWidget(m_heading);
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    layout->addLayout(m_content);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
}

void GlassContainer::showError(const QString& text) {
    if (!m_error) {
        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("noticeError"));
        m_error->setTextFormat(Qt::PlainText); // the error may quote a server or the system
        m_error->setWordWrap(true);
        colourError();
        m_content->addWidget(m_error);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* close = new UpdateButton(QStringLiteral("Close"), false, this);
        close->setObjectName(QStringLiteral("noticeCloseButton"));
        connect(close, &UpdateButton::clicked, this, &GlassContainer::closeClicked);
        row->addWidget(close);
        m_content->addLayout(row);
        // Shown now rather than with the next turn of the event loop, so that the card's size
        // hint already holds them when the card is resized to it.
        m_error->show();
        close->show();
    }
    m_error->setText(text);
    layout()->activate();
}

// A deep red on the light panel, a light one on the dark: 4.5:1 or more against either.
void GlassContainer::colourError() {
    if (m_error)
        m_error->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(themeColorsFor(this).dark ? QStringLiteral("#ef9a9a") : QStringLiteral("#c62828")));
}

void GlassContainer::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        colourError();
    QFrame::changeEvent(e);
}

void GlassContainer::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // White in the light theme; in the dark theme a raised grey, so the text stays readable.
    p.setPen(QPen(c.divider, 1));
    p.setBrush(c.dark ? c.surface.lighter(130) : QColor(Qt::white));
    // Inset by half the pen width, which keeps the whole edge inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace ostreva

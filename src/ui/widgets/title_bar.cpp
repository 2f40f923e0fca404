#include "ui/widgets/title_bar.h"

#include "ui/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace ostreva {

TitleBar::TitleBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("titleBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(4);
    m_leading = new QHBoxLayout;
    m_layout->addLayout(m_leading);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("titleBarTitle"));
    m_title->setContentsMargins(8, 0, 0, 0);
    m_layout->addWidget(m_title, 1);
    applySheet();
}

void TitleBar::applySheet() {
    const QString sheet = titleBarStyleSheet(themeColorsFor(this));
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void TitleBar::setTitle(const QString& title) { m_title->setText(title); }
QString TitleBar::title() const { return m_title->text(); }

QToolButton* TitleBar::makeButton(IconFactory icon, const QString& toolTip, const QString& objectName) {
    auto* b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setProperty("class", QStringLiteral("titleAction"));
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(40, 40);
    // Focus, and its mark, only from the keyboard: a click leaves no grey circle behind.
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(icon(themeColorsFor(this).titleText));
    m_buttons.emplace_back(b, std::move(icon));
    return b;
}

QToolButton* TitleBar::setLeading(IconFactory icon, const QString& toolTip, const QString& objectName) {
    auto* b = makeButton(std::move(icon), toolTip, objectName);
    m_leading->addWidget(b);
    return b;
}

QToolButton* TitleBar::addAction(IconFactory icon, const QString& toolTip, const QString& objectName) {
    auto* b = makeButton(std::move(icon), toolTip, objectName);
    m_layout->addWidget(b);
    return b;
}

void TitleBar::addWidget(QWidget* w) { m_layout->addWidget(w); }

void TitleBar::refreshIcons() {
    const QColor c = themeColorsFor(this).titleText;
    for (auto& [button, icon] : m_buttons)
        button->setIcon(icon(c));
}

void TitleBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        applySheet();
        refreshIcons();
    }
    QWidget::changeEvent(e);
}

} // namespace ostreva

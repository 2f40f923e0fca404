#include "ui/widgets/title_bar.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace ostreva {

namespace {

// A round action of the title bar: its icon, on a faint grey disc while the pointer is over it
// and a stronger one while it has the keyboard focus. Drawn here rather than through a style
// sheet, which would put the bar and everything on it under the style-sheet style (every
// screen has a title bar, and each would pay for that when it is built and drawn).
class TitleActionButton : public QToolButton {
public:
    explicit TitleActionButton(QWidget* parent) : QToolButton(parent) { setAttribute(Qt::WA_Hover); }

protected:
    // Enter presses a focused action as Space does.
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QToolButton::keyPressEvent(e);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool focus = hasFocus();
        if (focus || (underMouse() && isEnabled())) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(127, 127, 127, focus ? 71 : 46));
            p.drawEllipse(QRectF(rect()));
        }
        const QSize s = iconSize();
        const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        icon().paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

} // namespace

// The title, in the theme's title colour. It paints that colour itself: a palette set on it
// would be put back by the style sheet of a screen with input fields when the theme changes.
class TitleLabel : public QLabel {
public:
    using QLabel::QLabel;
    bool elided = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(themeColorsFor(this).titleText);
        const QRect room = contentsRect();
        p.drawText(room, int(alignment()),
                   elided ? fontMetrics().elidedText(text(), Qt::ElideRight, room.width()) : text());
    }
};

TitleBar::TitleBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(56);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(4);
    m_leading = new QHBoxLayout;
    m_layout->addLayout(m_leading);
    m_title = new TitleLabel(title, this);
    m_title->setObjectName(QStringLiteral("titleBarTitle"));
    m_title->setTextFormat(Qt::PlainText); // screens are titled by battery names
    m_title->setContentsMargins(8, 0, 0, 0);
    QFont f = m_title->font();
    f = designFont(f, 20);
    f.setWeight(QFont::Medium);
    m_title->setFont(f);
    m_layout->addWidget(m_title, 1);
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), themeColorsFor(this).titleBar);
}

void TitleBar::setTitle(const QString& title) {
    m_title->setText(title);
    if (m_title->elided)
        m_title->setToolTip(plainToolTip(title));
}
QString TitleBar::title() const {
    return m_title->text();
}

QToolButton* TitleBar::makeButton(IconFactory icon, const QString& toolTip, const QString& objectName) {
    auto* b = new TitleActionButton(this);
    b->setObjectName(objectName);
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

void TitleBar::addWidget(QWidget* w) {
    m_layout->addWidget(w);
}

QToolButton* TitleBar::setBack(std::function<void()> onBack) {
    auto* b = setLeading(icons::back, QStringLiteral("Back"), QStringLiteral("backAction"));
    connect(b, &QToolButton::clicked, this, std::move(onBack));
    return b;
}

QToolButton* TitleBar::setHome(std::function<void()> onHome) {
    auto* b = setLeading(icons::home, QStringLiteral("Home"), QStringLiteral("homeAction"));
    connect(b, &QToolButton::clicked, this, std::move(onHome));
    return b;
}

void TitleBar::setTitleAlignment(TitleAlignment alignment) {
    if (alignment == TitleAlignment::Start) {
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    m_title->setAlignment(Qt::AlignCenter);
    if (alignment == TitleAlignment::BarCentre) {
        m_title->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < m_leading->count(); ++i) {
            auto* balance = new QWidget(this);
            balance->setFixedSize(40, 40);
            m_layout->addWidget(balance);
        }
    }
}

void TitleBar::setTitleElided(bool elided) {
    m_title->elided = elided;
    // The title gives up width rather than pushing the buttons off the bar.
    m_title->setSizePolicy(elided ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setToolTip(elided ? plainToolTip(m_title->text()) : QString());
    m_title->update();
}

void TitleBar::refreshIcons() {
    const QColor c = themeColorsFor(this).titleText;
    for (auto& [button, icon] : m_buttons)
        button->setIcon(icon(c));
}

void TitleBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        refreshIcons();
    }
    QWidget::changeEvent(e);
}

} // namespace ostreva

/*
 * Builds a panel whose clickable header shows or hides a body underneath it. A click, a key or an
 * assistive-technology press on the header just emits headerActivated with the opposite of the
 * current state; the body moves when the owner answers with setExpanded. That call flips
 * m_expanded first, because the chevron, the accessible state and the end of the animation read
 * it, then drives the body holder's maximum height between zero and its full size. Theme, hover
 * and focus changes meet in refreshColors, which rebuilds the icons and style sheets.
 */
#include "ui/widgets/expandable_panel.h"

#include "ui/widgets/accessible_widgets.h"
#include "ui/widgets/focus_order.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace ostreva {

// Shared by all panels and read on each setExpanded call; zero or less makes the body jump to its
// end state.
int ExpandablePanel::animationMs = 300;

namespace {

// The header row: a button to assistive technology, expanded or collapsed with its panel, whose
// "Press" action does what a click does.
class PanelHeader : public QWidget, public AccessibleState {
public:
    // Both callbacks reach into the owning panel, so the state is read when it is asked for and
    // there is no second copy to keep in step.
    PanelHeader(std::function<bool()> expanded, std::function<void()> press, QWidget* parent)
        : QWidget(parent), m_expanded(std::move(expanded)), m_press(std::move(press)) {}
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleStateName() const override { return accessibleName(); }
    void addAccessibleFlags(QAccessible::State& s) const override {
        s.expandable = true;
        s.expanded = m_expanded();
        s.collapsed = !s.expanded;
    }
    bool canAccessiblePress() const override { return true; }
    void accessiblePress() override { m_press(); }

private:
    std::function<bool()> m_expanded;
    std::function<void()> m_press;
};

} // namespace

ExpandablePanel::ExpandablePanel(const QString& title, IconFactory icon, QColor iconColor, QWidget* parent)
    : QWidget(parent), m_titleText(title), m_icon(std::move(icon)), m_iconColor(iconColor) {
    setObjectName(QStringLiteral("expandablePanel"));
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // object names set here and on the header are what the selectors in refreshColors match.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header =
        new PanelHeader([this] { return m_expanded; }, [this] { emit headerActivated(!m_expanded); }, this);
    m_header->setObjectName(QStringLiteral("panelHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    // Focus, and its mark, only from the keyboard: a click leaves no grey header behind.
    m_header->setFocusPolicy(Qt::TabFocus);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setAccessibleName(title);
    m_header->setMinimumHeight(56);
    m_header->installEventFilter(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(16);
    m_iconLabel = new QLabel(m_header);
    m_iconLabel->setFixedSize(24, 24);
    row->addWidget(m_iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, m_header);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setBold(true);
    f = scaledFont(f, 1.1);
    m_title->setFont(f);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("panelSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText); // subtitles quote stored values
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_chevron = new QLabel(m_header);
    m_chevron->setFixedSize(24, 24);
    row->addWidget(m_chevron);
    outer->addWidget(m_header);

    m_bodyHolder = new QWidget(this);
    m_bodyHolder->setObjectName(QStringLiteral("panelBody"));
    m_bodyLayout = new QVBoxLayout(m_bodyHolder);
    m_bodyLayout->setContentsMargins(16, 4, 16, 16);
    // Matches the initial m_expanded of false. setExpanded(false) returns early on a new panel, so
    // the closed state has to be set up here.
    m_bodyHolder->setMaximumHeight(0);
    m_bodyHolder->hide();
    // The body's controls follow the header in the Tab chain, however late they are made.
    m_bodyHolder->installEventFilter(this);
    outer->addWidget(m_bodyHolder);

    m_anim = new QPropertyAnimation(m_bodyHolder, "maximumHeight", this);
    m_anim->setEasingCurve(QEasingCurve::InOutCubic);
    // Runs when an animation reaches its end, not when stop() cuts it short. An open body loses
    // its height cap so that it can grow with its content later; a closed one is hidden only now,
    // since hiding it sooner would cut the movement off.
    connect(m_anim, &QPropertyAnimation::finished, this, [this] {
        if (m_expanded)
            m_bodyHolder->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            m_bodyHolder->hide();
    });
    refreshColors();
}

void ExpandablePanel::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString ExpandablePanel::subtitle() const {
    return m_subtitle->text();
}

void ExpandablePanel::setBody(QWidget* body) {
    // deleteLater keeps the old body alive until control is back in the event loop, so a control
    // inside it may be what triggers the replacement.
    if (m_body)
        m_body->deleteLater();
    m_body = body;
    m_bodyLayout->addWidget(body);
}

void ExpandablePanel::setExpanded(bool expanded, bool animate) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // A running animation would go on writing maximumHeight and undo the values set below.
    m_anim->stop();
    refreshColors();
    // A panel that is not on screen, for example under a hidden parent, takes the end state at
    // once.
    const bool run = animate && animationMs > 0 && isVisible();
    if (expanded) {
        m_bodyHolder->show();
        if (!run) {
            m_bodyHolder->setMaximumHeight(QWIDGETSIZE_MAX);
            return;
        }
        m_anim->setStartValue(0);
        // The target includes the body layout's margins: a body hinting 180 high gives 4 + 180 +
        // 16, so the cap runs from 0 to 200 before the finished handler lifts it.
        m_anim->setEndValue(qMax(1, m_bodyHolder->sizeHint().height()));
    } else {
        if (!run) {
            m_bodyHolder->setMaximumHeight(0);
            m_bodyHolder->hide();
            return;
        }
        // Starts from the height shown now, so a body caught half open closes from there. The
        // maximum height would not do: it is QWIDGETSIZE_MAX once the panel is fully open.
        m_anim->setStartValue(m_bodyHolder->height());
        m_anim->setEndValue(0);
    }
    m_anim->setDuration(animationMs);
    m_anim->start();
}

bool ExpandablePanel::eventFilter(QObject* watched, QEvent* event) {
    // A LayoutRequest follows content being added to the body or changing size, so controls made
    // long after the panel are still chained behind the header. The event itself is passed on.
    if (watched == m_bodyHolder && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        focusorder::followLayout(m_header, m_bodyHolder);
    if (watched == m_header) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Acting on the release lets the user back out of a click by dragging off the header
            // before letting go. Returning true ends the event's handling here.
            if (me->button() == Qt::LeftButton && m_header->rect().contains(me->position().toPoint())) {
                emit headerActivated(!m_expanded);
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                emit headerActivated(!m_expanded);
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
                   event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            refreshColors();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Icons and sheets hold colours computed earlier, so they do not follow a new palette or style by
// themselves.
void ExpandablePanel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        refreshColors();
    QWidget::changeEvent(e);
}

void ExpandablePanel::refreshColors() {
    if (m_refreshing)
        return; // style sheets set below announce a change of their own
    m_refreshing = true;
    const ThemeColors c = themeColorsFor(this);
    m_iconLabel->setPixmap(m_icon(m_iconColor).pixmap(24, 24));
    const QColor chevron = c.subtleText;
    m_chevron->setPixmap(
        (m_expanded ? icons::chevronUp(chevron) : icons::chevronDown(chevron)).pixmap(24, 24));
    const QString subtitleSheet = QStringLiteral("color: %1;").arg(c.subtleText.name());
    if (m_subtitle->styleSheet() != subtitleSheet)
        m_subtitle->setStyleSheet(subtitleSheet);
    const bool hot = m_header->hasFocus() || m_header->underMouse();
    QColor hover = c.text;
    // Focus wins over hover: a header with both gets the text colour at 0.07 opacity, one merely
    // under the pointer 0.04.
    hover.setAlphaF(m_header->hasFocus() ? 0.07 : 0.04);
    const QString sheet =
        (QStringLiteral(
             "QWidget#expandablePanel { background: %1; border: 1px solid %2; border-radius: 10px; }"
             "QWidget#panelHeader { background: %3; border-radius: 10px; }")
             .arg(c.surface.name(), c.divider.name(),
                  hot ? QStringLiteral("rgba(%1,%2,%3,%4)")
                            .arg(hover.red())
                            .arg(hover.green())
                            .arg(hover.blue())
                            .arg(hover.alphaF())
                      : QStringLiteral("transparent")));
    // Setting a style sheet makes Qt restyle the panel and its children, so an unchanged one is
    // skipped; this method runs on every hover and focus change of the header.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    m_refreshing = false;
}

} // namespace ostreva

/*
 * Overlays an up and a down button on a scroll area and drives its vertical scroll bar directly.
 * refresh() asks the callback whether the arrows are wanted, then styles, shows and places them;
 * the event filter calls it again when the page or the parent is resized. A press runs one
 * immediate step and then a repeating timer, whose non-null pointer is the whole "holding" state.
 * Apart from the arrows, the keyboard handler stores the scroll offset on opening and animates
 * back to it on closing.
 */
#include "ui/settings/settings_scroll_arrows.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ostreva {

namespace {
constexpr int kArrowSize = 54;
constexpr int kIconSize = 46;
constexpr int kGap = 10;
constexpr int kEdgeMargin = 8;
} // namespace

SettingsScrollArrows::SettingsScrollArrows(QScrollArea* page, std::function<bool()> shouldShow,
                                           QWidget* parent)
    : QWidget(parent), m_page(page), m_shouldShow(std::move(shouldShow)) {
    setObjectName(QStringLiteral("settingsScrollArrows"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(kGap);
    m_up = makeArrow(-1);
    m_down = makeArrow(+1);
    col->addWidget(m_up);
    col->addWidget(m_down);
    // The size is fixed at 54 by 118 pixels (two arrows of 54 and a gap of 10), so place() can
    // rely on width() and height() before the widget is first shown.
    setFixedSize(kArrowSize, 2 * kArrowSize + kGap);
    hide();
    m_page->installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);

    // Only a platform with an on-screen keyboard reports its rectangle.
    QInputMethod* input = QGuiApplication::inputMethod();
    // The rectangle signal can come repeatedly while the keyboard stays open, so the handler has
    // to cope with the same state reported twice. A keyboard with an empty rectangle counts as
    // closed.
    connect(input, &QInputMethod::keyboardRectangleChanged, this, [this, input] {
        onKeyboardVisibilityChanged(input->isVisible() && input->keyboardRectangle().height() > 0);
    });
}

bool SettingsScrollArrows::shouldShow(int windowWidth, std::optional<int> expandedPanelIndex,
                                      int configCount) {
    // The width limit is exclusive: 899 with panel 1 and 5 configurations gives true, 900 gives
    // false. An empty optional never equals 1, so with no panel expanded the result is false.
    return windowWidth < 900 && expandedPanelIndex == 1 && configCount >= 5;
}

QToolButton* SettingsScrollArrows::makeArrow(int direction) {
    auto* b = new QToolButton(this);
    b->setObjectName(direction < 0 ? QStringLiteral("scrollArrowUp") : QStringLiteral("scrollArrowDown"));
    b->setAccessibleName(direction < 0 ? QStringLiteral("Scroll up") : QStringLiteral("Scroll down"));
    b->setFixedSize(kArrowSize, kArrowSize);
    b->setIconSize(QSize(kIconSize, kIconSize));
    b->setCursor(Qt::PointingHandCursor);
    // Without focus a press leaves the keyboard focus in the field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::pressed, this, [this, direction] { _startBatteryHoldScroll(direction); });
    // Released, or the press moved off the arrow.
    connect(b, &QToolButton::released, this, &SettingsScrollArrows::_stopBatteryHoldScroll);
    return b;
}

QToolButton* SettingsScrollArrows::_batteryScrollArrowButton(int direction) const {
    return direction < 0 ? m_up : m_down;
}

void SettingsScrollArrows::refresh() {
    // Calling an empty std::function throws, so it is tested first; with no callback the arrows
    // stay hidden.
    const bool wanted = m_shouldShow && m_shouldShow();
    if (!wanted)
        _stopBatteryHoldScroll();
    const ThemeColors c = themeColorsFor(this);
    const QString sheet =
        QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; }"
                       "QToolButton:pressed { background: %4; }")
            .arg(c.dark ? QStringLiteral("rgba(48,48,48,230)") : QStringLiteral("rgba(255,255,255,235)"),
                 c.dark ? QStringLiteral("#555555") : QStringLiteral("#c8c8c8"),
                 QString::number(kArrowSize / 2),
                 c.dark ? QStringLiteral("#3d3d3d") : QStringLiteral("#e3eefb"));
    // Setting a style sheet makes Qt restyle the button even when the text is the same, and
    // refresh() runs on each watched resize, so an unchanged sheet is skipped.
    for (QToolButton* b : {m_up, m_down}) {
        if (b->styleSheet() != sheet)
            b->setStyleSheet(sheet);
    }
    m_up->setIcon(icons::boldArrowUp(c.primary));
    m_down->setIcon(icons::boldArrowDown(c.primary));
    setVisible(wanted);
    if (wanted) {
        place();
        raise();
    }
}

void SettingsScrollArrows::place() {
    const QRect area = m_page->geometry();
    // The bool factor counts the scroll bar's width only while the bar is visible. Both rectangles
    // are relative to a parent widget, so the page and the arrows must share one. For a page at
    // 0,0 of 800 by 600 with no bar, x is 799 - 54 - 8 = 737 and y is (600 - 118) / 2 = 241.
    move(area.right() - width() - kEdgeMargin -
             m_page->verticalScrollBar()->width() * m_page->verticalScrollBar()->isVisible(),
         area.top() + (area.height() - height()) / 2);
}

bool SettingsScrollArrows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == m_page || watched == parent()))
        refresh();
    else if (event->type() == QEvent::Hide && watched == parent())
        _stopBatteryHoldScroll();
    // Returning false lets the watched widget handle its event as usual; the filter only observes.
    return false;
}

void SettingsScrollArrows::_startBatteryHoldScroll(int direction) {
    // Ends an earlier hold first, so that two timers never run together. With the default steps,
    // holding the down arrow moves 80 pixels at once and 40 more per 60 ms: 200 pixels after three
    // ticks.
    _stopBatteryHoldScroll();
    _scrollPageBy(direction * firstStep);
    m_holdTimer = new QTimer(this);
    m_holdTimer->setInterval(holdInterval);
    connect(m_holdTimer, &QTimer::timeout, this,
            [this, direction] { _scrollPageBy(direction * repeatStep); });
    m_holdTimer->start();
}

void SettingsScrollArrows::_stopBatteryHoldScroll() {
    if (!m_holdTimer)
        return;
    m_holdTimer->stop();
    // The stop may be reached from inside the timer's own timeout, where a direct delete would
    // destroy the sender while it is still emitting. Clearing the pointer at once makes
    // isHolding() false without waiting for the deletion.
    m_holdTimer->deleteLater();
    m_holdTimer = nullptr;
}

void SettingsScrollArrows::_scrollPageBy(int pixels) {
    if (!m_page->isVisible())
        return;
    QScrollBar* bar = m_page->verticalScrollBar();
    // An up step is negative: from value 30 a step of -80 gives -50, which ends at a minimum of 0.
    bar->setValue(std::clamp(bar->value() + pixels, bar->minimum(), bar->maximum()));
}

void SettingsScrollArrows::onKeyboardVisibilityChanged(bool visible) {
    QScrollBar* bar = m_page->verticalScrollBar();
    // Only a change of state acts. A repeated "visible" must not overwrite the offset, because the
    // page may have scrolled since the keyboard opened.
    if (visible && !m_keyboardVisible) {
        if (m_page->isVisible())
            m_rememberedOffset = bar->value();
    } else if (!visible && m_keyboardVisible) {
        const int target = m_rememberedOffset;
        // Runs from the event loop, after the current signal has been handled. The target is a
        // copy, so a keyboard that reopens before then cannot change it, and the call is dropped
        // if this widget is destroyed first.
        QTimer::singleShot(0, this, [this, bar, target] {
            if (!m_page->isVisible())
                return;
            // The animation belongs to the bar and deletes itself when it stops. The scroll bar
            // bounds the values it is given, so a target beyond the end of a page that has become
            // shorter stops at that end.
            auto* anim = new QPropertyAnimation(bar, "value", bar);
            anim->setDuration(300);
            anim->setEasingCurve(QEasingCurve::OutCubic);
            anim->setStartValue(bar->value());
            anim->setEndValue(target);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    m_keyboardVisible = visible;
}

} // namespace ostreva

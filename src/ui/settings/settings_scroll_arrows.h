#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QScrollArea;
class QTimer;
class QToolButton;

namespace ostreva {

// The up and down arrows over the right edge of a long settings page: pressing one scrolls the
// page at once and then keeps scrolling while it is held. Also returns the page to where it was
// after an on-screen keyboard has closed (only where Qt reports such a keyboard).
class SettingsScrollArrows : public QWidget {
    Q_OBJECT
public:
    // `page` is the scrolled page; `shouldShow` says whether the arrows are wanted now.
    SettingsScrollArrows(QScrollArea* page, std::function<bool()> shouldShow, QWidget* parent);

    // The rule for showing the arrows: a window narrower than 900 pixels, the panel in
    // position 1 expanded and at least 5 configurations.
    static bool shouldShow(int windowWidth, std::optional<int> expandedPanelIndex, int configCount);

    // Shows or hides the arrows after a change of the page and keeps them in place.
    void refresh();

    // The arrow for direction -1 (up) or +1 (down).
    QToolButton* _batteryScrollArrowButton(int direction) const;
    void _startBatteryHoldScroll(int direction);
    void _stopBatteryHoldScroll();
    // Moves the page by `pixels`, clamped to its extent, without animation; nothing while the
    // page is not shown.
    void _scrollPageBy(int pixels);
    bool isHolding() const { return m_holdTimer != nullptr; }

    // The first step of a press, and the step repeated every holdInterval while held.
    int firstStep = 80;
    int repeatStep = 40;
    std::chrono::milliseconds holdInterval{60};

    // The on-screen keyboard opened (true) or closed (false).
    void onKeyboardVisibilityChanged(bool visible);
    int rememberedOffset() const { return m_rememberedOffset; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* makeArrow(int direction);
    void place();

    QScrollArea* m_page;
    std::function<bool()> m_shouldShow;
    QToolButton* m_up;
    QToolButton* m_down;
    QTimer* m_holdTimer = nullptr;
    int m_rememberedOffset = 0;
    bool m_keyboardVisible = false;
};

} // namespace ostreva

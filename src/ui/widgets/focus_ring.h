#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ostreva {

class FocusRingMark;

// One focus mark for every control of the program: a ring drawn just outside the control that
// has the keyboard focus, in the theme's focus colour (3:1 or more against the screens' and
// cards' backgrounds in both themes). It shows while the keyboard is in use, from the first key
// press, and goes with the next mouse click, so a clicked button wears no ring.
// Many of our controls paint themselves or carry style sheets that leave no room for the style's
// own focus frame; one mark drawn above them keeps them all alike.
class FocusRing : public QObject {
    Q_OBJECT
public:
    // Installs the one ring on the application (once; later calls do nothing).
    static void install();
    // The control the ring is drawn around now, or nullptr when it is hidden.
    static QWidget* markedWidget();
    // The ring's colour in a theme.
    static QColor colour(bool dark);
    // How far outside the control the ring lies, and how wide it is.
    static constexpr int gap = 1;
    static constexpr int width = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QObject* parent);
    void follow(QWidget* now);
    void place();
    void watchAncestors(bool on);

    bool m_keyboard = false;
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    QPointer<FocusRingMark> m_mark;
};

} // namespace ostreva

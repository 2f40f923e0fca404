#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace ostreva {

// The notifications a screen receives from the toolkit about the application and its window,
// under the names the screens log them by:
//   the application's state (active, inactive, hidden) and its window being minimised;
//   "didChangePlatformBrightness"     the platform's theme changed (QEvent::ThemeChange on the window);
//   "didChangeTextScaleFactor"        the application font changed (QEvent::ApplicationFontChange);
//   "didChangeAccessibilityFeatures"  an assistive technology attached or left;
//   "didChangeLocales"                the system locale changed (QEvent::LocaleChange);
//   "didPopRoute"                     the platform's back action (back key, Alt+Left, back mouse button).
// It only reports: every event goes on to the screen unhandled. Desktop Qt has no events for
// memory pressure or for route information pushed by the platform.
class ScreenObserver : public QObject, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit ScreenObserver(QWidget* screen);
    ~ScreenObserver() override;

signals:
    void lifecycleStateChanged(Qt::ApplicationState state);
    void notification(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void accessibilityActiveChanged(bool active) override;

    QWidget* m_screen;
    QPointer<QWidget> m_window; // the screen's window, watched for minimising
};

} // namespace ostreva

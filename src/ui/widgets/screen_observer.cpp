#include "ui/widgets/screen_observer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace ostreva {

// The screen is the parent, so the observer is deleted with it.
ScreenObserver::ScreenObserver(QWidget* screen) : QObject(screen), m_screen(screen) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ScreenObserver::lifecycleStateChanged);
    screen->installEventFilter(this);
    QAccessible::installActivationObserver(this);
}

ScreenObserver::~ScreenObserver() {
    QAccessible::removeActivationObserver(this);
}

void ScreenObserver::accessibilityActiveChanged(bool) {
    emit notification(QStringLiteral("didChangeAccessibilityFeatures"));
}

bool ScreenObserver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_screen) {
        switch (event->type()) {
        case QEvent::Show:
            // The window exists now: watch it for being minimised.
            if (QWidget* window = m_screen->window(); window != m_window) {
                if (m_window)
                    m_window->removeEventFilter(this);
                m_window = window;
                if (window != m_screen)
                    window->installEventFilter(this);
            }
            break;
        case QEvent::ApplicationFontChange:
            emit notification(QStringLiteral("didChangeTextScaleFactor"));
            break;
        case QEvent::LocaleChange:
            emit notification(QStringLiteral("didChangeLocales"));
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton)
                emit notification(QStringLiteral("didPopRoute"));
            break;
        case QEvent::KeyPress:
            // The back key.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back)
                emit notification(QStringLiteral("didPopRoute"));
            break;
        case QEvent::ShortcutOverride: {
            // Alt+Left as browsers and file managers have it: the navigator's shortcut takes
            // its key press, so it is seen on its way to the shortcut.
            const auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->key() == Qt::Key_Left && ke->modifiers() == Qt::AltModifier)
                emit notification(QStringLiteral("didPopRoute"));
            break;
        }
        default:
            break;
        }
    }
    if (watched == m_window) {
        // The platform's theme change reaches windows only, not the widgets inside them.
        if (event->type() == QEvent::ThemeChange)
            emit notification(QStringLiteral("didChangePlatformBrightness"));
        else if (event->type() == QEvent::WindowStateChange && m_window->isMinimized())
            emit lifecycleStateChanged(Qt::ApplicationHidden);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostreva

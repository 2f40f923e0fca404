#pragma once

#include <QWidget>
#include <QWindow>

namespace ostreva {

// Whether a widget can be seen now: shown, in a window that is neither minimised nor covered
// up. Animations run only then.
inline bool isOnScreen(const QWidget* widget) {
    if (!widget || !widget->isVisible())
        return false;
    const QWidget* w = widget->window();
    if (w->isMinimized())
        return false;
    const QWindow* h = w->windowHandle();
    return h && h->isExposed();
}

} // namespace ostreva

/*
 * Keeps screens in a QStackedWidget, where the last index is the top, and builds them from
 * factories registered by route name. Whichever method takes a screen out, removeScreen does the
 * work: it forgets the name, schedules the deletion and emits screenPopped. That signal resumes
 * the coroutines waiting in popped, which is how the task from push completes. A route must be
 * registered before it is used, or create returns nullptr and the stack stays as it is.
 */
#include "ui/widgets/navigator.h"

#include "core/log.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>

namespace ostreva {

namespace {
constexpr const char* kNavigatorProperty = "ostreva_navigator";
}

Navigator::Navigator(QStackedWidget* stack, QObject* parent) : QObject(parent), m_stack(stack) {
    // Lets of() find this navigator from any widget inside the stack; stored as QObject* because
    // of() reads that type back.
    m_stack->setProperty(kNavigatorProperty, QVariant::fromValue<QObject*>(this));
    // One place serves every screen. A sheet inside a screen that closes on its own keys takes
    // them first by accepting their ShortcutOverride.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(keys, m_stack);
        // Fires only while the focus is in the stack or below it, one more reason to focus each
        // new top screen.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { closeTop(); });
    }
}

QWidget* Navigator::host() const {
    return m_stack;
}

Navigator* Navigator::of(const QWidget* w) {
    // Starts at the widget itself, and the nearest marked ancestor wins, so nested stacks each
    // answer with their own navigator.
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kNavigatorProperty);
        if (v.isValid())
            return qobject_cast<Navigator*>(v.value<QObject*>());
    }
    return nullptr;
}

void Navigator::registerRoute(const QString& name, Factory factory) {
    // Registering a name again replaces its earlier factory.
    m_routes.insert(name, std::move(factory));
}

void Navigator::registerRoute(const QString& name, std::function<QWidget*()> factory) {
    registerRoute(name, Factory([factory = std::move(factory)](const RouteArgs&) { return factory(); }));
}

QWidget* Navigator::create(const QString& routeName, const RouteArgs& args) {
    auto it = m_routes.constFind(routeName);
    if (it == m_routes.constEnd()) {
        qCWarning(lcUi).noquote() << QStringLiteral("[Navigator] Unknown route: ") + routeName;
        return nullptr;
    }
    return (*it)(args);
}

namespace {

// The screen now on top takes the focus, as a pushed one does. Left to Qt, the focus of a screen
// that goes away passes to the first button of the screen it uncovers, which then wears a focus
// mark although the user clicked.
void focusScreen(QWidget* screen) {
    if (screen)
        screen->setFocus();
}

} // namespace

void Navigator::adopt(QWidget* screen, const QString& routeName) {
    if (m_prepare)
        m_prepare(screen);
    m_names.insert(screen, routeName);
}

QCoro::Task<> Navigator::push(QWidget* screen, const QString& routeName) {
    if (!screen)
        co_return;
    // The name is only a reference, so it must not be read after the co_await, when the caller's
    // string may be gone.
    adopt(screen, routeName);
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    screen->setFocus();
    emit screenPushed(screen);
    emit topChanged(screen);
    // If a slot of the signals above already popped the screen, this completes at once.
    co_await popped(screen);
}

QCoro::Task<> Navigator::pushNamed(const QString& routeName) {
    // The temporary arguments last until this call returns; the factory has run by then, as
    // neither overload is a coroutine.
    return pushNamed(routeName, RouteArgs{});
}

QCoro::Task<> Navigator::pushNamed(const QString& routeName, const RouteArgs& args) {
    return push(create(routeName, args), routeName);
}

QCoro::Task<> Navigator::popped(QWidget* screen) {
    // Waits for the one screenPopped(screen). A direct connection that disconnects itself,
    // not a queued signal awaiter: several screens popped in one go (popUntilNamed) queue
    // several calls, and the later ones would reach an awaiter that is already gone.
    struct Awaiter {
        Navigator* nav;
        QWidget* screen;
        QMetaObject::Connection conn;
        // Without this check, a screen that has already left would be awaited forever, since its
        // signal has passed.
        bool await_ready() const { return nav->m_stack->indexOf(screen) < 0; }
        void await_suspend(std::coroutine_handle<> handle) {
            conn = QObject::connect(nav, &Navigator::screenPopped, nav, [this, handle](QWidget* gone) {
                if (gone != screen)
                    return;
                QObject::disconnect(conn);
                // Resumed once the pop has finished, as before.
                QMetaObject::invokeMethod(
                    nav, [handle] { handle.resume(); }, Qt::QueuedConnection);
            });
        }
        void await_resume() const {}
    };
    if (!screen)
        co_return;
    co_await Awaiter{this, screen, {}};
}

void Navigator::removeScreen(QWidget* screen) {
    m_stack->removeWidget(screen);
    // The key is a raw pointer: a leftover entry could give its name to a later widget at the same
    // address.
    m_names.remove(screen);
    screen->hide();
    // Deferred, because the screen's own button may be what is closing it, and screenPopped still
    // passes the pointer.
    screen->deleteLater();
    emit screenPopped(screen);
}

bool Navigator::pop() {
    if (m_stack->count() <= 1)
        return false;
    QWidget* screen = top();
    removeScreen(screen);
    // With three screens, index 2 is gone and the count is 2, so index 1 is shown.
    m_stack->setCurrentIndex(m_stack->count() - 1);
    focusScreen(top());
    emit topChanged(top());
    return true;
}

bool Navigator::closeTop() {
    if (m_stack->count() <= 1)
        return false;
    QWidget* screen = top();
    auto* back = screen->findChild<QAbstractButton*>(QStringLiteral("backAction"));
    // isHidden asks about the button itself, so one inside a hidden parent still counts.
    if (back && !back->isHidden() && back->isEnabled()) {
        back->click();
        // Reports the click as handled, even if the screen chooses to stay open.
        return true;
    }
    return pop();
}

void Navigator::replace(QWidget* screen, const QString& routeName) {
    if (!screen)
        return;
    // Taken before the new screen is added, as top() would then return the new one.
    QWidget* old = top();
    adopt(screen, routeName);
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    if (old)
        removeScreen(old);
    focusScreen(screen);
    emit screenPushed(screen);
    emit topChanged(screen);
}

bool Navigator::replaceScreen(QWidget* old, QWidget* screen, const QString& routeName) {
    const int at = old ? m_stack->indexOf(old) : -1;
    if (!screen || at < 0)
        return false;
    // Must be read before the insert and removal change which screen is last.
    const bool wasTop = old == top();
    adopt(screen, routeName);
    // Pushes the old screen up one place: replacing B in [A, B] gives [A, N, B], then [A, N].
    m_stack->insertWidget(at, screen);
    if (wasTop)
        m_stack->setCurrentWidget(screen);
    removeScreen(old);
    if (wasTop)
        focusScreen(screen);
    emit screenPushed(screen);
    if (wasTop)
        emit topChanged(screen);
    return true;
}

bool Navigator::replaceScreenNamed(QWidget* old, const QString& routeName, const RouteArgs& args) {
    // Checked before the factory runs, so that no screen is built without a place to go.
    if (!old || m_stack->indexOf(old) < 0)
        return false;
    QWidget* screen = create(routeName, args);
    if (!screen)
        return false;
    return replaceScreen(old, screen, routeName);
}

void Navigator::replaceNamed(const QString& routeName, const RouteArgs& args) {
    replace(create(routeName, args), routeName);
}

void Navigator::popUntilNamed(const QString& routeName) {
    int found = -1;
    // Searches from the top down, so the nearest of several screens with the same name is kept.
    for (int i = m_stack->count() - 1; i >= 0; --i) {
        if (m_names.value(m_stack->widget(i)) == routeName) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        // Created before the stack is emptied, so an unknown route leaves the current screens in
        // place.
        QWidget* screen = create(routeName);
        if (!screen)
            return;
        while (m_stack->count() > 0)
            removeScreen(m_stack->widget(m_stack->count() - 1));
        m_names.insert(screen, routeName);
        m_stack->addWidget(screen);
        m_stack->setCurrentWidget(screen);
        focusScreen(screen);
        emit screenPushed(screen);
        emit topChanged(screen);
        return;
    }
    // With four screens and found = 1, indexes 3 and 2 go, top first, each with its own
    // screenPopped.
    while (m_stack->count() - 1 > found)
        removeScreen(m_stack->widget(m_stack->count() - 1));
    m_stack->setCurrentIndex(found);
    focusScreen(top());
    emit topChanged(top());
}

QString Navigator::routeNameOf(const QWidget* screen) const {
    return m_names.value(screen);
}

QWidget* Navigator::top() const {
    // Uses the last index rather than the current widget, as the two can differ midway through a
    // change.
    return m_stack->count() ? m_stack->widget(m_stack->count() - 1) : nullptr;
}

int Navigator::depth() const {
    return m_stack->count();
}

} // namespace ostreva

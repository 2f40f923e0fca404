#pragma once

#include "ui/widgets/route_args.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QStackedWidget;
class QWidget;

namespace ostreva {

// Screens stacked in the window, with named routes that take arguments. Pushing gives back a
// task that completes when the pushed screen is popped, so "when that screen closes, reload"
// is one co_await.
// Popped screens are deleted, which aborts whatever they still had in flight.
// Esc and Alt+Left close the screen on top (closeTop), whichever screen it is.
class Navigator : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const RouteArgs&)>;

    explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);
    // The widget screens live in: factories make their screens its children, so that a pushed
    // screen is not re-styled for a new parent.
    QWidget* host() const;
    // Called with every screen before it is shown (the root gives screens their style sheet).
    void setScreenPreparer(std::function<void(QWidget*)> prepare) { m_prepare = std::move(prepare); }

    void registerRoute(const QString& name, Factory factory);
    // A route whose screen takes no arguments.
    void registerRoute(const QString& name, std::function<QWidget*()> factory);
    bool hasRoute(const QString& name) const { return m_routes.contains(name); }

    // Pushes a screen on top and shows it. The task completes when that screen is popped.
    QCoro::Task<> push(QWidget* screen, const QString& routeName = {});
    // No default argument for `args`: GCC 12 destroys a default argument's temporary twice when
    // the call stands in a co_await inside a coroutine, so the empty arguments are made here.
    QCoro::Task<> pushNamed(const QString& routeName);
    QCoro::Task<> pushNamed(const QString& routeName, const RouteArgs& args);
    // Replaces the top screen (deleting it) by another.
    void replace(QWidget* screen, const QString& routeName = {});
    // Replaces one given screen (deleting it) by another at the same place in the stack; the new
    // screen is shown only when the old one was on top. False when `old` is not in the stack.
    bool replaceScreen(QWidget* old, QWidget* screen, const QString& routeName = {});
    // As replaceScreen, with a new screen of a named route; false (and nothing changed) when the
    // route is unknown or `old` is not in the stack.
    bool replaceScreenNamed(QWidget* old, const QString& routeName, const RouteArgs& args = {});
    void replaceNamed(const QString& routeName, const RouteArgs& args = {});
    // Pops the top screen unless it is the only one. Returns whether a screen was popped.
    bool pop();
    // What Esc and Alt+Left do on every screen: a pushed screen closes as its "Back" button
    // closes it (the button runs the screen's own way out), or is popped when it has none. The
    // home screen stays.
    bool closeTop();
    // Pops until the top screen shows routeName; when no screen in the stack does, replaces
    // the whole stack by a new screen of that route.
    void popUntilNamed(const QString& routeName);

    // The route name a screen was shown under, empty for an unnamed screen or one not shown.
    QString routeNameOf(const QWidget* screen) const;
    QWidget* top() const;
    int depth() const;
    // Completes when the screen has been popped (at once if it is not in the stack).
    QCoro::Task<> popped(QWidget* screen);

    // The navigator that shows a widget (searched up its parents), or nullptr.
    static Navigator* of(const QWidget* w);

signals:
    void screenPushed(QWidget* screen);
    void screenPopped(QWidget* screen);
    void topChanged(QWidget* screen);

private:
    // A screen about to enter the stack under a route name: prepared and named.
    void adopt(QWidget* screen, const QString& routeName);
    QWidget* create(const QString& routeName, const RouteArgs& args = {});
    void removeScreen(QWidget* screen);

    QStackedWidget* m_stack;
    std::function<void(QWidget*)> m_prepare;
    QHash<QString, Factory> m_routes;
    QHash<const QWidget*, QString> m_names;
};

} // namespace ostreva

#include "ui/widgets/key_navigation.h"

#include "ui/widgets/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>

#include <algorithm>

namespace ostreva {

namespace {

bool g_installed = false;

// The buttons next to `b` that form one group with it, in reading order.
QList<QAbstractButton*> groupOf(QAbstractButton* b, bool& choice) {
    QList<QAbstractButton*> members;
    choice = false;
    if (qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b))
        return members; // the style moves between these itself
    QWidget* parent = b->parentWidget();
    if (!parent)
        return members;
    const auto usable = [](QAbstractButton* m) { return m->isVisible() && m->isEnabled(); };
    if (b->isCheckable()) {
        // Choice buttons: an exclusive group, or checkable push buttons side by side.
        if (QButtonGroup* group = b->group(); group && group->exclusive()) {
            for (QAbstractButton* m : group->buttons())
                if (usable(m))
                    members << m;
        } else if (qobject_cast<QPushButton*>(b)) {
            int on = 0;
            for (auto* m : parent->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (m->isCheckable() && usable(m)) {
                    members << m;
                    on += m->isChecked() ? 1 : 0;
                }
            // Toggles that may be on together are no set of choices: an arrow must not switch one.
            if (on > 1)
                members.clear();
        }
        choice = true;
    } else {
        // Rows: siblings of the same kind.
        for (auto* m : parent->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (m->metaObject() == b->metaObject() && usable(m))
                members << m;
    }
    if (members.size() < 2)
        return {};
    std::sort(members.begin(), members.end(), [](QAbstractButton* x, QAbstractButton* y) {
        const QPoint px = x->mapToGlobal(QPoint(0, 0)), py = y->mapToGlobal(QPoint(0, 0));
        return px.y() + x->height() / 2 < py.y()   ? true
               : py.y() + y->height() / 2 < px.y() ? false
                                                   : px.x() < py.x();
    });
    return members;
}

bool stacked(const QList<QAbstractButton*>& rows) {
    for (int i = 1; i < rows.size(); ++i)
        if (rows[i]->mapToGlobal(QPoint(0, 0)).y() <
            rows[i - 1]->mapToGlobal(QPoint(0, rows[i - 1]->height())).y())
            return false;
    return true;
}

// A sheet laid over a whole screen (not part of its layout) hides the screen: while the focus is
// in it, Tab and Shift+Tab stay in it.
QWidget* sheetAround(QWidget* focus) {
    for (QWidget* w = focus; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* screen = w->parentWidget();
        if (!screen || screen->isWindow() || !Navigator::of(screen) ||
            !qobject_cast<QStackedWidget*>(screen->parentWidget()))
            continue;
        const bool laidOut = screen->layout() && screen->layout()->indexOf(w) >= 0;
        if (!laidOut && w->isVisible() && w->geometry() == screen->rect())
            return w;
    }
    return nullptr;
}

bool takesTab(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus);
}

// Moves the focus to the next control inside `sheet`, scrolled into sight as Tab does.
bool tabWithin(QWidget* sheet, QWidget* from, bool forward) {
    QWidget* next = from;
    for (int guard = 0; guard < 10000; ++guard) {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        if (!next || next == from)
            return false;
        // The sheet itself takes the focus only as it opens.
        if (next != sheet && sheet->isAncestorOf(next) && takesTab(next)) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            for (QWidget* w = next->parentWidget(); w && w != sheet; w = w->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(w))
                    area->ensureWidgetVisible(next);
            return true;
        }
    }
    return false;
}

} // namespace

void KeyNavigation::install() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (g_installed || !app)
        return;
    g_installed = true;
    app->installEventFilter(new KeyNavigation(app));
}

QAbstractButton* KeyNavigation::neighbour(QAbstractButton* from, int key) {
    bool choice = false;
    const QList<QAbstractButton*> members = groupOf(from, choice);
    const int at = int(members.indexOf(from));
    if (at < 0)
        return nullptr;
    int step = 0;
    if (choice) {
        if (key == Qt::Key_Left || key == Qt::Key_Up)
            step = -1;
        else if (key == Qt::Key_Right || key == Qt::Key_Down)
            step = 1;
    } else if (stacked(members)) {
        if (key == Qt::Key_Up)
            step = -1;
        else if (key == Qt::Key_Down)
            step = 1;
    }
    if (step == 0)
        return nullptr;
    // At either end of the set the focus stays (it does not leave the list by an arrow).
    return members[std::clamp(at + step, 0, int(members.size()) - 1)];
}

namespace {

// The chosen one of the set of choices `b` belongs to, when that is another button.
QAbstractButton* chosenInstead(QAbstractButton* b) {
    QAbstractButton* chosen = nullptr;
    if (QButtonGroup* group = b->group(); group && group->exclusive())
        chosen = group->checkedButton();
    else if (b->autoExclusive() && b->parentWidget()) {
        for (auto* m : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (m->autoExclusive() && m->isChecked())
                chosen = m;
    }
    return chosen && chosen != b && chosen->isVisible() && chosen->isEnabled() ? chosen : nullptr;
}

} // namespace

bool KeyNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Tab into a set of choices lands on the one chosen, as in a group of radio buttons.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* b = qobject_cast<QAbstractButton*>(watched);
        if (b && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
            if (QAbstractButton* chosen = chosenInstead(b)) {
                // The button takes its focus in first (Qt then leaves only it in the Tab chain of
                // its set), and hands it on: the chosen one takes the set's place in the chain.
                static_cast<QObject*>(b)->event(event);
                chosen->setFocus(reason);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    if (auto* e = static_cast<QKeyEvent*>(event); e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        auto* focus = qobject_cast<QWidget*>(watched);
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::ShiftModifier;
        const bool editsTabs = qobject_cast<QPlainTextEdit*>(watched) || qobject_cast<QTextEdit*>(watched);
        if (focus && focus->hasFocus() && mods == Qt::NoModifier && !editsTabs) {
            if (QWidget* sheet = sheetAround(focus)) {
                const bool forward = e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier);
                if (tabWithin(sheet, focus, forward))
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return QObject::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!e->isAutoRepeat())
            button->animateClick();
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        QAbstractButton* next = neighbour(button, key);
        if (!next)
            return QObject::eventFilter(watched, event);
        if (next == button)
            return true;
        if (next->isCheckable())
            next->click(); // a choice is made by moving to it
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostreva

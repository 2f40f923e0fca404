/*
 * Gathers the Tab-focusable widgets of a container by walking its layouts depth first, then links
 * them one after another behind a given widget. The `seen` set keeps a widget reached both through
 * a layout and as a child from being chained twice.
 */
#include "ui/widgets/focus_order.h"

#include <QLayout>
#include <QList>
#include <QSet>
#include <QWidget>

namespace ostreva::focusorder {

namespace {

void collect(QWidget* w, QList<QWidget*>& out, QSet<QWidget*>& seen);

void collectLayout(QLayout* layout, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            collect(w, out, seen);
        else if (QLayout* inner = item->layout())
            collectLayout(inner, out, seen);
    }
}

void collect(QWidget* w, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    if (w->isWindow() || seen.contains(w))
        return;
    seen.insert(w);
    // A widget with a focus proxy passes its focus on, so it is no stop itself; its children are
    // still searched.
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
        out << w;
    if (QLayout* layout = w->layout())
        collectLayout(layout, out, seen);
    // Children outside any layout (overlays) after those in it.
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collect(child, out, seen);
}

} // namespace

QWidget* followLayout(QWidget* first, QWidget* container) {
    QList<QWidget*> controls;
    QSet<QWidget*> seen{first};
    if (QLayout* layout = container->layout())
        collectLayout(layout, controls, seen);
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collect(child, controls, seen);
    QWidget* previous = first;
    for (QWidget* w : std::as_const(controls)) {
        // Tab order can only link widgets of one window.
        if (w->window() != first->window())
            continue;
        // Links already in place are left alone, which keeps repeated calls cheap.
        if (previous->nextInFocusChain() != w)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return previous;
}

} // namespace ostreva::focusorder

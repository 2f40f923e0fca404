#include "ui/widgets/accessible_widgets.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <cmath>

namespace ostreva {

namespace {

class DrawnWidgetAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    DrawnWidgetAccessible(QWidget* w, const AccessibleState* state)
        : QAccessibleWidget(w, state->accessibleRole()) {}

    QString text(QAccessible::Text t) const override {
        // A name set on the widget by its screen wins, as for any other widget.
        const AccessibleState* state = drawnState();
        if (!state)
            return QAccessibleWidget::text(t);
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return state->accessibleStateName();
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return state->accessibleStateDescription();
        if (t == QAccessible::Value) {
            if (const auto v = state->accessibleStateValue())
                return QString::number(std::lround(*v));
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const AccessibleState* st = drawnState())
            st->addAccessibleFlags(s);
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (const AccessibleState* st = drawnState(); st && st->canAccessiblePress())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (auto* st = const_cast<AccessibleState*>(drawnState()); st && st->canAccessiblePress())
                st->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && drawnState() && drawnState()->accessibleStateValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read only: the value is what the battery reports.
    QVariant currentValue() const override {
        const auto v = drawnState() ? drawnState()->accessibleStateValue() : std::nullopt;
        return v ? QVariant(double(std::lround(*v))) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    // Looked up at each question: a widget being destroyed is no longer one of ours, and then
    // answers as a plain widget.
    const AccessibleState* drawnState() const {
        return isValid() ? dynamic_cast<const AccessibleState*>(widget()) : nullptr;
    }
};

QAccessibleInterface* drawnWidgetFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (const auto* state = dynamic_cast<const AccessibleState*>(w))
        return new DrawnWidgetAccessible(w, state);
    return nullptr;
}

} // namespace

void installAccessibleWidgets() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(drawnWidgetFactory);
}

void announceAccessibleChange(QWidget* w, bool valueChanged) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent named(w, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    if (valueChanged) {
        if (const auto* state = dynamic_cast<const AccessibleState*>(w)) {
            if (const auto v = state->accessibleStateValue()) {
                QAccessibleValueChangeEvent changed(w, double(std::lround(*v)));
                QAccessible::updateAccessibility(&changed);
            }
        }
    }
}

} // namespace ostreva

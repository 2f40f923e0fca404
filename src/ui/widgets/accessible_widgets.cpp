/*
 * Answers assistive technology's questions about widgets whose content is drawn and so cannot be
 * read by Qt itself. Once the factory is installed, Qt passes it the objects that need an
 * interface, and it picks one by the widget's AccessibleState base, its class name or a property.
 * Apart from the role, the interface keeps nothing of the widget's state and asks at each query,
 * so a widget that changes has to announce it for listeners to ask again.
 */
#include "ui/widgets/accessible_widgets.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QLocale>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace ostreva {

namespace {

// Carries the value interface for every drawn widget, but interface_cast() hands it out only while
// the widget reports a value, so a status dot is not presented as a gauge.
class DrawnWidgetAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    DrawnWidgetAccessible(QWidget* w, const AccessibleState* state)
        : QAccessibleWidget(w, state->accessibleRole()) {}

    QString text(QAccessible::Text t) const override {
        // A name set on the widget by its screen wins, as for any other widget.
        const AccessibleState* state = drawnState();
        // Null once the widget is being destroyed, so this check comes before any use of the
        // state.
        if (!state)
            return QAccessibleWidget::text(t);
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return state->accessibleStateName();
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return state->accessibleStateDescription();
        // 56.5 is read as "57"; without a value the base class answers.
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
            // Asked again here, because the widget may have changed since its actions were listed.
            // The cast is needed as drawnState() gives a const pointer and a press changes the
            // widget.
            if (auto* st = const_cast<AccessibleState*>(drawnState()); st && st->canAccessiblePress())
                st->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters: the value interface is the second base, so its address differs from
        // that of the object, and the caller gets only a void pointer.
        if (t == QAccessible::ValueInterface && drawnState() && drawnState()->accessibleStateValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read only: the value is what the battery reports.
    QVariant currentValue() const override {
        // With no value the answer is an empty variant, since 0 would pass for a reading.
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

// The clear button Qt puts in a text field shows only an icon: it is named by what it does.
class FieldClearButtonAccessible : public QAccessibleWidget {
public:
    explicit FieldClearButtonAccessible(QWidget* w)
        : QAccessibleWidget(w, QAccessible::Button, QStringLiteral("Clear text")) {}
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // click() takes the button's normal path, so the field clears as it does under the
            // mouse.
            if (auto* b = qobject_cast<QAbstractButton*>(widget()))
                b->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// Marks a widget whose drawing comes from elsewhere as a chart; its name is its summary.
const char* const kChartProperty = "ostrevaAccessibleChart";

// Qt owns the interface returned; null lets it go on to other factories.
QAccessibleInterface* drawnWidgetFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (const auto* state = dynamic_cast<const AccessibleState*>(w))
        return new DrawnWidgetAccessible(w, state);
    // Tested by name because the class is private to Qt.
    if (w->inherits("QLineEditIconButton"))
        return new FieldClearButtonAccessible(w);
    if (w->property(kChartProperty).toBool())
        return new QAccessibleWidget(w, QAccessible::Chart);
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
                // Rounded as in currentValue(), so 79.6 is both announced and read back as 80.
                QAccessibleValueChangeEvent changed(w, double(std::lround(*v)));
                QAccessible::updateAccessibility(&changed);
            }
        }
    }
}

void setAccessibleChartSummary(QWidget* chart, const QString& summary) {
    if (!chart)
        return;
    // Marked before the name is set: that can make Qt create the interface, and the factory must
    // find the mark by then.
    chart->setProperty(kChartProperty, true);
    if (chart->accessibleName() == summary)
        return;
    // Setting the name tells assistive technology of the change.
    chart->setAccessibleName(summary);
}

// Lines "Power" 5 W and "Charge" 80 %, without decimals, end the sentence with ", latest: Power 5
// W, Charge 80%".
QString chartSummary(const QString& title, const QDateTime& from, const QDateTime& to,
                     const QString& timeFormat, const std::vector<ChartLatestValue>& latest) {
    const QLocale locale;
    QString text = title + QStringLiteral(" from ") + locale.toString(from, timeFormat) +
                   QStringLiteral(" to ") + locale.toString(to, timeFormat);
    if (latest.empty())
        return text + QStringLiteral(", no readings");
    text += QStringLiteral(", latest:");
    bool first = true;
    for (const ChartLatestValue& v : latest) {
        text += (first ? QStringLiteral(" ") : QStringLiteral(", ")) + v.name + QLatin1Char(' ') +
                locale.toString(v.value, 'f', v.decimals);
        if (!v.unit.isEmpty())
            text += (v.unit == QStringLiteral("%") ? QString() : QStringLiteral(" ")) + v.unit;
        first = false;
    }
    return text;
}

} // namespace ostreva

#pragma once

#include <QAccessible>
#include <QString>
#include <optional>
#include <vector>

class QDateTime;
class QWidget;

namespace ostreva {

// A drawn widget that tells assistive technology what it shows. The factory installed by
// installAccessibleWidgets() gives every widget that implements this an interface whose name,
// description, role and value come from here, read afresh whenever they are asked for.
class AccessibleState {
public:
    virtual ~AccessibleState() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    virtual QString accessibleStateName() const = 0;
    virtual QString accessibleStateDescription() const { return {}; }
    // A value on 0…100 (the gauge), none for the others.
    virtual std::optional<double> accessibleStateValue() const { return std::nullopt; }
    // Flags beyond the widget's own (expanded, collapsed).
    virtual void addAccessibleFlags(QAccessible::State&) const {}
    // A widget that acts when pressed (a panel header) offers the "Press" action.
    virtual bool canAccessiblePress() const { return false; }
    virtual void accessiblePress() {}
};

// Installs the factory once; the application root calls it.
void installAccessibleWidgets();

// Tells assistive technology that `w`'s name (and value) changed. Widgets call it only when the
// spoken text changes (the whole percent, the state), not at every frame.
void announceAccessibleChange(QWidget* w, bool valueChanged = false);

// A chart drawn by a library of its own (the history chart): assistive technology sees it as a
// chart named by `summary`. Announced when the summary changes.
void setAccessibleChartSummary(QWidget* chart, const QString& summary);

// The latest value of one line of a chart, as it is spoken: "Power 2155 W".
struct ChartLatestValue {
    QString name;
    double value = 0;
    int decimals = 0;
    QString unit;
};

// What a chart shows in one sentence: its title, the range on its time axis (in `timeFormat`)
// and the latest value of each line, or that it has no readings in that range.
QString chartSummary(const QString& title, const QDateTime& from, const QDateTime& to,
                     const QString& timeFormat, const std::vector<ChartLatestValue>& latest);

} // namespace ostreva

#pragma once

#include "core/battery_insights.h"
#include "ui/widgets/accessible_widgets.h"

#include <QWidget>

#include <vector>

namespace ostreva {

// The energy of each day as a pair of bars, charged (up) and discharged (down), with the
// largest day's figure on the scale. Drawn in the colours of the theme in place.
class DailyEnergyChart : public QWidget, public AccessibleState {
    Q_OBJECT
public:
    explicit DailyEnergyChart(QWidget* parent = nullptr);

    void setDays(std::vector<insights::DayEnergy> days);
    const std::vector<insights::DayEnergy>& days() const { return m_days; }
    QSize sizeHint() const override { return {600, 200}; }

    // The days shown and the newest day's figures, for a screen reader.
    QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }
    QString accessibleStateName() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<insights::DayEnergy> m_days;
};

} // namespace ostreva

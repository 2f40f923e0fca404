#pragma once

#include "core/battery_insights.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace ostreva {

// Each cell's mean difference from the cells' mean at low charge, one bar per cell (up: above
// the mean, down: under it), the weakest cell's bar in the theme's error colour and the others
// in its primary colour, the cell numbers underneath. Drawn in the colours of the theme in place.
class CellDeviationChart : public QWidget {
    Q_OBJECT
public:
    explicit CellDeviationChart(QWidget* parent = nullptr);

    void setCells(std::vector<insights::CellStanding> cells, std::optional<int> weakest);
    const std::vector<insights::CellStanding>& cells() const { return m_cells; }
    QSize sizeHint() const override { return {600, 140}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<insights::CellStanding> m_cells;
    std::optional<int> m_weakest;
};

} // namespace ostreva

/*
 * Paints signed cell deviations as bars on either side of a zero line. setCells replaces the data
 * and asks for a repaint; paintEvent then works out the scale, the label margin and the slot width
 * from the stored cells and the widget's current size, so no geometry is kept between paints. A
 * cell without a deviation keeps its slot but gets no bar.
 */
#include "ui/health/cell_deviation_chart.h"

#include "ui/widgets/theme.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostreva {

CellDeviationChart::CellDeviationChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("healthCellChart"));
    setMinimumHeight(120);
}

void CellDeviationChart::setCells(std::vector<insights::CellStanding> cells, std::optional<int> weakest) {
    m_cells = std::move(cells);
    m_weakest = weakest;
    update();
}

void CellDeviationChart::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = fontMetrics();
    // The largest absolute deviation sets both ends of the scale: -12 and +4 give a top of 12, so
    // one bar fills its half and the other a third of it.
    double top = 0;
    for (const auto& cell : m_cells)
        if (cell.meanLowDeviationMv)
            top = std::max(top, std::abs(*cell.meanLowDeviationMv));
    top = std::max(top, 5.0); // a few millivolts do not fill the height
    const QString topText = QLocale().toString(top, 'f', 0);
    const QString above = QStringLiteral("+") + topText + QStringLiteral(" mV");
    const QString below = QStringLiteral("-") + topText + QStringLiteral(" mV");
    // As wide as the widest label: "+" is wider than "-" in many fonts.
    const int labelW = std::max({fm.horizontalAdvance(QStringLiteral("-000 mV")), fm.horizontalAdvance(above),
                                 fm.horizontalAdvance(below)}) +
                       8;
    const QRectF plot = QRectF(rect()).adjusted(labelW, 6, -6, -fm.height() - 6);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    const double mid = plot.center().y();
    const double half = plot.height() / 2;

    p.setPen(c.subtleText);
    p.drawText(QRectF(0, plot.top(), labelW - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter, above);
    p.drawText(QRectF(0, plot.bottom() - fm.height(), labelW - 6, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, below);
    p.drawText(QRectF(0, mid - fm.height() / 2.0, labelW - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0"));
    p.setPen(QPen(c.divider, 1));
    p.drawLine(QPointF(plot.left(), mid), QPointF(plot.right(), mid));
    // The scale and the zero line are already drawn, so an empty chart shows those alone; the slot
    // width below must not divide by zero cells.
    if (m_cells.empty())
        return;

    const double slotW = plot.width() / double(m_cells.size());
    const double barW = std::max(2.0, slotW * 0.6);
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const auto& cell = m_cells[i];
        const double x = plot.left() + double(i) * slotW;
        if (cell.meanLowDeviationMv) {
            // h keeps the sign: with top 20 and half 50, -8 gives h = -20, drawn from mid 20
            // pixels down. As y grows downwards, a positive bar has to start at mid - h.
            const double h = *cell.meanLowDeviationMv / top * half;
            p.setPen(Qt::NoPen);
            // An empty m_weakest equals no cell number, so without a weakest cell the bars share
            // the primary colour.
            p.setBrush(m_weakest == cell.cell ? c.error : c.primary);
            p.drawRect(QRectF(x + (slotW - barW) / 2, h > 0 ? mid - h : mid, barW, std::abs(h)));
        }
        // Every cell's number, or every other one when they crowd.
        if (slotW >= fm.horizontalAdvance(QStringLiteral("00")) + 2 || i % 2 == 0) {
            p.setPen(m_weakest == cell.cell ? c.error : c.subtleText);
            p.drawText(QRectF(x, plot.bottom() + 4, slotW, fm.height()), Qt::AlignCenter,
                       QString::number(cell.cell));
        }
    }
}

} // namespace ostreva

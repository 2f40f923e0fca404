#pragma once

#include "core/battery_insights.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QTimeZone>
#include <QWidget>

#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace ostreva {

class CellDeviationChart;
class DailyEnergyChart;

// What one battery's local history says about its health, over the last 30 days, 90 days or
// all of it: energy in and out per day with the totals and the round-trip efficiency, the
// equivalent full cycles, the cell delta at the top of the charge and its trend, heat and cold
// charging, and the usable capacity where a full-to-knee discharge shows it. Opened from the
// detail screen with the battery's entry and its set capacity; the rows come through the
// application's history service when the screen opens.
class HealthPage : public QWidget {
    Q_OBJECT
public:
    enum class Range { Days30, Days90, All };

    HealthPage(UiContext& ctx, const RouteArgs& args, QWidget* parent = nullptr);

    void setRange(Range r);
    Range range() const { return m_range; }
    // The zone whose calendar days the figures use (the system's by default).
    void setTimeZone(const QTimeZone& zone);
    // Reads the rows again and works everything out.
    void reload();
    // Shows these rows (one battery, any order) as if the history held them up to `nowMs`.
    void showRows(std::vector<history::HistoryRow> rows, qint64 nowMs);
    const DailyEnergyChart* energyChart() const { return m_chart; }
    const CellDeviationChart* cellChart() const { return m_cellChart; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void rebuild();
    void applyColors();
    void showWeakCell(const std::vector<history::HistoryRow>& rows);
    QCoro::Task<> exportCsv();
    QLabel* addLine(QWidget* parent, const QString& objectName);
    QString when(qint64 ms, const char* format) const;

    UiContext& m_ctx;
    QString m_code;
    std::optional<double> m_capacityAh;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    Range m_range = Range::Days30;
    qint64 m_nowMs = 0;
    std::vector<history::HistoryRow> m_allRows;
    QByteArray m_dailyCsv; // the daily table of the range shown

    QButtonGroup* m_rangeButtons;
    DailyEnergyChart* m_chart;
    QLabel* m_legend;
    QLabel* m_totals;
    QLabel* m_cycles;
    QLabel* m_balance;
    QLabel* m_balanceWarning;
    QLabel* m_heat;
    QLabel* m_cold;
    QLabel* m_capacity;
    QLabel* m_weakest;
    CellDeviationChart* m_cellChart;
    QLabel* m_weakestTrend;
    QLabel* m_weakestTop;
    QPushButton* m_exportButton;
    std::vector<QLabel*> m_headings;
};

} // namespace ostreva

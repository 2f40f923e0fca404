#pragma once

#include "core/history_rules.h"
#include "core/json.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace ostreva {

class HistoryChartView;

// The stored history of one battery as a chart: the last 6 hours, 24 hours, 7 days or 30 days;
// state of charge, power, cell delta or the temperatures, alone or beside the state of charge;
// a break in the line wherever the battery was not connected. The range shown can be saved as
// CSV, and a saved CSV read back in (a history moved from another computer). Opened from the detail screen
// with the battery's configuration entry; it reads the history through the application's history service, and
// only while it is open.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    enum class Range { Hours6, Hours24, Days7, Days30 };
    enum class Series { Soc, Power, CellDelta, Temperatures };

    HistoryPage(UiContext& ctx, const RouteArgs& args, QWidget* parent = nullptr);
    ~HistoryPage() override;

    static qint64 rangeMs(Range r);

    void setRange(Range r);
    void setSeries(Series s, bool withSoc);
    Range range() const { return m_range; }
    QString uniqueCode() const { return m_code; }
    // The chart library's model of the chart drawn (null when the chart plug-in is missing).
    QObject* chartModel() const;
    // Lines drawn for the data (one per connected stretch and quantity) in the last reload.
    int drawnLines() const { return m_drawnLines; }
    // The bar that shows how far an import is (visible while one runs).
    QProgressBar* importProgress() const { return m_importProgress; }
    // Reloads the range ending now and redraws.
    void reload();

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuildChart();
    void applyColors();
    QCoro::Task<> _exportCsv();
    QCoro::Task<> _importCsv();

    UiContext& m_ctx;
    QString m_code;
    QString m_name;
    Range m_range = Range::Hours24;
    Series m_series = Series::Soc;
    bool m_withSoc = false;
    qint64 m_fromMs = 0;
    qint64 m_toMs = 0;
    qint64 m_bucketMs = 0;
    std::vector<history::HistoryRow> m_rows;
    int m_drawnLines = 0;
    qint64 m_lastLiveReload = 0;

    QButtonGroup* m_rangeButtons;
    QComboBox* m_seriesBox;
    QCheckBox* m_withSocBox;
    QPushButton* m_exportButton;
    QPushButton* m_importButton;
    // How far an import is, shown while it runs.
    QProgressBar* m_importProgress;
    QWidget* m_view; // the chart, or a note saying why there is none
    HistoryChartView* m_chart = nullptr;
    QLabel* m_emptyNote;
};

} // namespace ostreva

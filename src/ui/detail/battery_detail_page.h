#pragma once

#include "core/json.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace ostreva {

class DetailCellList;
struct DetailBarItem;
class DetailNavItem;
class DetailPoller;
class DetailSectionCard;
class PowerFlowIndicator;
class RadialGauge;
class TitleBar;

// Everything the newest reading of one battery holds: gauge, power flow, estimate, grouped
// readings, every cell, temperatures, error code and firmware, with its own 10-second polling
// loop (DetailPoller). Opened from the home screen with the battery's position; its bottom bar
// opens the screens of detailBarItems().
class BatteryDetailPage : public QWidget {
    Q_OBJECT
public:
    BatteryDetailPage(UiContext& ctx, int index, QWidget* parent = nullptr);
    ~BatteryDetailPage() override;

    // Shows the detail screen of the battery at `index` (its route) on top of the current screen,
    // or in its place when `replace` is set; completes when the detail screen is closed.
    static QCoro::Task<> open(UiContext& ctx, int index, bool replace);

    DetailPoller& poller() const { return *m_poller; }
    // The full title ("Battery - 12A"); the title bar may show it cut with an ellipsis.
    QString title() const { return m_title; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void buildDataView();
    void refresh();
    void refreshTitle();
    void refreshDataView();
    void refreshColors();

    QCoro::Task<> _openSettings();
    void _openUpgrade(bool withUniqueCode);
    void _openParameters();
    // An item of the bottom bar: its message, or its screen.
    void openBarItem(const DetailBarItem& item);

    UiContext& m_ctx;
    std::unique_ptr<DetailPoller> m_poller;
    QString m_title;

    TitleBar* m_titleBar;
    QToolButton* m_upgradeAction;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    QScrollArea* m_dataView;
    QWidget* m_messageView;
    QLabel* m_messageText;
    QLabel* m_messageNote;

    QLabel* m_lastUpdate;
    QLabel* m_lastUpdateNote;
    QLabel* m_healthWarning; // what the recent history warns about
    RadialGauge* m_gauge;
    PowerFlowIndicator* m_powerFlow;
    QLabel* m_estimateHeading;
    QLabel* m_estimateText;
    DetailSectionCard* m_unitCard;
    DetailSectionCard* m_cellCard;
    DetailCellList* m_cellList;
    DetailSectionCard* m_capacityCard;
    QLabel* m_runtimeHeading;
    QLabel* m_runtime;
    DetailSectionCard* m_temperatureCard;
    QPushButton* m_parametersButton;
    DetailSectionCard* m_errorsCard;
    QLabel* m_firmware;
    QPushButton* m_upgradeButton;

    // The bottom bar's items, in the order of detailBarItems().
    std::vector<DetailNavItem*> m_barItems;
    // Value labels of the reading rows, by reading key ("grid" for the grid current row).
    QHash<QString, QLabel*> m_values;
};

} // namespace ostreva

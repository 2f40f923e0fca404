#pragma once

#include "core/fleet_summary.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ostreva {

class AppServices;
class FleetPoller;

// The home screen's own state: the System Overview panel and selection, the grid voltage, the
// startup option and the single-battery jump. It shows what the application's fleet poller
// publishes (the poller runs whatever screens are shown), reloads the settings on the screen's
// life events, and recomputes the System Overview figures at the end of every cycle.
//
// "Still shown" below means: the object is alive and dispose() has not been called.
class MainScreenState : public QObject {
    Q_OBJECT
public:
    // Where the home screen is, as its navigator sees it.
    enum class Placement {
        onTopAtHome,    // the screen on top, shown under the route "/"
        onTopElsewhere, // on top, under another route
        covered,        // another screen is on top of it
    };

    explicit MainScreenState(AppServices& app, QObject* parent = nullptr);
    ~MainScreenState() override;

    FleetPoller& poller() const;
    bool isShown() const { return m_shown; }
    bool isSummaryPanelExpanded() const { return m_isSummaryPanelExpanded; }
    bool openOverviewOnStartup() const { return m_openOverviewOnStartup; }
    bool hasAutoNavigated() const { return m_hasAutoNavigated; }
    const QString& gridVoltage() const { return m_gridVoltage; }
    const QStringList& summaryBatteryIds() const { return m_summaryBatteryIds; }
    const FleetSummary& summary() const { return m_summary; }
    Placement placement() const { return m_placement; }

    // The screen tells where it is whenever that changes.
    void setPlacement(Placement p);

    // --- screen life events ---
    // Creation of the home screen: log, arrange the update check after the first frame and
    // start the full reload.
    void initState();
    // Removal of the home screen: nothing it shows changes any more. The fleet poller goes on.
    void dispose();
    // The screen object was rebuilt by its parent: full reload.
    void didUpdateWidget();
    // Application lifecycle: only "active" (resumed) reloads.
    void onApplicationStateChanged(Qt::ApplicationState state);

    // --- what the user does on the screen ---
    // Expands or collapses the System Overview panel.
    void setSummaryPanelExpanded(bool expanded);
    // A System Overview selection was saved: shown at once and stored; the figures follow at
    // the end of the next cycle.
    void setSummarySelection(const QStringList& ids);
    // The single-battery jump could not be made (the screen was covered in the meantime): the
    // rule applies again when the screen is shown again.
    void singleBatteryJumpDeferred();

    // --- operations ---
    QCoro::Task<> _loadAllSettingsAndInitialize();
    QCoro::Task<> _loadBatteryConfigsAndReevaluate();
    QCoro::Task<> _loadStartupSettings();
    QCoro::Task<> _loadGridVoltage();
    QCoro::Task<> _loadSummarySelection();
    // Recomputes the System Overview figures from the published lists.
    void _calculateSummary();

signals:
    // Something the screen shows as a whole changed: redraw.
    void changed();
    // A battery answered: its card changed.
    void readingChanged(int index);
    // A cycle ended and the System Overview figures were recomputed.
    void cycleFinished();
    // The configurations and per-battery lists were reloaded; their length may have changed.
    void configsReloaded();
    // Exactly one battery is configured: the screen should replace itself by the detail
    // screen of that configuration position.
    void singleBatteryJumpRequested(int index);
    // The screen is up (after its first frame): the desktop update check may start.
    void updateCheckDue();

private:
    bool applySingleBatteryRule(const QString& logText);

    AppServices& m_app;
    bool m_shown = true;
    Placement m_placement = Placement::onTopAtHome;
    QString m_gridVoltage;
    QStringList m_summaryBatteryIds;
    bool m_isSummaryPanelExpanded = false;
    bool m_openOverviewOnStartup = false;
    bool m_hasAutoNavigated = false;
    FleetSummary m_summary;
    // The stored settings changed while another screen covered this one: showing it again
    // reloads them all.
    bool m_reloadWhenShown = false;
};

} // namespace ostreva

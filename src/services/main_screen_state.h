#pragma once

#include "core/json.h"
#include "core/sensor_map.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace ostreva {

class AppServices;

// The state of the home screen and its fleet polling loop: every configured battery is polled
// in turn, the newest usable reading of each is kept with its connection flag and reading
// time, the System Overview figures are recomputed after each cycle and the readings are
// handed to the alert check. The home screen owns one, redraws from its signals, and calls
// initState() when it is created and dispose() when it is removed.
//
// "Still shown" below means: the object is alive and dispose() has not been called.
class MainScreenState : public QObject {
    Q_OBJECT
public:
    explicit MainScreenState(AppServices& app, QObject* parent = nullptr);
    ~MainScreenState() override;

    // --- state (read by the home screen) ---
    // Index-aligned with app.batteryConfigs after every reload; an empty map until the first
    // usable reading.
    std::vector<SensorMap> _batteryData;
    std::vector<bool> _batteryConnected;
    std::vector<std::optional<QDateTime>> _lastUpdate;
    QPointer<QTimer> _fetchTimer; // the pending start of the next cycle
    bool _isFetching = false;
    QString _gridVoltage;
    QStringList _summaryBatteryIds;
    bool _isSummaryPanelExpanded = false;
    bool _openOverviewOnStartup = false;
    bool _hasAutoNavigated = false;
    bool _hasSummaryData = false;
    double _summaryAvgVoltage = 0;
    double _summaryTotalCurrent = 0;
    double _summaryTotalPower = 0;
    double _summaryGridCurrent = 0;
    double _summaryAvgSoc = 0;
    // With the figures: how many configurations are selected, and how many of them are in the
    // figures (connected, with a reading).
    int _summarySelectedCount = 0;
    int _summaryReportingCount = 0;

    // --- tunables and hand-overs ---
    // Gap from the end of one cycle to the start of the next.
    std::chrono::milliseconds period{10000};
    // Limit for one battery's request; on expiry the reply counts as status 599.
    std::chrono::milliseconds fetchDeadline{7000};
    // The clock for refresh stamps and reading times (any time zone; reading times are kept
    // in local time). UTC by default: it needs no time-zone lookup per request.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // The alert check, awaited once per cycle with the readings and the configurations.
    // Empty: nothing is called. It may run after this object is gone (a cycle running when the
    // screen goes still has its check), so it must not refer to the screen.
    std::function<QCoro::Task<>(const std::vector<SensorMap>&, const std::vector<Json>&)> checkRules;
    // The desktop update check, started once after the first frame (not awaited). Empty:
    // only the log line.
    std::function<void()> checkForUpdate;
    // Whether the home screen is shown under the route "/" and is the screen on top (the
    // single-battery jump happens only then). Empty: it is.
    std::function<bool()> isShownAtHomeRoute;

    bool isShown() const { return m_shown; }

    // --- screen life events ---
    // Creation of the home screen: log, arrange the update check after the first frame and
    // start the full reload.
    void initState();
    // Removal of the home screen: stop polling. A running cycle finishes, publishes nothing,
    // schedules nothing; its alert check still runs on the last published readings.
    void dispose();
    // The screen object was rebuilt by its parent: full reload.
    void didUpdateWidget();
    // Application lifecycle: only "active" (resumed) reloads.
    void onApplicationStateChanged(Qt::ApplicationState state);
    // Expands or collapses the System Overview panel.
    void setSummaryPanelExpanded(bool expanded);

    // --- operations ---
    QCoro::Task<> _loadAllSettingsAndInitialize();
    QCoro::Task<> _loadBatteryConfigsAndReevaluate();
    void _startDataFetching();
    void _stopDataFetching();
    void _scheduleNextFetch(std::chrono::milliseconds delay);
    // One cycle; also the pull-to-refresh action. Returns at once while a cycle runs.
    QCoro::Task<> _fetchDataForAllBatteries();
    void _initializeBatteryStates();
    QCoro::Task<> _loadStartupSettings();
    QCoro::Task<> _loadGridVoltage();
    QCoro::Task<> _loadSummarySelection();
    // Recomputes the System Overview figures from the published lists.
    void _calculateSummary();

signals:
    // Something the screen shows changed: redraw.
    void stateChanged();
    // The three per-battery lists were published after battery `index` answered.
    void batteryUpdated(int index);
    void cycleStarted();
    // The cycle is over (after the alert check).
    void cycleFinished();
    // The configurations and per-battery lists were reloaded; their length may have changed.
    void configsReloaded();
    // The System Overview figures (and the end-of-cycle publication) changed.
    void summaryChanged();
    // Exactly one battery is configured: the screen should replace itself by the detail
    // screen of that configuration position.
    void singleBatteryJumpRequested(int index);

private:
    bool applySingleBatteryRule(const QString& logText);
    QCoro::Task<> runScheduledCycle();
    void publish(const std::vector<bool>& connected, const std::vector<std::optional<QDateTime>>& times);

    AppServices& m_app;
    bool m_shown = true;
    // Polling was started and not stopped since: a finishing cycle schedules its follow-up only then.
    bool m_pollingWanted = false;
    // Bumped whenever the per-battery lists are re-created with a new length.
    quint64 m_listGeneration = 0;
    // The running cycle is awaiting its alert check.
    bool m_awaitingCheck = false;
};

} // namespace ostreva

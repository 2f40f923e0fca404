#pragma once

#include "core/endpoints.h"
#include "core/json.h"
#include "core/sensor_map.h"

#include <QBasicTimer>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostreva {

class BatteryConfigStore;
class HttpClient;

// The fleet polling loop: every configured battery is polled in turn, the newest usable
// reading of each is kept with its connection flag and reading time. Each answer is published
// at once (readingChanged), and the readings are handed on after every cycle (cycleFinished).
//
// One poller serves the application and runs from its construction to its end, whatever screens
// are shown and while the window is hidden: it follows the stored configurations (every load of
// them, and every write the configuration store announces) and restarts when they change. A
// holder (a test, a benchmark) may take it over with hold(); once its holder has let go
// (release) nothing is published and nothing is scheduled.
class FleetPoller : public QObject {
    Q_OBJECT
public:
    FleetPoller(BatteryConfigStore& store, HttpClient& http, Endpoints endpoints, QObject* parent = nullptr);
    ~FleetPoller() override;

    // --- the per-battery lists, index-aligned with the configurations after every reload ---
    // An empty map until the first usable reading. A value the battery did not report (a "nan"
    // word, the sentinel whole or fractional, null) is held as null.
    const std::vector<SensorMap>& batteryData() const { return m_batteryData; }
    // For each battery, the keys of its published reading that hold no real value (a "nan" word
    // or the not-available marker): the keys its map holds as null.
    const std::vector<QSet<QString>>& absentKeys() const { return m_absentKeys; }
    const std::vector<bool>& batteryConnected() const { return m_batteryConnected; }
    const std::vector<std::optional<QDateTime>>& lastUpdate() const { return m_lastUpdate; }
    bool isFetching() const { return m_isFetching; }
    // The published readings as a cycle hands them on: each with the configuration it belongs
    // to and whether its battery answered in the cycle that ended last (or is running).
    std::vector<BatteryReading> cycleReadings() const;
    // The pending start of the next cycle, or nullptr.
    QTimer* fetchTimer() const { return m_fetchTimer; }

    // --- tunables ---
    // Gap from the end of one cycle to the start of the next.
    static constexpr std::chrono::milliseconds kDefaultPeriod{10000};
    std::chrono::milliseconds period() const { return m_period; }
    void setPeriod(std::chrono::milliseconds p) { m_period = p; }
    // Limit for one battery's request; on expiry the reply counts as status 599.
    std::chrono::milliseconds fetchDeadline() const { return m_fetchDeadline; }
    void setFetchDeadline(std::chrono::milliseconds d) { m_fetchDeadline = d; }
    // The clock for refresh stamps and reading times (any time zone; reading times are kept in
    // local time). UTC by default: it needs no time-zone lookup per request.
    QDateTime now() const { return m_clock(); }
    void setClock(std::function<QDateTime()> clock) {
        m_clock = std::move(clock);
        m_lastWallMs = m_clock().toMSecsSinceEpoch();
    }

    // --- the holder ---
    // A holder takes the loop over from now on: the per-battery lists start empty for it.
    // A previous holder is let go first.
    void hold(const QObject* holder);
    // The holder is gone: polling stops; a running cycle is abandoned (its request aborted),
    // publishes nothing and schedules nothing, and its end-of-cycle signal is emitted now with
    // the readings published last. Nothing happens when `holder` no longer holds the poller.
    void release(const QObject* holder);
    bool isHeldBy(const QObject* holder) const { return holder && m_holder == holder; }

    // --- staleness, sleep and network changes ---
    // A reading older than this (two cycles: twice the period plus the last cycle's duration)
    // is stale.
    std::chrono::milliseconds staleAfter() const;
    // For each battery, whether its reading was taken before the computer last slept and no
    // fresh one has arrived since; index-aligned with the other lists.
    const std::vector<bool>& fromBeforeSleep() const { return m_fromBeforeSleep; }
    // How old battery i's reading is when it counts as stale; none while it is fresh.
    std::optional<qint64> staleAgeSecs(std::size_t i) const;
    // The monotonic clock (milliseconds) that the wall clock (setClock) is held against: the
    // computer has slept when the wall clock ran well ahead of it between two checks.
    void setMonotonicClock(std::function<qint64()> clock);
    // How often the two clocks are compared; a coarse timer, so that it adds few wake-ups.
    static constexpr std::chrono::milliseconds kDefaultWakeCheckInterval{5000};
    void setWakeCheckInterval(std::chrono::milliseconds interval);
    // Compares the clocks now (the check timer calls it). After a sleep every reading counts
    // as stale until its battery answers again, and the next cycle starts at once.
    void checkForWake();
    // The network came back: the next cycle starts at once.
    void networkRestored();

    // --- operations ---
    void _startDataFetching();
    void _stopDataFetching();
    void _scheduleNextFetch(std::chrono::milliseconds delay);
    // One cycle; also the pull-to-refresh action. Returns at once while a cycle runs.
    QCoro::Task<> _fetchDataForAllBatteries();
    void _initializeBatteryStates();
    // Publishes one battery's state as an answer in a cycle does (readingChanged follows);
    // for a source of readings other than the loop, such as a test. Its unreported values are
    // made null as the loop's are. Positions beyond the lists are ignored.
    void publishReading(int index, SensorMap reading, bool connected, std::optional<QDateTime> time);

protected:
    void timerEvent(QTimerEvent* event) override;

signals:
    void cycleStarted();
    // Battery `index` answered: the three per-battery lists were published.
    void readingChanged(int index);
    // After the last battery of a cycle (and its final publication), once per cycle; carries
    // the readings published last, index-aligned with the configurations.
    void cycleFinished(const std::vector<SensorMap>& readings);
    // The per-battery lists were re-created; their length may have changed. (A reload that only
    // reorders the configurations moves each battery's state with its configuration's id.)
    void listsReset();
    // The computer woke from a sleep (checkForWake): the readings count as stale.
    void wokeUp();

private:
    struct Cycle;
    QCoro::Task<> runScheduledCycle();
    void abandonCycle();
    // Moves each battery's state to the position its configuration id holds now.
    void moveSlotsTo(const std::vector<QString>& ids);
    bool isShown() const { return m_running; }
    void followStore();
    void startNextCycleAtOnce();
    void startWakeCheck();

    BatteryConfigStore& m_store;
    HttpClient& m_http;
    Endpoints m_endpoints;
    std::vector<SensorMap> m_batteryData;
    std::vector<QSet<QString>> m_absentKeys;
    std::vector<bool> m_batteryConnected;
    std::vector<std::optional<QDateTime>> m_lastUpdate;
    // Per position: the id of the configuration the slot belongs to, the code its reading was
    // polled for, and whether it answered in the current cycle.
    std::vector<QString> m_slotIds;
    std::vector<QString> m_readingCodes;
    std::vector<bool> m_fresh;
    QPointer<QTimer> m_fetchTimer;
    bool m_isFetching = false;
    std::chrono::milliseconds m_period{kDefaultPeriod};
    std::chrono::milliseconds m_fetchDeadline{7000};
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    QPointer<const QObject> m_holder;
    // Polling was started and not stopped since: a finishing cycle schedules its follow-up only then.
    bool m_pollingWanted = false;
    // Bumped whenever the per-battery lists are re-created or their positions move.
    quint64 m_listGeneration = 0;
    // The running cycle, shared with its coroutine.
    std::shared_ptr<Cycle> m_cycle;

    // The loop runs from construction until a holder lets go.
    bool m_running = true;
    // What the loop last started from: the configurations and the global connection settings.
    struct Source {
        std::vector<Json> configs;
        QString customDns, baseUrl;
        bool operator==(const Source&) const = default;
    };
    std::optional<Source> m_startedFrom;
    std::vector<bool> m_fromBeforeSleep;
    std::function<qint64()> m_monotonic;
    // Not a QTimer child: the pending start of the next cycle stays the poller's one timer.
    QBasicTimer m_wakeCheck;
    std::chrono::milliseconds m_wakeCheckInterval{kDefaultWakeCheckInterval};
    qint64 m_lastWallMs = 0, m_lastMonotonicMs = 0;
    // A cycle was running when the next one was wanted at once: it follows without the period.
    bool m_nextAtOnce = false;
    std::chrono::milliseconds m_lastCycleDuration{0};
    qint64 m_cycleStartedMs = 0;
};

} // namespace ostreva

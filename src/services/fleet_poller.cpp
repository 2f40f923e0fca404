#include "services/fleet_poller.h"

#include "core/battery_config.h"
#include "core/config_entry.h"
#include "core/log.h"
#include "core/reading_age.h"
#include "core/telemetry_rules.h"
#include "platform/http_client.h"
#include "services/battery_config_store.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <exception>
#include <utility>

namespace ostreva {

namespace {

// What one configuration entry says about reaching its battery.
struct Target {
    QString code;
    std::optional<ConnectionMethod> method; // none: unrecognised
    QString moduleAddress;
};

Target readTarget(const Json& entry, const QString& globalCustomDns) {
    Target t;
    if (!entry.is_object()) {
        // Not written by the configuration record: a battery without an address.
        t.method = ConnectionMethod::directServer;
        return t;
    }
    t.code = configentry::text(entry, "uniqueCode");
    t.method = configentry::fleetPollerMethod(entry);
    const QString storedAddress = configentry::text(entry, "dnsUrl");
    t.moduleAddress = storedAddress.trimmed().isEmpty() ? globalCustomDns : storedAddress;
    return t;
}

// Whether every id is text of its own (none empty, none twice).
bool distinctIds(const std::vector<QString>& ids) {
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (id.isEmpty() || seen.contains(id))
            return false;
        seen.insert(id);
    }
    return true;
}

} // namespace

// One running cycle, shared between the poller and the cycle's coroutine. An abandoned cycle
// stops at its next step without touching the poller.
struct FleetPoller::Cycle {
    bool abandoned = false;
    QObject* requests = nullptr; // owner of the cycle's requests: deleting it aborts them
};

FleetPoller::FleetPoller(BatteryConfigStore& store, HttpClient& http, Endpoints endpoints, QObject* parent)
    : QObject(parent), m_store(store), m_http(http), m_endpoints(std::move(endpoints)) {
    followStore();
    QElapsedTimer monotonic;
    monotonic.start();
    setMonotonicClock([monotonic] { return monotonic.elapsed(); });
    startWakeCheck();
}

FleetPoller::~FleetPoller() {
    if (m_fetchTimer)
        m_fetchTimer->stop();
    // A cycle still running ends without publishing anything; its readings are handed on now.
    abandonCycle();
}

// --- the holder ---

void FleetPoller::hold(const QObject* holder) {
    if (m_holder == holder)
        return;
    if (m_holder)
        release(m_holder);
    m_holder = holder;
    m_running = true;
    m_startedFrom.reset();
    m_fromBeforeSleep.clear();
    if (!m_wakeCheck.isActive())
        startWakeCheck();
    m_batteryData.clear();
    m_absentKeys.clear();
    m_batteryConnected.clear();
    m_lastUpdate.clear();
    m_slotIds.clear();
    m_readingCodes.clear();
    m_fresh.clear();
    ++m_listGeneration;
}

void FleetPoller::release(const QObject* holder) {
    if (!holder || m_holder != holder)
        return;
    _stopDataFetching();
    m_holder = nullptr;
    m_running = false;
    m_startedFrom.reset();
    m_wakeCheck.stop();
    abandonCycle();
}

void FleetPoller::abandonCycle() {
    const std::shared_ptr<Cycle> cycle = std::move(m_cycle);
    if (!cycle || cycle->abandoned)
        return;
    cycle->abandoned = true;
    m_isFetching = false;
    const std::vector<SensorMap> readings = m_batteryData;
    delete cycle->requests;
    cycle->requests = nullptr;
    emit cycleFinished(readings);
}

// --- start, stop, schedule ---

void FleetPoller::_startDataFetching() {
    _stopDataFetching();
    if (!isShown())
        return; // nothing shows the readings: no polling (a reload may still finish after removal)
    if (!m_store.batteryConfigs().empty()) {
        qCInfo(lcFleet).noquote() << QStringLiteral("[_startDataFetching] Starting data fetching...");
        m_pollingWanted = true;
        _scheduleNextFetch(std::chrono::milliseconds(0));
    } else {
        qCInfo(lcFleet).noquote() << QStringLiteral("[_startDataFetching] No batteries. Not starting fetch.");
    }
}

void FleetPoller::_stopDataFetching() {
    qCInfo(lcFleet).noquote() << QStringLiteral("[_stopDataFetching] Stopping data fetching...");
    m_pollingWanted = false;
    if (m_fetchTimer) {
        m_fetchTimer->stop();
        m_fetchTimer->deleteLater();
        m_fetchTimer = nullptr;
    }
}

void FleetPoller::_scheduleNextFetch(std::chrono::milliseconds delay) {
    // Only the newest pending start is kept: a timer still pending is replaced, so that a
    // restart during a cycle never leaves two chains of cycles running side by side.
    if (m_fetchTimer) {
        m_fetchTimer->stop();
        m_fetchTimer->deleteLater();
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (m_fetchTimer == timer)
            m_fetchTimer = nullptr;
        runScheduledCycle();
    });
    m_fetchTimer = timer;
    timer->start(delay);
}

QCoro::Task<> FleetPoller::runScheduledCycle() {
    QPointer self(this);
    co_await _fetchDataForAllBatteries();
    // A cycle that ends after polling was stopped (no batteries left, or the holder gone)
    // does not start another.
    if (self && isShown() && m_pollingWanted)
        _scheduleNextFetch(std::exchange(m_nextAtOnce, false) ? std::chrono::milliseconds(0) : m_period);
}

// --- one cycle ---

QCoro::Task<> FleetPoller::_fetchDataForAllBatteries() {
    if (m_isFetching)
        co_return;
    QPointer self(this);
    m_isFetching = true;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Starting fetch...");
    const auto cycle = std::make_shared<Cycle>();
    cycle->requests = new QObject(this);
    m_cycle = cycle;
    m_cycleStartedMs = m_monotonic();
    auto gone = [&] { return !self || cycle->abandoned; };
    // Nothing is fresh until its battery answers in this cycle.
    m_fresh.assign(m_fresh.size(), false);
    emit cycleStarted();
    if (gone())
        co_return;

    // Working copies of the flags and times. The readings need none: a reading changes only
    // when a battery answers, and every answer is published at once, so the published list is
    // the working list (while nothing shows them nothing is published and the reading is
    // dropped). This keeps a cycle from copying every reading at every publication.
    //
    // A reload may replace the configuration list while this cycle waits for a reply. When it
    // re-creates the per-battery lists with a new length, the working copies are taken afresh
    // from the new lists (positions this cycle already polled under the old list keep their
    // fresh state until the next cycle), and a reply whose position now holds another
    // configuration is dropped. Every position thus keeps its own reading, flag and time, and
    // no publication ever brings back the old length.
    std::vector<bool> connected = m_batteryConnected;
    std::vector<std::optional<QDateTime>> times = m_lastUpdate;
    quint64 generation = m_listGeneration;
    auto rebaseIfReloaded = [&] {
        if (generation == m_listGeneration)
            return;
        generation = m_listGeneration;
        connected = m_batteryConnected;
        times = m_lastUpdate;
    };
    auto markNotConnected = [&](std::size_t i) {
        if (i < connected.size())
            connected[i] = false;
    };
    auto publish = [&] {
        m_batteryConnected = connected;
        m_lastUpdate = times;
    };

    try {
        for (std::size_t i = 0; i < m_store.batteryConfigs().size(); ++i) {
            rebaseIfReloaded();
            // The entry is read in its list, which stays alive until the reply is in: a reload
            // in between puts a new list in the store, and only then are the entries compared.
            const auto list = m_store.sharedBatteryConfigs();
            const Json& entry = (*list)[i];
            const Target target = readTarget(entry, m_store.customDns());
            const QString& code = target.code;
            const qint64 stamp = TelemetryClient::refreshStamp(m_clock());

            std::optional<QString> url;
            if (!target.method) {
                qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Skipping ") + QString::number(i) +
                                                 QStringLiteral(": Unknown method.");
            } else if (*target.method == ConnectionMethod::directServer) {
                url = TelemetryClient::directServerUrl(m_endpoints, m_store.baseUrl(), code, stamp);
                if (url)
                    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Direct Server: ") + code +
                                                     QStringLiteral(" @ ") + maskToken(*url);
                else
                    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Skipping Direct Server ") +
                                                     QString::number(i) + QStringLiteral(": Missing info.");
            } else {
                url = TelemetryClient::moduleUrl(target.moduleAddress, stamp, true);
                if (url)
                    qCInfo(lcFleet).noquote()
                        << QStringLiteral("[_fetch] Custom DNS: ") +
                               (code.isEmpty() ? QStringLiteral("no-uniqueCode") : code) +
                               QStringLiteral(" @ ") + maskToken(*url);
                else
                    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Skipping Custom DNS ") +
                                                     QString::number(i) + QStringLiteral(": Missing dnsUrl.");
            }
            if (!url) {
                markNotConnected(i);
                continue;
            }

            HttpOptions options;
            options.deadline = m_fetchDeadline;
            options.owner = cycle->requests;
            const HttpResult reply = co_await m_http.get(*url, options);
            if (gone())
                co_return; // abandoned or destroyed: nothing is published
            rebaseIfReloaded();
            const auto current = m_store.sharedBatteryConfigs();
            if (i >= current->size() || (current != list && (*current)[i] != entry)) {
                qCDebug(lcFleet).noquote()
                    << QStringLiteral("[_fetch] Configuration at ") + QString::number(i) +
                           QStringLiteral(" changed during the request; reply dropped.");
                continue;
            }

            if (reply.timedOut || (reply.error.isEmpty() && reply.status != 200)) {
                qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] HTTP ") +
                                                 QString::number(reply.status) + QStringLiteral(" for ") +
                                                 code;
                markNotConnected(i);
                continue;
            }
            if (!reply.error.isEmpty()) {
                qCWarning(lcFleet).noquote() << QStringLiteral("[_fetch] Network/Timeout Error for ") + code +
                                                    QStringLiteral(": ") + reply.error;
                markNotConnected(i);
                continue;
            }

            try {
                QString error;
                // A "nan" word is read as null: a value the battery did not report.
                auto payload = TelemetryClient::decodeReading(reply.body, &error);
                if (!payload) {
                    qCWarning(lcFleet).noquote() << QStringLiteral("[_fetch] JSON/Processing Error for ") +
                                                        code + QStringLiteral(": ") + error;
                    markNotConnected(i);
                    continue;
                }
                // The reading is taken out of the payload; only its "ts" is read afterwards.
                auto unwrapped = TelemetryClient::takeSensorMap(*payload, *target.method, code, reply.body);
                if (!unwrapped.usable) {
                    markNotConnected(i);
                    continue;
                }
                if (i < times.size())
                    times[i] = TelemetryClient::readingTime(*payload, m_clock());
                QSet<QString> absent;
                TelemetryClient::neutraliseSentinels(unwrapped.map, code, &lcFleet, &absent);
                readings::markNotReported(unwrapped.map, {}, &absent);
                if (i < connected.size())
                    connected[i] = true;
                if (i < m_fromBeforeSleep.size())
                    m_fromBeforeSleep[i] = false;
                const bool shown = isShown();
                if (shown) {
                    if (i < m_batteryData.size())
                        m_batteryData[i] = std::move(unwrapped.map);
                    if (i < m_absentKeys.size())
                        m_absentKeys[i] = std::move(absent);
                    if (i < m_readingCodes.size())
                        m_readingCodes[i] = code;
                    if (i < m_fresh.size())
                        m_fresh[i] = true;
                    publish();
                }
                qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Success for ") + code;
                if (shown) {
                    emit readingChanged(int(i));
                    if (gone())
                        co_return;
                }
            } catch (const std::exception& e) {
                qCWarning(lcFleet).noquote() << QStringLiteral("[_fetch] JSON/Processing Error for ") + code +
                                                    QStringLiteral(": ") + QString::fromUtf8(e.what());
                markNotConnected(i);
            }
        }

        if (isShown())
            publish();
    } catch (const std::exception& e) {
        qCWarning(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Unexpected error: ") +
                                            QString::fromUtf8(e.what());
    }

    // The readings are handed on as published; a receiver may even destroy this poller.
    const std::vector<SensorMap> readings = m_batteryData;
    m_cycle.reset();
    delete cycle->requests;
    cycle->requests = nullptr;
    m_isFetching = false;
    m_lastCycleDuration = std::chrono::milliseconds(std::max<qint64>(0, m_monotonic() - m_cycleStartedMs));
    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Fetch cycle complete.");
    emit cycleFinished(readings);
}

// --- per-battery lists ---

void FleetPoller::publishReading(int index, SensorMap reading, bool connected,
                                 std::optional<QDateTime> time) {
    const auto i = std::size_t(index);
    if (index < 0 || i >= m_batteryData.size() || i >= m_batteryConnected.size() || i >= m_lastUpdate.size())
        return;
    QSet<QString> absent;
    readings::markNotReported(reading, {}, &absent);
    m_batteryData[i] = std::move(reading);
    if (i < m_absentKeys.size())
        m_absentKeys[i] = std::move(absent);
    const auto& configs = m_store.batteryConfigs();
    if (i < m_readingCodes.size())
        m_readingCodes[i] = i < configs.size() ? configentry::text(configs[i], "uniqueCode") : QString();
    if (i < m_fresh.size())
        m_fresh[i] = connected;
    m_batteryConnected[i] = connected;
    m_lastUpdate[i] = std::move(time);
    emit readingChanged(index);
}

void FleetPoller::_initializeBatteryStates() {
    const auto& configs = m_store.batteryConfigs();
    const std::size_t n = configs.size();
    std::vector<QString> ids;
    ids.reserve(n);
    for (const Json& entry : configs)
        ids.push_back(configentry::text(entry, "id"));
    if (m_batteryData.size() == n && m_batteryConnected.size() == n && m_lastUpdate.size() == n) {
        qCInfo(lcFleet).noquote() << QStringLiteral(
                                         "[_initializeBatteryStates] Re-using existing sensor data for ") +
                                         QString::number(n) + QStringLiteral(" batteries.");
        // Each battery keeps its own state when the list was reordered (or one configuration
        // replaced by another): a reading belongs to its configuration's id, not to a position.
        // Without distinct ids on both sides the positions stay as they are.
        if (ids != m_slotIds && m_slotIds.size() == n && distinctIds(ids) && distinctIds(m_slotIds))
            moveSlotsTo(ids);
        return;
    }
    m_batteryData.assign(n, emptySensorMap());
    m_absentKeys.assign(n, {});
    m_batteryConnected.assign(n, false);
    m_lastUpdate.assign(n, std::nullopt);
    m_fromBeforeSleep.assign(n, false);
    m_slotIds = std::move(ids);
    m_readingCodes.assign(n, QString());
    m_fresh.assign(n, false);
    ++m_listGeneration;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_initializeBatteryStates] Initialized states for ") +
                                     QString::number(n) + QStringLiteral(" batteries.");
    emit listsReset();
}

void FleetPoller::moveSlotsTo(const std::vector<QString>& ids) {
    const std::size_t n = ids.size();
    std::vector<SensorMap> data(n, emptySensorMap());
    std::vector<QSet<QString>> absent(n);
    std::vector<bool> connected(n, false);
    std::vector<std::optional<QDateTime>> times(n);
    std::vector<QString> codes(n);
    std::vector<bool> fresh(n, false);
    std::vector<bool> fromBeforeSleep(n, false);
    for (std::size_t to = 0; to < n; ++to) {
        const auto from =
            std::size_t(std::find(m_slotIds.begin(), m_slotIds.end(), ids[to]) - m_slotIds.begin());
        if (from >= m_slotIds.size())
            continue; // a configuration new to the list: no reading yet
        data[to] = std::move(m_batteryData[from]);
        if (from < m_absentKeys.size())
            absent[to] = std::move(m_absentKeys[from]);
        connected[to] = m_batteryConnected[from];
        times[to] = m_lastUpdate[from];
        if (from < m_readingCodes.size())
            codes[to] = std::move(m_readingCodes[from]);
        if (from < m_fresh.size())
            fresh[to] = m_fresh[from];
        if (from < m_fromBeforeSleep.size())
            fromBeforeSleep[to] = m_fromBeforeSleep[from];
    }
    m_batteryData = std::move(data);
    m_absentKeys = std::move(absent);
    m_batteryConnected = std::move(connected);
    m_lastUpdate = std::move(times);
    m_readingCodes = std::move(codes);
    m_fresh = std::move(fresh);
    m_fromBeforeSleep = std::move(fromBeforeSleep);
    m_slotIds = ids;
    // A running cycle takes its working flags and times afresh from the moved lists.
    ++m_listGeneration;
}

std::vector<BatteryReading> FleetPoller::cycleReadings() const {
    std::vector<BatteryReading> out;
    out.reserve(m_batteryData.size());
    for (std::size_t i = 0; i < m_batteryData.size(); ++i)
        out.push_back({i < m_slotIds.size() ? m_slotIds[i] : QString(),
                       i < m_readingCodes.size() ? m_readingCodes[i] : QString(), m_batteryData[i],
                       i < m_fresh.size() && m_fresh[i]});
    return out;
}

// --- following the stored configurations ---

void FleetPoller::followStore() {
    // Every load of the configurations (at start-up, and whenever a screen reloads them) is
    // looked at; a write the store announces is loaded first. The loop restarts only when what
    // it polls changed, so that a reload of the same list neither resets the readings nor
    // starts a cycle out of turn.
    connect(&m_store, &BatteryConfigStore::configsLoaded, this, [this] {
        if (!isShown())
            return;
        Source now{m_store.batteryConfigs(), m_store.customDns(), m_store.baseUrl()};
        if (m_startedFrom && *m_startedFrom == now)
            return;
        m_startedFrom = std::move(now);
        _initializeBatteryStates();
        _startDataFetching();
    });
    connect(&m_store, &BatteryConfigStore::changed, this, [this] {
        if (!isShown())
            return;
        m_store.loadGlobalSettings();
        m_store.loadBatteryConfigs();
    });
}

// --- staleness, sleep and network changes ---

std::chrono::milliseconds FleetPoller::staleAfter() const {
    return 2 * (m_period + m_lastCycleDuration);
}

std::optional<qint64> FleetPoller::staleAgeSecs(std::size_t i) const {
    if (i >= m_lastUpdate.size())
        return std::nullopt;
    return readingage::staleAgeSecs(m_lastUpdate[i], m_clock(), staleAfter(),
                                    i < m_fromBeforeSleep.size() && m_fromBeforeSleep[i]);
}

void FleetPoller::setMonotonicClock(std::function<qint64()> clock) {
    m_monotonic = std::move(clock);
    m_lastMonotonicMs = m_monotonic();
    m_lastWallMs = m_clock().toMSecsSinceEpoch();
}

void FleetPoller::setWakeCheckInterval(std::chrono::milliseconds interval) {
    m_wakeCheckInterval = interval;
    if (m_wakeCheck.isActive())
        startWakeCheck();
}

void FleetPoller::startWakeCheck() {
    // Whole seconds are precise enough for a check every few seconds, and let the system wake
    // the program together with other timers.
    m_wakeCheck.start(int(m_wakeCheckInterval.count()),
                      m_wakeCheckInterval >= std::chrono::seconds(1) ? Qt::VeryCoarseTimer : Qt::CoarseTimer,
                      this);
}

void FleetPoller::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_wakeCheck.timerId())
        checkForWake();
    else
        QObject::timerEvent(event);
}

void FleetPoller::checkForWake() {
    // While the computer sleeps the monotonic clock stands still and the wall clock does not:
    // after the wake the wall clock is ahead by about the time asleep. A jump of less than
    // this is a late timer or a clock correction, not a sleep.
    static constexpr qint64 kSleepJumpMs = 15000;
    const qint64 wall = m_clock().toMSecsSinceEpoch();
    const qint64 monotonic = m_monotonic();
    const qint64 jump = (wall - m_lastWallMs) - (monotonic - m_lastMonotonicMs);
    m_lastWallMs = wall;
    m_lastMonotonicMs = monotonic;
    if (jump < kSleepJumpMs || !isShown())
        return;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Woke after about ") +
                                     QString::number(jump / 1000) +
                                     QStringLiteral(" s asleep; fetching now.");
    m_fromBeforeSleep.assign(m_batteryData.size(), true);
    emit wokeUp();
    startNextCycleAtOnce();
}

void FleetPoller::networkRestored() {
    if (!isShown())
        return;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Network is back; fetching now.");
    startNextCycleAtOnce();
}

void FleetPoller::startNextCycleAtOnce() {
    if (!m_pollingWanted)
        return; // not polling: no batteries, or stopped
    if (m_isFetching)
        m_nextAtOnce = true; // the running cycle's follow-up comes without the period
    else
        _scheduleNextFetch(std::chrono::milliseconds(0));
}

} // namespace ostreva

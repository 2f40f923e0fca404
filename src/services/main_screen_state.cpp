#include "services/main_screen_state.h"

#include "core/battery_config.h"
#include "core/endpoints.h"
#include "core/log.h"
#include "core/pref_keys.h"
#include "core/pref_value.h"
#include "core/telemetry_client.h"
#include "platform/http_client.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"

#include <QTimer>
#include <algorithm>
#include <exception>

namespace ostreva {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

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
    if (auto it = entry.find("uniqueCode"); it != entry.end() && it->is_string())
        t.code = jsonString(*it);
    auto m = entry.find("connectionMethod");
    if (m == entry.end() || m->is_null())
        t.method = ConnectionMethod::directServer;
    else if (m->is_number_integer() && (*m == 0 || *m == 1))
        t.method = ConnectionMethod(m->get<int>());
    if (auto it = entry.find("dnsUrl"); it != entry.end() && it->is_string() && !jsonString(*it).trimmed().isEmpty())
        t.moduleAddress = jsonString(*it);
    else
        t.moduleAddress = globalCustomDns;
    return t;
}

double numberOrZero(const SensorMap& m, const char* key) { return sensorNumber(m, key).value_or(0.0); }

// The grid voltage text with everything but digits and "." removed, as a number; 0 when none.
double gridVoltageNumber(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            digits += c;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

MainScreenState::MainScreenState(AppServices& app, QObject* parent) : QObject(parent), m_app(app) {}

namespace {
// Runs an alert check that no poller waits for. Arguments by value: they live in this frame
// until the check is over, the callable included (a coroutine lambda refers to its captures).
QCoro::Task<> runDetachedCheck(std::function<QCoro::Task<>(const std::vector<SensorMap>&, const std::vector<Json>&)> check,
                               std::vector<SensorMap> readings, std::vector<Json> configs) {
    try {
        co_await check(readings, configs);
    } catch (const std::exception& e) {
        qCWarning(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Notification check error: ") +
                                            QString::fromUtf8(e.what());
    }
}
} // namespace

MainScreenState::~MainScreenState() {
    if (_fetchTimer)
        _fetchTimer->stop();
    // A cycle still running ends at its next step without publishing anything; its alert check
    // would run on the readings published last, which are known now, so it runs now.
    // A cycle already awaiting its own check has had it: no second one.
    if (_isFetching && !m_awaitingCheck && checkRules)
        runDetachedCheck(checkRules, _batteryData, m_app.configStore().batteryConfigs());
}

// --- screen life events ---

void MainScreenState::initState() {
    qCInfo(lcFleet).noquote() << QStringLiteral("🟢🟢🟢 INITSTATE CALLED IN THIS SCREEN 🟢🟢🟢");
    // After the first frame: the screen's first paint happens in the event loop turn that
    // follows its creation.
    QTimer::singleShot(0, this, [this] {
        if (!m_shown)
            return;
        qCInfo(lcUpdate).noquote() << QStringLiteral("[Updater] ✅ Screen ready — starting updater");
        if (checkForUpdate)
            checkForUpdate();
    });
    _loadAllSettingsAndInitialize();
}

void MainScreenState::dispose() {
    if (!m_shown)
        return;
    _stopDataFetching();
    m_shown = false;
}

void MainScreenState::didUpdateWidget() {
    qCInfo(lcFleet).noquote() << QStringLiteral("[_MainScreenState] didUpdateWidget called. Reloading configs and restarting fetch.");
    _loadAllSettingsAndInitialize();
}

void MainScreenState::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !m_shown)
        return;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_MainScreenState] App resumed. Reloading configs and restarting fetch.");
    _loadAllSettingsAndInitialize();
}

void MainScreenState::setSummaryPanelExpanded(bool expanded) {
    if (!m_shown || _isSummaryPanelExpanded == expanded)
        return;
    _isSummaryPanelExpanded = expanded;
    emit stateChanged();
}

// --- reloads ---

QCoro::Task<> MainScreenState::_loadAllSettingsAndInitialize() {
    QPointer self(this);
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadAllSettingsAndInitialize] Called.");
    co_await _loadStartupSettings();
    if (!self)
        co_return;
    if (m_shown) {
        _isSummaryPanelExpanded = _openOverviewOnStartup;
        qCInfo(lcFleet).noquote() << QStringLiteral("[_loadAllSettingsAndInitialize] Updated _isSummaryPanelExpanded to: ") +
                                         boolText(_isSummaryPanelExpanded);
    }
    co_await m_app.configStore()._loadGlobalSettings();
    if (!self)
        co_return;
    co_await m_app.configStore()._loadBatteryConfigs();
    if (!self)
        co_return;
    co_await _loadSummarySelection();
    if (!self)
        co_return;
    co_await _loadGridVoltage();
    if (!self)
        co_return;
    _initializeBatteryStates();
    emit configsReloaded();
    _startDataFetching();
    if (!m_shown)
        co_return;
    if (applySingleBatteryRule(QStringLiteral(
            "[_loadAllSettingsAndInitialize] Navigating to Detail Page for single battery after loading.")))
        co_return;
    if (m_app.configStore().batteryConfigs().size() != 1)
        _hasAutoNavigated = false;
    emit stateChanged();
}

QCoro::Task<> MainScreenState::_loadBatteryConfigsAndReevaluate() {
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadBatteryConfigsAndReevaluate] Called.");
    if (!m_shown)
        co_return;
    if (applySingleBatteryRule(QStringLiteral(
            "[_loadBatteryConfigsAndReevaluate] Navigating to Detail Page for single battery after re\u2011evaluation.")))
        co_return;
    if (m_app.configStore().batteryConfigs().size() != 1)
        _hasAutoNavigated = false;
    _startDataFetching();
    emit stateChanged();
}

bool MainScreenState::applySingleBatteryRule(const QString& logText) {
    if (_hasAutoNavigated || m_app.configStore().batteryConfigs().size() != 1)
        return false;
    if (isShownAtHomeRoute && !isShownAtHomeRoute())
        return false;
    _hasAutoNavigated = true;
    // After the current frame, so that the screen finishes the step it is in first.
    QTimer::singleShot(0, this, [this, logText] {
        if (!m_shown)
            return;
        qCInfo(lcFleet).noquote() << logText;
        emit singleBatteryJumpRequested(0);
    });
    return true;
}

// --- start, stop, schedule ---

void MainScreenState::_startDataFetching() {
    _stopDataFetching();
    if (!m_shown)
        return; // a removed screen starts no polling (a reload may still finish after removal)
    if (!m_app.configStore().batteryConfigs().empty()) {
        qCInfo(lcFleet).noquote() << QStringLiteral("[_startDataFetching] Starting data fetching...");
        m_pollingWanted = true;
        _scheduleNextFetch(std::chrono::milliseconds(0));
    } else {
        qCInfo(lcFleet).noquote() << QStringLiteral("[_startDataFetching] No batteries. Not starting fetch.");
        emit stateChanged();
    }
}

void MainScreenState::_stopDataFetching() {
    qCInfo(lcFleet).noquote() << QStringLiteral("[_stopDataFetching] Stopping data fetching...");
    m_pollingWanted = false;
    if (_fetchTimer) {
        _fetchTimer->stop();
        _fetchTimer->deleteLater();
        _fetchTimer = nullptr;
    }
}

void MainScreenState::_scheduleNextFetch(std::chrono::milliseconds delay) {
    // Only the newest pending start is kept: a timer still pending is replaced, so that a
    // restart during a cycle never leaves two chains of cycles running side by side.
    if (_fetchTimer) {
        _fetchTimer->stop();
        _fetchTimer->deleteLater();
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (_fetchTimer == timer)
            _fetchTimer = nullptr;
        runScheduledCycle();
    });
    _fetchTimer = timer;
    timer->start(delay);
}

QCoro::Task<> MainScreenState::runScheduledCycle() {
    QPointer self(this);
    co_await _fetchDataForAllBatteries();
    // A cycle that ends after polling was stopped (no batteries left, or the screen removed)
    // does not start another.
    if (self && m_shown && m_pollingWanted)
        _scheduleNextFetch(period);
}

// --- one cycle ---

void MainScreenState::publish(const std::vector<bool>& connected, const std::vector<std::optional<QDateTime>>& times) {
    _batteryConnected = connected;
    _lastUpdate = times;
}

QCoro::Task<> MainScreenState::_fetchDataForAllBatteries() {
    if (_isFetching)
        co_return;
    QPointer self(this);
    _isFetching = true;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Starting fetch...");
    emit cycleStarted();

    // Working copies of the flags and times. The readings need none: a reading changes only
    // when a battery answers, and every answer is published at once, so the published list is
    // the working list (while the screen is not shown nothing is published and the reading is
    // dropped). This keeps a cycle from copying every reading at every publication.
    //
    // A reload may replace the configuration list while this cycle waits for a reply. When it
    // re-creates the per-battery lists with a new length, the working copies are taken afresh
    // from the new lists (positions this cycle already polled under the old list keep their
    // fresh state until the next cycle), and a reply whose position now holds another
    // configuration is dropped. Every position thus keeps its own reading, flag and time, and
    // no publication ever brings back the old length.
    std::vector<bool> connected = _batteryConnected;
    std::vector<std::optional<QDateTime>> times = _lastUpdate;
    quint64 generation = m_listGeneration;
    auto rebaseIfReloaded = [&] {
        if (generation == m_listGeneration)
            return;
        generation = m_listGeneration;
        connected = _batteryConnected;
        times = _lastUpdate;
    };
    auto markNotConnected = [&](std::size_t i) {
        if (i < connected.size())
            connected[i] = false;
    };

    try {
        for (std::size_t i = 0; i < m_app.configStore().batteryConfigs().size(); ++i) {
            rebaseIfReloaded();
            const Json entry = m_app.configStore().batteryConfigs()[i];
            const Target target = readTarget(entry, m_app.configStore().customDns());
            const QString& code = target.code;
            const qint64 stamp = TelemetryClient::refreshStamp(clock());

            std::optional<QString> url;
            if (!target.method) {
                qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Skipping ") + QString::number(i) +
                                                 QStringLiteral(": Unknown method.");
            } else if (*target.method == ConnectionMethod::directServer) {
                url = TelemetryClient::directServerUrl(m_app.endpoints(), m_app.configStore().baseUrl(), code, stamp);
                if (url)
                    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Direct Server: ") + code + QStringLiteral(" @ ") +
                                                     maskToken(*url);
                else
                    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Skipping Direct Server ") + QString::number(i) +
                                                     QStringLiteral(": Missing info.");
            } else {
                url = TelemetryClient::moduleUrl(target.moduleAddress, stamp, true);
                if (url)
                    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Custom DNS: ") +
                                                     (code.isEmpty() ? QStringLiteral("no-uniqueCode") : code) +
                                                     QStringLiteral(" @ ") + maskToken(*url);
                else
                    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Skipping Custom DNS ") + QString::number(i) +
                                                     QStringLiteral(": Missing dnsUrl.");
            }
            if (!url) {
                markNotConnected(i);
                continue;
            }

            HttpOptions options;
            options.deadline = fetchDeadline;
            options.owner = this;
            const HttpResult reply = co_await m_app.http().get(*url, options);
            if (!self)
                co_return; // the poller is gone: nothing is published
            rebaseIfReloaded();
            if (i >= m_app.configStore().batteryConfigs().size() || m_app.configStore().batteryConfigs()[i] != entry) {
                qCDebug(lcFleet).noquote() << QStringLiteral("[_fetch] Configuration at ") + QString::number(i) +
                                                  QStringLiteral(" changed during the request; reply dropped.");
                continue;
            }

            if (reply.timedOut || (reply.error.isEmpty() && reply.status != 200)) {
                qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] HTTP ") + QString::number(reply.status) +
                                                 QStringLiteral(" for ") + code;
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
                const auto payload = TelemetryClient::decodePayload(reply.body, &error);
                if (!payload) {
                    qCWarning(lcFleet).noquote() << QStringLiteral("[_fetch] JSON/Processing Error for ") + code +
                                                        QStringLiteral(": ") + error;
                    markNotConnected(i);
                    continue;
                }
                auto unwrapped = TelemetryClient::unwrapSensorMap(*payload, *target.method, code, reply.body);
                if (!unwrapped.usable) {
                    markNotConnected(i);
                    continue;
                }
                if (i < times.size())
                    times[i] = TelemetryClient::readingTime(*payload, clock());
                TelemetryClient::neutraliseSentinels(unwrapped.map, code);
                if (i < connected.size())
                    connected[i] = true;
                if (m_shown) {
                    if (i < _batteryData.size())
                        _batteryData[i] = std::move(unwrapped.map);
                    publish(connected, times);
                    emit batteryUpdated(int(i));
                    emit stateChanged();
                }
                qCInfo(lcFleet).noquote() << QStringLiteral("[_fetch] Success for ") + code;
            } catch (const std::exception& e) {
                qCWarning(lcFleet).noquote() << QStringLiteral("[_fetch] JSON/Processing Error for ") + code +
                                                    QStringLiteral(": ") + QString::fromUtf8(e.what());
                markNotConnected(i);
            }
        }

        if (m_shown) {
            publish(connected, times);
            _calculateSummary();
            emit summaryChanged();
            emit stateChanged();
        }

        if (checkRules) {
            // Copies: the check may outlast this object, and its arguments must not change under it.
            m_awaitingCheck = true;
            co_await runDetachedCheck(checkRules, _batteryData, m_app.configStore().batteryConfigs());
            if (!self)
                co_return;
        }
    } catch (const std::exception& e) {
        qCWarning(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Unexpected error: ") +
                                            QString::fromUtf8(e.what());
    }

    m_awaitingCheck = false;
    _isFetching = false;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_fetchDataForAllBatteries] Fetch cycle complete.");
    emit cycleFinished();
}

// --- per-battery lists and settings ---

void MainScreenState::_initializeBatteryStates() {
    const std::size_t n = m_app.configStore().batteryConfigs().size();
    if (_batteryData.size() == n && _batteryConnected.size() == n && _lastUpdate.size() == n) {
        qCInfo(lcFleet).noquote() << QStringLiteral("[_initializeBatteryStates] Re-using existing sensor data for ") +
                                         QString::number(n) + QStringLiteral(" batteries.");
        return;
    }
    _batteryData.assign(n, emptySensorMap());
    _batteryConnected.assign(n, false);
    _lastUpdate.assign(n, std::nullopt);
    ++m_listGeneration;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_initializeBatteryStates] Initialized states for ") +
                                     QString::number(n) + QStringLiteral(" batteries.");
}

QCoro::Task<> MainScreenState::_loadStartupSettings() {
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadStartupSettings] Attempting to load setting...");
    _openOverviewOnStartup = m_app.configStore().openOverviewOnStartup();
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadStartupSettings] Loaded ") +
                                     prefkeys::openOverviewOnStartup.qname() + QStringLiteral(": ") +
                                     boolText(_openOverviewOnStartup);
    co_return;
}

QCoro::Task<> MainScreenState::_loadGridVoltage() {
    _gridVoltage = m_app.configStore().gridVoltage().value_or(QString());
    co_return;
}

QCoro::Task<> MainScreenState::_loadSummarySelection() {
    const QStringList stored = m_app.configStore().summarySelection();
    QStringList kept;
    for (const QString& id : stored) {
        const std::string wanted = id.toStdString();
        const bool known = std::any_of(m_app.configStore().batteryConfigs().begin(), m_app.configStore().batteryConfigs().end(), [&](const Json& c) {
            if (!c.is_object())
                return false;
            auto it = c.find("id");
            return it != c.end() && it->is_string() && it->get<std::string>() == wanted;
        });
        if (known)
            kept << id;
    }
    _summaryBatteryIds = kept;
    co_return;
}

void MainScreenState::_calculateSummary() {
    _hasSummaryData = false;
    _summaryAvgVoltage = _summaryTotalCurrent = _summaryTotalPower = _summaryGridCurrent = _summaryAvgSoc = 0;
    _summarySelectedCount = _summaryReportingCount = 0;
    const auto& configs = m_app.configStore().batteryConfigs();
    std::vector<const SensorMap*> selected;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const Json& c = configs[i];
        if (!c.is_object())
            continue;
        auto id = c.find("id");
        if (id == c.end() || !id->is_string() || !_summaryBatteryIds.contains(jsonString(*id)))
            continue;
        ++_summarySelectedCount;
        if (i >= _batteryConnected.size() || i >= _batteryData.size() || !_batteryConnected[i])
            continue;
        const SensorMap& m = _batteryData[i];
        if (!m.is_object() || m.empty())
            continue;
        selected.push_back(&m);
    }
    _summaryReportingCount = int(selected.size());
    if (selected.empty())
        return;
    _hasSummaryData = true;

    double voltageSum = 0, socSum = 0;
    int voltageCount = 0, socCount = 0;
    for (const SensorMap* m : selected) {
        const double v = numberOrZero(*m, "total_voltage");
        if (v > 0) {
            voltageSum += v;
            ++voltageCount;
        }
        _summaryTotalCurrent += numberOrZero(*m, "current");
        _summaryTotalPower += numberOrZero(*m, "power");
        const double soc = std::clamp(numberOrZero(*m, "state_of_charge"), 0.0, 100.0);
        if (soc >= 0) {
            socSum += soc;
            ++socCount;
        }
    }
    _summaryAvgVoltage = voltageCount > 0 ? voltageSum / voltageCount : 0;
    const double grid = gridVoltageNumber(_gridVoltage);
    _summaryGridCurrent = grid > 0 ? _summaryTotalPower / grid : 0;
    _summaryAvgSoc = socCount > 0 ? std::clamp(socSum / socCount, 0.0, 100.0) : 0;
}

} // namespace ostreva

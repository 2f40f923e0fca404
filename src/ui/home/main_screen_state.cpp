/*
 * Keeps the home screen's state in step with the stored settings and the fleet poller. Creation, a
 * rebuild by the parent and an application resume lead to _loadAllSettingsAndInitialize(), which
 * awaits its loads one after another, matches the poller's lists and then signals the screen. At
 * the end of a poller cycle the summary is recomputed from the published lists and the selection
 * and voltage last loaded. After dispose() the m_shown flag holds back redraws and jumps, while a
 * reload already under way may still finish its loads.
 */
#include "ui/home/main_screen_state.h"

#include "core/config_entry.h"
#include "core/log.h"
#include "core/pref_keys.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace ostreva {

namespace {
QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

MainScreenState::MainScreenState(AppServices& app, QObject* parent) : QObject(parent), m_app(app) {
    // The application's fleet poller runs whatever this screen does; the screen shows what it
    // publishes while it is shown.
    FleetPoller& fleet = poller();
    connect(&fleet, &FleetPoller::readingChanged, this, [this](int index) {
        if (m_shown)
            emit readingChanged(index);
    });
    connect(&fleet, &FleetPoller::cycleFinished, this, [this] {
        if (!m_shown)
            return;
        // Computed before the signal goes out, so a slot that reads summary() gets the figures of
        // the cycle that just ended.
        _calculateSummary();
        emit cycleFinished();
    });
    // A change of the store while the screen is covered is only noted here.
    // _loadBatteryConfigsAndReevaluate() acts on the note, and a full reload clears it.
    connect(&m_app.configStore(), &BatteryConfigStore::changed, this, [this] {
        if (m_placement == Placement::covered)
            m_reloadWhenShown = true;
    });
}

MainScreenState::~MainScreenState() = default;

FleetPoller& MainScreenState::poller() const {
    return m_app.fleetPoller();
}

void MainScreenState::setPlacement(Placement p) {
    m_placement = p;
}

// --- screen life events ---

void MainScreenState::initState() {
    qCInfo(lcFleet).noquote() << QStringLiteral("🟢🟢🟢 INITSTATE CALLED IN THIS SCREEN 🟢🟢🟢");
    // Once the screen is up (the window holds the check itself back until its first frame).
    QTimer::singleShot(0, this, [this] {
        // Qt drops the timer if this object is deleted, but dispose() leaves the object alive, so
        // the flag has to be checked as well.
        if (!m_shown)
            return;
        qCInfo(lcUpdate).noquote() << QStringLiteral("[Updater] ✅ Screen ready — starting updater");
        emit updateCheckDue();
    });
    // The returned task is not kept. A QCoro task starts at once and runs on by itself, so this
    // returns at the first real suspension and the loads may still be going on afterwards.
    _loadAllSettingsAndInitialize();
}

void MainScreenState::dispose() {
    // Only the flag changes. Timers already queued read it when they fire and then do nothing.
    m_shown = false;
}

void MainScreenState::didUpdateWidget() {
    qCInfo(lcFleet).noquote() << QStringLiteral(
        "[_MainScreenState] didUpdateWidget called. Reloading configs and restarting fetch.");
    _loadAllSettingsAndInitialize();
}

void MainScreenState::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !m_shown)
        return;
    qCInfo(lcFleet).noquote() << QStringLiteral(
        "[_MainScreenState] App resumed. Reloading configs and restarting fetch.");
    _loadAllSettingsAndInitialize();
}

// --- what the user does ---

void MainScreenState::setSummaryPanelExpanded(bool expanded) {
    if (!m_shown || m_isSummaryPanelExpanded == expanded)
        return;
    m_isSummaryPanelExpanded = expanded;
    emit changed();
}

void MainScreenState::setSummarySelection(const QStringList& ids) {
    if (!m_shown)
        return;
    // The ids are taken as given; those without a matching configuration are dropped at the next
    // _loadSummarySelection().
    m_summaryBatteryIds = ids;
    emit changed();
    m_app.configStore().setSummarySelection(ids);
}

void MainScreenState::singleBatteryJumpDeferred() {
    // The flag was set when the jump was queued. With it cleared, applySingleBatteryRule() can
    // queue another one.
    m_hasAutoNavigated = false;
    emit changed();
}

// --- reloads ---

QCoro::Task<> MainScreenState::_loadAllSettingsAndInitialize() {
    // Lives in the coroutine's own frame, so it can still be read after a co_await during which
    // this object was deleted. Each load is followed by this check before a member is touched
    // again.
    QPointer self(this);
    // Cleared before the first load, not after the last: a change that arrives during the reload
    // while the screen is covered sets it again and is not lost.
    m_reloadWhenShown = false;
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadAllSettingsAndInitialize] Called.");
    co_await _loadStartupSettings();
    if (!self)
        co_return;
    if (m_shown) {
        // Each full reload puts the panel back to the startup option, also on a resume, whatever
        // the user had last chosen.
        m_isSummaryPanelExpanded = m_openOverviewOnStartup;
        qCInfo(lcFleet).noquote()
            << QStringLiteral("[_loadAllSettingsAndInitialize] Updated _isSummaryPanelExpanded to: ") +
                   boolText(m_isSummaryPanelExpanded);
    }
    co_await m_app.configStore()._loadGlobalSettings();
    if (!self)
        co_return;
    co_await m_app.configStore()._loadBatteryConfigs();
    if (!self)
        co_return;
    // Has to follow _loadBatteryConfigs(), because the stored ids are checked against the store's
    // configurations.
    co_await _loadSummarySelection();
    if (!self)
        co_return;
    co_await _loadGridVoltage();
    if (!self)
        co_return;
    // The poller follows the configurations it was handed by the loads above (and restarts
    // when they changed); only the per-battery lists are made to match them here.
    if (m_shown)
        poller()._initializeBatteryStates();
    emit configsReloaded();
    if (!m_shown)
        co_return;
    // When a jump is queued, changed() is left out, since the screen is about to be replaced.
    if (applySingleBatteryRule(QStringLiteral(
            "[_loadAllSettingsAndInitialize] Navigating to Detail Page for single battery after loading.")))
        co_return;
    // A count other than one arms the jump again. Going from 1 battery to 2 and back to 1 jumps a
    // second time; staying at 1 leaves the flag set and does not.
    if (m_app.configStore().batteryConfigs().size() != 1)
        m_hasAutoNavigated = false;
    emit changed();
}

QCoro::Task<> MainScreenState::_loadBatteryConfigsAndReevaluate() {
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadBatteryConfigsAndReevaluate] Called.");
    if (!m_shown)
        co_return;
    // The full reload applies the single-battery rule itself, so this path ends after it.
    if (m_reloadWhenShown) {
        // The stored settings were changed from a screen opened over the one that just closed:
        // the list shown here may name batteries that are gone.
        co_await _loadAllSettingsAndInitialize();
        co_return;
    }
    if (applySingleBatteryRule(QStringLiteral("[_loadBatteryConfigsAndReevaluate] Navigating to Detail Page "
                                              "for single battery after re\u2011evaluation.")))
        co_return;
    if (m_app.configStore().batteryConfigs().size() != 1)
        m_hasAutoNavigated = false;
    emit changed();
}

// Returns true only when this call queued a jump. With one battery but the screen covered it
// returns false and leaves m_hasAutoNavigated unset, so a later call can still jump once the
// screen is on top at home.
bool MainScreenState::applySingleBatteryRule(const QString& logText) {
    if (m_hasAutoNavigated || m_app.configStore().batteryConfigs().size() != 1)
        return false;
    if (m_placement != Placement::onTopAtHome)
        return false;
    // Set before the timer fires, so a second call in between does not queue a second jump.
    m_hasAutoNavigated = true;
    // After the current frame, so that the screen finishes the step it is in first.
    QTimer::singleShot(0, this, [this, logText] {
        if (!m_shown)
            return;
        qCInfo(lcFleet).noquote() << logText;
        emit singleBatteryJumpRequested(0);
    });
    return true;
}

// --- settings reads ---

QCoro::Task<> MainScreenState::_loadStartupSettings() {
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadStartupSettings] Attempting to load setting...");
    m_openOverviewOnStartup = m_app.configStore().openOverviewOnStartup();
    qCInfo(lcFleet).noquote() << QStringLiteral("[_loadStartupSettings] Loaded ") +
                                     prefkeys::openOverviewOnStartup.qname() + QStringLiteral(": ") +
                                     boolText(m_openOverviewOnStartup);
    co_return;
}

QCoro::Task<> MainScreenState::_loadGridVoltage() {
    m_gridVoltage = m_app.configStore().gridVoltage();
    co_return;
}

QCoro::Task<> MainScreenState::_loadSummarySelection() {
    // Keeps the stored order and drops ids that no configuration has: stored a, b, c with
    // configurations a and c gives a, c. The stored list itself is not rewritten.
    const QStringList stored = m_app.configStore().summarySelection();
    const auto& configs = m_app.configStore().batteryConfigs();
    QStringList kept;
    for (const QString& id : stored) {
        const bool known = std::any_of(configs.begin(), configs.end(),
                                       [&](const Json& c) { return configentry::storedText(c, "id") == id; });
        if (known)
            kept << id;
    }
    m_summaryBatteryIds = kept;
    co_return;
}

void MainScreenState::_calculateSummary() {
    const FleetPoller& fleet = poller();
    m_summary = FleetSummary::calculate(m_app.configStore().batteryConfigs(), m_summaryBatteryIds,
                                        fleet.batteryConnected(), fleet.batteryData(), m_gridVoltage);
}

} // namespace ostreva

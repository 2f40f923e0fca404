/*
 * Builds the settings screen, loads the stored settings into the page's fields and writes them
 * back after each change. The panels hold no settings of their own: they call the page, which
 * changes a field, calls redraw() so that the visible bodies read it again, and saves through
 * writeSettings(). Loading is a coroutine started by the constructor, so the page is first drawn
 * with nothing loaded, and automatic saving waits until loading is done. Batteries are found by
 * ID, because positions in the list change with adding, moving and importing. Coroutines that wait
 * check a QPointer before using the page again.
 */
#include "ui/settings/settings_page.h"

#include "core/body_text.h"
#include "core/json.h"
#include "core/log.h"
#include "core/pref_keys.h"
#include "core/settings_rules.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/code_validation.h"
#include "services/theme_provider.h"
#include "ui/settings/settings_business_flow.h"
#include "ui/settings/settings_messages.h"
#include "ui/settings/settings_panels.h"
#include "ui/settings/settings_scroll_arrows.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen_observer.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace ostreva {

using namespace settingsrules;

namespace {

// With noquote() Qt writes the text as it is, without quotes around it or escaped characters in
// it.
void logLine(const QString& line) {
    qCInfo(lcSettings).noquote() << line;
}

QString flag(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Maps Qt's states to the names used in the log; a suspended application is logged as paused, and
// a value outside the four cases as unknown.
QString lifecycleName(Qt::ApplicationState s) {
    switch (s) {
    case Qt::ApplicationActive:
        return QStringLiteral("AppLifecycleState.resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("AppLifecycleState.inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("AppLifecycleState.hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("AppLifecycleState.paused");
    }
    return QStringLiteral("AppLifecycleState.unknown");
}

BatteryConfig withId(const BatteryConfig& c, const QString& id) {
    return c.copyWith(id);
}

} // namespace

// The order matters: the panels and arrows have to exist before the first redraw(), and _init()
// comes last because loading ends in another redraw.
SettingsPage::SettingsPage(UiContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_validation(ctx.app.makeCodeValidation()),
      m_business(new SettingsBusinessFlow(*this)) {
    setObjectName(QStringLiteral("settingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBar = new TitleBar(QStringLiteral("Settings"), this);
    m_titleBar->setHome([this] { m_ctx.nav.popUntilNamed(route::home); });
    auto* darkLabel = new QLabel(QStringLiteral("Dark Mode"), m_titleBar);
    darkLabel->setObjectName(QStringLiteral("darkModeLabel"));
    m_titleBar->addWidget(darkLabel);
    m_darkSwitch = new SettingsSwitch(m_titleBar, 0.8);
    m_darkSwitch->setObjectName(QStringLiteral("darkModeSwitch"));
    m_darkSwitch->setAccessibleName(QStringLiteral("Dark Mode"));
    m_darkSwitch->setChecked(m_ctx.theme.isDarkMode());
    darkLabel->setBuddy(m_darkSwitch);
    connect(m_darkSwitch, &SettingsSwitch::clicked, this, [this](bool checked) {
        if (const WriteResult stored = m_ctx.theme.toggleTheme(checked); !stored)
            settingsparts::showSaveFailure(this, stored.reason);
    });
    // The switch follows the theme provider's signal, so it is also right when the theme was
    // changed from somewhere else.
    connect(&m_ctx.theme, &ThemeProvider::changed, this, [this] {
        refreshTitleBar();
        redraw(); // panels paint with the new theme colours
    });
    m_titleBar->addWidget(m_darkSwitch);
    // This screen is the settings screen already: the action stays visible but does nothing,
    // so that a second copy of the page can never overwrite what this one saves.
    auto* settings =
        m_titleBar->addAction(icons::settings, QStringLiteral("Settings"), QStringLiteral("settingsAction"));
    settings->setEnabled(false);
    layout->addWidget(m_titleBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("settingsContent"));
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* column = new QWidget(content);
    column->setMaximumWidth(860);
    m_panelLayout = new QVBoxLayout(column);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(12);
    // The column grows to at most 860 pixels, and the equal stretches on both sides keep it in the
    // middle of a wider window.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);

    // m_panels gets one pair for each entry, in the order of settingsPanels(). redraw() relies on
    // this when it reads both lists with the same index.
    for (const SettingsPanelEntry& entry : settingsPanels()) {
        auto* panel = new ExpandablePanel(entry.title, entry.icon, entry.iconColor, column);
        SettingsPanelBody* body = entry.create(*this);
        panel->setBody(body);
        connect(panel, &ExpandablePanel::headerActivated, this, [this, panel](bool isExpanded) {
            // The position is looked up at the moment of the tap, because it counts visible panels
            // only and shifts when one is shown or hidden.
            const auto it = std::find(m_shownPanels.begin(), m_shownPanels.end(), panel);
            if (it != m_shownPanels.end())
                _onPanelHeaderTapped(int(it - m_shownPanels.begin()), isExpanded);
        });
        m_panelLayout->addWidget(panel);
        m_panels.emplace_back(panel, body);
    }
    m_panelLayout->addStretch(1);
    m_arrows = new SettingsScrollArrows(
        m_scroll, [this] { return _shouldShowBatteryScrollArrows(); }, this);

    auto* observer = new ScreenObserver(this);
    connect(observer, &ScreenObserver::lifecycleStateChanged, this, &SettingsPage::onApplicationStateChanged);
    // The other notifications are only logged.
    connect(observer, &ScreenObserver::notification, this,
            [](const QString& name) { logLine(QStringLiteral("SettingsPage ") + name); });
    logLine(QStringLiteral("SettingsPage initState"));
    redraw();
    _init();
}

SettingsPage::~SettingsPage() {
    logLine(QStringLiteral("SettingsPage dispose"));
}

// The selection from the URL is applied after loading, since loading replaces the battery list and
// the selection. The loaded() signal follows both, and is not sent if the page is destroyed during
// the wait.
QCoro::Task<> SettingsPage::_init() {
    QPointer<SettingsPage> self(this);
    co_await _loadSettings();
    if (!self)
        co_return;
    _applyQuillarSelectionFromUrl();
    emit loaded();
}

// Signals are blocked so that copying the theme's state into the switch is not passed on as a
// change made there; the repaint is asked for explicitly.
void SettingsPage::refreshTitleBar() {
    const QSignalBlocker block(m_darkSwitch);
    m_darkSwitch->setChecked(m_ctx.theme.isDarkMode());
    m_darkSwitch->update();
}

int SettingsPage::eligibleForOverviewCount() const {
    return int(std::count_if(m_configs.begin(), m_configs.end(), isEligibleForOverview));
}

// Passes on the number of loaded batteries and the total: 20 loaded and 3 beyond the limit give 20
// and 23. Empty if nothing lies beyond the limit.
QString SettingsPage::beyondLimitText() const {
    if (m_configsBeyondLimit.empty())
        return {};
    return storedBeyondLimitText(qint64(m_configs.size()),
                                 qint64(m_configs.size() + m_configsBeyondLimit.size()));
}

ExpandablePanel* SettingsPage::panelByTitle(const QString& title) const {
    for (const auto& [panel, body] : m_panels)
        if (panel->title() == title)
            return panel;
    return nullptr;
}

// Rebuilds the list of visible panels and has each of their bodies read the page's state again. A
// panel's position counts visible panels only: with A, B and C where B is hidden, C has position
// 1. m_expandedPanelIndex holds such a position, not an index into m_panels. Whoever changes a
// field that a panel shows has to call this afterwards.
void SettingsPage::redraw() {
    logLine(QStringLiteral("SettingsPage build called."));
    const auto configured =
        std::count_if(m_configs.begin(), m_configs.end(), [](const BatteryConfig& c) { return !isBlank(c); });
    logLine(QStringLiteral("SettingsPage Configured batteries count: ") + QString::number(configured));
    m_shownPanels.clear();
    const auto& entries = settingsPanels();
    for (size_t i = 0; i < m_panels.size(); ++i) {
        auto [panel, body] = m_panels[i];
        // An entry without a visible function is shown in all cases.
        const bool shown = !entries[i].visible || entries[i].visible(*this);
        panel->setVisible(shown);
        if (!shown)
            continue;
        const int position = int(m_shownPanels.size());
        m_shownPanels.push_back(panel);
        body->refresh();
        // The subtitle is asked for after refresh(), so a body can rely on having been refreshed.
        panel->setSubtitle(body->subtitle());
        // An unset index equals no position, so every visible panel is then closed.
        panel->setExpanded(m_expandedPanelIndex == position);
    }
    if (m_arrows)
        m_arrows->refresh();
}

// Keeps at most one panel open: with panel 2 open, a tap on 4 opens 4 and closes 2, and a second
// tap on 4 closes it. The new state follows from the stored index; isExpanded is only logged.
void SettingsPage::_onPanelHeaderTapped(int panelIndex, bool isExpanded) {
    logLine(QStringLiteral("SettingsPage Panel expansion changed. panelIndex: ") +
            QString::number(panelIndex) + QStringLiteral(", isExpanded: ") + flag(isExpanded));
    if (m_expandedPanelIndex == panelIndex)
        m_expandedPanelIndex.reset();
    else
        m_expandedPanelIndex = panelIndex;
    redraw();
}

void SettingsPage::_setHomeBatteryId(const QString& id) {
    m_homeBatteryId = id;
    redraw();
}

// Returns the position within the given list, or -1 if the battery panel is not in it, for example
// while it is hidden.
int SettingsPage::_findPanelIndexByTitle(const std::vector<ExpandablePanel*>& panels) const {
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->title() == QLatin1String("Battery Configurations"))
            return int(i);
    return -1;
}

// Fills the page's fields from the store in one pass: batteries, grid voltage, overview choice,
// summary selection. The battery fields are emptied first, so entries from an earlier load cannot
// remain. The IDs are repaired before the selection is filtered, because the filter works against
// the list of batteries. The sync with the business side comes last and works on the loaded state.
QCoro::Task<> SettingsPage::_loadSettings() {
    QPointer<SettingsPage> self(this);
    BatteryConfigStore& store = m_ctx.app.configStore();
    logLine(QStringLiteral("SettingsPage _loadSettings called."));
    m_configs.clear();
    m_unreadableConfigs.clear();
    m_configsBeyondLimit = Json::array();

    BatteryConfigStore::EditableList stored = store.readConfigs();
    if (stored.raw) {
        logLine(QStringLiteral("SettingsPage _loadSettings: Raw battery configs from prefs: '") +
                *stored.raw + QStringLiteral("'"));
        if (stored.decoded.is_array())
            logLine(QStringLiteral("SettingsPage _loadSettings: Decoded JSON list: ") +
                    dumpJson(stored.decoded));
        if (!stored.error.isEmpty()) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("Error decoding battery_configs in SettingsPage: ") + stored.error;
            // The unreadable text is kept and handed to saveConfigs() with the next save, together
            // with the list that replaces it.
            m_unreadableConfigs = *stored.raw;
        } else {
            m_configs = std::move(stored.configs);
            m_configsBeyondLimit = std::move(stored.beyondLimit);
            logLine(QStringLiteral("SettingsPage _loadSettings: Loaded ") +
                    QString::number(m_configs.size()) +
                    QStringLiteral(" battery configurations from the preference store."));
            if (!m_configsBeyondLimit.empty())
                qCWarning(lcSettings).noquote() << QStringLiteral("SettingsPage ") + beyondLimitText();
        }
    }

    for (size_t i = 0; i < m_configs.size(); ++i) {
        const QString old = m_configs[i].id();
        if (!isInvalidConfigId(old)) {
            logLine(QStringLiteral("SettingsPage _loadSettings: Loaded config at index ") +
                    QString::number(i) + QStringLiteral(" has valid ID: '") + old + QStringLiteral("'"));
            continue;
        }
        // The home battery, the card being edited and the deletion are all matched by ID, so an
        // entry needs a valid one before it is used. The new ID lives in memory until the next
        // save.
        const QString fresh = BatteryConfig::newId();
        m_configs[i] = withId(m_configs[i], fresh);
        logLine(
            QStringLiteral("SettingsPage _loadSettings: Correcting missing/invalid ID for config at index ") +
            QString::number(i) + QStringLiteral(". Old ID: '") + old + QStringLiteral("', New ID: '") +
            fresh + QStringLiteral("'"));
    }
    // An empty list gets one blank entry, so the user has a card to fill in. This also happens
    // when the stored text could not be read.
    if (m_configs.empty()) {
        m_configs.push_back(BatteryConfig::blank());
        logLine(QStringLiteral("Added initial empty BatteryConfig with ID: '") + m_configs.front().id() +
                QStringLiteral("'"));
    }
    logLine(QStringLiteral("SettingsPage _loadSettings: Final battery configurations:"));
    for (size_t i = 0; i < m_configs.size(); ++i) {
        const auto& c = m_configs[i];
        logLine(QStringLiteral("  Battery ") + QString::number(i + 1) + QStringLiteral(": ID='") + c.id() +
                QStringLiteral("', UniqueCode='") + c.uniqueCode() + QStringLiteral("', BatteryId='") +
                c.batteryId() + QStringLiteral("', isSaved=") + flag(c.isSaved()));
    }

    const QString grid = store.settingsGridVoltage();
    // The typed and the saved value start out equal; from here on they differ until the user
    // saves.
    m_gridVoltageText = grid;
    m_savedGridVoltage = grid;
    logLine(QStringLiteral("SettingsPage loaded grid voltage: ") +
            cutText(grid, settingsrules::gridVoltageChars));

    m_openOverviewOnStartup = store.openOverviewOnStartup();
    const QStringList storedSelection = store.summarySelection();
    // IDs that the filter rejects are dropped and the shorter selection is written back at once.
    // An empty stored selection leaves the field untouched and writes nothing.
    if (!storedSelection.isEmpty()) {
        m_summarySelection = filterSummaryIds(storedSelection, m_configs);
        store.setSummarySelection(m_summarySelection);
    }
    logLine(QStringLiteral("SettingsPage loaded ") + prefkeys::openOverviewOnStartup.qname() +
            QStringLiteral(": ") + flag(m_openOverviewOnStartup));
    // A single battery is taken as the home battery without asking.
    if (m_configs.size() == 1)
        m_homeBatteryId = m_configs.front().id();

    co_await _syncWithQuillarIfAvailable();
    if (!self)
        co_return;
    // Set only after the sync, so that a change of application state during the wait does not save
    // a half-loaded page.
    m_loaded = true;
    redraw();
    logLine(QStringLiteral("SettingsPage _loadSettings: loading finished, redraw requested."));
}

QCoro::Task<> SettingsPage::_syncWithQuillarIfAvailable() {
    return m_business->_syncWithQuillarIfAvailable();
}

void SettingsPage::_applyQuillarSelectionFromUrl() {
    m_business->_applyQuillarSelectionFromUrl();
}

// Swaps the batteries, the selection and the home battery together, so that the IDs in them match.
// Without fromImport nothing is redrawn and the caller has to do it. An import also ends the
// editing of a card, whose battery may be gone.
void SettingsPage::_replaceConfigs(std::vector<BatteryConfig> configs, QStringList selection,
                                   QString homeBatteryId, bool fromImport) {
    m_configs = std::move(configs);
    m_summarySelection = std::move(selection);
    m_homeBatteryId = std::move(homeBatteryId);
    if (!fromImport)
        return;
    m_editingConfigId.clear();
    redraw();
}

bool SettingsPage::_shouldShowBatteryScrollArrows() const {
    return SettingsScrollArrows::shouldShow(window()->width(), m_expandedPanelIndex, int(m_configs.size()));
}

// Wraps writeSettings() for callers that await a task. It never suspends, so the writing is done
// when the call returns, even if the task is dropped. The result is lost here; code that depends
// on it calls writeSettings() itself.
QCoro::Task<> SettingsPage::_saveSettings() {
    writeSettings();
    co_return;
}

// Writes the batteries, the grid voltage, the overview choice and the summary selection, in this
// order, and stops at the first failure. That failure has already been shown to the user when
// false is returned, so callers add only their message of success. What was written before the
// failure stays written.
bool SettingsPage::writeSettings() {
    BatteryConfigStore& store = m_ctx.app.configStore();
    logLine(QStringLiteral("SettingsPage _saveSettings called."));

    // All of these go to one file: after the first write that fails the rest would fail alike.
    const auto failed = [this](const WriteResult& result) {
        if (result)
            return false;
        logLine(QStringLiteral("SettingsPage could not save settings: ") + result.reason);
        settingsparts::showSaveFailure(this, result.reason);
        return true;
    };

    // Entries that are not worth saving stay in m_configs and on the screen; they are merely left
    // out of what is written.
    std::vector<BatteryConfig> saved;
    for (const auto& c : m_configs)
        if (isWorthSaving(c))
            saved.push_back(c);
    if (failed(store.saveConfigs(saved, m_unreadableConfigs, m_configsBeyondLimit)))
        return false;
    // Forgotten only once the write has succeeded, so that a repeated save after a failure passes
    // the unreadable text again.
    m_unreadableConfigs.clear();

    // Spaces around the number are removed before it is checked and stored, so " 230 " is saved as
    // "230".
    const QString grid = m_gridVoltageText.trimmed();
    const QString savedBefore = m_savedGridVoltage;
    if (!grid.isEmpty() && parseGridVoltage(grid)) {
        m_savedGridVoltage = grid;
        // A failed write puts the former value back, so the page does not call a voltage saved
        // that was not.
        if (failed(store.setGridVoltage(grid))) {
            m_savedGridVoltage = savedBefore;
            return false;
        }
        logLine(QStringLiteral("SettingsPage grid voltage saved: ") +
                cutText(grid, settingsrules::gridVoltageChars));
    } else {
        // An empty or unreadable text clears the stored voltage by writing an empty string.
        m_savedGridVoltage.clear();
        if (failed(store.setGridVoltage(QString()))) {
            m_savedGridVoltage = savedBefore;
            return false;
        }
        logLine(QStringLiteral("SettingsPage grid voltage cleared (empty or invalid)."));
    }

    // The || stops after a failed first write, so the user sees one message and not two.
    if (failed(store.setOpenOverviewOnStartup(m_openOverviewOnStartup)) ||
        failed(store.setSummarySelection(m_summarySelection)))
        return false;
    logLine(QStringLiteral("SettingsPage saved ") + prefkeys::openOverviewOnStartup.qname() +
            QStringLiteral(": ") + flag(m_openOverviewOnStartup));
    logLine(QStringLiteral("SettingsPage All settings saved."));
    return true;
}

// Takes an edited card into the list. A card whose battery is no longer there is ignored, and
// nothing is saved.
QCoro::Task<> SettingsPage::_onConfigChanged(BatteryConfig config) {
    const auto it = std::find(m_configs.begin(), m_configs.end(), config);
    if (it == m_configs.end())
        co_return;
    *it = config;
    // Remembered so that _done() knows which battery to move to the end of the list.
    m_editingConfigId = config.id();
    redraw();
    co_await _saveSettings();
}

// Puts a blank battery at the top, marks it as being edited and opens the battery panel, so the
// new card is in view once the page has scrolled up. Blank entries count towards the limit as
// well.
QCoro::Task<> SettingsPage::_addBattery() {
    QPointer<SettingsPage> self(this);
    if (int(m_configs.size()) >= maxBatteries) {
        showSnackBar(this, QStringLiteral("You can configure up to 20 batteries."));
        co_return;
    }
    const BatteryConfig fresh = BatteryConfig::blank();
    m_configs.insert(m_configs.begin(), fresh);
    m_editingConfigId = fresh.id();
    // The position comes from the panels shown at the last redraw, which is the same counting that
    // redraw() compares with.
    if (const int index = _findPanelIndexByTitle(m_shownPanels); index >= 0)
        m_expandedPanelIndex = index;
    redraw();
    co_await _saveSettings();
    if (!self)
        co_return;
    _animatePageToTop();
}

// Ends the editing. A saved battery moves to the end of the list, so A, B, C with A being edited
// becomes B, C, A; one that is not saved keeps its place.
void SettingsPage::_done() {
    if (!m_editingConfigId.isEmpty()) {
        const auto it = std::find_if(m_configs.begin(), m_configs.end(),
                                     [this](const BatteryConfig& c) { return c.id() == m_editingConfigId; });
        if (it != m_configs.end() && it->isSaved()) {
            // Copied before the erase, which makes the iterator invalid.
            const BatteryConfig moved = *it;
            m_configs.erase(it);
            m_configs.push_back(moved);
        }
    }
    m_editingConfigId.clear();
    redraw();
    _animatePageToTop();
    _saveSettings();
}

QCoro::Task<> SettingsPage::_reorder(int from, int to) {
    // The target may equal the size, which is the place after the last entry, while the source has
    // to be an existing one: with 3 batteries, to = 3 is accepted and from = 3 is not.
    if (from < 0 || from >= int(m_configs.size()) || to < 0 || to > int(m_configs.size()))
        co_return;
    reorder(m_configs, from, to);
    redraw();
    co_await _saveSettings();
}

// Removes the battery, unless it is the only one and has content: then it is replaced by a blank
// one and the page stays open. An unknown ID changes nothing. The card disappears before the save,
// so it is already gone from the screen if the save fails.
QCoro::Task<> SettingsPage::_onDeleteConfig(QString id) {
    QPointer<SettingsPage> self(this);
    logLine(QStringLiteral("SettingsPage _onDeleteConfig called for config ID ") + id + QStringLiteral("."));
    const auto it = std::find_if(m_configs.begin(), m_configs.end(),
                                 [&id](const BatteryConfig& c) { return c.id() == id; });
    if (it == m_configs.end()) {
        logLine(QStringLiteral("SettingsPage Error: _onDeleteConfig called with unknown config ID ") + id +
                QStringLiteral(". Config not found in list."));
        co_return;
    }
    const int position = int(it - m_configs.begin());
    logLine(QStringLiteral("SettingsPage Found config for deletion at index ") + QString::number(position) +
            QStringLiteral("."));
    const bool isLast = m_configs.size() == 1;
    // Worked out before the list changes, because the iterator is no longer valid after the erase.
    const bool isLastEmpty = isLast && isBlank(*it);
    logLine(QStringLiteral("SettingsPage isLastConfig: ") + flag(isLast) +
            QStringLiteral(", isLastConfigEmpty: ") + flag(isLastEmpty));

    if (!isLast || isLastEmpty) {
        logLine(QStringLiteral("SettingsPage Removing battery config with ID ") + id + QStringLiteral("."));
        m_configs.erase(it);
        if (m_editingConfigId == id)
            m_editingConfigId.clear();
        redraw();
        logLine(QStringLiteral("SettingsPage Battery config with ID ") + id +
                QStringLiteral(" removed. Saving..."));
        // On a failure writeSettings() has shown the reason; the page stays open and no removal is
        // announced.
        if (!writeSettings())
            co_return;
        showSnackBar(this, QStringLiteral("Battery config removed."));
        // Leaves the page only while it is the one on top, so that no other screen is closed in
        // its place.
        if (m_ctx.nav.top() == this)
            m_ctx.nav.pop();
        co_return;
    }
    logLine(QStringLiteral("SettingsPage Resetting last non-empty battery config."));
    m_configs[size_t(position)] = BatteryConfig::blank();
    if (m_editingConfigId == id)
        m_editingConfigId.clear();
    redraw();
    logLine(QStringLiteral("SettingsPage Last non-empty battery config reset (ID: ") + id +
            QStringLiteral("). Saving..."));
    if (writeSettings())
        showSnackBar(this, QStringLiteral("Battery config reset."));
}

// Saves the typed voltage on request, in three ways: an empty text clears the value, a number
// above 0 is saved, and anything else brings up a message and writes nothing. The actual writing
// is done by writeSettings(), which saves the other settings along with it.
void SettingsPage::_saveGridVoltage() {
    logLine(QStringLiteral("SettingsPage _saveGridVoltage called."));
    const QString text = m_gridVoltageText.trimmed();
    if (text.isEmpty()) {
        logLine(QStringLiteral("SettingsPage Grid voltage is empty."));
        const QString before = m_savedGridVoltage;
        m_savedGridVoltage.clear();
        const bool saved = writeSettings();
        if (!saved)
            m_savedGridVoltage = before;
        redraw();
        if (saved)
            showSnackBar(this, QStringLiteral("Grid voltage cleared."));
        return;
    }
    const auto value = parseGridVoltage(text);
    if (value && *value > 0) {
        logLine(QStringLiteral("SettingsPage Grid voltage is valid: '") +
                cutText(text, settingsrules::gridVoltageChars) + QStringLiteral("'. Saving..."));
        const QString before = m_savedGridVoltage;
        m_savedGridVoltage = text;
        const bool saved = writeSettings();
        if (!saved)
            m_savedGridVoltage = before;
        redraw();
        if (saved)
            showSnackBar(this, QStringLiteral("Grid voltage saved."));
        return;
    }
    logLine(QStringLiteral("SettingsPage Grid voltage is invalid: '") +
            cutText(text, settingsrules::gridVoltageChars) + QStringLiteral("'."));
    showSnackBar(this, QStringLiteral("Please enter a valid positive number for voltage."));
}

// Called on every change of the field. It does not redraw, because a redraw refreshes the field
// from this very text.
void SettingsPage::_setGridVoltageText(const QString& text) {
    m_gridVoltageText = text;
}

void SettingsPage::_setOpenOverviewOnStartup(bool on) {
    m_openOverviewOnStartup = on;
    redraw();
    _saveSettings();
}

void SettingsPage::_setSummarySelected(const QString& id, bool selected) {
    // An ID is added at most once, and new ones go to the end, so the list keeps the order of
    // selection. Deselecting removes every copy.
    if (selected && !m_summarySelection.contains(id))
        m_summarySelection.append(id);
    else if (!selected)
        m_summarySelection.removeAll(id);
    redraw();
    _saveSettings();
}

// Asks the server about a code and records the result in the battery with this ID. An unknown ID
// gives noAnswer without asking. The parameters are taken by value, since a reference could dangle
// while the coroutine waits.
QCoro::Task<CodeVerdict> SettingsPage::_onValidateCode(QString id, QString code) {
    QPointer<SettingsPage> self(this);
    logLine(QStringLiteral("🟠 _onValidateCode for ID ") + id + QStringLiteral(", code '") + code +
            QStringLiteral("'"));
    const auto found = std::find_if(m_configs.begin(), m_configs.end(),
                                    [&id](const BatteryConfig& c) { return c.id() == id; });
    if (found == m_configs.end()) {
        logLine(QStringLiteral("🔴 Unknown config ID: ") + id);
        co_return CodeVerdict::noAnswer;
    }
    const CodeValidationResult result = co_await m_validation->_actualValidateUniqueCode(code, this);
    const bool valid = result.isValid;
    // The fallback text makes sure that the message shown for a rejected code is not empty.
    const QString message =
        result.message.isEmpty() ? QStringLiteral("Unknown validation error") : result.message;
    // The page is gone but the result is a local value, so the caller still gets the verdict;
    // nothing is stored or shown.
    if (!self)
        co_return result.verdict();
    // Found again by id: the list may have changed while the server was asked.
    const auto it = std::find_if(m_configs.begin(), m_configs.end(),
                                 [&id](const BatteryConfig& c) { return c.id() == id; });
    // Only a valid code is handed over to the battery; for any other result the code argument
    // stays unset and the flag is false.
    if (it != m_configs.end()) {
        *it = it->copyWith(std::nullopt, valid ? std::optional<QString>(code) : std::nullopt, std::nullopt,
                           valid);
        redraw();
    }
    if (valid) {
        logLine(QStringLiteral("✅ Code valid — saving"));
        co_await _saveSettings();
    } else {
        logLine(QStringLiteral("❌ Code invalid — showing message"));
        showSnackBar(this, message);
    }
    co_return result.verdict();
}

// Starts on the next turn of the event loop, so a redraw made just before can be laid out first.
// With the page as context, the call is dropped if the page is destroyed, and a hidden page is not
// scrolled.
void SettingsPage::_animatePageToTop() {
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // The animation belongs to the scroll bar it moves and deletes itself at the end, so no
        // pointer to it has to be kept.
        auto* anim = new QPropertyAnimation(bar, "value", bar);
        anim->setDuration(300);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(bar->value());
        anim->setEndValue(bar->minimum());
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Saves when the application loses the focus or is suspended, as it may not get another chance.
// Before loading has finished nothing is saved, because the fields would still be empty or
// incomplete and would overwrite the stored settings.
void SettingsPage::onApplicationStateChanged(Qt::ApplicationState state) {
    logLine(QStringLiteral("SettingsPage didChangeAppLifecycleState: ") + lifecycleName(state));
    if ((state == Qt::ApplicationInactive || state == Qt::ApplicationSuspended) && m_loaded) {
        logLine(QStringLiteral("App inactive/paused, attempting to auto-save settings."));
        _saveSettings();
    }
}

} // namespace ostreva

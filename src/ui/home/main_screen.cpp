/*
 * Builds the home screen's widgets once and keeps them in step with MainScreenState. Configuration
 * and settings changes go through scheduleRebuild(), which folds them into one queued rebuild(),
 * while single readings and cycle ends redraw only what they touch as long as
 * cardsFollowReadings() holds. Card contents, overview figures and the demonstration box wait for
 * the first paint, the deadline timer or the first reading. Navigator changes feed
 * updatePlacement(), which tells the state whether this screen is on top under the home route. The
 * coroutines hold a QPointer to the screen, because it can be destroyed while they are suspended.
 */
#include "ui/home/main_screen.h"

#include "core/config_entry.h"
#include "core/log.h"
#include "core/main_estimation.h"
#include "core/settings_rules.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "services/history/health_watch.h"
#include "ui/home/battery_card.h"
#include "ui/home/home_selection_dialog.h"
#include "ui/home/home_summary_tile.h"
#include "ui/home/main_screen_state.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/summary_panel.h"
#include "ui/widgets/title_bar.h"

#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

namespace ostreva {

namespace {

constexpr int kGap = 16;
// What the first frame leaves out (the cards' contents, the demonstration box) is there by then
// at the latest.
constexpr int kDeferredContentDeadlineMs = 100;
constexpr int kMaxContentWidth = 1280;
constexpr int kPullDistance = 80;     // px of downward drag at the top that starts a refresh
constexpr int kWheelOverscroll = 240; // two wheel notches upwards at the top

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The order matters here: m_state comes first because updatePlacement() and the connections use
// it, and every widget must exist before rebuild(), which touches the tile, the notice, the grid
// and both pages.
MainScreen::MainScreen(UiContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("mainScreen"));
    m_state = new MainScreenState(ctx.app, this);
    // The single-battery jump replaces this screen, so it is made only while this screen is
    // the one on top. A covered home screen waits: every screen that covers it is opened from
    // here, and closing it re-applies the rule (reload after settings, re-evaluation after a
    // detail screen), by which time this screen is on top again.
    connect(&m_ctx.nav, &Navigator::topChanged, this, &MainScreen::updatePlacement);
    // The signal reports later changes only, so the state gets its starting placement here. The
    // queued call at the end of the constructor renews it once the route name is known.
    updatePlacement();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBar = new TitleBar(QStringLiteral("Ostreva-BMS"), this);
    m_titleBar->setHome([this] { _goHome(); });
    auto* settings =
        m_titleBar->addAction(icons::settings, QStringLiteral("Settings"), QStringLiteral("settingsAction"));
    settings->setStatusTip(QStringLiteral("Open settings (Ctrl+,)"));
    settings->setToolTip(QStringLiteral("Settings (Ctrl+,)"));
    m_titleBar->setTitleAlignment(TitleBar::TitleAlignment::Centre);
    connect(settings, &QToolButton::clicked, this, [this] { _openSettings(); });
    layout->addWidget(m_titleBar);

    // Repeated presses are harmless: refresh() returns at once while a cycle it started is still
    // running.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });
    auto* prefs = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(prefs, &QShortcut::activated, this, [this] { _openSettings(); });

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("homeBody"));
    layout->addWidget(m_body, 1);

    // The scrolling list: System Overview, empty state, cards.
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll->viewport());
    m_content->setObjectName(QStringLiteral("homeContent"));
    // Watched for one event only, the first Paint; eventFilter() takes the filter off again when
    // it sees it.
    m_content->installEventFilter(this);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(kGap, kGap, kGap, kGap);
    auto* column = new QWidget(m_content);
    // The column takes all the width up to its maximum, and only what is left over goes to the two
    // stretches, which centres it. With 1600 px, 1568 remain inside the margins, the column gets
    // 1280 and each side 144.
    column->setMaximumWidth(kMaxContentWidth);
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(kGap);

    m_tile = new HomeSummaryTile(column);
    // Until the screen's first frame, the overview shows its frame alone, as the cards do.
    m_tile->setFiguresDrawn(false);
    // The tile only reports the change; the state keeps the value, and updateOverview() puts it
    // back on the tile at each redraw.
    connect(m_tile, &HomeSummaryTile::expansionChanged, this, [this](bool expanded) {
        qCInfo(lcUi).noquote() << QStringLiteral("[onExpansionChanged] Panel expanded state changed to: ") +
                                      boolText(expanded);
        m_state->setSummaryPanelExpanded(expanded);
    });
    connect(m_tile, &HomeSummaryTile::selectRequested, this, [this] { _showSelectionDialog(); });
    col->addWidget(m_tile);

    // A stored list longer than the screen shows says so, in one line above the cards.
    m_limitNotice = hiddenPlainNote(column, QStringLiteral("batteryLimitNotice"));
    col->addWidget(m_limitNotice);

    // The empty state is made when first needed: with batteries configured it never shows.
    m_column = col;

    m_gridHost = new QWidget(column);
    m_gridHost->setObjectName(QStringLiteral("cardGrid"));
    // Never drawn (covered before its first frame): the screen is completed all the same.
    QTimer::singleShot(kDeferredContentDeadlineMs, this, &MainScreen::buildDeferredContents);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kGap);
    col->addWidget(m_gridHost);
    col->addStretch(1);
    m_scroll->setWidget(m_content);
    // The order of the two addWidget() calls on m_body is fixed: the list becomes page 0 and the
    // progress page becomes page 1, and rebuild() and cardsFollowReadings() use these numbers.
    m_body->addWidget(m_scroll);
    // Mouse and wheel events that the content does not accept travel up to the viewport, so the
    // pull gesture is watched there.
    m_scroll->viewport()->installEventFilter(this);

    // The single-battery page: only a progress indicator while the detail screen opens.
    auto* progressPage = new QWidget(m_body);
    progressPage->setObjectName(QStringLiteral("homeProgressPage"));
    auto* pl = new QVBoxLayout(progressPage);
    m_pageSpinner = new BusySpinner(44, false, progressPage);
    m_pageSpinner->setObjectName(QStringLiteral("homeProgress"));
    pl->addStretch(1);
    pl->addWidget(m_pageSpinner, 0, Qt::AlignCenter);
    pl->addStretch(1);
    m_body->addWidget(progressPage);

    // The pull-to-refresh indicator floats over the top of the list.
    m_pullSpinner = new BusySpinner(40, true, this);
    m_pullSpinner->setObjectName(QStringLiteral("homeRefreshIndicator"));
    m_pullSpinner->hide();

    // Both signals lead to the same queued redraw, so a reload that also raises changed() still
    // draws once.
    for (auto sig : {&MainScreenState::changed, &MainScreenState::configsReloaded})
        connect(m_state, sig, this, &MainScreen::scheduleRebuild);
    // Set only until the first settled(), so that signal is emitted once in the life of the
    // screen. The redraw is queued, so it finds this flag set whichever slot runs first.
    connect(m_state, &MainScreenState::configsReloaded, this, [this] { m_settlePending = !m_settled; });
    connect(m_state, &MainScreenState::readingChanged, this, &MainScreen::onReadingChanged);
    connect(m_state, &MainScreenState::cycleFinished, this, &MainScreen::onCycleFinished);
    // Cards and configurations are matched by position. Both sizes bound the loop because the
    // cards catch up with a changed configuration list only at the next redraw. There is no early
    // exit, so two entries with the same code both get the warning.
    connect(&m_ctx.app.healthWatch(), &HealthWatch::warningChanged, this, [this](const QString& code) {
        const auto& configs = m_ctx.app.configStore().batteryConfigs();
        for (size_t i = 0; i < m_cards.size() && i < configs.size(); ++i)
            if (configentry::text(configs[i], "uniqueCode").trimmed() == code)
                m_cards[i]->setHealthWarning(m_ctx.app.healthWatch().warning(code));
    });
    connect(m_state, &MainScreenState::singleBatteryJumpRequested, this, &MainScreen::jumpToDetail);
    connect(m_state, &MainScreenState::updateCheckDue, this, [this] { emit updateCheckDue(this); });

    // Must come before rebuild(): layoutCards() divides by m_columns, which starts at 0.
    m_columns = columnsForWidth(width());
    rebuild();
    // Once the navigator has shown this screen under its route name.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The placement is renewed before initState(), so the state starts its work knowing
            // under which route this screen stands.
            updatePlacement();
            m_state->initState();
        },
        Qt::QueuedConnection);
}

// dispose() runs while the screen is still whole; its members and child objects are destroyed only
// after this body.
MainScreen::~MainScreen() {
    m_state->dispose();
}

bool MainScreen::hasDetailPage() const {
    return m_ctx.nav.hasRoute(route::detail);
}

// Asks for a full redraw on a later turn of the event loop. Three calls in one turn give one
// rebuild(). The queued call is bound to this object, so it is dropped if the screen is destroyed
// first.
void MainScreen::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Several changes in one turn of the event loop make one redraw.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so that a change raised during rebuild() queues another pass
            // instead of being lost.
            m_rebuildPending = false;
            rebuild();
            // Emitted after rebuild(), so that listeners find the stored settings already drawn.
            // The flags are set before the signal, so a slot that causes another redraw does not
            // repeat it.
            if (m_settlePending) {
                m_settlePending = false;
                m_settled = true;
                emit settled();
            }
        },
        Qt::QueuedConnection);
}

// Brings the whole screen in line with the configuration count and the state. Needed whenever the
// number of cards or the page may change; plain readings take the shorter way through
// updateCard().
void MainScreen::rebuild() {
    logBuild();
    const int n = int(m_ctx.app.configStore().batteryConfigs().size());
    // A single battery is about to be opened by itself, so only the progress page shows and the
    // cards stay as they are. cardsFollowReadings() is false on this page, so later readings come
    // back here through scheduleRebuild().
    if (n == 1 && hasDetailPage() && m_ctx.nav.routeNameOf(this) == route::home) {
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(0);
    // Set before updateOverview(), which skips a hidden tile. A single battery shown as a card has
    // nothing to combine.
    m_tile->setVisible(n != 1);
    updateOverview();
    const QString notice =
        settingsrules::storedBeyondLimitText(n, m_ctx.app.configStore().storedBatteryCount());
    m_limitNotice->setText(notice);
    m_limitNotice->setVisible(!notice.isEmpty());
    // Made at most once; afterwards it is only shown or hidden as the count moves between zero and
    // more.
    if (n == 0 && !m_emptyState)
        makeEmptyState();
    if (m_emptyState)
        m_emptyState->setVisible(n == 0);
    m_gridHost->setVisible(n > 0);

    // The cards must match the count before the loop below, which draws each card by its position.
    syncCards(n);
    for (int i = 0; i < int(m_cards.size()); ++i)
        updateCard(i);
}

void MainScreen::logBuild() const {
    qCInfo(lcUi).noquote() << QStringLiteral("[Build] _isSummaryPanelExpanded value when building: ") +
                                  boolText(m_state->isSummaryPanelExpanded());
    qCInfo(lcUi).noquote() << QStringLiteral("[Build] _openOverviewOnStartup value when building: ") +
                                  boolText(m_state->openOverviewOnStartup());
}

void MainScreen::updateOverview() {
    // isHidden() tells whether the tile itself was hidden. isVisible() would also be false while
    // the whole screen is not yet shown, and the constructor's first fill would be skipped.
    if (m_tile->isHidden())
        return;
    const MainScreenState& s = *m_state;
    qCInfo(lcUi).noquote() << QStringLiteral(
                                  "[buildSummaryExpansionTile] Building with _isSummaryPanelExpanded: ") +
                                  boolText(s.isSummaryPanelExpanded());
    m_tile->setExpanded(s.isSummaryPanelExpanded());
    // Without chosen batteries there are no figures, and the two prompts differ in whether there
    // is anything to choose from.
    if (s.summaryBatteryIds().isEmpty()) {
        m_tile->setContent(m_ctx.app.configStore().batteryConfigs().empty()
                               ? HomeSummaryTile::Content::NoConfigs
                               : HomeSummaryTile::Content::NoSelection);
        return;
    }
    const FleetSummary& f = s.summary();
    m_tile->setContent(HomeSummaryTile::Content::Figures);
    m_tile->panel()->setFigures({f.avgVoltage, f.totalCurrent, f.totalPower, f.gridCurrent, f.avgSoc,
                                 f.hasData, s.gridVoltage(), f.reportingCount, f.selectedCount});
}

// Draws one card from whatever is published for its position. The published lists may be shorter
// than the configuration: with three batteries and two published entries, card 2 is drawn as
// disconnected, with an empty reading and no last time.
void MainScreen::updateCard(int i) {
    const auto& configs = m_ctx.app.configStore().batteryConfigs();
    if (i < 0 || i >= int(m_cards.size()))
        return;
    BatteryCard* card = m_cards[size_t(i)];
    if (i >= int(configs.size())) {
        card->setEmpty();
        return;
    }
    const FleetPoller& fleet = m_state->poller();
    const bool connected = i < int(fleet.batteryConnected().size()) && fleet.batteryConnected()[size_t(i)];
    // Static, so it is made once and outlives the reference bound to it below.
    static const SensorMap empty = emptySensorMap();
    const SensorMap& reading = i < int(fleet.batteryData().size()) ? fleet.batteryData()[size_t(i)] : empty;
    const std::optional<QDateTime> last =
        i < int(fleet.lastUpdate().size()) ? fleet.lastUpdate()[size_t(i)] : std::optional<QDateTime>();
    card->setView(BatteryCardView::make(i, &configs[size_t(i)], connected, reading, last,
                                        home::gridVoltageNumber(m_state->gridVoltage()), fleet.now(),
                                        fleet.staleAgeSecs(size_t(i))));
    card->setHealthWarning(
        m_ctx.app.healthWatch().warning(configentry::text(configs[size_t(i)], "uniqueCode")));
}

// True only if position i means the same battery for cards, configurations and published flags.
// With a redraw pending, the progress page showing or the counts apart, callers must fall back to
// scheduleRebuild().
bool MainScreen::cardsFollowReadings() const {
    return !m_rebuildPending && m_body->currentIndex() == 0 &&
           m_cards.size() == m_ctx.app.configStore().batteryConfigs().size() &&
           m_cards.size() == m_state->poller().batteryConnected().size();
}

// The cards whose battery's connection flag changed since they were drawn (a failure shows
// from the next publication on), and those whose reading is or was stale (its age moves on).
void MainScreen::updateChangedConnections() {
    const FleetPoller& fleet = m_state->poller();
    const auto& flags = fleet.batteryConnected();
    for (size_t i = 0; i < m_cards.size(); ++i) {
        if (m_cards[i]->isEmptyCard())
            continue;
        const BatteryCardView& view = m_cards[i]->view();
        // flags[i] has no bounds check of its own: callers must have seen cardsFollowReadings()
        // return true, which makes both lists equally long. A card drawn as stale is included even
        // if its battery has recovered, so that the mark goes away.
        if (view.connected != flags[i] || view.stale || fleet.staleAgeSecs(i))
            updateCard(int(i));
    }
}

// Redraws the card that got the reading, then any others whose connection or age changed. The
// overview is left for the end of the cycle, unless a full redraw is needed.
void MainScreen::onReadingChanged(int index) {
    // Readings are worth showing: cards still waiting for their contents get them now.
    buildDeferredContents();
    if (!cardsFollowReadings()) {
        scheduleRebuild();
        return;
    }
    updateCard(index);
    updateChangedConnections();
}

// The cards got their readings one by one during the cycle, so only the overview and changed
// connections remain to be drawn.
void MainScreen::onCycleFinished() {
    buildDeferredContents();
    if (!cardsFollowReadings()) {
        scheduleRebuild();
        return;
    }
    logBuild();
    updateOverview();
    updateChangedConnections();
}

// Reports one of three cases: another screen is on top, this one is on top as the home route with
// a detail screen available, or it is on top otherwise. The middle test is the one rebuild() uses
// to pick the progress page, and the two must stay alike.
void MainScreen::updatePlacement() {
    using P = MainScreenState::Placement;
    if (m_ctx.nav.top() != this)
        m_state->setPlacement(P::covered);
    else if (hasDetailPage() && m_ctx.nav.routeNameOf(this) == route::home)
        m_state->setPlacement(P::onTopAtHome);
    else
        m_state->setPlacement(P::onTopElsewhere);
}

void MainScreen::syncCards(int n) {
    // A negative count would turn into a huge number in the conversion to size_t.
    const size_t want = size_t(std::max(n, 0));
    if (m_cards.size() == want)
        return;
    // Cards go from the end, so those that stay keep the position they were made with and report
    // when clicked. Going from five to three deletes cards 4 and 3.
    while (m_cards.size() > want) {
        delete m_cards.back();
        m_cards.pop_back();
    }
    while (m_cards.size() < want) {
        // Until the screen's first frame, cards start as bare frames (filled right after it).
        auto* card =
            new BatteryCard(int(m_cards.size()), m_gridHost,
                            m_firstFramePainted ? BatteryCard::Content::Now : BatteryCard::Content::Later);
        connect(card, &BatteryCard::clicked, this, [this](int index) { _openDetail(index); });
        m_cards.push_back(card);
    }
    layoutCards();
}

// Reached from the first paint, the deadline timer, each reading and each cycle end, so everything
// called here must bear repetition. Setting the flag makes cards and an empty state created later
// come complete at once.
void MainScreen::buildDeferredContents() {
    m_firstFramePainted = true;
    m_tile->setFiguresDrawn(true);
    for (auto* c : m_cards)
        c->buildContent();
    if (m_emptyState)
        addDemoBox();
}

void MainScreen::layoutCards() {
    for (auto* c : m_cards)
        m_grid->removeWidget(c);
    // Fills row by row: with two columns card 3 lands in row 1, column 1; with one column it lands
    // in row 3, column 0.
    for (size_t i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], int(i) / m_columns, int(i) % m_columns);
    // Both columns are set each time. After a change from two columns to one, a stretch left on
    // the empty second column would still claim half the width.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
}

void MainScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int cols = columnsForWidth(width());
    // The cards move only when the width crosses the limit: 600 px gives one column, 601 px two.
    if (cols != m_columns) {
        m_columns = cols;
        layoutCards();
    }
    placeRefreshIndicator();
}

// --- actions ---

void MainScreen::jumpToDetail(int index) {
    if (m_ctx.nav.top() != this) {
        // Covered between the rule and the jump: wait until this screen is shown again, when
        // the screen that covers it closes and the rule is applied once more.
        m_state->singleBatteryJumpDeferred();
        return;
    }
    RouteArgs args;
    args.position = index;
    // If the navigator does not make the replacement, this screen stays, and a redraw chooses its
    // page anew.
    if (!m_ctx.nav.replaceScreenNamed(this, route::detail, args))
        scheduleRebuild();
}

void MainScreen::_goHome() {
    if (m_ctx.nav.routeNameOf(this) != route::home)
        m_ctx.nav.replaceNamed(route::home);
}

// Resumes when the settings screen closes, then reloads, since anything may have been changed
// there. The screen may be gone by then, so self is tested before any member is used.
QCoro::Task<> MainScreen::_openSettings() {
    QPointer self(this);
    co_await m_ctx.nav.pushNamed(route::settings);
    if (!self)
        co_return;
    co_await m_state->_loadAllSettingsAndInitialize();
}

QCoro::Task<> MainScreen::_openDetail(int index) {
    QPointer self(this);
    if (index < 0 || index >= int(m_ctx.app.configStore().batteryConfigs().size()))
        co_return;
    emit batteryTapped(index);
    // A slot of batteryTapped() may already have destroyed this screen, so the test is needed
    // after the signal as well as after the wait. Without a detail route the signal is all a tap
    // does.
    if (!self)
        co_return;
    if (!hasDetailPage())
        co_return;
    RouteArgs args;
    args.position = index;
    co_await m_ctx.nav.pushNamed(route::detail, args);
    if (!self)
        co_return;
    co_await m_state->_loadBatteryConfigsAndReevaluate();
}

QCoro::Task<> MainScreen::_showSelectionDialog() {
    QPointer self(this);
    const auto& configs = m_ctx.app.configStore().batteryConfigs();
    if (configs.empty()) {
        showSnackBar(this, QStringLiteral("No batteries available to combine yet."));
        co_return;
    }
    QPointer<HomeSelectionDialog> dialog =
        new HomeSelectionDialog(configs, m_state->summaryBatteryIds(), this);
    // The choice is copied out when the dialog is accepted, so the dialog is not needed after the
    // wait. The lambda may refer to this local because it lives in the coroutine's frame, which is
    // kept while suspended.
    QStringList chosen = dialog->selection();
    connect(dialog, &QDialog::accepted, dialog.data(), [dialog, &chosen] {
        if (dialog)
            chosen = dialog->selection();
    });
    const int result = co_await Dialogs::run(dialog);
    if (!self || result != QDialog::Accepted)
        co_return;
    m_state->setSummarySelection(chosen);
}

void MainScreen::refresh() {
    if (m_refreshing)
        return;
    // Flag and indicator are set before the cycle starts, so that even one that ends at once
    // clears them. The continuation is bound to this screen and does not run after its
    // destruction.
    m_refreshing = true;
    showRefreshIndicator(true);
    QCoro::connect(m_state->poller()._fetchDataForAllBatteries(), this, [this] {
        m_refreshing = false;
        showRefreshIndicator(false);
    });
}

bool MainScreen::isRefreshIndicatorShown() const {
    return !m_pullSpinner->isHidden();
}

void MainScreen::showRefreshIndicator(bool show) {
    if (show) {
        placeRefreshIndicator();
        m_pullSpinner->raise();
    }
    m_pullSpinner->setVisible(show);
}

// The spinner is in no layout, so it is placed by hand on showing and on each resize. One 40 px
// wide on a 1000 px screen stands at x = 480.
void MainScreen::placeRefreshIndicator() {
    m_pullSpinner->move((width() - m_pullSpinner->width()) / 2, m_titleBar->height() + 12);
}

// --- pull to refresh, window watching ---

bool MainScreen::eventFilter(QObject* watched, QEvent* e) {
    // The filter sees the event before the widget paints, so the remaining work is queued and the
    // light frame is drawn first. Cards made in between are already created with their contents.
    if (watched == m_content && e->type() == QEvent::Paint && !m_firstFramePainted) {
        // The screen's frame is on screen: what it left out follows on the next turn.
        m_firstFramePainted = true;
        m_content->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &MainScreen::buildDeferredContents, Qt::QueuedConnection);
    }
    if (watched == m_scroll->viewport()) {
        // Also true when the list is too short to scroll, where minimum and value are equal.
        const bool atTop = m_scroll->verticalScrollBar()->value() <= m_scroll->verticalScrollBar()->minimum();
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragTriggered = false;
                m_dragStartY = int(me->globalPosition().y());
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            // Fires once per press: pressed at y = 200, it starts at 280 and then waits for the
            // next press. The top is tested on the move, not on the press, so a drag begun further
            // down the list counts too.
            if (m_dragging && !m_dragTriggered && atTop &&
                int(me->globalPosition().y()) - m_dragStartY >= kPullDistance) {
                m_dragTriggered = true;
                refresh();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            const int dy = we->angleDelta().y();
            // Steps add up, so two notches of 120 reach 240, and a touchpad sending 30 needs
            // eight. Any step down, sideways only, or away from the top starts the sum again.
            if (atTop && dy > 0) {
                m_wheelOverscroll += dy;
                if (m_wheelOverscroll >= kWheelOverscroll) {
                    m_wheelOverscroll = 0;
                    refresh();
                }
            } else {
                m_wheelOverscroll = 0;
            }
            break;
        }
        default:
            break;
        }
    }
    // The events are only watched: nothing is consumed here, so scrolling and painting go on as
    // usual.
    return QWidget::eventFilter(watched, e);
}

// The native window exists only once the top-level widget is created for showing, so it cannot be
// looked up in the constructor.
void MainScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    watchWindow();
}

void MainScreen::watchWindow() {
    QWindow* w = window()->windowHandle();
    // Showing the screen again in the same window must not connect a second time, or each return
    // would be reported twice.
    if (!w || w == m_watchedWindow)
        return;
    m_watchedWindow = w;
    // A desktop window is "resumed" when it comes back from being minimised or hidden.
    connect(w, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
        // Only a return from minimised or hidden is reported, once per absence. Going from
        // maximised to normal size changes the visibility too, but m_windowWasAway is false then.
        if (v == QWindow::Minimized || v == QWindow::Hidden) {
            m_windowWasAway = true;
        } else if (m_windowWasAway) {
            m_windowWasAway = false;
            m_state->onApplicationStateChanged(Qt::ApplicationActive);
        }
    });
}

} // namespace ostreva

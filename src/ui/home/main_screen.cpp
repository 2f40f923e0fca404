#include "ui/home/main_screen.h"

#include "core/log.h"
#include "core/main_estimation.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/main_screen_state.h"
#include "ui/home/battery_card.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/home/home_selection_dialog.h"
#include "ui/home/home_summary_tile.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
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
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

namespace ostreva {

namespace {

constexpr int kGap = 16;
constexpr int kMaxContentWidth = 1280;
constexpr int kPullDistance = 80;     // px of downward drag at the top that starts a refresh
constexpr int kWheelOverscroll = 240; // two wheel notches upwards at the top

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QLabel* centred(const QString& text, QWidget* parent, const QString& name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

MainScreen::MainScreen(UiContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("mainScreen"));
    m_state = new MainScreenState(ctx.app, this);
    // The single-battery jump replaces this screen, so it is made only while this screen is
    // the one on top. A covered home screen waits: every screen that covers it is opened from
    // here, and closing it re-applies the rule (reload after settings, re-evaluation after a
    // detail screen), by which time this screen is on top again.
    m_state->isShownAtHomeRoute = [this] {
        return hasDetailPage() && m_ctx.nav.routeNameOf(this) == QStringLiteral("/") && m_ctx.nav.top() == this;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBar = new TitleBar(QStringLiteral("Ostreva-BMS"), this);
    if (auto* title = m_titleBar->findChild<QLabel*>(QStringLiteral("titleBarTitle")))
        title->setAlignment(Qt::AlignCenter);
    auto* home = m_titleBar->setLeading(icons::home, QStringLiteral("Home"), QStringLiteral("homeAction"));
    auto* settings =
        m_titleBar->addAction(icons::settings, QStringLiteral("Settings"), QStringLiteral("settingsAction"));
    settings->setStatusTip(QStringLiteral("Open settings (Ctrl+,)"));
    connect(home, &QToolButton::clicked, this, [this] { _goHome(); });
    connect(settings, &QToolButton::clicked, this, [this] { _openSettings(); });
    layout->addWidget(m_titleBar);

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
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("homeContent"));
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(kGap, kGap, kGap, kGap);
    auto* column = new QWidget(m_content);
    column->setMaximumWidth(kMaxContentWidth);
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(kGap);

    m_tile = new HomeSummaryTile(column);
    connect(m_tile, &HomeSummaryTile::expansionChanged, this, [this](bool expanded) {
        qCInfo(lcUi).noquote() << QStringLiteral("[onExpansionChanged] Panel expanded state changed to: ") +
                                      boolText(expanded);
        m_state->setSummaryPanelExpanded(expanded);
    });
    connect(m_tile, &HomeSummaryTile::selectRequested, this, [this] { _showSelectionDialog(); });
    col->addWidget(m_tile);

    m_emptyState = makeEmptyState();
    col->addWidget(m_emptyState);

    m_gridHost = new QWidget(column);
    m_gridHost->setObjectName(QStringLiteral("cardGrid"));
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kGap);
    col->addWidget(m_gridHost);
    col->addStretch(1);
    m_scroll->setWidget(m_content);
    m_body->addWidget(m_scroll);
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

    for (auto sig : {&MainScreenState::stateChanged, &MainScreenState::summaryChanged,
                     &MainScreenState::configsReloaded})
        connect(m_state, sig, this, &MainScreen::scheduleRebuild);
    connect(m_state, &MainScreenState::batteryUpdated, this, &MainScreen::scheduleRebuild);
    connect(m_state, &MainScreenState::singleBatteryJumpRequested, this, &MainScreen::jumpToDetail);

    m_columns = columnsForWidth(width());
    rebuild();
    // Once the navigator has shown this screen under its route name.
    QMetaObject::invokeMethod(this, [this] { m_state->initState(); }, Qt::QueuedConnection);
}

MainScreen::~MainScreen() { m_state->dispose(); }

bool MainScreen::hasDetailPage() const { return m_ctx.nav.hasRoute(route::detail); }

QWidget* MainScreen::makeEmptyState() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("emptyState"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 24, 0, 0);
    v->setSpacing(8);
    auto* title = centred(QStringLiteral("No batteries configured."), w, QStringLiteral("emptyStateTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(20);
    title->setFont(tf);
    v->addWidget(title);
    v->addWidget(centred(QStringLiteral("Go to Settings to add your battery's Device ID."), w,
                         QStringLiteral("emptyStateHint")));
    v->addSpacing(16);

    auto* box = new QFrame(w);
    box->setObjectName(QStringLiteral("demoBox"));
    box->setMaximumWidth(520);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    box->setStyleSheet(QStringLiteral("QFrame#demoBox { background: rgba(33,150,243,0.10);"
                                      " border: 1px solid rgba(33,150,243,0.45); border-radius: 12px; }"));
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(20, 16, 20, 16);
    bv->setSpacing(8);
    auto* head = new QLabel(QStringLiteral("🧪 Demo Access"), box);
    head->setObjectName(QStringLiteral("demoTitle"));
    QFont hf = head->font();
    hf.setBold(true);
    hf.setPixelSize(16);
    head->setFont(hf);
    bv->addWidget(head);
    auto* intro = new QLabel(QStringLiteral("To try the app without a battery, use one of these Device IDs:"), box);
    intro->setWordWrap(true);
    bv->addWidget(intro);
    auto addHome = [&](const QString& text, const QString& name) {
        auto* l = new QLabel(text, box);
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        bv->addWidget(l);
    };
    addHome(QStringLiteral("🏠 Home 1: OSV1001"), QStringLiteral("demoHome1"));
    addHome(QStringLiteral("🏠 Home 2: OSV1002 and OSV1003"), QStringLiteral("demoHome2"));
    auto* note = new QLabel(QStringLiteral("These are live JK\u2011BMS batteries running in 2 different homes."), box);
    note->setObjectName(QStringLiteral("demoNote"));
    note->setWordWrap(true);
    QFont nf = note->font();
    nf.setItalic(true);
    note->setFont(nf);
    bv->addWidget(note);
    auto* centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(box, 1);
    centre->addStretch(0);
    v->addLayout(centre);
    return w;
}

// --- redraw ---

void MainScreen::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Several changes in one turn of the event loop make one redraw.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildPending = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void MainScreen::rebuild() {
    const MainScreenState& s = *m_state;
    qCInfo(lcUi).noquote() << QStringLiteral("[Build] _isSummaryPanelExpanded value when building: ") +
                                  boolText(s._isSummaryPanelExpanded);
    qCInfo(lcUi).noquote() << QStringLiteral("[Build] _openOverviewOnStartup value when building: ") +
                                  boolText(s._openOverviewOnStartup);
    const auto& configs = m_ctx.app.configStore().batteryConfigs();
    const int n = int(configs.size());

    if (n == 1 && hasDetailPage() && m_ctx.nav.routeNameOf(this) == QStringLiteral("/")) {
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(0);

    const bool showTile = n != 1;
    m_tile->setVisible(showTile);
    if (showTile) {
        qCInfo(lcUi).noquote() << QStringLiteral("[buildSummaryExpansionTile] Building with _isSummaryPanelExpanded: ") +
                                      boolText(s._isSummaryPanelExpanded);
        m_tile->setExpanded(s._isSummaryPanelExpanded);
        if (s._summaryBatteryIds.isEmpty()) {
            m_tile->setContent(n > 0 ? HomeSummaryTile::Content::NoSelection : HomeSummaryTile::Content::NoConfigs);
        } else {
            m_tile->setContent(HomeSummaryTile::Content::Figures);
            m_tile->panel()->setFigures({s._summaryAvgVoltage, s._summaryTotalCurrent, s._summaryTotalPower,
                                         s._summaryGridCurrent, s._summaryAvgSoc, s._hasSummaryData,
                                         s._gridVoltage, s._summaryReportingCount, s._summarySelectedCount});
        }
    }
    m_emptyState->setVisible(n == 0);
    m_gridHost->setVisible(n > 0);

    syncCards(n);
    const double gridVoltage = home::gridVoltageNumber(s._gridVoltage);
    const QDateTime now = s.clock ? s.clock() : QDateTime::currentDateTime();
    for (int i = 0; i < int(m_cards.size()); ++i) {
        const bool connected = i < int(s._batteryConnected.size()) && s._batteryConnected[size_t(i)];
        static const SensorMap empty = emptySensorMap();
        const SensorMap& reading = i < int(s._batteryData.size()) ? s._batteryData[size_t(i)] : empty;
        const std::optional<QDateTime> last =
            i < int(s._lastUpdate.size()) ? s._lastUpdate[size_t(i)] : std::optional<QDateTime>();
        const Json* config = i < n ? &configs[size_t(i)] : nullptr;
        if (!config)
            m_cards[size_t(i)]->setEmpty();
        else
            m_cards[size_t(i)]->setView(BatteryCardView::make(i, config, connected, reading, last, gridVoltage, now));
    }
}

void MainScreen::syncCards(int n) {
    const size_t want = size_t(std::max(n, 0));
    if (m_cards.size() == want)
        return;
    while (m_cards.size() > want) {
        delete m_cards.back();
        m_cards.pop_back();
    }
    while (m_cards.size() < want) {
        auto* card = new BatteryCard(int(m_cards.size()), m_gridHost);
        connect(card, &BatteryCard::clicked, this, [this](int index) { _openDetail(index); });
        m_cards.push_back(card);
    }
    layoutCards();
}

void MainScreen::layoutCards() {
    for (auto* c : m_cards)
        m_grid->removeWidget(c);
    for (size_t i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], int(i) / m_columns, int(i) % m_columns);
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
}

void MainScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int cols = columnsForWidth(width());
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
        m_state->_hasAutoNavigated = false;
        scheduleRebuild();
        return;
    }
    RouteArgs args;
    args.position = index;
    if (!m_ctx.nav.replaceScreenNamed(this, route::detail, args))
        scheduleRebuild();
}

void MainScreen::_goHome() {
    if (m_ctx.nav.routeNameOf(this) != QStringLiteral("/"))
        m_ctx.nav.replaceNamed(QStringLiteral("/"));
}

QCoro::Task<> MainScreen::_openSettings() {
    QPointer self(this);
    co_await m_ctx.nav.pushNamed(QStringLiteral("/settings"));
    if (!self)
        co_return;
    co_await m_state->_loadAllSettingsAndInitialize();
}

QCoro::Task<> MainScreen::_openDetail(int index) {
    QPointer self(this);
    if (index < 0 || index >= int(m_ctx.app.configStore().batteryConfigs().size()))
        co_return;
    emit batteryTapped(index);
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
        showSnackBar(this, QStringLiteral("No batteries available to combine yet."), 4000);
        co_return;
    }
    QPointer<HomeSelectionDialog> dialog = new HomeSelectionDialog(configs, m_state->_summaryBatteryIds, this);
    QStringList chosen = dialog->selection();
    connect(dialog, &QDialog::accepted, dialog.data(), [dialog, &chosen] {
        if (dialog)
            chosen = dialog->selection();
    });
    const int result = co_await Dialogs::run(dialog);
    if (!self || result != QDialog::Accepted)
        co_return;
    m_state->_summaryBatteryIds = chosen;
    scheduleRebuild();
    m_ctx.app.configStore().setSummarySelection(chosen);
}

void MainScreen::refresh() {
    if (m_refreshing)
        return;
    m_refreshing = true;
    showRefreshIndicator(true);
    QCoro::connect(m_state->_fetchDataForAllBatteries(), this, [this] {
        m_refreshing = false;
        showRefreshIndicator(false);
    });
}

bool MainScreen::isRefreshIndicatorShown() const { return !m_pullSpinner->isHidden(); }

void MainScreen::showRefreshIndicator(bool show) {
    if (show) {
        placeRefreshIndicator();
        m_pullSpinner->raise();
    }
    m_pullSpinner->setVisible(show);
}

void MainScreen::placeRefreshIndicator() {
    m_pullSpinner->move((width() - m_pullSpinner->width()) / 2, m_titleBar->height() + 12);
}

// --- pull to refresh, window watching ---

bool MainScreen::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_scroll->viewport()) {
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
    return QWidget::eventFilter(watched, e);
}

void MainScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    watchWindow();
}

void MainScreen::watchWindow() {
    QWindow* w = window()->windowHandle();
    if (!w || w == m_watchedWindow)
        return;
    m_watchedWindow = w;
    // A desktop window is "resumed" when it comes back from being minimised or hidden.
    connect(w, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
        if (v == QWindow::Minimized || v == QWindow::Hidden) {
            m_windowWasAway = true;
        } else if (m_windowWasAway) {
            m_windowWasAway = false;
            m_state->onApplicationStateChanged(Qt::ApplicationActive);
        }
    });
}

} // namespace ostreva

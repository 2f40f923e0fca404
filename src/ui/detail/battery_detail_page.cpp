/*
 * Builds the screen of one battery and keeps it in step with the DetailPoller that the page owns.
 * The constructor creates the title bar, a stack of three views and the bottom bar; later updates
 * only change texts, visibility, badges and colours on these widgets. Each changed signal of the
 * poller leads to refresh(), which picks the view from the poller's state and, while it is online,
 * has refreshDataView() rewrite the readings through the label table m_values. Screens are opened
 * through the navigator by route, and a route that is not registered leaves its button hidden or
 * without effect. Theme changes take a shorter path, straight to refreshColors().
 */
#include "ui/detail/battery_detail_page.h"

#include "core/config_entry.h"
#include "core/detail_estimation.h"
#include "core/detail_view_rules.h"
#include "core/log.h"
#include "services/app_services.h"
#include "services/detail_poller.h"
#include "services/history/health_watch.h"
#include "ui/detail/detail_bar_items.h"
#include "ui/detail/detail_cell_list.h"
#include "ui/detail/detail_nav_item.h"
#include "ui/detail/detail_section_card.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/power_flow_indicator.h"
#include "ui/widgets/radial_gauge.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostreva {

using namespace detailview;

namespace {

// The shared size, bold or italic as asked.
QFont scaledFont(QFont f, double factor, bool bold, bool italic = false) {
    // The qualified name is needed because this overload hides the shared one inside the unnamed
    // namespace. In the page's methods both are visible: a call with two arguments gets the shared
    // function, since bold has no default here, and one with three or four gets this one.
    f = ostreva::scaledFont(f, factor);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Sets the three text roles together, so the caller need not know which one the widget draws with.
// It starts from the widget's current palette to keep the other roles as they are.
void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

} // namespace

// The poller is made before any widget, because the handlers connected here and the refresh() at
// the end read from it. The context is kept by reference and has to outlive the page.
BatteryDetailPage::BatteryDetailPage(UiContext& ctx, int index, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_poller(ctx.app.makeDetailPoller(index)) {
    setObjectName(QStringLiteral("batteryDetailPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Title bar: home, title, then the upgrade bell (while an update is offered) and settings.
    m_titleBar = new TitleBar(QString(), this);
    m_titleBar->setHome([this] { m_ctx.nav.popUntilNamed(route::home); });
    m_titleBar->setTitleElided(true);
    // The icon function ignores the colour it is handed, so the bell stays red in every theme.
    m_upgradeAction =
        m_titleBar->addAction([](const QColor&) { return icons::bellActive(QColor(0xe5, 0x39, 0x35)); },
                              QStringLiteral("Upgrade Firmware"), QStringLiteral("upgradeAction"));
    m_upgradeAction->setVisible(false);
    auto* history =
        m_titleBar->addAction(icons::history, QStringLiteral("History"), QStringLiteral("historyAction"));
    // Decided once, unlike the upgrade bell and the bottom bar, which refresh() checks again each
    // time. The history route has to be registered before the page is built for this button to
    // appear.
    history->setVisible(m_ctx.nav.hasRoute(route::history));
    // The arguments are built at the click, not here, so they describe the battery as the poller
    // knows it at that moment.
    connect(history, &QToolButton::clicked, this,
            [this] { m_ctx.nav.pushNamed(route::history, detailBatteryArgs(*m_poller)); });
    auto* settings =
        m_titleBar->addAction(icons::settings, QStringLiteral("Settings"), QStringLiteral("settingsAction"));
    connect(settings, &QToolButton::clicked, this, [this] { _openSettings(); });
    connect(m_upgradeAction, &QToolButton::clicked, this, [this] { _openUpgrade(true); });
    settings->setStatusTip(QStringLiteral("Open settings (Ctrl+,)"));
    settings->setToolTip(QStringLiteral("Settings (Ctrl+,)"));
    layout->addWidget(m_titleBar);

    // The same keys as on the home screen: F5 polls now, Ctrl+, opens settings.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { m_poller->_fetchData(); });
    auto* prefs = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(prefs, &QShortcut::activated, this, [this] { _openSettings(); });

    // Body: loading, the data view, or the connection message.
    m_body = new QStackedWidget(this);
    // A stacked widget makes the first widget added its current one, so the loading view is in
    // front until refresh() chooses.
    m_body->setObjectName(QStringLiteral("detailBody"));

    m_loadingView = new LoadingBody(QStringLiteral("detailLoading"), m_body);
    m_body->addWidget(m_loadingView);

    // Needs m_body as the parent and must come before the first refresh(), which uses the widgets
    // created in there without checking them.
    buildDataView();
    m_body->addWidget(m_dataView);

    m_messageView = new QWidget(m_body);
    m_messageView->setObjectName(QStringLiteral("detailMessage"));
    auto* mv = new QVBoxLayout(m_messageView);
    mv->setContentsMargins(32, 24, 32, 24);
    mv->addStretch(1);
    m_messageText = new QLabel(m_messageView);
    m_messageText->setObjectName(QStringLiteral("detailMessageText"));
    // With the default format Qt guesses from the content, and a text that looks like markup would
    // be rendered as such instead of being shown as it is.
    m_messageText->setTextFormat(Qt::PlainText);
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    m_messageText->setFont(scaledFont(font(), 1.35));
    mv->addWidget(m_messageText);
    m_messageNote = new QLabel(m_messageView);
    m_messageNote->setObjectName(QStringLiteral("detailMessageNote"));
    m_messageNote->setTextFormat(Qt::PlainText);
    m_messageNote->setAlignment(Qt::AlignCenter);
    m_messageNote->setWordWrap(true);
    m_messageNote->setFont(scaledFont(font(), 0.9));
    mv->addSpacing(12);
    mv->addWidget(m_messageNote);
    mv->addStretch(1);
    m_body->addWidget(m_messageView);
    layout->addWidget(m_body, 1);

    // Bottom bar.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("detailBottomBar"));
    bar->setAutoFillBackground(true);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 4, 8, 6);
    // The click handler below keeps a reference to the list's own element, so detailBarItems() has
    // to hand out the same lasting list on each call.
    for (const DetailBarItem& entry : detailBarItems()) {
        auto* item = new DetailNavItem(entry.label, entry.icon, bar);
        item->setObjectName(entry.objectName);
        // Equal shares of the width, so the items shown stay spread evenly.
        bl->addWidget(item, 1);
        connect(item, &QToolButton::clicked, this, [this, &entry] { openBarItem(entry); });
        // An entry whose screen does not exist still gets an item, which refresh() may hide.
        // Skipping it here would shift the positions by which refresh() and refreshColors() pair
        // this vector with detailBarItems().
        m_barItems.push_back(item);
    }
    layout->addWidget(bar);

    connect(m_poller.get(), &DetailPoller::changed, this, [this] { refresh(); });
    // No signal has arrived yet, so the first pass is made by hand; it sets the title, the view,
    // the visibility of the buttons and the colours before the poller starts.
    refresh();
    // Started from the event loop, so that whoever opens the screen can still adjust the poller.
    QMetaObject::invokeMethod(m_poller.get(), &DetailPoller::start, Qt::QueuedConnection);
}

// Defined here and not in the header because deleting the poller through its unique_ptr needs the
// complete DetailPoller type, which the header only declares.
BatteryDetailPage::~BatteryDetailPage() = default;

QCoro::Task<> BatteryDetailPage::open(UiContext& ctx, int index, bool replace) {
    // Without the route the task completes at once and the current screen stays.
    if (!ctx.nav.hasRoute(route::detail))
        co_return;
    RouteArgs args;
    args.position = index;
    if (replace) {
        ctx.nav.replaceNamed(route::detail, args);
        // top() is read only after the replacement, so that the wait is for the new detail screen
        // and not for the one it replaced.
        co_await ctx.nav.popped(ctx.nav.top());
    } else {
        co_await ctx.nav.pushNamed(route::detail, args);
    }
}

// Creates the sections in the order they appear, top to bottom, and leaves their values to
// refreshDataView(). Runs once, from the constructor.
void BatteryDetailPage::buildDataView() {
    m_dataView = new QScrollArea(m_body);
    m_dataView->setObjectName(QStringLiteral("detailDataView"));
    // The content follows the width of the view, which lets long labels wrap; with the horizontal
    // bar switched off below, anything wider would be out of reach.
    m_dataView->setWidgetResizable(true);
    m_dataView->setFrameShape(QFrame::NoFrame);
    m_dataView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column keeps a readable width on a wide window and fills a narrow one.
    const ReadableColumn column = makeReadableColumn(QStringLiteral("detailDataContent"));
    QWidget* holder = column.holder;
    // The holder goes into the scroll area, while the sections are parented to the widget that
    // carries the column's layout.
    QWidget* content = column.layout->parentWidget();
    QVBoxLayout* v = column.layout;

    // 1. Last update, right-aligned.
    m_lastUpdate = new QLabel(content);
    m_lastUpdate->setObjectName(QStringLiteral("lastUpdate"));
    m_lastUpdate->setTextFormat(Qt::PlainText);
    m_lastUpdate->setFont(scaledFont(font(), 0.85));
    m_lastUpdate->setAlignment(Qt::AlignRight);
    m_lastUpdateNote = new QLabel(content);
    m_lastUpdateNote->setObjectName(QStringLiteral("lastUpdateNote"));
    m_lastUpdateNote->setTextFormat(Qt::PlainText);
    m_lastUpdateNote->setFont(scaledFont(font(), 0.85, true));
    m_lastUpdateNote->setAlignment(Qt::AlignRight);
    m_lastUpdateNote->setWordWrap(true);
    auto* updateBlock = new QVBoxLayout;
    updateBlock->setSpacing(2);
    updateBlock->addWidget(m_lastUpdate);
    updateBlock->addWidget(m_lastUpdateNote);
    v->addLayout(updateBlock);
    m_healthWarning = new QLabel(content);
    m_healthWarning->setObjectName(QStringLiteral("detailHealthWarning"));
    m_healthWarning->setTextFormat(Qt::PlainText);
    m_healthWarning->setAlignment(Qt::AlignCenter);
    m_healthWarning->setWordWrap(true);
    m_healthWarning->hide();
    v->addWidget(m_healthWarning);
    // A warning for another battery's code is ignored. The own code is read when the signal comes,
    // since the configuration may still be loading while the page is built. Only the data view is
    // refilled, so this never switches the visible view.
    connect(&m_ctx.app.healthWatch(), &HealthWatch::warningChanged, this, [this](const QString& code) {
        if (code == configentry::text(m_poller->batteryConfig(), "uniqueCode").trimmed())
            refreshDataView();
    });

    // 2. Gauge, 250 px square, centred.
    m_gauge = new RadialGauge(content, RadialGauge::Form::Card);
    m_gauge->setObjectName(QStringLiteral("detailGauge"));
    m_gauge->setFixedSize(250, 250);
    // Set once and for all, because refresh() brings this view to the front only while the poller
    // is online.
    m_gauge->setConnected(true);
    v->addWidget(m_gauge, 0, Qt::AlignHCenter);

    // 3. Power flow.
    m_powerFlow = new PowerFlowIndicator(content);
    m_powerFlow->setObjectName(QStringLiteral("detailPowerFlow"));
    v->addWidget(m_powerFlow);

    // 4. Estimate.
    m_estimateHeading = new QLabel(content);
    m_estimateHeading->setObjectName(QStringLiteral("estimateHeading"));
    m_estimateHeading->setTextFormat(Qt::PlainText);
    m_estimateHeading->setAlignment(Qt::AlignCenter);
    m_estimateText = new QLabel(content);
    m_estimateText->setObjectName(QStringLiteral("estimateText"));
    m_estimateText->setTextFormat(Qt::PlainText);
    m_estimateText->setAlignment(Qt::AlignCenter);
    m_estimateText->setFont(scaledFont(font(), 1.15, true));
    auto* estimate = new QVBoxLayout;
    estimate->setSpacing(4);
    estimate->addWidget(m_estimateHeading);
    estimate->addWidget(m_estimateText);
    v->addLayout(estimate);

    // Adds a row and files its value label under the reading's key. refreshDataView() finds the
    // label by exactly this string; with a different spelling there, the row would stay without
    // its value and no error would show.
    const auto row = [this](DetailSectionCard* card, const QString& label, const char* key) {
        m_values.insert(QLatin1String(key), card->addRow(label, QLatin1String(key)));
    };

    // 5. Battery unit.
    m_unitCard = new DetailSectionCard(QStringLiteral("Battery Unit Data"), content);
    row(m_unitCard, QStringLiteral("Total Voltage"), "total_voltage");
    row(m_unitCard, QStringLiteral("Current"), "current");
    row(m_unitCard, QStringLiteral("Power"), "power");
    // The caption is left empty because it contains the grid voltage; refreshDataView() writes it
    // together with the value.
    row(m_unitCard, QString(), "grid");
    v->addWidget(m_unitCard);

    // 6. Cell summary.
    m_cellCard = new DetailSectionCard(QStringLiteral("Battery Cell Data"), content);
    row(m_cellCard, QStringLiteral("Min Cell Voltage"), "min_cell_voltage");
    row(m_cellCard, QStringLiteral("Max Cell Voltage"), "max_cell_voltage");
    row(m_cellCard, QStringLiteral("Min Voltage Cell #"), "min_voltage_cell");
    row(m_cellCard, QStringLiteral("Max Voltage Cell #"), "max_voltage_cell");
    row(m_cellCard, QStringLiteral("Delta Cell Voltage"), "delta_cell_voltage");
    row(m_cellCard, QStringLiteral("Average Cell Voltage"), "average_cell_voltage");
    row(m_cellCard, QStringLiteral("Balancing Current"), "balancing_current");
    v->addWidget(m_cellCard);

    // 7. Every cell.
    auto* cellsCard = new DetailSectionCard(QStringLiteral("Cells Voltages"), content);
    // The list takes all cells in one call of setCells(), so the cells have no entries in
    // m_values.
    m_cellList = new DetailCellList(cellsCard);
    cellsCard->addWidget(m_cellList);
    v->addWidget(cellsCard);

    // 8. Capacity and cycles.
    m_capacityCard = new DetailSectionCard(QStringLiteral("Capacity and Cycles"), content);
    row(m_capacityCard, QStringLiteral("Total Capacity"), "total_battery_capacity_setting");
    row(m_capacityCard, QStringLiteral("Capacity Remaining"), "capacity_remaining");
    row(m_capacityCard, QStringLiteral("Charging Cycles"), "charging_cycles");
    // The runtime has its own heading with a wrapping text below it instead of a row, so it is not
    // in m_values either and is written through m_runtime.
    m_runtimeHeading = new QLabel(QStringLiteral("Total Runtime"), m_capacityCard);
    m_runtimeHeading->setFont(scaledFont(font(), 1.0, true));
    m_capacityCard->addWidget(m_runtimeHeading);
    m_runtime = new QLabel(m_capacityCard);
    m_runtime->setObjectName(QStringLiteral("value_total_runtime"));
    m_runtime->setTextFormat(Qt::PlainText);
    m_runtime->setWordWrap(true);
    m_capacityCard->addWidget(m_runtime);
    v->addWidget(m_capacityCard);

    // 9. Temperatures.
    m_temperatureCard = new DetailSectionCard(QStringLiteral("Temperatures"), content);
    row(m_temperatureCard, QStringLiteral("Sensor 1"), "temperature_sensor_1");
    row(m_temperatureCard, QStringLiteral("Sensor 2"), "temperature_sensor_2");
    row(m_temperatureCard, QStringLiteral("Power Tube"), "power_tube_temperature");
    v->addWidget(m_temperatureCard);

    // 10. Parameters.
    m_parametersButton = new QPushButton(QStringLiteral("Check Parameters"), content);
    m_parametersButton->setObjectName(QStringLiteral("checkParametersButton"));
    m_parametersButton->setMinimumHeight(40);
    m_parametersButton->setCursor(Qt::PointingHandCursor);
    connect(m_parametersButton, &QPushButton::clicked, this, [this] { _openParameters(); });
    v->addWidget(m_parametersButton);

    // 11. Errors.
    m_errorsCard = new DetailSectionCard(QStringLiteral("Errors"), content);
    row(m_errorsCard, QStringLiteral("Errors"), "errors_bitmask");
    v->addWidget(m_errorsCard);

    // 12. Firmware.
    m_firmware = new QLabel(content);
    m_firmware->setObjectName(QStringLiteral("firmwareLabel"));
    m_firmware->setTextFormat(Qt::PlainText);
    m_firmware->setFont(scaledFont(font(), 0.85, false, true));
    m_firmware->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(m_firmware);

    // 13. Upgrade, while a newer firmware is offered and the module's address is known.
    m_upgradeButton = new QPushButton(QStringLiteral("Upgrade Firmware"), content);
    m_upgradeButton->setObjectName(QStringLiteral("upgradeFirmwareButton"));
    m_upgradeButton->setMinimumHeight(40);
    m_upgradeButton->setCursor(Qt::PointingHandCursor);
    connect(m_upgradeButton, &QPushButton::clicked, this, [this] { _openUpgrade(false); });
    v->addWidget(m_upgradeButton);

    // Takes up the spare height, so that on a tall window the sections stay together at the top.
    v->addStretch(1);
    // The scroll area becomes the owner of the holder and, through it, of the sections.
    m_dataView->setWidget(holder);
}

// Brings the whole page in line with the poller's present state. It compares nothing with the
// previous state, so it can be called at any time after construction.
void BatteryDetailPage::refresh() {
    const DetailPoller& s = *m_poller;
    refreshTitle();

    const bool update = s.firmwareUpdateAvailable();
    // The bell needs only an offered update and the screen; the button under the firmware line
    // also needs the module's address.
    m_upgradeAction->setVisible(update && m_ctx.nav.hasRoute(route::upgrade));
    for (std::size_t i = 0; i < m_barItems.size(); ++i) {
        const DetailBarItem& entry = detailBarItems()[i];
        // An entry that can answer with a message stays visible without its screen, since
        // openBarItem() may still have something to show. One without a message function is useful
        // only when its route exists.
        m_barItems[i]->setVisible(entry.message || m_ctx.nav.hasRoute(entry.route));
        // The badge function is optional; an entry without one never shows a badge.
        m_barItems[i]->setBadge(entry.badge && entry.badge(s));
    }

    // The order matters: while the configuration loads, the loading view wins whatever the
    // connection state is, and the message is left for a poller that has loaded but is not online.
    if (s.isLoadingConfig()) {
        m_body->setCurrentWidget(m_loadingView);
    } else if (s.isOnline()) {
        // Filled before it is brought to the front, so the view does not appear with the values of
        // an earlier reading.
        refreshDataView();
        m_body->setCurrentWidget(m_dataView);
    } else {
        // "Unable to connect" needs both: no reading so far and the waiting time over. A battery
        // that has delivered a reading and then drops out is shown as "Connecting..." however long
        // it stays away.
        if (s.hasReading() || !s.connectWaitOver())
            m_messageText->setText(
                QStringLiteral("Connecting... Please wait while we check your battery and network."));
        else
            m_messageText->setText(
                QStringLiteral("Unable to connect.\nPlease check your internet or battery setup."));
        // The note is hidden when there is no time to name; otherwise the prefix set below would
        // stand alone.
        m_messageNote->setVisible(!s.lastUpdateNote().isEmpty());
        m_messageNote->setText(QStringLiteral("Not connected since ") + s.lastUpdateNote());
        m_body->setCurrentWidget(m_messageView);
    }
    // Comes last because the bar items' colours depend on the poller's state as well as on the
    // theme.
    refreshColors();
}

void BatteryDetailPage::refreshTitle() {
    m_title = titleText(m_poller->batteryConfig(), m_poller->isLoadingConfig());
    m_titleBar->setTitle(m_title);
}

// Rewrites the data view from the poller's newest reading. It touches neither the view in front
// nor the colours, which is why the health warning handler can call it directly.
void BatteryDetailPage::refreshDataView() {
    const DetailPoller& s = *m_poller;
    const SensorMap& raw = s.readings();
    const SensorMap clean = cleanedReadings(raw);
    const auto set = [this](const char* key, const QString& text) {
        // A key without a row gives a null pointer and is passed over.
        if (QLabel* l = m_values.value(QLatin1String(key)))
            l->setText(text);
    };
    // Every value is read from the cleaned copy: one the battery did not report is null there and
    // reads "—"; it is no number for the gauge, the flow or the estimate.
    const auto number = [](const SensorMap& m, const char* key) {
        // A missing number becomes 0, which looks the same as a measured 0. Where the difference
        // matters, as for the power flow, the grid current and the runtime,
        // readings::notReported() is asked as well.
        return sensorNumber(m, key).value_or(0.0);
    };

    m_lastUpdate->setText(QStringLiteral("Last update: ") + lastUpdateClock(s.readingTimeText()));
    m_lastUpdateNote->setVisible(!s.lastUpdateNote().isEmpty());
    m_lastUpdateNote->setText(s.lastUpdateNote());
    const QString warning =
        m_ctx.app.healthWatch().warning(configentry::text(s.batteryConfig(), "uniqueCode"));
    m_healthWarning->setText(warning);
    // Hidden when empty, so that it takes no room in the column.
    m_healthWarning->setVisible(!warning.isEmpty());

    const double soc = number(clean, "state_of_charge");
    m_gauge->setValue(soc);
    // The last argument tells whether the figures are real: there must be a reading, with both
    // current and power reported. Without it the zeros put in for missing values would pass for a
    // battery at rest.
    m_powerFlow->setInputs(soc, number(clean, "current"), number(clean, "power"),
                           s.hasReading() && !readings::notReported(clean, "current") &&
                               !readings::notReported(clean, "power"));

    // Only a charging power above zero counts as charging; zero or a missing value gives the 20%
    // heading.
    m_estimateHeading->setText(number(clean, "charging_power") > 0
                                   ? QStringLiteral("Estimation to reach 100%")
                                   : QStringLiteral("Estimation to reach 20%"));
    // Estimated from the cleaned reading: a "not available" marker is no capacity or voltage.
    m_estimateText->setText(detail_estimation::calculateEstimatedTime(clean));

    // Battery unit.
    set("total_voltage", formatValue(valueOf(clean, "total_voltage"), 2, QStringLiteral(" V")));
    set("current", formatValue(valueOf(clean, "current"), 2, QStringLiteral(" A")));
    set("power", formatValue(valueOf(clean, "power"), 2, QStringLiteral(" W")));
    const double grid = gridVoltageNumber(s.gridVoltage());
    // Guards the division below: a grid voltage of zero or less is replaced by 1. With a grid of
    // 230 V and a power of 1150 W the row shows 1150 / 230 = 5 A.
    const double divisor = grid > 0 ? grid : 1.0;
    // The caption rounds the voltage to whole volts while the division uses it unrounded: 229.6 is
    // shown as 230V but divides as 229.6.
    if (QLabel* label = m_unitCard->rowLabel(QStringLiteral("grid")))
        label->setText(QStringLiteral("Current Grid @ ") + QString::number(grid, 'f', 0) +
                       QStringLiteral("V"));
    // A power that was not reported becomes a null value, so the row reads as not reported instead
    // of claiming 0 A.
    const Json gridCurrent =
        readings::notReported(clean, "power") ? Json() : Json(number(clean, "power") / divisor);
    set("grid", formatValue(&gridCurrent, 2, QStringLiteral(" A")));

    // Cell summary, from the cleaned reading; absent values show as 0.
    const auto cleanRow = [&](const char* key, int decimals, const QString& unit) {
        set(key, formatValueOrZero(valueOf(clean, key), decimals, unit));
    };
    cleanRow("min_cell_voltage", 3, QStringLiteral(" V"));
    cleanRow("max_cell_voltage", 3, QStringLiteral(" V"));
    for (const char* key : {"min_voltage_cell", "max_voltage_cell"}) {
        const Json* v = valueOf(clean, key);
        // A value that is present but null or not a number goes to formatValue(), so that it is
        // not shown as a cell number. A key that is missing altogether takes the other branch,
        // like a proper number.
        if (v && (v->is_null() || !v->is_number()))
            set(key, formatValue(v, 0));
        else
            set(key, QString::number(wholeNumber(clean, key)));
    }
    cleanRow("delta_cell_voltage", 3, QStringLiteral(" V"));
    cleanRow("average_cell_voltage", 3, QStringLiteral(" V"));
    set("balancing_current", formatValueOrZero(valueOf(clean, "balancing_current"), 3, QStringLiteral(" A")));

    const std::vector<CellEntry> cells = cellEntries(clean, s.batteryConfig());
    // Both extremes are worked out from the same vector that is listed, so the cells have to be
    // collected first.
    m_cellList->setCells(cells, shownExtreme(cells, wholeNumber(clean, "min_voltage_cell")),
                         shownExtreme(cells, wholeNumber(clean, "max_voltage_cell")),
                         wholeNumber(clean, "cell_count"));

    // Capacity and cycles.
    set("total_battery_capacity_setting",
        formatValue(valueOf(clean, "total_battery_capacity_setting"), 0, QStringLiteral(" Ah")));
    set("capacity_remaining", formatValue(valueOf(clean, "capacity_remaining"), 2, QStringLiteral(" Ah")));
    set("charging_cycles", formatValueOrZero(valueOf(clean, "charging_cycles"), 0));
    // Checked separately because number() would turn a missing runtime into 0 and show it as a
    // runtime of no length.
    m_runtime->setText(readings::notReported(clean, "total_runtime")
                           ? readings::notReportedText()
                           : detail_estimation::formatRuntime(number(clean, "total_runtime")));

    // Temperatures.
    for (const char* key : {"temperature_sensor_1", "temperature_sensor_2", "power_tube_temperature"})
        set(key, formatValue(valueOf(clean, key), 1, QStringLiteral(" °C")));

    m_parametersButton->setVisible(m_ctx.nav.hasRoute(route::parameters));

    // The mask is shown as one decimal number, not split into its bits: with bits 0 and 2 set it
    // reads "Error code: 5".
    const qint64 errors = wholeNumber(clean, "errors_bitmask");
    set("errors_bitmask",
        errors != 0 ? QStringLiteral("Error code: ") + QString::number(errors) : QStringLiteral("No Errors"));

    m_firmware->setText(QStringLiteral("Firmware: ") + s.moduleFirmware());
    // All three conditions are checked on each refresh, so the button comes and goes as the poller
    // learns of an update or of the module's address.
    m_upgradeButton->setVisible(s.firmwareUpdateAvailable() && !s.moduleLocalIp().isEmpty() &&
                                m_ctx.nav.hasRoute(route::upgrade));
}

// Applies the theme's colours by hand. The labels carry palettes of their own, so a new theme
// would not reach their text roles by inheritance; this has to run again after each palette
// change.
void BatteryDetailPage::refreshColors() {
    const ThemeColors c = themeColorsFor(this);
    const QColor red(0xe5, 0x39, 0x35);
    setTextColor(m_messageText, c.subtleText);
    setTextColor(m_messageNote, red);
    setTextColor(m_lastUpdate, c.subtleText);
    setTextColor(m_lastUpdateNote, red);
    setTextColor(m_healthWarning, c.error);
    setTextColor(m_estimateHeading, c.subtleText);
    setTextColor(m_firmware, c.subtleText);
    // The icons are drawn in a given colour and do not follow the palette, so they are made anew.
    m_parametersButton->setIcon(icons::tune(c.primary));
    m_upgradeButton->setIcon(icons::update(c.primary));

    // These colours come from the poller's state too, which is why a new reading has to pass
    // through here and not only a new theme.
    for (std::size_t i = 0; i < m_barItems.size(); ++i)
        m_barItems[i]->setColor(detailBarItems()[i].color(*m_poller, c));
}

// Opens the settings and, once they are closed, has the poller load its configuration again, so
// that changes made there take effect on this page. The click and shortcut handlers drop the
// returned task; a QCoro task starts at once and runs on without it.
QCoro::Task<> BatteryDetailPage::_openSettings() {
    QPointer<BatteryDetailPage> self(this);
    co_await m_ctx.nav.pushNamed(route::settings);
    // The page may be destroyed while the settings are open. m_poller would be gone with it, so no
    // member may be used after the wait before this check.
    if (!self)
        co_return;
    co_await m_poller->_loadConfigAndStartFetching();
}

// The message is asked for first, and a non-empty one wins even if the screen exists. With an
// empty message the screen opens if it has a route; with neither, the click does nothing. An entry
// with a route must supply args, which is called without a check.
void BatteryDetailPage::openBarItem(const DetailBarItem& item) {
    const bool routed = m_ctx.nav.hasRoute(item.route);
    const QString message = item.message ? item.message(*m_poller, routed) : QString();
    if (!message.isEmpty())
        showSnackBar(this, message);
    else if (routed)
        m_ctx.nav.pushNamed(item.route, item.args(*m_poller));
}

// The title bar's bell and the button under the firmware line, both shown only while the
// upgrade screen exists and a newer firmware is offered.
void BatteryDetailPage::_openUpgrade(bool withUniqueCode) {
    // The title bar's bell passes true for withUniqueCode and the button in the data view passes
    // false; apart from that both open the same screen with arguments taken from the poller at the
    // click.
    if (m_ctx.nav.hasRoute(route::upgrade))
        m_ctx.nav.pushNamed(route::upgrade, detailUpgradeArgs(*m_poller, withUniqueCode));
}

void BatteryDetailPage::_openParameters() {
    if (m_ctx.nav.hasRoute(route::parameters))
        m_ctx.nav.pushNamed(route::parameters, detailBatteryArgs(*m_poller));
}

// refreshColors() sets palettes on child widgets only. Their change events go to the children and
// not to this page, so the call does not trigger itself again.
void BatteryDetailPage::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        refreshColors();
    QWidget::changeEvent(e);
}

} // namespace ostreva

// The home screen: cards, System Overview, selection dialog, pull to refresh, against the
// stand-in server. Set OSTREVA_SHOTS=<folder> to also write screenshots of it.
#include "app/ostreva_bms_monitor_app.h"
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/home/battery_card.h"
#include "ui/home/home_summary_tile.h"
#include "ui/home/main_screen.h"
#include "ui/home/main_screen_state.h"
#include "ui/settings/battery_config_item_widget.h"
#include "ui/settings/settings_battery_panel.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/radial_gauge.h"
#include "ui/widgets/summary_panel.h"
#include "ui/widgets/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <optional>
#include <utility>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

// Goes both to the simulator's options and to the app's build settings, so the two agree. A change
// here reaches both sides.
const QString kToken = QStringLiteral("Hm_t0ken");

Json config(int i, const QString& code, const QString& name = {}) {
    return BatteryConfig(QStringLiteral("id-%1").arg(i), code, name, true, ConnectionMethod::directServer, {},
                         false)
        .toJson();
}

// Three simulated packs, and one direct-server configuration for each.
sim::SimOptions threePacks() {
    sim::SimOptions o;
    o.packs = 3;
    o.token = kToken;
    return o;
}
// Configuration i points at simulated pack i, so a fault set on deviceCode(i) shows up on card i.
// It needs a simulator with at least three packs, as threePacks() gives.
std::vector<Json> configsOf(const sim::Simulator& sim) {
    return {config(0, sim.deviceCode(0)), config(1, sim.deviceCode(1)), config(2, sim.deviceCode(2))};
}

// The real application root over an in-memory store, its home screen polling `baseUrl`.
struct Home : testsupport::ServicesFixture {
    Home(const std::vector<Json>& configs, const QString& baseUrl, bool dark = false)
        : ServicesFixture({.settings = testsupport::settingsFor(baseUrl, kToken),
                           .seed = testsupport::seedBatteries(configs, baseUrl),
                           .systemDark = dark}) {
        app->fleetPoller().setPeriod(1h); // only the cycles a test starts
        root = std::make_unique<OstrevaBMSMonitorApp>(*app, theme);
        screen = qobject_cast<MainScreen*>(root->navigator().top());
        firstCycle = std::make_unique<QSignalSpy>(&screen->state(), &MainScreenState::cycleFinished);
    }
    ~Home() {
        root.reset();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    MainScreenState& state() const { return screen->state(); }
    BatteryCard* card(int i) const {
        return screen->findChild<BatteryCard*>(QStringLiteral("batteryCard%1").arg(i));
    }
    QString text(QWidget* in, const QString& name) const {
        auto* l = in->findChild<QLabel*>(name);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
    }
    // Publishes readings as the poller does when batteries answer.
    void publish(std::vector<SensorMap> data, std::vector<bool> connected) {
        for (size_t i = 0; i < data.size(); ++i)
            app->fleetPoller().publishReading(int(i), data[i], connected[i], QDateTime::currentDateTime());
        QCoreApplication::processEvents();
    }
    void shoot(const QString& name) {
        const QString dir = qEnvironmentVariable("OSTREVA_SHOTS");
        if (dir.isEmpty())
            return;
        // Let the needles settle first.
        (void)QTest::qWaitFor(
            [this] {
                for (auto* g : root->findChildren<RadialGauge*>())
                    if (g->isVisible() && g->needleValue() != g->value())
                        return false;
                return true;
            },
            3000);
        root->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<OstrevaBMSMonitorApp> root;
    MainScreen* screen = nullptr;
    std::unique_ptr<QSignalSpy> firstCycle;
};

// Finds the dialog among the top-level windows by object name. The visibility check matters
// because a dialog that is closed but not yet deleted would otherwise still count as open.
QDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("summarySelectionDialog") && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

} // namespace

class TestMainScreen : public QObject {
    Q_OBJECT
private slots:
    void init() { Dialogs::resetForTest(); }
    void emptyState();
    void firstFrameThenDetails();
    void firstFrameShowsStoredOverview();
    void cardRules_data();
    void cardRules();
    void columns_data();
    void columns();
    void selectionDialog();
    void failingBatteryAndRefresh();
    void unreportedValuesFromTheSimulator();
    void settingsReturnReloads();
    void singleBatteryJumpWaitsWhileCovered();
    void overviewReportingLine_data();
    void overviewReportingLine();
    void oneReplyUpdatesOneCard();
    void deletedBatteryGoneAfterDetailSettings();
    void deleteOnlyBatteryThenHome_data();
    void deleteOnlyBatteryThenHome();
    void storedListBeyondLimit();
    void staleCards();
};

// The first frame may show bare card frames; what fills them comes on the next turns and shows
// what was asked of the card meanwhile. Cards made once the screen is up are complete at once.
void TestMainScreen::firstFrameThenDetails() {
    {
        BatteryCard later(0, nullptr, BatteryCard::Content::Later);
        QVERIFY(!later.findChild<QLabel*>(QStringLiteral("cardEstimate")));
        BatteryCardView v;
        v.name = QStringLiteral("Garage");
        v.estimate = QStringLiteral("Not Connected");
        later.setView(v, false);
        QVERIFY(!later.hasContent());
        later.buildContent();
        QCOMPARE(later.findChild<QLabel*>(QStringLiteral("cardEstimate"))->text(),
                 QStringLiteral("Not Connected"));
        BatteryCard empty(1, nullptr, BatteryCard::Content::Later);
        empty.setEmpty();
        empty.buildContent();
        QVERIFY(empty.findChild<QLabel*>(QStringLiteral("cardEstimate"))->isHidden());
    }
    Home h({config(0, QStringLiteral("OSV1001")), config(1, QStringLiteral("OSV1002"))}, {});
    h.root->show();
    QTRY_COMPARE(h.screen->findChildren<BatteryCard*>().size(), 2);
    for (auto* c : h.screen->findChildren<BatteryCard*>())
        QTRY_VERIFY(c->hasContent());
    QCOMPARE(h.text(h.card(1), QStringLiteral("cardEstimate")), QStringLiteral("Not Connected"));

    Json three = Json::array({config(0, QStringLiteral("OSV1001")), config(1, QStringLiteral("OSV1002")),
                              config(2, QStringLiteral("OSV1003"))});
    h.prefs->set(prefkeys::batteryConfigs, dumpJson(three));
    h.app->configStore().loadBatteryConfigs();
    h.state()._loadBatteryConfigsAndReevaluate();
    QTRY_VERIFY(h.card(2));
    QVERIFY(h.card(2)->hasContent());
}

// Calls `f` on the first paint event of `watched`.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* watched, std::function<void()> f) : m_f(std::move(f)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && m_f) {
            std::exchange(m_f, nullptr)();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    std::function<void()> m_f;
};

// The window's first frame already shows the System Overview as the stored settings leave it:
// open, with its figures. Drawn closed first, it would open a moment later and push every card
// down. Like the cards, the overview may show its frame alone in that frame; its figures follow
// on the next turns, in place: nothing on the screen moves when they come.
void TestMainScreen::firstFrameShowsStoredOverview() {
    Home h({config(0, QStringLiteral("OSV1001")), config(1, QStringLiteral("OSV1002"))}, {});
    // Stored after the root is built but before it is shown, so both settings have to be in effect
    // by the first paint.
    h.prefs->set(prefkeys::summaryBatteryIds, QStringList{QStringLiteral("id-0"), QStringLiteral("id-1")});
    h.prefs->set(prefkeys::openOverviewOnStartup, true);
    auto* tile = h.screen->findChild<HomeSummaryTile*>();
    QVERIFY(tile);
    // Optional, so that "no paint was seen" stays distinct from "painted closed". The callback
    // fills them in, and has_value() is checked before they are read.
    std::optional<bool> expandedAtFirstPaint;
    std::optional<HomeSummaryTile::Content> contentAtFirstPaint;
    QRect panelAtFirstPaint, cardAtFirstPaint;
    FirstPaint watch(tile, [&] {
        expandedAtFirstPaint = tile->isExpanded();
        contentAtFirstPaint = tile->content();
        const QWidget* top = h.root.get();
        // Measured in window coordinates. Positions relative to the parent would miss a shift of
        // the whole tile or list.
        panelAtFirstPaint = QRect(tile->panel()->mapTo(top, QPoint()), tile->panel()->size());
        // If the card does not exist at the first paint, the rectangle stays default-constructed
        // and therefore invalid. The isValid() check further down turns that into a failure.
        if (const BatteryCard* c = h.card(0))
            cardAtFirstPaint = QRect(c->mapTo(top, QPoint()), c->size());
    });
    QSignalSpy frame(h.root.get(), &OstrevaBMSMonitorApp::firstFrame);
    h.root->show();
    QVERIFY(frame.wait(5000));
    QVERIFY(expandedAtFirstPaint.has_value());
    QCOMPARE(*expandedAtFirstPaint, true);
    QCOMPARE(*contentAtFirstPaint, HomeSummaryTile::Content::Figures);

    SummaryPanel* panel = tile->panel();
    // The geometry is compared only after both the figures and the card content have arrived.
    // Comparing earlier would prove nothing about the late content moving things.
    QTRY_VERIFY(panel->figuresDrawn());
    QTRY_VERIFY(h.card(0) && h.card(0)->hasContent());
    QCOMPARE(QRect(panel->mapTo(h.root.get(), QPoint()), panel->size()), panelAtFirstPaint);
    QVERIFY(cardAtFirstPaint.isValid());
    QCOMPARE(QRect(h.card(0)->mapTo(h.root.get(), QPoint()), h.card(0)->size()), cardAtFirstPaint);
}

void TestMainScreen::emptyState() {
    Home h({}, {});
    h.root->show();
    // Retries only the visibility. The widget itself must exist as soon as show() returns, because
    // the result of findChild is dereferenced at once.
    QTRY_VERIFY(h.screen->findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    QCOMPARE(h.text(h.screen, QStringLiteral("emptyStateTitle")), QStringLiteral("No batteries configured."));
    // The demonstration box follows the first frame.
    QTRY_COMPARE(h.text(h.screen, QStringLiteral("demoHome1")), QStringLiteral("🏠 Home 1: OSV1001"));
    QCOMPARE(h.text(h.screen, QStringLiteral("demoHome2")), QStringLiteral("🏠 Home 2: OSV1002 and OSV1003"));
    auto* tile = h.screen->findChild<HomeSummaryTile*>();
    QVERIFY(tile->isVisible());
    QCOMPARE(tile->content(), HomeSummaryTile::Content::NoConfigs);
    QVERIFY(h.screen->findChildren<BatteryCard*>().isEmpty());
    h.shoot(QStringLiteral("home-empty"));
    h.root->resize(360, 640);
    h.shoot(QStringLiteral("home-empty-narrow"));
}

void TestMainScreen::cardRules_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("estimate");
    QTest::addColumn<QStringList>("rows"); // label=value ×4
    QTest::addColumn<QString>("gauge");

    const QString full = QStringLiteral(
        R"({"state_of_charge":57,"total_voltage":52.1,"current":-10,"power":460,"total_battery_capacity_setting":280,"capacity_remaining":140})");
    const QStringList dashes{QStringLiteral("Voltage=--"), QStringLiteral("Current=--"),
                             QStringLiteral("Power=--"), QStringLiteral("Grid=--")};
    QTest::newRow("failed poll keeps last value, grey, dashes") << full << false << "230"
                                                                << "Not Connected" << dashes << "57%";
    QTest::newRow("connected without current: estimate, dashes")
        << R"({"state_of_charge":50,"total_voltage":52,"power":-520,"total_battery_capacity_setting":280,"capacity_remaining":140})"
        << true << "230"
        << "DISCHARGING:\n~8H 24M to 20%" << dashes << "50%";
    QTest::newRow("no grid voltage") << full << true << ""
                                     << "CHARGING:\n~15H 51M to 100%"
                                     << QStringList{"Voltage=52.10V", "Current=-10A", "Power=460W",
                                                    "Grid (0V)=N/A"}
                                     << "57%";
    QTest::newRow("grid 230 V") << full << true << "230"
                                << "CHARGING:\n~15H 51M to 100%"
                                << QStringList{"Voltage=52.10V", "Current=-10A", "Power=460W",
                                               "Grid (230V)=2A"}
                                << "57%";
    // Not reported: "—" and no time; the gauge shows no value rather than 0 %.
    QTest::newRow("fractional sentinel not reported")
        << R"({"state_of_charge":2147483647.0,"total_voltage":52,"current":0,"power":2147483647.0})" << true
        << "230"
        << "N/A" << QStringList{"Voltage=52V", "Current=0A", "Power=\u2014", "Grid (230V)=\u2014"} << "--";
    QTest::newRow("nan current and power")
        << R"({"state_of_charge":57,"total_voltage":52,"current":null,"power":null,"capacity_remaining":150,)"
           R"("total_battery_capacity_setting":280})"
        << true << "230"
        << "N/A" << QStringList{"Voltage=52V", "Current=\u2014", "Power=\u2014", "Grid (230V)=\u2014"}
        << "57%";
    QTest::newRow("whole sentinel remaining")
        << R"({"state_of_charge":57,"total_voltage":52,"current":-10,"power":-520,"capacity_remaining":2147483647,)"
           R"("total_battery_capacity_setting":280})"
        << true << "230"
        << "N/A" << QStringList{"Voltage=52V", "Current=-10A", "Power=-520W", "Grid (230V)=-2.26A"} << "57%";
}

void TestMainScreen::cardRules() {
    QFETCH(QString, reading);
    QFETCH(bool, connected);
    QFETCH(QString, grid);
    QFETCH(QString, estimate);
    QFETCH(QStringList, rows);
    QFETCH(QString, gauge);

    Home h({config(0, QStringLiteral("OSV1001"), QStringLiteral("Garage")),
            config(1, QStringLiteral("OSV1002"))},
           {});
    if (!grid.isEmpty())
        h.prefs->set(prefkeys::gridVoltage, grid);
    h.root->show();
    QVERIFY(h.firstCycle->wait(5000)); // no base address: nothing connects
    h.publish({parseJson(reading), {}}, {connected, false});

    BatteryCard* c = h.card(0);
    QVERIFY(c);
    QCOMPARE(h.text(c, QStringLiteral("cardEstimate")), estimate);
    QCOMPARE(h.text(c, QStringLiteral("cardEstimate")).isEmpty(), false);
    const QColor drawn =
        c->findChild<QLabel*>(QStringLiteral("cardEstimate"))->palette().color(QPalette::WindowText);
    const bool red = drawn == themeColors(false).error;
    QCOMPARE(red, !connected);
    const char* names[4] = {"Voltage", "Current", "Power", "Grid"};
    for (int r = 0; r < 4; ++r)
        QCOMPARE(h.text(c, QStringLiteral("card%1Label").arg(QLatin1String(names[r]))) + QLatin1Char('=') +
                     h.text(c, QStringLiteral("card%1Value").arg(QLatin1String(names[r]))),
                 rows[r]);
    QCOMPARE(c->gauge()->text(), gauge);
    QCOMPARE(c->gauge()->isConnected(), connected);
    QCOMPARE(c->statusDot()->status(), connected ? DotStatus::online : DotStatus::appOffline);
    // The second battery never answered and has no name; its gauge has nothing to show.
    QCOMPARE(h.text(h.card(1), QStringLiteral("cardEstimate")), QStringLiteral("Not Connected"));
    QCOMPARE(h.card(1)->gauge()->text(), QStringLiteral("--"));
    QVERIFY(!h.card(1)->gauge()->hasValue());
    QCOMPARE(QAccessible::queryAccessibleInterface(h.card(1))->text(QAccessible::Name),
             QStringLiteral("Battery 2, not connected"));
}

void TestMainScreen::columns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // The two rows sit on either side of the breakpoint: 600 is still one column, 601 is already
    // two.
    QTest::newRow("600") << 600 << 1;
    QTest::newRow("601") << 601 << 2;
}

void TestMainScreen::columns() {
    QFETCH(int, width);
    QFETCH(int, columns);
    Home h({config(0, QStringLiteral("A")), config(1, QStringLiteral("B")), config(2, QStringLiteral("C"))},
           {});
    h.root->resize(width, 900);
    h.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.root.get()));
    QCOMPARE(h.screen->width(), width);
    QTRY_VERIFY(h.card(2) && h.card(2)->isVisible());
    QCOMPARE(h.screen->columns(), columns);
    BatteryCard *a = h.card(0), *b = h.card(1);
    QCOMPARE(a->height(), BatteryCard::kHeight);
    if (columns == 2) {
        QCOMPARE(b->y(), a->y());
        QCOMPARE(b->x() - a->geometry().right() - 1, 16);
        QCOMPARE(h.card(2)->y() - a->geometry().bottom() - 1, 16);
    } else {
        QCOMPARE(b->x(), a->x());
        QCOMPARE(b->y() - a->geometry().bottom() - 1, 16);
    }
}

void TestMainScreen::selectionDialog() {
    Home h({config(0, QStringLiteral("OSV1001"), QStringLiteral("Garage")),
            config(1, QStringLiteral("OSV1002")), config(2, QStringLiteral("OSV1003"))},
           {});
    h.root->show();
    QVERIFY(h.firstCycle->wait(5000));
    auto* tile = h.screen->findChild<HomeSummaryTile*>();
    auto* header = tile->findChild<QAbstractButton*>(QStringLiteral("summaryTileHeader"));
    if (!tile->isExpanded())
        header->click();
    QVERIFY(tile->isExpanded());
    QCOMPARE(tile->content(), HomeSummaryTile::Content::NoSelection);
    auto* select = tile->findChild<QPushButton*>(QStringLiteral("selectBatteriesButton"));
    QTRY_VERIFY(select->isVisible());

    auto openAndTick = [&](const QList<int>& rows) -> QDialog* {
        select->click();
        QDialog* d = nullptr;
        if (!QTest::qWaitFor([&] { return (d = openDialog()) != nullptr; }, 3000))
            return nullptr;
        for (int r : rows)
            d->findChild<QCheckBox*>(QStringLiteral("selectRow%1").arg(r))->click();
        return d;
    };

    // Cancel changes nothing.
    QDialog* d = openAndTick({1});
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Select batteries to combine"));
    QCOMPARE(d->findChild<QCheckBox*>(QStringLiteral("selectRow0"))->text(), QStringLiteral("Garage"));
    QCOMPARE(d->findChild<QLabel*>(QStringLiteral("selectRowSubtitle0"))->text(),
             QStringLiteral("Device: OSV1001"));
    QCOMPARE(d->findChild<QCheckBox*>(QStringLiteral("selectRow1"))->text(), QStringLiteral("OSV1002"));
    d->findChild<QPushButton*>(QStringLiteral("selectionCancel"))->click();
    QTRY_VERIFY(!openDialog());
    QVERIFY(h.state().summaryBatteryIds().isEmpty());
    QVERIFY(!h.prefs->get(prefkeys::summaryBatteryIds));

    // Save keeps the order of ticking and is stored.
    d = openAndTick({2, 0});
    QVERIFY(d);
    d->findChild<QPushButton*>(QStringLiteral("selectionSave"))->click();
    const QStringList expected{QStringLiteral("id-2"), QStringLiteral("id-0")};
    QTRY_COMPARE(h.state().summaryBatteryIds(), expected);
    QCOMPARE(h.prefs->get(prefkeys::summaryBatteryIds).value_or(QStringList{}), expected);
    QTRY_COMPARE(tile->content(), HomeSummaryTile::Content::Figures);

    // Saving an empty selection brings the prompt back.
    d = openAndTick({2, 0});
    QVERIFY(d);
    d->findChild<QPushButton*>(QStringLiteral("selectionSave"))->click();
    QTRY_COMPARE(tile->content(), HomeSummaryTile::Content::NoSelection);
    QCOMPARE(h.text(tile, QStringLiteral("summaryNoSelectionTitle")),
             QStringLiteral("No batteries selected for System Overview."));
    QVERIFY(h.prefs->get(prefkeys::summaryBatteryIds).value_or(QStringList{QStringLiteral("x")}).isEmpty());
}

void TestMainScreen::failingBatteryAndRefresh() {
    sim::Simulator sim(threePacks());
    QVERIFY(sim.start());
    Home h({config(0, sim.deviceCode(0), QStringLiteral("House")), config(1, sim.deviceCode(1)),
            config(2, sim.deviceCode(2))},
           sim.serverAddress());
    h.prefs->set(prefkeys::summaryBatteryIds, QStringList{QStringLiteral("id-0"), QStringLiteral("id-1")});
    h.prefs->set(prefkeys::openOverviewOnStartup, true);
    h.prefs->set(prefkeys::gridVoltage, QStringLiteral("230"));
    h.root->resize(1000, 1400);
    h.root->show();
    QVERIFY(h.firstCycle->wait(20000));
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE(h.card(i)->statusDot()->status(), DotStatus::online);
    const QString lastSoc = h.card(1)->gauge()->text();

    // The second battery fails from now on; F5 starts a cycle with the indicator shown.
    sim.setFault(sim.deviceCode(1), sim::Fault{sim::FaultKind::Status, 500});
    QSignalSpy finished(&h.state(), &MainScreenState::cycleFinished);
    h.root->activateWindow(); // shortcuts reach the active window only
    QVERIFY(QTest::qWaitForWindowActive(h.root.get()));
    QTest::keyClick(h.root.get(), Qt::Key_F5);
    QVERIFY(h.screen->isRefreshIndicatorShown());
    QVERIFY(finished.wait(20000));
    QTRY_VERIFY(!h.screen->isRefreshIndicatorShown());
    BatteryCard* failed = h.card(1);
    QTRY_COMPARE(h.text(failed, QStringLiteral("cardEstimate")), QStringLiteral("Not Connected"));
    QVERIFY(!failed->gauge()->isConnected());
    QCOMPARE(failed->gauge()->text(), lastSoc);
    QCOMPARE(h.text(failed, QStringLiteral("cardVoltageValue")), QStringLiteral("--"));
    QCOMPARE(h.text(h.card(0), QStringLiteral("cardGridLabel")), QStringLiteral("Grid (230V)"));
    h.shoot(QStringLiteral("home-sim"));
    h.theme.toggleTheme(true);
    h.shoot(QStringLiteral("home-sim-dark"));
    h.theme.toggleTheme(false);

    // Wheel overscroll at the top of the list starts a cycle too.
    QWidget* viewport = h.screen->findChild<QScrollArea*>(QStringLiteral("homeScroll"))->viewport();
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    QVERIFY(h.screen->isRefreshIndicatorShown());
    QVERIFY(finished.wait(20000));
    QTRY_VERIFY(!h.screen->isRefreshIndicatorShown());
}

// The simulator's "nan" words and markers on the real screen: "—" on the card, no time, and the
// pack left out of the overview's power (it used to count as 0 W and turn the flow around).
void TestMainScreen::unreportedValuesFromTheSimulator() {
    sim::Simulator sim(threePacks());
    QVERIFY(sim.start());
    sim.setFault(sim.deviceCode(1), sim::Fault{sim::FaultKind::NanWords, 0});
    sim.setFault(sim.deviceCode(2), sim::Fault{sim::FaultKind::Sentinels, 0});
    Home h(configsOf(sim), sim.serverAddress());
    h.prefs->set(prefkeys::summaryBatteryIds,
                 QStringList{QStringLiteral("id-0"), QStringLiteral("id-1"), QStringLiteral("id-2")});
    h.prefs->set(prefkeys::openOverviewOnStartup, true);
    h.prefs->set(prefkeys::gridVoltage, QStringLiteral("230"));
    h.root->resize(1000, 1400);
    h.root->show();
    QVERIFY(h.firstCycle->wait(20000));
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE(h.card(i)->statusDot()->status(), DotStatus::online);

    const QString dash = QStringLiteral("\u2014");
    BatteryCard* nan = h.card(1);
    QCOMPARE(h.text(nan, QStringLiteral("cardCurrentValue")), dash);
    QCOMPARE(h.text(nan, QStringLiteral("cardPowerValue")), dash);
    QCOMPARE(h.text(nan, QStringLiteral("cardGridValue")), dash);
    QCOMPARE(h.text(nan, QStringLiteral("cardEstimate")), QStringLiteral("N/A"));
    QVERIFY(h.text(h.card(0), QStringLiteral("cardVoltageValue")) != dash);

    const auto& data = h.state().poller().batteryData();
    const double p0 = *sensorNumber(data[0], "power");
    const double p2 = *sensorNumber(data[2], "power");
    QVERIFY(data[1].at("power").is_null());
    QCOMPARE(h.state().summary().reportingCount, 3);
    QCOMPARE(h.state().summary().totalPower, p0 + p2);
    SummaryPanel* panel = h.screen->findChild<HomeSummaryTile*>()->panel();
    QTRY_VERIFY(panel->figuresDrawn());
    QTRY_COMPARE(h.text(panel, QStringLiteral("summaryPowerValue")),
                 SummaryPanel::_format(p0 + p2, 2) + QStringLiteral(" W"));
    h.shoot(QStringLiteral("home-unreported"));
}

void TestMainScreen::settingsReturnReloads() {
    Home h({config(0, QStringLiteral("A")), config(1, QStringLiteral("B"))}, {});
    h.root->show();
    QVERIFY(h.firstCycle->wait(5000));
    Navigator& nav = h.root->navigator();
    // Named "Settings" for assistive technology; the tool tip shows its shortcut.
    auto* settingsAction = h.screen->findChild<QToolButton*>(QStringLiteral("settingsAction"));
    QCOMPARE(settingsAction->accessibleName(), QStringLiteral("Settings"));
    QCOMPARE(settingsAction->toolTip(), QStringLiteral("Settings (Ctrl+,)"));
    // A stand-in for the settings screen: this test is about what the home screen does after it.
    nav.registerRoute(QStringLiteral("/settings"), [] { return new QLabel(QStringLiteral("settings")); });
    // The stored list changes behind the screen's back; leaving settings reloads it.
    h.prefs->set(prefkeys::batteryConfigs,
                 dumpJson(Json::array({config(0, QStringLiteral("A")), config(1, QStringLiteral("B")),
                                       config(2, QStringLiteral("C"))})));
    h.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.root.get()));
    QTest::keyClick(h.root.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_COMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/settings"));
    QVERIFY(nav.pop());
    QTRY_VERIFY(h.card(2) != nullptr);
    QCOMPARE(h.app->configStore().batteryConfigs().size(), size_t(3));
}

// Two batteries; a detail screen is open with settings over it, and one battery is deleted.
// The covered home screen reloads (the window comes back from being minimised) and finds a
// single battery: it must not replace whatever is on top, only itself once it is shown again.
void TestMainScreen::singleBatteryJumpWaitsWhileCovered() {
    Home h({config(0, QStringLiteral("A")), config(1, QStringLiteral("B"))}, {});
    h.root->show();
    QVERIFY(h.firstCycle->wait(5000));
    Navigator& nav = h.root->navigator();
    nav.registerRoute(QStringLiteral("/settings"), [] {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("typedField"));
        return field;
    });
    QPointer<MainScreen> home = h.screen;
    MainScreenState& state = h.state();

    // A reload of the covered home screen, then whatever it queued.
    auto resumeWindow = [&] {
        QSignalSpy reloaded(&state, &MainScreenState::configsReloaded);
        state.onApplicationStateChanged(Qt::ApplicationActive);
        if (!reloaded.count() && !reloaded.wait(5000))
            return false;
        bool flushed = false;
        QMetaObject::invokeMethod(
            &nav, [&flushed] { flushed = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&flushed] { return flushed; }, 5000);
    };

    QTRY_VERIFY(h.card(1) != nullptr);
    QTest::mouseClick(h.card(0), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<BatteryDetailPage*>(nav.top()));
    QPointer<QWidget> detail = nav.top();
    detail->findChild<QToolButton*>(QStringLiteral("settingsAction"))->click();
    QTRY_COMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/settings"));
    QPointer<QLineEdit> typed = qobject_cast<QLineEdit*>(nav.top());
    typed->setText(QStringLiteral("not yet saved"));
    h.prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({config(0, QStringLiteral("A"))})));

    // Settings on top: it stays, with its text.
    QVERIFY(resumeWindow());
    QCOMPARE(h.app->configStore().batteryConfigs().size(), size_t(1));
    QCOMPARE(nav.depth(), 3);
    QVERIFY(typed);
    QCOMPARE(nav.top(), typed.data());
    QCOMPARE(typed->text(), QStringLiteral("not yet saved"));

    // Back on the detail screen: it stays too.
    QVERIFY(nav.pop());
    QCOMPARE(nav.top(), detail.data());
    QVERIFY(resumeWindow());
    QCOMPARE(nav.depth(), 2);
    QCOMPARE(nav.top(), detail.data());
    QVERIFY(home);

    // Closing the detail screen shows home again, which now replaces itself.
    QVERIFY(nav.pop());
    QTRY_VERIFY(!home);
    QCOMPARE(nav.depth(), 1);
    auto* jumped = qobject_cast<BatteryDetailPage*>(nav.top());
    QVERIFY(jumped);
    QVERIFY(jumped != detail.data());
}

void TestMainScreen::overviewReportingLine_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 480;
    QTest::newRow("wide") << 1100;
}

// The System Overview says when a selected pack is missing from its figures, and its rows
// span the card at any width.
void TestMainScreen::overviewReportingLine() {
    QFETCH(int, width);
    sim::Simulator sim(threePacks());
    QVERIFY(sim.start());
    Home h(configsOf(sim), sim.serverAddress());
    h.prefs->set(prefkeys::summaryBatteryIds,
                 QStringList{QStringLiteral("id-0"), QStringLiteral("id-1"), QStringLiteral("id-2")});
    h.prefs->set(prefkeys::openOverviewOnStartup, true);
    sim.setFault(sim.deviceCode(2), sim::Fault{sim::FaultKind::Status, 404});
    h.root->resize(width, 1000);
    h.root->show();
    QVERIFY(h.firstCycle->wait(20000));
    auto* panel = h.screen->findChild<SummaryPanel*>();
    auto* line = panel->findChild<QLabel*>(QStringLiteral("summaryReporting"));
    QVERIFY(line);
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("2 of 3 packs reporting"));
    QCOMPARE(h.state().summary().reportingCount, 2);
    h.shoot(QStringLiteral("home-reporting-%1").arg(width));

    // The value column ends where the card's content does (16 px margin), not part-way.
    for (const char* name : {"summaryVoltageValue", "summaryGridValue"}) {
        auto* value = panel->findChild<QLabel*>(QLatin1String(name));
        const int right = value->mapTo(panel, QPoint(value->width(), 0)).x();
        QVERIFY2(right >= panel->width() - 16 - 2, qPrintable(QStringLiteral("%1 ends at %2 of %3")
                                                                  .arg(QLatin1String(name))
                                                                  .arg(right)
                                                                  .arg(panel->width())));
    }

    // Every selected pack answers again: the line goes.
    sim.clearFaults();
    QSignalSpy finished(&h.state(), &MainScreenState::cycleFinished);
    h.screen->refresh();
    QVERIFY(finished.wait(20000));
    QTRY_VERIFY(!line->isVisible());
}

// Each reply redraws the card of its battery and no other; the end of the cycle redraws only
// the cards whose connection changed (a battery that failed).
void TestMainScreen::oneReplyUpdatesOneCard() {
    sim::Simulator sim(threePacks());
    QVERIFY(sim.start());
    Home h(configsOf(sim), sim.serverAddress());
    h.root->show();
    QVERIFY(h.firstCycle->wait(20000));
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE(h.card(i)->statusDot()->status(), DotStatus::online);
    QTest::qWait(0); // let a redraw queued by the first cycle run

    QList<BatteryCard*> cards{h.card(0), h.card(1), h.card(2)};
    // A snapshot of how often each card has been redrawn. Comparing two snapshots shows which
    // cards were touched in between.
    auto counts = [&] {
        QList<int> c;
        for (auto* card : cards)
            c << card->viewUpdates();
        return c;
    };
    sim.setFault(sim.deviceCode(2), sim::Fault{sim::FaultKind::Status, 500});
    QList<int> before = counts();
    QList<QList<int>> afterEach;
    // Connected after the screen was built, and Qt calls direct slots in the order of connection.
    // The snapshot relies on the card's redraw being done by the time this runs.
    connect(&h.state(), &MainScreenState::readingChanged, this, [&](int i) {
        QList<int> now = counts();
        QList<int> expected = before;
        expected[i] += 1;
        // Logs just the battery's index if exactly its own card rose by one, otherwise the full
        // counts. From {4,4,4}, reading 1 leading to {4,5,4} logs {1}, while {5,5,4} is logged as
        // it is and makes the comparison below fail with the numbers in view.
        afterEach << (now == expected ? QList<int>{i} : now);
        before = now;
    });
    QSignalSpy finished(&h.state(), &MainScreenState::cycleFinished);
    h.screen->refresh();
    QVERIFY(finished.wait(20000));
    QCoreApplication::processEvents();
    // Batteries 1 and 2 answered: one card each; the third failed: its card once, at the end.
    QCOMPARE(afterEach, (QList<QList<int>>{{0}, {1}}));
    // `before` now holds the counts after the last reply, so the difference from here on is what
    // the end of the cycle did.
    QList<int> expectedEnd = before;
    expectedEnd[2] += 1;
    QCOMPARE(counts(), expectedEnd);
    QCOMPARE(h.text(h.card(2), QStringLiteral("cardEstimate")), QStringLiteral("Not Connected"));
    // The same cards throughout: none was made again.
    QCOMPARE((QList<BatteryCard*>{h.card(0), h.card(1), h.card(2)}), cards);
}

// Home → detail → settings, where a battery is deleted and saved → back to home: the deleted
// battery is gone from home, although closing a detail screen only re-evaluates otherwise.
void TestMainScreen::deletedBatteryGoneAfterDetailSettings() {
    Home h({config(0, QStringLiteral("A")), config(1, QStringLiteral("B")), config(2, QStringLiteral("C"))},
           {});
    h.root->show();
    QVERIFY(h.firstCycle->wait(5000));
    Navigator& nav = h.root->navigator();
    AppServices* app = h.app.get();
    // A stand-in for the settings screen that deletes the second battery and saves.
    nav.registerRoute(QStringLiteral("/settings"), [app] {
        std::vector<BatteryConfig> kept;
        for (const auto& c : app->configStore().readConfigs().configs)
            if (c.uniqueCode() != QStringLiteral("B"))
                kept.push_back(c);
        app->configStore().saveConfigs(kept);
        return new QLabel(QStringLiteral("settings"));
    });
    QTRY_VERIFY(h.card(2) != nullptr);
    QTest::mouseClick(h.card(0), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<BatteryDetailPage*>(nav.top()));
    nav.top()->findChild<QToolButton*>(QStringLiteral("settingsAction"))->click();
    QTRY_COMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/settings"));
    QVERIFY(nav.pop()); // settings → detail
    QTRY_VERIFY(qobject_cast<BatteryDetailPage*>(nav.top()));
    QVERIFY(nav.pop()); // detail → home
    QTRY_COMPARE(nav.top(), static_cast<QWidget*>(h.screen));
    QTRY_VERIFY(h.card(2) == nullptr);
    QVERIFY(h.card(1) != nullptr);
    QCOMPARE(h.app->configStore().batteryConfigs().size(), size_t(2));
    QCOMPARE(h.card(1)->view().name, QStringLiteral("Battery 2"));
    QCOMPARE(h.app->fleetPoller().batteryConnected().size(), size_t(2));
}

void TestMainScreen::deleteOnlyBatteryThenHome_data() {
    QTest::addColumn<bool>("alsoRemoveBlank");
    QTest::newRow("reset, house on settings") << false;
    QTest::newRow("then removed, house on detail") << true;
}

// One battery: the home screen has replaced itself by its detail screen. Gear → "Battery
// Configurations" → the card → "Delete Battery" → "Delete" resets the card; the house button
// then brings a home screen with no battery, drawn after frames were already shown. In the
// second row the blank card is deleted too, settings closes onto the detail screen, and its
// house button goes home.
void TestMainScreen::deleteOnlyBatteryThenHome() {
    QFETCH(bool, alsoRemoveBlank);
    Home h({config(0, QStringLiteral("OSV1001"), QStringLiteral("Garage"))}, {});
    h.root->resize(820, 1100);
    h.root->show();
    Navigator& nav = h.root->navigator();
    QTRY_VERIFY(qobject_cast<BatteryDetailPage*>(nav.top()));
    QPointer<QWidget> detail = nav.top();
    detail->findChild<QToolButton*>(QStringLiteral("settingsAction"))->click();
    QTRY_VERIFY(qobject_cast<SettingsPage*>(nav.top()));
    auto* settings = qobject_cast<SettingsPage*>(nav.top());
    QTRY_VERIFY(settings->isLoaded());

    auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    };
    auto snack = [&] {
        const auto all = h.root->findChildren<QLabel*>(QStringLiteral("snackBar"));
        return all.isEmpty() ? QString() : all.last()->text();
    };
    // Opens the only card and answers its confirmation with "Delete".
    auto deleteCard = [&] {
        settle();
        const auto& cards = settings->findChild<SettingsBatteryPanel*>()->cards();
        QVERIFY(cards.size() == 1);
        BatteryConfigItemWidget* card = cards[0];
        if (!card->isEditorOpen())
            QTest::mouseClick(card->header(), Qt::LeftButton, {}, QPoint(60, 20));
        QVERIFY(card->isEditorOpen());
        settle();
        auto* remove = card->findChild<QPushButton*>(QStringLiteral("deleteBottomButton"));
        QVERIFY(remove && remove->isVisible());
        QTRY_VERIFY(remove->height() > 0); // the panel and the card have opened
        Dialogs::answerNext(QDialog::Accepted);
        QTest::mouseClick(remove, Qt::LeftButton);
    };

    ExpandablePanel* panel = settings->panelByTitle(QStringLiteral("Battery Configurations"));
    QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
    QVERIFY(panel->isExpanded());
    deleteCard();
    QTRY_COMPARE(snack(), QStringLiteral("Battery config reset."));
    QCOMPARE(nav.top(), static_cast<QWidget*>(settings));

    if (alsoRemoveBlank) {
        deleteCard();
        QTRY_COMPARE(nav.top(), detail.data());
        QCOMPARE(snack(), QStringLiteral("Battery config removed."));
        detail->findChild<QToolButton*>(QStringLiteral("homeAction"))->click();
    } else {
        settings->findChild<QToolButton*>(QStringLiteral("homeAction"))->click();
    }
    QTRY_VERIFY(qobject_cast<MainScreen*>(nav.top()));
    auto* home = qobject_cast<MainScreen*>(nav.top());
    QCOMPARE(nav.depth(), 1);
    QWidget* empty = nullptr;
    QTRY_VERIFY((empty = home->findChild<QWidget*>(QStringLiteral("emptyState"))) && empty->isVisible());
    QTRY_COMPARE(h.text(home, QStringLiteral("demoHome1")), QStringLiteral("🏠 Home 1: OSV1001"));
    QCOMPARE(empty->findChildren<QFrame*>(QStringLiteral("demoBox")).size(), 1);
    QVERIFY(home->findChildren<BatteryCard*>().isEmpty());
    QVERIFY(h.app->configStore().batteryConfigs().empty());
}

// A stored list longer than 20 (written by hand or by another program): the screen shows and
// polls the first 20 and says so in one line; the stored list is left as it is.
void TestMainScreen::storedListBeyondLimit() {
    sim::SimOptions o;
    o.packs = 1;
    o.token = kToken;
    o.modules = false;
    sim::Simulator sim(o);
    QVERIFY(sim.start());
    auto code = [](int i) { return QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0')); };
    std::vector<Json> configs;
    for (int i = 0; i < 2000; ++i)
        configs.push_back(config(i, code(i)));
    LogCapture log;
    Home h(configs, sim.serverAddress());
    const std::optional<QString> before = h.prefs->get(prefkeys::batteryConfigs);
    h.root->show();
    QVERIFY(h.firstCycle->wait(20000));
    QTRY_VERIFY(h.card(19) && h.card(19)->isVisible());
    QCOMPARE(h.screen->findChildren<BatteryCard*>().size(), 20);
    QCOMPARE(h.card(19)->view().name, QStringLiteral("Battery 20"));
    auto* notice = h.screen->findChild<QLabel*>(QStringLiteral("batteryLimitNotice"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Showing the first 20 of 2000 stored batteries."));
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    QCOMPARE(h.app->fleetPoller().batteryConnected().size(), size_t(20));
    h.shoot(QStringLiteral("home-beyond-limit"));

    // The server was asked for the first 20 codes, once each, and for no other.
    QStringList asked;
    for (const QString& line : LogCapture::lines()) {
        const qsizetype at = line.indexOf(QStringLiteral("unique_code="));
        if (line.startsWith(QStringLiteral("[sim] ")) && line.contains(QStringLiteral("/data.php")) &&
            at >= 0)
            asked << line.mid(at + 12, 5);
    }
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected << code(i);
    QCOMPARE(asked, expected);
    QCOMPARE(h.prefs->get(prefkeys::batteryConfigs), before);
}

// A reading older than two cycles says how old it is in place of the estimate (under "Not
// Connected" when the last poll failed) and its gauge is muted; a fresh answer brings the
// estimate and the colours back.
void TestMainScreen::staleCards() {
    Home h({config(0, QStringLiteral("OSV1001"), QStringLiteral("Garage")),
            config(1, QStringLiteral("OSV1002"))},
           {});
    h.root->show();
    QVERIFY(h.firstCycle->wait(5000));
    FleetPoller& fleet = h.app->fleetPoller();
    QVERIFY(fleet.staleAfter() >= 2h); // two cycles of this harness's hour
    const QDateTime now = QDateTime::currentDateTime();
    const SensorMap reading =
        parseJson(R"({"state_of_charge":64,"total_voltage":52.9,"current":-8.0,"power":-423})");
    fleet.publishReading(0, reading, true, now.addSecs(-3 * 3600 - 120));
    fleet.publishReading(1, reading, false, now.addSecs(-5 * 3600));
    QCoreApplication::processEvents();
    QCOMPARE(h.text(h.card(0), QStringLiteral("cardEstimate")), QStringLiteral("Last reading 3 h ago"));
    QVERIFY(!h.card(0)->gauge()->isConnected()); // muted
    QCOMPARE(h.card(0)->gauge()->text(), QStringLiteral("64%"));
    QCOMPARE(h.text(h.card(0), QStringLiteral("cardVoltageValue")), QStringLiteral("52.90V"));
    QCOMPARE(h.text(h.card(1), QStringLiteral("cardEstimate")),
             QStringLiteral("Not Connected\nLast reading 5 h ago"));
    QCOMPARE(QAccessible::queryAccessibleInterface(h.card(0))->text(QAccessible::Name),
             QStringLiteral("Garage, last reading 3 h ago"));
    h.shoot(QStringLiteral("home-stale"));

    fleet.publishReading(0, reading, true, now);
    QCoreApplication::processEvents();
    QVERIFY(h.text(h.card(0), QStringLiteral("cardEstimate")) != QStringLiteral("Last reading 3 h ago"));
    QVERIFY(h.card(0)->gauge()->isConnected());
    QVERIFY(!h.card(0)->view().stale);
}

// Creates the QApplication that the widgets need and runs the private slots. The .moc include
// below it is required because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestMainScreen)
#include "test_main_screen.moc"

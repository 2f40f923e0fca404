#include "app/routes.h"
#include "core/battery_config.h"
#include "core/history_rules.h"
#include "core/pref_keys.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "services/history/health_watch.h"
#include "services/history/history_recorder.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/detail/detail_nav_item.h"
#include "ui/detail_screen.h"
#include "ui/health/cell_deviation_chart.h"
#include "ui/health/daily_energy_chart.h"
#include "ui/health/health_page.h"
#include "ui/home/battery_card.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include "support/build_settings_for.h"
#include "support/screen_fixture.h"
#include "support/small_tmpfs.h"
#include "support/stub_server.h"

#include <QApplication>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

using namespace ostreva;
using namespace ostreva::history;
using namespace std::chrono_literals;

namespace {

const QTimeZone berlin("Europe/Berlin");
// 1 June 2026, 12:00 in Berlin.
const qint64 now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), berlin).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;

// A module that answers with one reading, its set capacity among them.
struct Stub : testsupport::StubServer {
    Stub() : StubServer(7000, 58) {
        const auto reply = [this] {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), telemetry);
        };
        server.route(QStringLiteral("/data.php"), reply);
        server.route(QStringLiteral("/data"), reply);
    }
    QByteArray telemetry = QByteArrayLiteral(
        R"({"sensor":{"state_of_charge":64,"total_voltage":52.8,"current":-3.2,"power":-169,)"
        R"("total_battery_capacity_setting":100},"ts":"2026-06-01 10:11:12"})");
};
struct WithStub {
    Stub stub;
};

HistoryRow row(qint64 t, std::initializer_list<std::pair<Column, double>> values) {
    HistoryRow r;
    r.code = QStringLiteral("OSV1001");
    r.timeMs = t;
    for (const auto& [c, v] : values)
        r.values[size_t(c)] = toStored(int(c), v);
    return r;
}

// A history of one battery in Berlin time: ten days, each with an hour of charging at 1 kW to
// the top (where the cell delta grows by 3 mV a day) and an hour of discharging at 800 W; on
// 30 May a charge at 06:40 with a sensor at -4 °C; on 31 May a discharge from full to the knee
// (9 h at 10 A, the first minute a ramp from +1 A); and sixty days ago one discharge of 2 kWh that only "All"
// holds.
std::vector<HistoryRow> synthetic() {
    std::vector<HistoryRow> rows;
    for (int d = 10; d >= 1; --d) {
        const qint64 day = QDateTime(QDate(2026, 6, 1).addDays(-d), QTime(8, 0), berlin).toMSecsSinceEpoch();
        for (qint64 t = day; t <= day + 60 * minute; t += minute)
            rows.push_back(row(
                t, {{Column::Power, 1000}, {Column::Current, 19}, {Column::Soc, 50}, {Column::Temp1, 25}}));
        rows.push_back(
            row(day + 61 * minute, {{Column::Soc, 99}, {Column::CellDelta, (20 + 3.0 * (10 - d)) / 1000}}));
        for (qint64 t = day + 62 * minute; t <= day + 122 * minute; t += minute)
            rows.push_back(row(
                t, {{Column::Power, -800}, {Column::Current, -15}, {Column::Soc, 52}, {Column::Temp1, 25}}));
    }
    const qint64 cold = QDateTime(QDate(2026, 5, 30), QTime(6, 40), berlin).toMSecsSinceEpoch();
    for (qint64 t = cold; t <= cold + 30 * minute; t += minute)
        rows.push_back(row(t, {{Column::Current, 10}, {Column::Temp1, 1}, {Column::Temp2, -4}}));
    const qint64 full = QDateTime(QDate(2026, 5, 31), QTime(12, 0), berlin).toMSecsSinceEpoch();
    rows.push_back(row(full, {{Column::CellMax, 3.46}, {Column::Current, 1}}));
    for (qint64 t = full + minute; t < full + 9 * 60 * minute; t += minute)
        rows.push_back(row(t, {{Column::CellMin, 3.2}, {Column::Current, -10}}));
    rows.push_back(row(full + 9 * 60 * minute, {{Column::CellMin, 2.99}, {Column::Current, -10}}));
    const qint64 old = now - 60 * dayMs;
    for (qint64 t = old; t <= old + 60 * minute; t += minute)
        rows.push_back(row(t, {{Column::Power, -2000}}));
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    return rows;
}

struct Fixture : WithStub, testsupport::ScreenFixture {
    Fixture() : ScreenFixture(testsupport::settingsFor(stub.address(), QStringLiteral("t0k"))) {
        system.setOverride(false);
        prefs->set(prefkeys::baseUrl, stub.address());
        app->configStore().loadGlobalSettings();
        app->history().enable(dir.filePath(QStringLiteral("history.sqlite")));
        app->history().setClock([] { return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()); });
        app->history().store()->writeCycle(synthetic(), now);
        stack.resize(520, 1100);
        registerRoutes(nav, ctx);
    }
    ~Fixture() {
        while (nav.pop()) {
        }
        nav.replace(new QLabel);
        QTest::qWait(0);
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    HealthPage* open(std::optional<double> capacity) {
        RouteArgs args;
        args.uniqueCode = QStringLiteral("OSV1001");
        args.batteryConfig = Json::parse(R"({"uniqueCode":"OSV1001","name":"Garage"})");
        args.capacityAh = capacity;
        nav.pushNamed(route::health, args);
        auto* page = qobject_cast<HealthPage*>(nav.top());
        if (page)
            page->setTimeZone(berlin);
        stack.show();
        return page;
    }
    QString text(const char* name) const {
        auto* l = nav.top()->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
};

int pixelsNear(const QImage& img, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (qAbs(p.red() - colour.red()) + qAbs(p.green() - colour.green()) +
                    qAbs(p.blue() - colour.blue()) <
                30)
                ++n;
        }
    return n;
}

// Readings of a pack of 8 cells in which cell 7 sags at low charge: every day for four weeks
// before `now`, 40 minutes of discharging at 15 % (cell 7 lowest in 3 readings of 4, 38 mV
// under at first, 2 mV lower each week), then 10 minutes charging at 97 % (cell 3 highest).
std::vector<HistoryRow> weakCellHistory() {
    std::vector<HistoryRow> rows;
    for (int d = 28; d >= 1; --d) {
        const qint64 day = now - d * dayMs;
        const int weeks = (28 - d) / 7;
        for (int i = 0; i < 40; ++i) {
            HistoryRow r = row(day + i * minute, {{Column::Soc, 15}, {Column::Current, -20}});
            const int lowest = i % 4 == 3 ? 2 : 7;
            r.lowestCell = lowest;
            r.highestCell = 1;
            r.cellDeviationMv.assign(8, 6);
            r.cellDeviationMv[6] = lowest == 7 ? -38 - 2 * weeks + 3 : -10;
            r.cellDeviationMv[1] = lowest == 2 ? -30 : -5;
            rows.push_back(r);
        }
        for (int i = 0; i < 10; ++i) {
            HistoryRow r = row(day + (50 + i) * minute, {{Column::Soc, 97}, {Column::Current, 10}});
            r.highestCell = 3;
            r.lowestCell = 7;
            r.cellDeviationMv.assign(8, 0);
            rows.push_back(r);
        }
    }
    return rows;
}

} // namespace

class TestHealthPage : public QObject {
    Q_OBJECT
private slots:
    void detailOpensHealthWithTheSetCapacity();
    void findingsOfTheHistory_data();
    void findingsOfTheHistory();
    void rangeAllHoldsOlderDays();
    void withoutCapacitySaysWhatItNeeds();
    void weakestCell_data();
    void weakestCell();
    void weakestCellNeedsCellData();
    void rangeShownIsMarked_data();
    void rangeShownIsMarked();
    void exportsTheDailyTable();
    void exportOnAFullDiskKeepsTheOldFile();
    void warningOnCardAndDetail();
};

// "Health" on the detail screen's bar opens the screen for its battery, with the capacity the
// battery reported: the cycles and the capacity measurement are worked out with it.
void TestHealthPage::detailOpensHealthWithTheSetCapacity() {
    Fixture f;
    const Json c = BatteryConfig(QStringLiteral("id-1"), QStringLiteral("OSV1001"), QStringLiteral("B1"),
                                 true, ConnectionMethod::directServer, f.stub.host, true)
                       .toJson();
    f.prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({c})));
    f.nav.pushNamed(route::home);
    auto* detail = testsupport::pushDetail(f);
    QTRY_VERIFY_WITH_TIMEOUT(sensorNumber(detail->poller().readings(), "total_battery_capacity_setting"),
                             10000);
    auto* item = detail->findChild<DetailNavItem*>(QStringLiteral("navHealth"));
    QVERIFY(item);
    QVERIFY(item->isVisibleTo(detail));
    if (qEnvironmentVariableIsSet("OSTREVA_SHOTS"))
        detail->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") + "/health-detail-bar.png");
    item->click();
    auto* page = qobject_cast<HealthPage*>(f.nav.top());
    QVERIFY(page);
    QVERIFY2(f.text("healthCycles").contains("set capacity 100 Ah"), qPrintable(f.text("healthCycles")));
    QVERIFY2(f.text("healthCapacity").contains("89.9 Ah, 90 % of the set capacity"),
             qPrintable(f.text("healthCapacity")));
}

void TestHealthPage::findingsOfTheHistory_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestHealthPage::findingsOfTheHistory() {
    QFETCH(bool, dark);
    applyTheme(*qApp, dark);
    Fixture f;
    HealthPage* page = f.open(100.0);
    QVERIFY(page);
    // Ten days of energy, a bar pair each, plus the day of the capacity discharge (no power).
    const auto& days = page->energyChart()->days();
    QCOMPARE(days.size(), size_t(10));
    QCOMPARE(days.front().day, QDate(2026, 5, 22));
    QVERIFY(std::abs(days.front().chargedKWh - 1.0) < 0.02);
    QVERIFY(std::abs(days.front().dischargedKWh - 0.8) < 0.02);
    // The state of charge at the ends: 50 % and 52 %.
    QCOMPARE(f.text("healthTotals"), "In 10.0 kWh, out 8.0 kWh. Round-trip efficiency 80 %.");
    // 10 × 15 A for an hour, and 90 Ah in the capacity discharge: 2.4 cycles of 100 Ah.
    QVERIFY2(f.text("healthCycles").startsWith("Equivalent full cycles: 2.4 in this range, 2.4 since"),
             qPrintable(f.text("healthCycles")));
    QVERIFY2(f.text("healthBalance").contains("47 mV on 31 May") &&
                 f.text("healthBalance").contains("+90 mV"),
             qPrintable(f.text("healthBalance")));
    auto* growing = page->findChild<QLabel*>(QStringLiteral("healthBalanceWarning"));
    QVERIFY(growing->isVisibleTo(page));
    // Times in the battery owner's zone.
    QCOMPARE(f.text("healthColdCharges"),
             "Charged below 0 °C on 30 May 06:40 (until 07:10, down to -4.0 °C)");
    QCOMPARE(f.text("healthHeat"), "Hours above 45 °C: 0.0.");
    QCOMPARE(f.text("healthCapacity"), "31 May 2026: 89.9 Ah, 90 % of the set capacity");

    // Drawn in the theme: the charged bars in its success colour, the warnings in its error colour.
    const ThemeColors c = themeColors(dark);
    QVERIFY(QTest::qWaitForWindowExposed(&f.stack));
    const QImage chart = const_cast<DailyEnergyChart*>(page->energyChart())->grab().toImage();
    QVERIFY(pixelsNear(chart, c.success) > 100);
    QCOMPARE(growing->palette().color(QPalette::WindowText), c.error);
    QCOMPARE(
        page->findChild<QLabel*>(QStringLiteral("healthColdCharges"))->palette().color(QPalette::WindowText),
        c.error);
    if (qEnvironmentVariableIsSet("OSTREVA_SHOTS"))
        page->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") +
                          (dark ? "/health-dark.png" : "/health-light.png"));
}

void TestHealthPage::rangeAllHoldsOlderDays() {
    Fixture f;
    HealthPage* page = f.open(100.0);
    QVERIFY(page);
    page->findChild<QPushButton*>(QStringLiteral("healthRange2"))->click();
    QCOMPARE(page->range(), HealthPage::Range::All);
    QCOMPARE(page->energyChart()->days().size(), size_t(11));
    QVERIFY2(f.text("healthTotals").startsWith("In 10.0 kWh, out 10.0 kWh."),
             qPrintable(f.text("healthTotals")));
    page->findChild<QPushButton*>(QStringLiteral("healthRange0"))->click();
    QCOMPARE(page->energyChart()->days().size(), size_t(10));
}

// Without the set capacity nothing that needs it is shown as 0: each line says what it needs.
void TestHealthPage::withoutCapacitySaysWhatItNeeds() {
    Fixture f;
    HealthPage* page = f.open(std::nullopt);
    QVERIFY(page);
    QCOMPARE(f.text("healthCycles"),
             "Equivalent full cycles need the battery's set capacity, which it has not reported.");
    QCOMPARE(f.text("healthCapacity"),
             "Usable capacity needs the battery's set capacity, which it has not reported.");
    QCOMPARE(f.text("healthColdCharges"),
             "Charging in the cold is checked once the battery reports its set capacity.");
}

void TestHealthPage::weakestCell_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The verdict names the cell that sags, with its share and its mean difference; the bar of that
// cell is drawn in the theme's error colour, the others in its primary colour.
void TestHealthPage::weakestCell() {
    QFETCH(bool, dark);
    applyTheme(*qApp, dark);
    Fixture f;
    HealthPage* page = f.open(100.0);
    QVERIFY(page);
    page->showRows(weakCellHistory(), now);
    // 28 days × 30 of 40 readings; cell 7 at -35 - 2 × week when lowest, -10 otherwise.
    const double mean7 = ((-35.0 - 3.0) * 30 - 10.0 * 10) / 40; // averaged over the four weeks
    QCOMPARE(f.text("healthWeakest"),
             QStringLiteral("Cell 7 is the weakest: lowest in 75 % of low-charge readings, ")
                 .append(QString::number(std::lround(-mean7)))
                 .append(QStringLiteral(" mV under the average")));
    QVERIFY2(f.text("healthWeakestTrend").startsWith("Its difference at low charge changes by -1."),
             qPrintable(f.text("healthWeakestTrend")));
    QCOMPARE(f.text("healthWeakestTop"),
             "At 95 % or more while charging, cell 3 was the highest in 100 % of 280 readings.");

    const ThemeColors c = themeColors(dark);
    QVERIFY(QTest::qWaitForWindowExposed(&f.stack));
    auto* chart = const_cast<CellDeviationChart*>(page->cellChart());
    QVERIFY(chart->isVisibleTo(page));
    QCOMPARE(int(chart->cells().size()), 8);
    const QImage img = chart->grab().toImage();
    // One bar in the error colour, deep; seven in the primary colour, shallow.
    const int weak = pixelsNear(img, c.error);
    const int others = pixelsNear(img, c.primary);
    QVERIFY2(weak > 200, qPrintable(QString::number(weak)));
    QVERIFY2(others > 200, qPrintable(QString::number(others)));
    if (qEnvironmentVariableIsSet("OSTREVA_SHOTS"))
        page->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") +
                          (dark ? "/health-weak-dark.png" : "/health-weak-light.png"));

    // Within the last 30 days only a week of it: still named, no trend yet.
    std::vector<HistoryRow> lastWeek;
    for (const HistoryRow& r : weakCellHistory())
        if (r.timeMs >= now - 7 * dayMs)
            lastWeek.push_back(r);
    page->showRows(lastWeek, now);
    QVERIFY2(f.text("healthWeakest").startsWith("Cell 7 is the weakest: lowest in 75 %"),
             qPrintable(f.text("healthWeakest")));
    QCOMPARE(f.text("healthWeakestTrend"),
             "A trend needs its low-charge readings to span three weeks or more.");
}

// The stored history of this version keeps no cell numbers: the line says what is needed; with
// too few low readings it says how many there are.
void TestHealthPage::weakestCellNeedsCellData() {
    Fixture f;
    HealthPage* page = f.open(100.0);
    QVERIFY(page);
    QCOMPARE(f.text("healthWeakest"),
             "Naming the weakest cell needs readings that keep the number of the lowest cell and "
             "each cell's voltage; this range holds none.");
    QVERIFY(!page->cellChart()->isVisibleTo(page));
    std::vector<HistoryRow> few = weakCellHistory();
    few.resize(20);
    page->showRows(few, now);
    QCOMPARE(f.text("healthWeakest"), "Naming the weakest cell needs at least 30 readings at 20 % or less "
                                      "while discharging; this range holds 20.");
}

void TestHealthPage::rangeShownIsMarked_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The range shown is filled with the primary colour (3:1 or more against the page), the others
// are not; the mark moves with a click.
void TestHealthPage::rangeShownIsMarked() {
    QFETCH(bool, dark);
    applyTheme(*qApp, dark);
    Fixture f;
    HealthPage* page = f.open(100.0);
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(&f.stack));
    const ThemeColors c = themeColors(dark);
    QVERIFY(contrastRatio(c.primary, c.background) >= 3);
    QVERIFY(contrastRatio(c.primary, c.surface) >= 3);
    auto filled = [&](int id) {
        auto* b = page->findChild<QPushButton*>(QStringLiteral("healthRange") + QString::number(id));
        const QImage img = b->grab().toImage();
        return pixelsNear(img, c.primary) > img.width() * img.height() / 3;
    };
    QVERIFY(filled(0));
    QVERIFY(!filled(1));
    QVERIFY(!filled(2));
    page->findChild<QPushButton*>(QStringLiteral("healthRange1"))->click();
    QVERIFY(!filled(0));
    QVERIFY(filled(1));
    if (qEnvironmentVariableIsSet("OSTREVA_SHOTS"))
        page->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") +
                          (dark ? "/health-range-dark.png" : "/health-range-light.png"));
}

// "Export CSV" writes the daily table of the range shown to the file the user names.
void TestHealthPage::exportsTheDailyTable() {
    Fixture f;
    HealthPage* page = f.open(100.0);
    QVERIFY(page);
    const QString path = f.dir.filePath(QStringLiteral("daily.csv"));
    Dialogs::answerNextFileName(path);
    page->findChild<QPushButton*>(QStringLiteral("healthExport"))->click();
    QTRY_VERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("day,kwh_in,kwh_out,top_delta_mv"));
    // Ten days of energy, each with a delta at the top; the last day's delta 47 mV.
    QCOMPARE(lines.size(), 12); // and the empty piece after the last line
    QVERIFY2(lines.value(1).startsWith("2026-05-22,1.0") && lines.value(1).endsWith(",20"),
             lines.value(1).constData());
    QVERIFY2(lines.value(10).startsWith("2026-05-31,") && lines.value(10).endsWith(",47"),
             lines.value(10).constData());
    QCOMPARE(shownSnackBarText(page), "Saved daily.csv");
}

// On a full disk the export says why and the file the user chose keeps what it held.
void TestHealthPage::exportOnAFullDiskKeepsTheOldFile() {
    Fixture f;
    testsupport::SmallTmpfs disk(64);
    OSTREVA_REQUIRE_TMPFS(disk);
    const QString path = disk.filePath(QStringLiteral("daily.csv"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents\n");
    }
    QVERIFY(disk.fill());
    HealthPage* page = f.open(100.0);
    QVERIFY(page);
    Dialogs::answerNextFileName(path);
    page->findChild<QPushButton*>(QStringLiteral("healthExport"))->click();
    QTRY_VERIFY(shownSnackBarText(page).startsWith("Export failed: "));
    QVERIFY2(shownSnackBarText(page).contains("disk full"), qPrintable(shownSnackBarText(page)));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old contents\n"));
}

// A cold charge and a growing top delta in the stored history show on the battery's card once
// the fleet has read it, and on its detail screen.
void TestHealthPage::warningOnCardAndDetail() {
    Fixture f;
    f.app->healthWatch().setTimeZone(berlin);
    const Json c = BatteryConfig(QStringLiteral("id-1"), QStringLiteral("OSV1001"), QStringLiteral("B1"),
                                 true, ConnectionMethod::directServer, f.stub.host, true)
                       .toJson();
    // Two batteries, so that the home screen stays (with one it goes on to the detail screen).
    const Json other = BatteryConfig(QStringLiteral("id-2"), QStringLiteral("OSV1002"), QStringLiteral("B2"),
                                     true, ConnectionMethod::directServer, f.stub.host, true)
                           .toJson();
    f.prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({c, other})));
    f.app->configStore().loadGlobalSettings();
    f.nav.pushNamed(route::home);
    f.stack.show();
    const QString expected =
        QStringLiteral("Charged below 0 °C on 30 May 06:40 — see Health\n"
                       "Cell delta at the top growing by 90 mV per 30 days — see Health");
    BatteryCard* card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = f.nav.top()->findChild<BatteryCard*>(QStringLiteral("batteryCard0"))) &&
                                 card->healthWarning() == expected,
                             10000);
    auto* cardLabel = card->findChild<QLabel*>(QStringLiteral("cardHealthWarning"));
    QVERIFY(cardLabel && cardLabel->isVisibleTo(card));
    QCOMPARE(cardLabel->text(), expected);
    QCOMPARE(cardLabel->palette().color(QPalette::WindowText), themeColorsFor(card).error);

    auto* detail = new BatteryDetailPage(f.ctx, 0);
    detail->poller().pollPeriod = 1h;
    f.nav.push(detail, route::detail);
    auto* label = detail->findChild<QLabel*>(QStringLiteral("detailHealthWarning"));
    QVERIFY(label);
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisibleTo(detail), 10000);
    QCOMPARE(label->text(), expected);
    if (qEnvironmentVariableIsSet("OSTREVA_SHOTS")) {
        card->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") + "/health-card-warning.png");
        detail->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") + "/health-detail-warning.png");
    }
}

QTEST_MAIN(TestHealthPage)
#include "test_health_page.moc"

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
#include "services/history/history_recorder.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/detail/detail_nav_item.h"
#include "ui/health/daily_energy_chart.h"
#include "ui/health/health_page.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include "support/build_settings_for.h"
#include "support/screen_fixture.h"
#include "support/stub_server.h"

#include <QApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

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

} // namespace

class TestHealthPage : public QObject {
    Q_OBJECT
private slots:
    void detailOpensHealthWithTheSetCapacity();
    void findingsOfTheHistory_data();
    void findingsOfTheHistory();
    void rangeAllHoldsOlderDays();
    void withoutCapacitySaysWhatItNeeds();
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
    auto* detail = new BatteryDetailPage(f.ctx, 0);
    detail->poller().pollPeriod = 1h;
    f.nav.push(detail, route::detail);
    f.stack.show();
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

QTEST_MAIN(TestHealthPage)
#include "test_health_page.moc"

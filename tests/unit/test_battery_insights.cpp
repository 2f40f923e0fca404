#include "core/battery_insights.h"

#include <QDateTime>
#include <QTest>

#include <functional>
#include <map>

using namespace ostreva;
using namespace ostreva::history;
using namespace ostreva::insights;

using Rows = std::vector<HistoryRow>;
using Values = std::map<Column, double>;
Q_DECLARE_METATYPE(Rows)

namespace {

constexpr qint64 minute = 60'000;
const qint64 t0 = QDateTime(QDate(2026, 6, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

HistoryRow row(qint64 t, const Values& values) {
    HistoryRow r;
    r.code = QStringLiteral("B1");
    r.timeMs = t;
    for (const auto& [c, v] : values)
        r.values[size_t(c)] = toStored(int(c), v);
    return r;
}

// A reading every `stepMs` in [from, to), its values from `at` (which may leave any out).
void append(Rows& rows, qint64 from, qint64 to, qint64 stepMs, const std::function<Values(qint64)>& at) {
    for (qint64 t = from; t < to; t += stepMs)
        rows.push_back(row(t, at(t)));
}

Rows constant(qint64 from, qint64 to, const Values& values, qint64 stepMs = 10'000) {
    Rows rows;
    append(rows, from, to + 1, stepMs, [&](qint64) { return values; });
    return rows;
}

Rows join(std::initializer_list<Rows> parts) {
    Rows out;
    for (const Rows& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// The health figures worked out from one battery's stored readings.
class TestBatteryInsights : public QObject {
    Q_OBJECT
private slots:
    void energy_data();
    void energy();
    void energySplitsAtLocalMidnightAcrossDaylightSaving();
    void efficiency_data();
    void efficiency();
    void cycles_data();
    void cycles();
    void topBalance_data();
    void topBalance();
    void temperature_data();
    void temperature();
    void capacity_data();
    void capacity();
    void weakCell_data();
    void weakCell();
    void dailyCsv();
};

void TestBatteryInsights::energy_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<double>("charged");
    QTest::addColumn<double>("discharged");
    const qint64 h = 60 * minute;
    QTest::newRow("one hour at 1 kW") << constant(t0, t0 + h, {{Column::Power, 1000}}) << 1.0 << 0.0;
    QTest::newRow("discharge apart") << constant(t0, t0 + 2 * h, {{Column::Power, -500}}) << 0.0 << 1.0;
    // Ten minutes without a reading: the hour before and the hour after count, not the gap.
    QTest::newRow("gap not bridged") << join({constant(t0, t0 + h, {{Column::Power, 1000}}),
                                              constant(t0 + h + 10 * minute, t0 + 2 * h + 10 * minute,
                                                       {{Column::Power, 1000}})})
                                     << 2.0 << 0.0;
    // Exactly five minutes apart is still one stretch.
    QTest::newRow("five minutes bridged")
        << constant(t0, t0 + h, {{Column::Power, 1000}}, 5 * minute) << 1.0 << 0.0;
    // Readings without power (not reported) in the middle: not 0 W, not bridged either.
    QTest::newRow("marker rows left out")
        << join({constant(t0, t0 + h, {{Column::Power, 1000}}),
                 constant(t0 + h + 10'000, t0 + h + 20 * minute, {}),
                 constant(t0 + h + 20 * minute + 10'000, t0 + 2 * h + 20 * minute + 10'000,
                          {{Column::Power, 1000}})})
        << 2.0 << 0.0;
    // From +1 kW to -1 kW in one minute: the line crosses zero halfway, a triangle each side.
    QTest::newRow("sign change split")
        << Rows{row(t0, {{Column::Power, 1000}}), row(t0 + minute, {{Column::Power, -1000}})}
        << 1000.0 * 30 / 2 / 3600 / 1000 << 1000.0 * 30 / 2 / 3600 / 1000;
}

void TestBatteryInsights::energy() {
    QFETCH(Rows, rows);
    QFETCH(double, charged);
    QFETCH(double, discharged);
    const auto days = dailyEnergy(rows, QTimeZone::utc());
    const EnergyTotals totals = energyTotals(rows, days);
    QVERIFY2(std::abs(totals.chargedKWh - charged) < 1e-6, qPrintable(QString::number(totals.chargedKWh)));
    QVERIFY2(std::abs(totals.dischargedKWh - discharged) < 1e-6,
             qPrintable(QString::number(totals.dischargedKWh)));
}

void TestBatteryInsights::energySplitsAtLocalMidnightAcrossDaylightSaving() {
    // 1 kW from 22:00 on 28 March to 02:00 on 30 March, Berlin time; the clocks go forward on
    // the 29th, so that day is 23 hours long. Readings every 7 minutes would not be bridged, so
    // every 4 minutes, not aligned with midnight.
    const QTimeZone berlin("Europe/Berlin");
    QVERIFY(berlin.isValid());
    const qint64 from = QDateTime(QDate(2026, 3, 28), QTime(22, 0), berlin).toMSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2026, 3, 30), QTime(2, 0), berlin).toMSecsSinceEpoch();
    Rows rows;
    append(rows, from, to, 4 * minute, [](qint64) { return Values{{Column::Power, 1000}}; });
    rows.push_back(row(to, {{Column::Power, 1000}}));
    const auto days = dailyEnergy(rows, berlin);
    QCOMPARE(days.size(), size_t(3));
    QCOMPARE(days[0].day, QDate(2026, 3, 28));
    QCOMPARE(days[1].day, QDate(2026, 3, 29));
    QCOMPARE(days[2].day, QDate(2026, 3, 30));
    QVERIFY(std::abs(days[0].chargedKWh - 2) < 1e-9);
    QVERIFY(std::abs(days[1].chargedKWh - 23) < 1e-9);
    QVERIFY(std::abs(days[2].chargedKWh - 2) < 1e-9);
    // The same readings in UTC: 21:00 on the 28th to midnight on the 30th.
    const auto utc = dailyEnergy(rows, QTimeZone::utc());
    QCOMPARE(utc.size(), size_t(2));
    QVERIFY(std::abs(utc[0].chargedKWh - 3) < 1e-9);
    QVERIFY(std::abs(utc[1].chargedKWh - 24) < 1e-9);
}

void TestBatteryInsights::efficiency_data() {
    QTest::addColumn<double>("endSoc");
    QTest::addColumn<bool>("shown");
    QTest::newRow("4 points apart") << 54.0 << true;
    QTest::newRow("5 points apart") << 55.0 << false;
    QTest::newRow("4 points under") << 46.0 << true;
}

void TestBatteryInsights::efficiency() {
    QFETCH(double, endSoc);
    QFETCH(bool, shown);
    const qint64 h = 60 * minute;
    // 2 kWh in, 1.8 kWh out; the state of charge reported only at the ends and in the middle.
    Rows rows = join({constant(t0, t0 + 2 * h, {{Column::Power, 1000}}),
                      constant(t0 + 2 * h + 10'000, t0 + 4 * h, {{Column::Power, -900}})});
    rows.front().values[size_t(Column::Soc)] = toStored(int(Column::Soc), 50);
    rows[rows.size() / 2].values[size_t(Column::Soc)] = toStored(int(Column::Soc), 90);
    rows.back().values[size_t(Column::Soc)] = toStored(int(Column::Soc), endSoc);
    const EnergyTotals totals = energyTotals(rows, dailyEnergy(rows, QTimeZone::utc()));
    QCOMPARE(totals.efficiency.has_value(), shown);
    if (shown)
        QVERIFY(std::abs(*totals.efficiency - 0.9) < 0.01);
}

void TestBatteryInsights::cycles_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<double>("capacity");
    QTest::addColumn<double>("cycles"); // negative: not shown
    const qint64 h = 60 * minute;
    QTest::newRow("100 Ah of 200") << constant(t0, t0 + 2 * h, {{Column::Current, -50}}) << 200.0 << 0.5;
    QTest::newRow("charge not counted")
        << join({constant(t0, t0 + 2 * h, {{Column::Current, 50}}),
                 constant(t0 + 2 * h + 10'000, t0 + 4 * h + 10'000, {{Column::Current, -50}})})
        << 100.0 << 1.0;
    QTest::newRow("gap not bridged") << join({constant(t0, t0 + h, {{Column::Current, -100}}),
                                              constant(t0 + 2 * h, t0 + 3 * h, {{Column::Current, -100}})})
                                     << 100.0 << 2.0;
    QTest::newRow("no capacity") << constant(t0, t0 + h, {{Column::Current, -50}}) << 0.0 << -1.0;
}

void TestBatteryInsights::cycles() {
    QFETCH(Rows, rows);
    QFETCH(double, capacity);
    QFETCH(double, cycles);
    const auto n =
        equivalentCycles(dischargedAh(rows), capacity > 0 ? std::optional(capacity) : std::nullopt);
    QCOMPARE(n.has_value(), cycles >= 0);
    if (n)
        QVERIFY2(std::abs(*n - cycles) < 1e-3, qPrintable(QString::number(*n)));
}

void TestBatteryInsights::topBalance_data() {
    QTest::addColumn<double>("mvPerDay");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("trend");
    QTest::addColumn<bool>("growing");
    QTest::newRow("1 mV a day for 30 days") << 1.0 << 30 << true << true;
    QTest::newRow("0.5 mV a day") << 0.5 << 30 << true << false;
    QTest::newRow("shrinking") << -1.0 << 30 << true << false;
    QTest::newRow("under a week") << 5.0 << 6 << false << false;
}

void TestBatteryInsights::topBalance() {
    QFETCH(double, mvPerDay);
    QFETCH(int, days);
    QFETCH(bool, trend);
    QFETCH(bool, growing);
    // Each day: a charge to the top at noon with the delta of the day, and at 97 % a larger delta
    // that does not count; the delta of a reading without the state of charge does not count either.
    Rows rows;
    for (int d = 0; d < days; ++d) {
        const qint64 noon = t0 + d * 24 * 60 * minute + 12 * 60 * minute;
        const double mv = 20 + mvPerDay * d;
        rows.push_back(row(noon - minute, {{Column::Soc, 97}, {Column::CellDelta, 0.2}}));
        rows.push_back(row(noon, {{Column::Soc, 99}, {Column::CellDelta, mv / 1000}}));
        rows.push_back(row(noon + minute, {{Column::Soc, 98}, {Column::CellDelta, (mv - 5) / 1000}}));
        rows.push_back(row(noon + 2 * minute, {{Column::CellDelta, 0.3}}));
    }
    const auto top = insights::topBalance(rows, QTimeZone::utc());
    QCOMPARE(top.size(), size_t(days));
    // Stored to the millivolt.
    QCOMPARE(top.front().deltaMv, 20.0);
    QVERIFY(std::abs(top.back().deltaMv - (20 + mvPerDay * (days - 1))) <= 0.5);
    const auto t = balanceTrend(top);
    QCOMPARE(t.has_value(), trend);
    if (t) {
        QVERIFY2(std::abs(t->mvPer30Days - mvPerDay * 30) < 0.5, qPrintable(QString::number(t->mvPer30Days)));
        QCOMPARE(t->growing, growing);
    }
}

void TestBatteryInsights::temperature_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<double>("capacity");
    QTest::addColumn<double>("hotHours"); // negative: not reported
    QTest::addColumn<int>("coldSpans");   // negative: not worked out
    const qint64 h = 60 * minute;
    // Two hours at 50 °C on the first sensor (the second is cool), then one at 40 °C.
    QTest::newRow("hot hours") << join({constant(t0, t0 + 2 * h, {{Column::Temp1, 50}, {Column::Temp2, 30}}),
                                        constant(t0 + 2 * h + 10'000, t0 + 3 * h, {{Column::Temp1, 40}})})
                               << 100.0 << 2.0 << 0;
    // A hot power tube alone is not the pack's temperature.
    QTest::newRow("power tube only") << constant(t0, t0 + h, {{Column::MosTemp, 60}, {Column::Temp1, 20}})
                                     << 100.0 << 0.0 << 0;
    QTest::newRow("no sensor reported") << constant(t0, t0 + h, {{Column::Current, 5}}) << 100.0 << -1.0 << 0;
    // Charging at 5 A (0.05 C) with the second sensor at -3 °C, twice with a gap between.
    const Values cold{{Column::Current, 5}, {Column::Temp1, 2}, {Column::Temp2, -3}};
    QTest::newRow("two cold charges")
        << join({constant(t0, t0 + h, cold), constant(t0 + 2 * h, t0 + 3 * h, cold)}) << 100.0 << 0.0 << 2;
    QTest::newRow("trickle is not a charge")
        << constant(t0, t0 + h, {{Column::Current, 1.5}, {Column::Temp1, -5}}) << 100.0 << 0.0 << 0;
    QTest::newRow("cold discharge") << constant(t0, t0 + h, {{Column::Current, -20}, {Column::Temp1, -5}})
                                    << 100.0 << 0.0 << 0;
    QTest::newRow("no capacity") << constant(t0, t0 + h, cold) << 0.0 << 0.0 << -1;
}

void TestBatteryInsights::temperature() {
    QFETCH(Rows, rows);
    QFETCH(double, capacity);
    QFETCH(double, hotHours);
    QFETCH(int, coldSpans);
    const auto e = temperatureExposure(rows, capacity > 0 ? std::optional(capacity) : std::nullopt);
    QCOMPARE(e.hoursAbove45.has_value(), hotHours >= 0);
    if (e.hoursAbove45)
        QVERIFY2(std::abs(*e.hoursAbove45 - hotHours) < 0.01, qPrintable(QString::number(*e.hoursAbove45)));
    QCOMPARE(e.coldCharges.has_value(), coldSpans >= 0);
    if (e.coldCharges) {
        QCOMPARE(int(e.coldCharges->size()), coldSpans);
        for (const ColdCharge& c : *e.coldCharges) {
            QCOMPARE(c.endMs - c.startMs, 60 * minute);
            QCOMPARE(c.lowestC, -3.0);
        }
    }
}

void TestBatteryInsights::capacity_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<double>>("ah");
    const qint64 h = 60 * minute;
    // Full at the top of a charge (3.46 V at 2 A), then 10 A (0.1 C of 100 Ah) for 9 h to the knee.
    const Values full{{Column::CellMax, 3.46}, {Column::CellMin, 3.40}, {Column::Current, 2}};
    const Values discharging{{Column::CellMax, 3.30}, {Column::CellMin, 3.20}, {Column::Current, -10}};
    const Values knee{{Column::CellMax, 3.10}, {Column::CellMin, 2.99}, {Column::Current, -10}};
    auto discharge = [&](qint64 from, qint64 hours) {
        return join({constant(from + 10'000, from + hours * h - 10'000, discharging),
                     Rows{row(from + hours * h, knee)}});
    };
    QTest::newRow("full to knee") << join({Rows{row(t0, full)}, discharge(t0, 9)}) << QList<double>{90.0};
    QTest::newRow("re-sync to 100 %")
        << join({Rows{row(t0, {{Column::Soc, 100}, {Column::Current, -10}})}, discharge(t0, 8)})
        << QList<double>{80.0};
    // A full pack still charging hard is not yet full.
    QTest::newRow("charging hard at the top")
        << join({Rows{row(t0, {{Column::CellMax, 3.50}, {Column::Current, 20}})}, discharge(t0, 9)})
        << QList<double>{};
    // At 0.3 C the lowest cell sags early: not the knee.
    QTest::newRow("knee under heavy load")
        << join({Rows{row(t0, full)}, constant(t0 + 10'000, t0 + 3 * h, {{Column::Current, -30}}),
                 Rows{row(t0 + 3 * h + 10'000, {{Column::CellMin, 2.95}, {Column::Current, -30}})}})
        << QList<double>{};
    // 5 Ah charged (5 %) halfway down: no measurement; 1 Ah (1 %): measured, net of it.
    auto interrupted = [&](double chargeA) {
        return join({Rows{row(t0, full)}, constant(t0 + 10'000, t0 + 4 * h, discharging),
                     constant(t0 + 4 * h + 10'000, t0 + 5 * h, {{Column::Current, chargeA}}),
                     discharge(t0 + 5 * h, 5)});
    };
    QTest::newRow("interrupted by a charge") << interrupted(5) << QList<double>{};
    QTest::newRow("small charge between") << interrupted(1) << QList<double>{89.0};
    QTest::newRow("gap on the way") << join({Rows{row(t0, full)},
                                             constant(t0 + 10'000, t0 + 4 * h, discharging),
                                             discharge(t0 + 4 * h + 10 * minute, 5)})
                                    << QList<double>{};
    // The lowest cell not reported: the knee cannot be seen.
    QTest::newRow("no lowest cell") << join({Rows{row(t0, full)},
                                             constant(t0 + 10'000, t0 + 9 * h, {{Column::Current, -10}})})
                                    << QList<double>{};
    QTest::newRow("two discharges") << join({Rows{row(t0, full)}, discharge(t0, 9),
                                             Rows{row(t0 + 20 * h, full)}, discharge(t0 + 20 * h, 8)})
                                    << QList<double>{90.0, 80.0};
}

void TestBatteryInsights::capacity() {
    QFETCH(Rows, rows);
    QFETCH(QList<double>, ah);
    const auto m = usableCapacity(rows, 100.0);
    QVERIFY(m.has_value());
    QCOMPARE(int(m->size()), int(ah.size()));
    for (int i = 0; i < ah.size(); ++i) {
        QVERIFY2(std::abs((*m)[size_t(i)].ah - ah[i]) < 0.1, qPrintable(QString::number((*m)[size_t(i)].ah)));
        QVERIFY(std::abs((*m)[size_t(i)].percentOfSet - ah[i]) < 0.1);
    }
    QVERIFY(!usableCapacity(rows, std::nullopt));
}

namespace {

// A reading of 8 cells: the state of charge, the current, the cell the battery named lowest
// (0: not named) and each cell's deviation (INT_MIN: not reported).
HistoryRow cellRow(qint64 t, double soc, double current, int lowest, std::vector<int> deviations = {},
                   int highest = 0) {
    HistoryRow r = row(t, {{Column::Soc, soc}, {Column::Current, current}});
    if (lowest > 0)
        r.lowestCell = lowest;
    if (highest > 0)
        r.highestCell = highest;
    for (int d : deviations)
        r.cellDeviationMv.push_back(d == INT_MIN ? std::nullopt : std::optional<int>(d));
    return r;
}

// `n` low-charge readings a minute apart from `from`: cell `weak` lowest in the first `weakCount`
// of them (38 mV under), then `others` in turn (20 mV under); the cells not lowest 5 mV over.
Rows lowReadings(qint64 from, int n, int weak, int weakCount, std::vector<int> others = {1, 2, 3}) {
    Rows rows;
    for (int i = 0; i < n; ++i) {
        const int lowest = i < weakCount ? weak : others[size_t(i - weakCount) % others.size()];
        std::vector<int> devs(8, 5);
        devs[size_t(lowest - 1)] = i < weakCount ? -38 : -20;
        rows.push_back(cellRow(from + i * minute, 15, -20, lowest, devs));
    }
    return rows;
}

} // namespace

void TestBatteryInsights::weakCell_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("weakest"); // 0: none named
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<double>("meanDev7"); // cell 7 at low charge
    QTest::addColumn<double>("trend");    // mV per week; NaN: none
    const double none = qQNaN();
    QTest::newRow("cell 7 in 25 of 30")
        << lowReadings(t0, 30, 7, 25) << 7 << 30 << 0 << (25 * -38 + 5 * 5) / 30.0 << none;
    QTest::newRow("29 low readings") << lowReadings(t0, 29, 7, 29) << 0 << 29 << 0 << -38.0 << none;
    QTest::newRow("exactly half") << lowReadings(t0, 30, 7, 15) << 7 << 30 << 0 << (15 * -38 + 15 * 5) / 30.0
                                  << none;
    QTest::newRow("just under half") << lowReadings(t0, 30, 7, 14) << 0 << 30 << 0
                                     << (14 * -38 + 16 * 5) / 30.0 << none;
    // Cell 2 and cell 7 lowest equally often: neither is named.
    QTest::newRow("tie") << lowReadings(t0, 30, 7, 15, {2}) << 0 << 30 << 0 << (15 * -38 + 15 * 5) / 30.0
                         << none;

    // Cell 7 always the lowest, `seven` mV under the mean, cell 3 `three` mV: a sound pack's
    // smallest cell sags a little below the rest (all of them far, deep in the knee of an aged
    // pack), a weak one clearly.
    auto alwaysLowest = [](int seven, int three) {
        Rows rows;
        for (int i = 0; i < 30; ++i)
            rows.push_back(cellRow(t0 + i * minute, 15, -20, 7, {5, 5, three, 5, 5, 5, seven, 5}));
        return rows;
    };
    QTest::newRow("smallest cell of a sound pack") << alwaysLowest(-8, -1) << 0 << 30 << 0 << -8.0 << none;
    QTest::newRow("14 mV under the next") << alwaysLowest(-20, -6) << 0 << 30 << 0 << -20.0 << none;
    QTest::newRow("15 mV under the next") << alwaysLowest(-20, -5) << 7 << 30 << 0 << -20.0 << none;
    QTest::newRow("deep in the knee, under twice the next")
        << alwaysLowest(-45, -28) << 0 << 30 << 0 << -45.0 << none;
    QTest::newRow("deep in the knee, twice the next")
        << alwaysLowest(-56, -28) << 7 << 30 << 0 << -56.0 << none;

    // Readings that do not count: charging or above 20 %, no cell data, a marker for a cell.
    Rows marked = lowReadings(t0, 30, 7, 30);
    for (int i = 0; i < 10; ++i)
        marked[size_t(i)].cellDeviationMv[6] = std::nullopt; // the cell did not report: not 0 mV
    marked.push_back(cellRow(t0 + 40 * minute, 15, 20, 3, {0, 0, -90, 0, 0, 0, 0, 0}));   // charging
    marked.push_back(cellRow(t0 + 41 * minute, 25, -20, 3, {0, 0, -90, 0, 0, 0, 0, 0}));  // 25 %
    marked.push_back(row(t0 + 42 * minute, {{Column::Soc, 10}, {Column::Current, -20}})); // no cells
    marked.push_back(cellRow(t0 + 43 * minute, 15, 0, 3, {0, 0, -90, 0, 0, 0, 0, 0}));    // idle
    marked.push_back(cellRow(t0 + 44 * minute, 15, -20, 5000));                           // no such cell
    QTest::newRow("markers and readings that do not count") << marked << 7 << 30 << 0 << -38.0 << none;

    // Without a number the single smallest deviation names the lowest; two equally small name none.
    Rows derived;
    for (int i = 0; i < 30; ++i)
        derived.push_back(cellRow(t0 + i * minute, 10, -15, 0, {1, 2, 3, 4, 5, 6, -30, 9}));
    derived.push_back(cellRow(t0 + 31 * minute, 10, -15, 0, {-30, 2, 3, 4, 5, 6, -30, 9}));
    QTest::newRow("lowest from the deviations, tie left out") << derived << 7 << 30 << 0 << -30.0 << none;

    // At the top while charging: which cell is highest (named or by deviation).
    Rows top = lowReadings(t0, 30, 7, 30);
    for (int i = 0; i < 5; ++i)
        top.push_back(cellRow(t0 + (40 + i) * minute, 97, 10, 0, {}, 4));
    top.push_back(cellRow(t0 + 50 * minute, 96, 10, 0, {0, 0, 0, 0, 0, 12, 0, 0}));
    top.push_back(cellRow(t0 + 51 * minute, 96, -10, 0, {}, 4)); // discharging at the top
    QTest::newRow("highest at the top") << top << 7 << 30 << 6 << -38.0 << none;

    // Low readings every 3.5 days, four at a time, cell 7 sinking 1 mV each time (2 mV a week):
    // over four weeks a trend; over two weeks none.
    auto sinking = [](int weeks) {
        Rows rows;
        for (int k = 0; k <= 2 * weeks; ++k)
            for (int i = 0; i < 4; ++i) {
                std::vector<int> devs(8, 0);
                devs[6] = -30 - k;
                rows.push_back(cellRow(t0 + qint64(k) * 84 * 60 * minute + i * minute, 12, -20, 7, devs));
            }
        return rows;
    };
    QTest::newRow("trend over four weeks") << sinking(4) << 7 << 36 << 0 << -34.0 << -2.0;
    QTest::newRow("no trend under three weeks")
        << join({sinking(2), lowReadings(t0 + 15 * 24 * 60 * minute, 15, 7, 15)}) << 7 << 35 << 0
        << -1210.0 / 35 << none;
}

void TestBatteryInsights::weakCell() {
    QFETCH(Rows, rows);
    QFETCH(int, weakest);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(double, meanDev7);
    QFETCH(double, trend);
    const WeakCell w = insights::weakCell(rows);
    QVERIFY(w.hasCellData);
    QCOMPARE(w.weakest.value_or(0), weakest);
    QCOMPARE(w.lowReadings, low);
    QCOMPARE(w.highReadings, high);
    QVERIFY(w.cells.size() >= 7);
    int lowestTotal = 0;
    int highestTotal = 0;
    for (const CellStanding& c : w.cells) {
        lowestTotal += c.lowestCount;
        highestTotal += c.highestCount;
    }
    QCOMPARE(lowestTotal, low);
    QCOMPARE(highestTotal, high);
    QVERIFY(w.cells[6].meanLowDeviationMv);
    QVERIFY2(std::abs(*w.cells[6].meanLowDeviationMv - meanDev7) < 0.01,
             qPrintable(QString::number(*w.cells[6].meanLowDeviationMv)));
    if (qIsNaN(trend)) {
        QVERIFY(!w.trendMvPerWeek);
    } else {
        QVERIFY(w.trendMvPerWeek);
        QVERIFY2(std::abs(*w.trendMvPerWeek - trend) < 0.1, qPrintable(QString::number(*w.trendMvPerWeek)));
    }
}

// The daily table: one line per day that holds either figure, a figure the day lacks left empty
// (not 0), in date order whatever order the lists come in.
void TestBatteryInsights::dailyCsv() {
    const std::vector<DayEnergy> energy{{QDate(2026, 6, 3), 1.25, 0.5}, {QDate(2026, 6, 1), 0, 2.0004}};
    const std::vector<TopBalance> top{{QDate(2026, 6, 2), 31.6}, {QDate(2026, 6, 3), 40}};
    QCOMPARE(insights::dailyCsv(energy, top), QByteArray("day,kwh_in,kwh_out,top_delta_mv\n"
                                                         "2026-06-01,0.000,2.000,\n"
                                                         "2026-06-02,,,32\n"
                                                         "2026-06-03,1.250,0.500,40\n"));
    QCOMPARE(insights::dailyCsv({}, {}), QByteArray("day,kwh_in,kwh_out,top_delta_mv\n"));
}

QTEST_GUILESS_MAIN(TestBatteryInsights)
#include "test_battery_insights.moc"

// The simulated pack's physics, measured from outside as a battery engineer would on a bench:
// heat, relaxation, the open-circuit curve, rest, differences between packs, and the BMS's counter.
#include "lifepo4_curve.h"
#include "pack_model.h"

#include <QTest>
#include <cmath>

using namespace ostreva;

namespace {

sim::PackProfile bench(double capacityAh, double soc, int index = 0, quint64 seed = 1) {
    sim::PackProfile p;
    p.index = index;
    p.seed = seed;
    p.capacityAh = capacityAh;
    p.startSoc = soc;
    p.startPhase = 2.0 / 24.0; // off-peak night: the inverter leaves the pack alone
    p.ambientC = 20.0;
    p.steadyAmbient = true;
    p.startCycles = 100;
    return p;
}

double num(const Json& r, const char* key) {
    return r[key].get<double>();
}

// Runs the model for a while, one second at a time (the grain at which its current changes).
void run(sim::PackModel& m, double seconds) {
    for (int s = 0; s < int(seconds); ++s)
        m.advance(1.0);
}

} // namespace

class TestPackModel : public QObject {
    Q_OBJECT
private slots:
    // Heat a pack at half a C-rate for an hour, take the current away, and time how long the
    // cells take to come half-way back to the air around them.
    void heatLeavesOverHours_data() {
        QTest::addColumn<double>("capacity");
        QTest::addColumn<double>("minimumTauH");
        QTest::newRow("280 Ah, about 90 kg") << 280.0 << 1.0;
        QTest::newRow("314 Ah") << 314.0 << 1.0;
        QTest::newRow("100 Ah, about 32 kg") << 100.0 << 0.6;
    }
    void heatLeavesOverHours() {
        QFETCH(double, capacity);
        QFETCH(double, minimumTauH);
        sim::PackModel m(bench(capacity, 20), 86400);
        m.holdCurrent(0.5 * capacity);
        run(m, 3600);
        const double ambient = m.ambientC();
        const double excess = m.packTemperatureC() - ambient;
        QVERIFY2(excess > 1.0,
                 qPrintable(QStringLiteral("only %1 K warmer after an hour at 0.5 C").arg(excess)));
        QVERIFY(num(m.readings(false), "temperature_sensor_1") > ambient + 1.0);
        m.holdCurrent(0.0);
        int halfS = 0;
        while (m.packTemperatureC() - ambient > excess / 2 && halfS < 12 * 3600) {
            m.advance(10.0);
            halfS += 10;
        }
        const double tauH = halfS / std::log(2.0) / 3600.0;
        QVERIFY2(tauH >= minimumTauH, qPrintable(QStringLiteral("time constant %1 h").arg(tauH)));
        QVERIFY2(tauH <= 8.0, qPrintable(QStringLiteral("time constant %1 h").arg(tauH)));
    }

    // The MOSFETs carry the current whatever the cells' size: their heat is I²R, not the C-rate.
    void mosfetHeatsWithTheCurrent() {
        const auto rise = [](double capacity, double amps) {
            sim::PackModel m(bench(capacity, 30), 86400);
            m.holdCurrent(amps);
            run(m, 1800);
            return m.mosfetTemperatureC() - m.packTemperatureC();
        };
        const double small30 = rise(100, 30), big30 = rise(314, 30), big94 = rise(314, 94);
        QVERIFY2(std::abs(small30 - big30) < 0.3,
                 qPrintable(QStringLiteral("%1 K against %2 K").arg(small30).arg(big30)));
        QVERIFY2(big94 > small30 + 5.0,
                 qPrintable(QStringLiteral("%1 K against %2 K").arg(big94).arg(small30)));
    }

    // Rested voltage against state of charge: the long, nearly flat plateau with its steps.
    void openCircuitCurve() {
        using C = sim::LifePo4Curve;
        const double slope = (C::ocv(0.90) - C::ocv(0.30)) / 60.0 * 1000.0; // mV per %
        QVERIFY2(slope >= 0.3 && slope <= 0.8, qPrintable(QStringLiteral("%1 mV/%").arg(slope)));
        double flattest = 1e9, steepest = 0, last = C::ocv(0.0);
        for (int k = 1; k <= 1000; ++k) {
            const double v = C::ocv(k / 1000.0);
            QVERIFY2(v > last, qPrintable(QStringLiteral("falls at %1 %").arg(k / 10.0)));
            if (k > 300 && k <= 900) {
                const double perPercent = (v - last) * 10.0 * 1000.0;
                flattest = std::min(flattest, perPercent);
                steepest = std::max(steepest, perPercent);
            }
            last = v;
        }
        // The steps: somewhere on the plateau the curve is several times steeper than elsewhere.
        QVERIFY2(steepest > 4 * flattest,
                 qPrintable(QStringLiteral("%1 against %2 mV/%").arg(steepest).arg(flattest)));
        QVERIFY(C::ocv(1.0) >= 3.37 && C::ocv(1.0) <= 3.41);
        QVERIFY(C::ocv(0.05) < 3.15 && C::ocv(0.0) < 2.8);
        QVERIFY(std::abs(C::ocv(0.437) - C::ocvExact(0.437)) < 0.0002); // the table follows the curve
    }

    // After a step of current to zero the voltage jumps by the ohmic drop, then keeps relaxing
    // for many minutes.
    void relaxationTakesMinutes_data() {
        QTest::addColumn<double>("cRate");
        QTest::newRow("after discharging") << -0.3;
        QTest::newRow("after charging") << 0.2;
    }
    void relaxationTakesMinutes() {
        QFETCH(double, cRate);
        sim::PackModel m(bench(280, 55), 86400);
        m.holdCurrent(cRate * 280);
        run(m, 1800);
        const auto volts = [&] { return num(m.readings(false), "total_voltage"); };
        const double loaded = volts();
        m.holdCurrent(0.0);
        m.advance(1.0);
        const double oneTick = volts();
        run(m, 299);
        const double fiveMin = volts();
        run(m, 1500);
        const double halfHour = volts();
        // Seen from the direction the voltage moves back in (up after discharging, down after charging).
        const double sign = cRate < 0 ? 1.0 : -1.0;
        const double jump = sign * (oneTick - loaded), total = sign * (halfHour - loaded);
        QVERIFY2(total > 0.3, qPrintable(QStringLiteral("%1 V recovered in 30 min").arg(total)));
        QVERIFY2(jump > 0 && jump < 0.6 * total,
                 qPrintable(QStringLiteral("%1 V of %2 V in the first second").arg(jump).arg(total)));
        QVERIFY2(sign * (fiveMin - oneTick) > 0.1 * total, "nothing moves after the first second");
        QVERIFY2(sign * (halfHour - fiveMin) > 0.05 * total, "flat after five minutes");
    }

    // Left alone, the pack still carries the inverter's standby draw, seen with the current
    // sensor's offset and noise: small, not zero, not constant.
    void idleIsSmallNotZero_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<quint64>("seed");
        for (int i = 0; i < 4; ++i)
            QTest::addRow("pack %d", i) << i << quint64(7);
        QTest::newRow("another seed") << 0 << quint64(99);
    }
    void idleIsSmallNotZero() {
        QFETCH(int, index);
        QFETCH(quint64, seed);
        sim::PackProfile p = bench(200, 60, index, seed);
        p.steadyAmbient = false;
        sim::PackModel m(p, 86400);
        QSet<double> seen;
        double sum = 0;
        for (int s = 0; s < 1800; ++s) {
            const double i = num(m.readings(false), "current");
            QVERIFY2(i != 0.0 && std::abs(i) < 0.6, qPrintable(QString::number(i)));
            seen << i;
            sum += i;
            m.advance(1.0);
        }
        QVERIFY(sum < 0);         // a draw, not a charge
        QVERIFY(seen.size() > 3); // noise
    }

    // Two packs of one seed with the same size, place and start live different days, and one
    // pack's days differ from each other.
    void packsAndDaysDiffer() {
        sim::PackProfile a = bench(280, 60);
        a.steadyAmbient = false;
        a.startPhase = 0;
        sim::PackProfile b = a;
        b.index = 1;
        sim::PackModel ma(a, 86400), mb(b, 86400);
        std::vector<double> dayOne;
        double maxCurrentGap = 0, maxTempGap = 0, maxDayGap = 0;
        for (int minute = 0; minute < 2 * 24 * 60; ++minute) {
            const Json ra = ma.readings(false), rb = mb.readings(false);
            const double ia = num(ra, "current");
            if (minute < 24 * 60) {
                dayOne.push_back(ia);
                maxCurrentGap = std::max(maxCurrentGap, std::abs(ia - num(rb, "current")));
                maxTempGap = std::max(
                    maxTempGap, std::abs(num(ra, "temperature_sensor_1") - num(rb, "temperature_sensor_1")));
            } else {
                maxDayGap = std::max(maxDayGap, std::abs(ia - dayOne[size_t(minute - 24 * 60)]));
            }
            ma.advance(60.0);
            mb.advance(60.0);
        }
        QVERIFY2(maxCurrentGap > 0.05 * 280, qPrintable(QString::number(maxCurrentGap)));
        QVERIFY2(maxTempGap > 0.5, qPrintable(QString::number(maxTempGap)));
        QVERIFY2(maxDayGap > 0.05 * 280, qPrintable(QString::number(maxDayGap)));
    }

    // Charged to the top, the charger holds absorption until the current tails off; the BMS then
    // sets its counter to 100 %, and the rested pack settles where a full LiFePO4 pack does.
    void topOfChargeResyncs_data() {
        QTest::addColumn<double>("capacity");
        QTest::addColumn<double>("startSoc");
        QTest::newRow("counter behind the cells") << 100.0 << 85.0;
        QTest::newRow("bigger pack") << 280.0 << 90.0;
    }
    void topOfChargeResyncs() {
        QFETCH(double, capacity);
        QFETCH(double, startSoc);
        sim::PackModel m(bench(capacity, startSoc), 86400);
        m.holdCurrent(0.2 * capacity);
        double counterBefore = 0;
        for (int s = 0; s < 6 * 3600 && m.resyncCount() == 0; ++s) {
            counterBefore = m.socPercent();
            m.advance(1.0);
        }
        QCOMPARE(m.resyncCount(), 1);
        const Json full = m.readings(false);
        QCOMPARE(full["state_of_charge"].get<int>(), 100);
        QCOMPARE(num(full, "capacity_remaining"), capacity);
        QVERIFY2(counterBefore < 100.0, qPrintable(QString::number(counterBefore)));
        QVERIFY(m.trueSocPercent() > 97.0);
        QVERIFY2(num(full, "max_cell_voltage") <= 3.60,
                 qPrintable(QString::number(num(full, "max_cell_voltage"))));
        // Rested for two hours: about 3.35-3.40 V a cell.
        m.holdCurrent(0.0);
        run(m, 7200);
        const double rested = num(m.readings(false), "average_cell_voltage");
        QVERIFY2(rested >= 3.35 && rested <= 3.41, qPrintable(QString::number(rested)));
    }

    // An aged pack, its capacity still set as new: discharged from near full, its cells reach the
    // empty voltage while the counter still shows charge; the BMS then sets the counter to 0 %.
    void bottomOfDischargeResyncs_data() {
        QTest::addColumn<double>("fade");
        QTest::newRow("85 % left") << 0.85;
        QTest::newRow("70 % left") << 0.70;
    }
    void bottomOfDischargeResyncs() {
        QFETCH(double, fade);
        sim::PackProfile p = bench(100, 95);
        p.capacityFade = fade;
        sim::PackModel m(p, 86400);
        m.holdCurrent(-20.0);
        double counterBefore = 100;
        for (int s = 0; s < 8 * 3600 && m.socPercent() > 0; ++s) {
            counterBefore = m.socPercent();
            m.advance(1.0);
        }
        const Json empty = m.readings(false);
        QCOMPARE(empty["state_of_charge"].get<int>(), 0);
        QCOMPARE(num(empty, "capacity_remaining"), 0.0);
        // The counter was ahead of the cells by about what the pack has lost.
        QVERIFY2(std::abs(counterBefore - 95 * (1 - fade)) < 5, qPrintable(QString::number(counterBefore)));
        QVERIFY2(m.trueSocPercent() < 5, qPrintable(QString::number(m.trueSocPercent())));
        QVERIFY2(num(empty, "min_cell_voltage") <= 2.92,
                 qPrintable(QString::number(num(empty, "min_cell_voltage"))));
    }

    // The cycle counters count charge put in: they stand still while discharging.
    void cycleCountersCountCharge() {
        sim::PackModel m(bench(100, 60), 86400);
        const auto counted = [&] { return num(m.readings(false), "total_charging_cycle_capacity"); };
        const double start = counted();
        m.holdCurrent(-40.0);
        run(m, 3600);
        QCOMPARE(counted(), start);
        m.holdCurrent(40.0);
        run(m, 3600);
        QVERIFY2(std::abs(counted() - start - 40.0) <= 1.0, qPrintable(QString::number(counted() - start)));
    }

    // The balancer works the spread between the cells down near the top, and never runs below
    // its start voltage or without a spread.
    void balancerNarrowsTheSpread() {
        sim::PackProfile p = bench(100, 97);
        p.startCycles = 600; // an older pack, its cells apart
        sim::PackModel m(p, 86400);
        m.holdCurrent(10.0);
        const double before = m.cellSpreadPercent();
        bool balanced = false;
        for (int s = 0; s < 6 * 3600; ++s) {
            const Json r = m.readings(false);
            if (r["balancing"].get<int>() == 1) {
                balanced = true;
                QVERIFY(num(r, "max_cell_voltage") >= 3.40 && num(r, "delta_cell_voltage") >= 0.005);
                QVERIFY(num(r, "balancing_current") > 0);
            }
            m.advance(1.0);
        }
        QVERIFY(balanced);
        QVERIFY2(
            m.cellSpreadPercent() < 0.7 * before,
            qPrintable(QStringLiteral("%1 % before, %2 % after").arg(before).arg(m.cellSpreadPercent())));
    }
};

QTEST_GUILESS_MAIN(TestPackModel)
#include "test_pack_model.moc"

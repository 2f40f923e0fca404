// The simulated packs over a compressed day: charge follows the current, the readings agree with
// each other, and every key the application reads is there with its type.
#include "simulator.h"

#include <QRegularExpression>
#include <QTest>
#include <cmath>

using namespace ostreva;

namespace {

// The tests move time themselves: with realTime off, a pack's state changes only where a test
// calls advance(). The fixed default seed gives every call that leaves it out the same run, so a
// failing check fails again on the next run.
sim::SimOptions offline(int packs, quint64 seed = 1) {
    sim::SimOptions o;
    o.packs = packs;
    o.seed = seed;
    o.realTime = false;
    o.modules = false;
    return o;
}

// Number accepts integers and fractions alike, while Whole insists on a JSON integer. The value
// travels through the test data table as a plain int and is cast back in keysAndTypes.
enum class Kind { Number, Whole, Text, Object };

// Tests the stored JSON type, not the value: 16 passes as Whole, but 16.0 is stored as floating
// point and passes only as Number. A kind outside the enumerators falls through the switch and
// matches nothing.
bool hasKind(const Json& v, Kind k) {
    switch (k) {
    case Kind::Number:
        return v.is_number();
    case Kind::Whole:
        return v.is_number_integer();
    case Kind::Text:
        return v.is_string();
    case Kind::Object:
        return v.is_object();
    }
    return false;
}

// The key must exist, because operator[] on a const JSON object does not check for it. A value
// that is not a number makes get throw, which ends the test instead of yielding 0.
double num(const Json& j, const char* key) {
    return j[key].get<double>();
}

} // namespace

// The class checks the simulator from two sides. The data-driven test asks whether each key exists
// with its type. The others build simulators of their own, some of them moving time with
// advance(), and read the payloads back. inconsistency() is the common yardstick: it recomputes
// what one reading should say from its cells, current and voltage, so it needs no knowledge of how
// the simulator got there.
class TestSimPhysics : public QObject {
    Q_OBJECT

    // Checks that one reading agrees with itself; returns an empty text or what is wrong.
    static QString inconsistency(const Json& s, double capacity) {
        const int cells = s["cell_count"].get<int>();
        // The extremes start far outside any cell voltage, so the first cell replaces both. Cells
        // are numbered from 1, which leaves 0 in loAt and hiAt to mean that none was seen.
        double sum = 0, lo = 1e9, hi = -1e9;
        int loAt = 0, hiAt = 0;
        for (int k = 1; k <= cells; ++k) {
            const double v = num(s, ("cell_voltage_" + std::to_string(k)).c_str());
            if (v < 2.5 || v > 3.65)
                return QStringLiteral("cell %1 at %2 V").arg(k).arg(v);
            sum += v;
            // The strict comparison keeps the first of several equal cells. The pack may name
            // another of them, which is why its cell numbers are checked further down by their
            // voltage and not against loAt and hiAt.
            if (v < lo)
                lo = v, loAt = k;
            if (v > hi)
                hi = v, hiAt = k;
        }
        const double soc = num(s, "state_of_charge"), current = num(s, "current"), power = num(s, "power");
        if (soc < 0 || soc > 100)
            return QStringLiteral("state of charge %1").arg(soc);
        // The margin of just over half a percent leaves room for a state of charge given in whole
        // percent: with 101 Ah left of 200 Ah the true figure is 50.5 %, and both 50 and 51 pass.
        if (std::abs(num(s, "capacity_remaining") / capacity * 100 - soc) > 0.51)
            return QStringLiteral("remaining capacity disagrees with the state of charge");
        // The pack voltage has its own divider: within a few hundredths of a volt of the cells' sum.
        if (std::abs(num(s, "total_voltage") - sum) > 0.05)
            return QStringLiteral("pack voltage %1 V against %2 V in the cells")
                .arg(num(s, "total_voltage"))
                .arg(sum);
        // Power is compared with the reported pack voltage, not with the cells' sum, which may
        // differ from it. At 53.2 V and -10 A it must be -532 W, give or take 0.02 W.
        if (std::abs(power - num(s, "total_voltage") * current) > 0.02)
            return QStringLiteral("power is not voltage times current");
        // The two one-sided figures must repeat power exactly, without a tolerance. For -532 W,
        // charging is 0 and discharging 532; at zero power both are 0.
        if (num(s, "charging_power") != (power > 0 ? power : 0.0) ||
            num(s, "discharging_power") != (power < 0 ? -power : 0.0))
            return QStringLiteral("charging/discharging power disagree with power");
        // Exact equality is meant: the extremes have to be the very values listed for the cells,
        // so rounding them differently from the cells would fail here.
        if (num(s, "min_cell_voltage") != lo || num(s, "max_cell_voltage") != hi)
            return QStringLiteral("min/max cell voltage");
        // Looks up the voltage of the cell the pack names and compares that with the extreme, so
        // with a tie any of the equal cells is accepted.
        if (num(s, ("cell_voltage_" + std::to_string(s["min_voltage_cell"].get<int>())).c_str()) != lo ||
            num(s, ("cell_voltage_" + std::to_string(s["max_voltage_cell"].get<int>())).c_str()) != hi ||
            loAt < 1 || hiAt < 1)
            return QStringLiteral("min/max cell numbers");
        const double delta = num(s, "delta_cell_voltage");
        // Unlike the extremes, the delta may be rounded on its own: the margin is a little more
        // than half a millivolt.
        if (std::abs(delta - (hi - lo)) > 0.0006)
            return QStringLiteral("delta is not max - min");
        // A healthy pack: a few millivolts in the flat middle, at most a few tenths at the ends.
        if (delta < 0 || delta > 0.25 || (soc > 20 && soc < 88 && delta > 0.03))
            return QStringLiteral("implausible cell delta %1 V at %2 %").arg(delta).arg(soc);
        if (std::abs(num(s, "average_cell_voltage") - sum / cells) > 0.0006)
            return QStringLiteral("average cell voltage");
        const bool balancing = s["balancing"].get<int>() == 1;
        // The flag and the current must agree in both directions: a current without the flag fails
        // just as the flag without a current does. While balancing, the highest cell must have
        // reached 3.40 V.
        if (balancing != (num(s, "balancing_current") > 0) || (balancing && hi < 3.40))
            return QStringLiteral("balancing below the start voltage or without current");
        for (const char* t : {"temperature_sensor_1", "temperature_sensor_2", "power_tube_temperature"})
            if (num(s, t) < 10 || num(s, t) > 70)
                return QStringLiteral("%1 at %2").arg(QLatin1String(t)).arg(num(s, t));
        return {};
    }

    std::unique_ptr<sim::Simulator> m_shared; // read-only checks share one simulator

private slots:
    // Qt Test calls this once after the last test function, so the shared simulator outlives all
    // rows of keysAndTypes.
    void cleanupTestCase() { m_shared.reset(); }
    // Qt Test runs keysAndTypes once for each row added here. The column names must match the
    // names given to QFETCH there.
    void keysAndTypes_data() {
        QTest::addColumn<QString>("where"); // "top", "sensor", "params", "module"
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        // The place is part of the row's name because keys repeat: firmware_version is expected at
        // the top, in the sensor object and in the module payload.
        const auto add = [](const char* where, const QString& key, Kind kind) {
            QTest::addRow("%s %s", where, qPrintable(key)) << QString::fromLatin1(where) << key << int(kind);
        };
        for (const char* k : {"ts", "last_update", "firmware_version", "local_ip", "ip_address"})
            add("top", QString::fromLatin1(k), Kind::Text);
        add("top", QStringLiteral("sensor"), Kind::Object);
        // The sensor catalogue, the home screen's keys and the detail screen's.
        for (int n = 1; n <= 24; ++n)
            add("sensor", QStringLiteral("cell_voltage_%1").arg(n), Kind::Number);
        for (const char* k :
             {"state_of_charge", "delta_cell_voltage", "min_cell_voltage", "max_cell_voltage",
              "total_voltage", "current", "charging_power", "discharging_power", "power",
              "temperature_sensor_1", "temperature_sensor_2", "power_tube_temperature", "capacity_remaining",
              "total_battery_capacity_setting", "average_cell_voltage", "balancing_current"})
            add("sensor", QString::fromLatin1(k), Kind::Number);
        // These have to be JSON integers. The min and max cell numbers, for instance, are read as
        // int to build the name of another key.
        for (const char* k : {"min_voltage_cell", "max_voltage_cell", "charging_cycles", "total_runtime",
                              "errors_bitmask", "cell_count"})
            add("sensor", QString::fromLatin1(k), Kind::Whole);
        for (const char* k : {"firmware_version", "latest_firmware_file"})
            add("sensor", QString::fromLatin1(k), Kind::Text);
        for (const char* k : {"cell_count",
                              "total_battery_capacity_setting",
                              "balance_trigger_voltage",
                              "total_battery_capacity",
                              "balance_starting_voltage",
                              "cell_voltage_overvoltage_protection",
                              "cell_voltage_overvoltage_recovery",
                              "cell_voltage_undervoltage_protection",
                              "cell_voltage_undervoltage_recovery",
                              "voltage_calibration",
                              "current_calibration",
                              "power_off_voltage",
                              "max_balance_current",
                              "max_charge_current",
                              "max_discharge_current",
                              "charge_overcurrent_protection_delay",
                              "charge_overcurrent_protection_recovery_time",
                              "discharge_overcurrent_protection_delay",
                              "discharge_overcurrent_protection_recovery_time",
                              "short_circuit_protection_delay",
                              "short_circuit_protection_recovery_time",
                              "charge_overtemperature_protection",
                              "charge_overtemperature_protection_recovery",
                              "discharge_overtemperature_protection",
                              "discharge_overtemperature_protection_recovery",
                              "charge_undertemperature_protection",
                              "charge_undertemperature_protection_recovery",
                              "power_tube_overtemperature_protection",
                              "power_tube_overtemperature_protection_recovery"})
            add("params", QString::fromLatin1(k), Kind::Number);
        for (int n = 1; n <= 16; ++n)
            add("params", QStringLiteral("cell_resistance_%1").arg(n), Kind::Number);
        for (const char* k : {"firmware_version", "local_ip"})
            add("module", QString::fromLatin1(k), Kind::Text);
        // The same name has two types: whole seconds since the epoch here, but text at the top of
        // the telemetry.
        add("module", QStringLiteral("ts"), Kind::Whole);
    }
    void keysAndTypes() {
        QFETCH(QString, where);
        QFETCH(QString, key);
        QFETCH(int, kind);
        // Created by whichever row runs first, so a single row can also be run alone. Nothing may
        // advance this simulator, or later rows would depend on earlier ones.
        if (!m_shared)
            m_shared = std::make_unique<sim::Simulator>(offline(3));
        const sim::Simulator& s = *m_shared;
        for (int pack = 0; pack < s.packCount(); ++pack) {
            // Takes the payload by value, since the sensor object is picked out of the result of a
            // call. Any place other than the three named selects the module payload.
            const Json j = where == QLatin1String("top")      ? s.telemetryPayload(pack)
                           : where == QLatin1String("sensor") ? s.telemetryPayload(pack)["sensor"]
                           : where == QLatin1String("params") ? s.parameterPayload(pack)["sensor"]
                                                              : s.modulePayload(pack);
            // Has to come before the type check: it leaves the function on failure, so the lookup
            // below never meets a missing key.
            QVERIFY2(j.contains(toStd(key)), qPrintable(key));
            QVERIFY2(hasKind(j[toStd(key)], Kind(kind)),
                     qPrintable(key + QLatin1Char('=') + fromStd(j[toStd(key)].dump())));
        }
    }

    void tsIsUtcText() {
        sim::Simulator s(offline(1));
        const QString ts = jsonString(s.telemetryPayload(0)["ts"]);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(ts)
                    .hasMatch());
        // The appended Z is what makes the text read as UTC. Without it the time would be taken as
        // local and be off by the machine's offset from UTC.
        const QDateTime t =
            QDateTime::fromString(ts + QStringLiteral("Z"), QStringLiteral("yyyy-MM-dd HH:mm:sst"));
        QVERIFY(std::abs(t.secsTo(QDateTime::currentDateTimeUtc())) < 5);
    }

    // "ts" keeps the wall clock while the packs run ahead, unless simulated stamps are asked for.
    void tsCanStampSimulatedTime() {
        sim::SimOptions o = offline(1);
        o.stampSimulatedTime = true;
        sim::Simulator simulated(o), wall(offline(1));
        const qint64 before = simulated.modulePayload(0)["ts"].get<qint64>();
        simulated.advance(3600.0);
        wall.advance(3600.0);
        // An exact comparison is possible because the simulated stamp moves with advance() and not
        // with the time the test itself takes.
        QCOMPARE(simulated.modulePayload(0)["ts"].get<qint64>() - before, qint64(3600));
        const QDateTime text =
            QDateTime::fromString(jsonString(simulated.telemetryPayload(0)["ts"]) + QStringLiteral("Z"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:sst"));
        QCOMPARE(text.toSecsSinceEpoch(), before + 3600);
        // The other simulator ran the same hour ahead. Had its stamp followed, it would be 3600
        // seconds off, far beyond the 5 allowed for a slow run.
        QVERIFY(std::abs(wall.modulePayload(0)["ts"].get<qint64>() - QDateTime::currentSecsSinceEpoch()) < 5);
    }

    void theFirstThreePacksAreMixed() {
        sim::Simulator s(offline(3));
        // Positive current is charging and negative is discharging, the sign convention
        // inconsistency() relies on too.
        QVERIFY(num(s.telemetryPayload(0)["sensor"], "current") > 1.0);
        QVERIFY(num(s.telemetryPayload(1)["sensor"], "current") < -1.0);
        // Idle is the inverter's standby draw as the BMS measures it: small, never a clean zero.
        const double idle = num(s.telemetryPayload(2)["sensor"], "current");
        QVERIFY2(idle != 0.0 && std::abs(idle) < 1.0, qPrintable(QString::number(idle)));
        QSet<QString> codes;
        for (int i = 0; i < 3; ++i)
            codes << s.deviceCode(i);
        // Comparing sets ignores the order of the packs, but a duplicate code would shrink the set
        // and fail.
        QCOMPARE(codes, (QSet<QString>{QStringLiteral("OSV1001"), QStringLiteral("OSV1002"),
                                       QStringLiteral("OSV1003")}));
        // A request above the limit is cut to 20 packs, not refused. Codes count up from OSV1001,
        // so index 19 is OSV1020.
        sim::Simulator many(offline(25));
        QCOMPARE(many.packCount(), 20);
        QCOMPARE(many.deviceCode(19), QStringLiteral("OSV1020"));
    }

    // A whole compressed day, second by second: the BMS's counter is the integral of the current it
    // reports, except where it stops at 100 % or re-syncs to it at the top of charge.
    void aDayFollowsTheCurrent() {
        sim::Simulator s(offline(3));
        const double day = s.dayLengthSeconds();
        // Checks the state before any time has passed, so a bad start is not mistaken for a fault
        // of the run.
        for (int pack = 0; pack < s.packCount(); ++pack) {
            QCOMPARE(inconsistency(s.telemetryPayload(pack)["sensor"],
                                   num(s.telemetryPayload(pack)["sensor"], "total_battery_capacity_setting")),
                     QString());
        }
        // One entry per pack: the charge and percentage where counting began, and the ampere-hours
        // added up since then.
        std::vector<double> integralAh(3, 0.0), startAh(3), startSoc(3), capacity(3);
        std::vector<QSet<int>> modes(3);
        int packVoltageOwn = 0;
        for (int p = 0; p < 3; ++p) {
            const Json r = s.telemetryPayload(p)["sensor"];
            startAh[p] = num(r, "capacity_remaining");
            startSoc[p] = num(r, "state_of_charge");
            capacity[p] = num(r, "total_battery_capacity_setting");
        }
        for (int t = 0; t < int(day); ++t) {
            for (int p = 0; p < 3; ++p) {
                const Json r = s.telemetryPayload(p)["sensor"];
                const double current = num(r, "current");
                // At the top the counter stands still while current may still flow, so the sum
                // would drift away from it. Restarting must come before this second's current is
                // added. From a full 280 Ah, an hour at -14 A then gives an integral of -14 Ah,
                // and 266 Ah and 95 % are expected.
                if (num(r, "capacity_remaining") >= capacity[p]) {
                    // Full: count again from here.
                    startAh[p] = capacity[p];
                    startSoc[p] = 100;
                    integralAh[p] = 0;
                }
                integralAh[p] += current / 3600.0; // the current holds for the next second
                // Anything within half an ampere of zero counts as idle, so a small standby draw
                // does not pass for discharging.
                modes[p] << (current > 0.5 ? 1 : current < -0.5 ? -1 : 0);
                // The integral needs every second, but the full check of a reading is made once
                // per simulated minute.
                if (t % 60 == 0) {
                    double sum = 0;
                    for (int k = 1; k <= 16; ++k)
                        sum += num(r, ("cell_voltage_" + std::to_string(k)).c_str());
                    // Counts the samples where the pack voltage is more than 1.5 mV from the
                    // cells' sum. inconsistency() limits that difference from above; this count
                    // makes sure there is one at all.
                    packVoltageOwn += std::abs(sum - num(r, "total_voltage")) > 0.0015;
                    const QString wrong = inconsistency(r, capacity[p]);
                    QVERIFY2(wrong.isEmpty(),
                             qPrintable(QStringLiteral("pack %1 at %2 s: ").arg(p).arg(t) + wrong));
                }
            }
            s.advance(1.0);
        }
        for (int p = 0; p < 3; ++p) {
            const Json r = s.telemetryPayload(p)["sensor"];
            const double endAh = num(r, "capacity_remaining");
            // The allowance is 1 % of capacity, 2.8 Ah for a 280 Ah pack, which takes up the
            // rounding of the current summed over the whole day.
            QVERIFY2(std::abs(endAh - startAh[p] - integralAh[p]) < 0.01 * capacity[p],
                     qPrintable(QStringLiteral("pack %1: %2 Ah moved, integral %3 Ah")
                                    .arg(p)
                                    .arg(endAh - startAh[p])
                                    .arg(integralAh[p])));
            const double socFromIntegral = startSoc[p] + 100.0 * integralAh[p] / capacity[p];
            QVERIFY2(std::abs(num(r, "state_of_charge") - socFromIntegral) <= 1.0,
                     qPrintable(QStringLiteral("pack %1: %2 % against %3 %")
                                    .arg(p)
                                    .arg(num(r, "state_of_charge"))
                                    .arg(socFromIntegral)));
            QCOMPARE(modes[p], (QSet<int>{-1, 0, 1})); // charging by day, discharging at night, idle between
        }
        // Exact, so the day must be a whole number of seconds: the loop made int(day) steps of one
        // second each.
        QCOMPARE(s.simulatedSeconds(), day);
        QVERIFY2(packVoltageOwn > 10, "the pack voltage is always exactly the sum of the cells");
    }

    // Many days in big steps, on many packs: the charge never leaves 0..100 %.
    void manyDaysStayInBounds() {
        sim::Simulator s(offline(20, 7));
        bool balanced = false, nearlyFull = false, low = false;
        // 2400 steps of 60 s make 40 simulated hours, which spans many days only because the
        // simulated day is compressed.
        for (int step = 0; step < 40 * 60; ++step) {
            s.advance(60.0);
            for (int p = 0; p < s.packCount(); ++p) {
                const Json r = s.telemetryPayload(p)["sensor"];
                const double soc = num(r, "state_of_charge");
                // These flags stay set once any pack reaches the state. Without them the bounds
                // checks could pass on a run that never came near the bounds.
                balanced = balanced || num(r, "balancing_current") > 0;
                nearlyFull = nearlyFull || soc >= 97;
                low = low || soc <= 15;
                QVERIFY2(soc >= 0 && soc <= 100, qPrintable(QString::number(soc)));
                QVERIFY(num(r, "capacity_remaining") >= 0 &&
                        num(r, "capacity_remaining") <= num(r, "total_battery_capacity_setting"));
                // The full check is made on 25 of the 2400 steps, for all 20 packs; the bounds
                // above are checked on every step.
                if (step % 97 == 0) {
                    const QString wrong = inconsistency(r, num(r, "total_battery_capacity_setting"));
                    QVERIFY2(wrong.isEmpty(),
                             qPrintable(QStringLiteral("pack %1 step %2: ").arg(p).arg(step) + wrong));
                }
            }
        }
        // The run went to both ends of the curve, and the cells were balanced near the top.
        QVERIFY(nearlyFull);
        QVERIFY(low);
        QVERIFY(balanced);
    }

    // One jump of 1000 s and ten of 100 s must end in the identical state, so the result may not
    // depend on how a caller divides the time. Only the sensor object is compared, because the ts
    // beside it follows the wall clock. The third simulator shows that the seed does matter.
    void seededRunsRepeat() {
        sim::Simulator a(offline(5, 42)), b(offline(5, 42)), c(offline(5, 43));
        a.advance(1000.0);
        for (int k = 0; k < 10; ++k)
            b.advance(100.0);
        c.advance(1000.0);
        for (int p = 0; p < 5; ++p) {
            QVERIFY(a.telemetryPayload(p)["sensor"] == b.telemetryPayload(p)["sensor"]);
            QVERIFY(a.parameterSet(p) == b.parameterSet(p));
        }
        QVERIFY(a.telemetryPayload(4)["sensor"] != c.telemetryPayload(4)["sensor"]);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimPhysics)
#include "test_sim_physics.moc"

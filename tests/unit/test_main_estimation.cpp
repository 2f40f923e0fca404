/*
 * Checks the status text worked out from one battery reading. Each row pairs a JSON reading with
 * the exact text expected, and estimate() parses the reading and compares. The rows share one
 * calculation: power divided by voltage gives the current, positive when charging, and the charge
 * still to go divided by that current gives the time. Charging counts up to full capacity,
 * discharging down to a reserve of 20%. The other rows cover the cases without a time: idle,
 * empty, full, or a value that is missing or marked as not reported.
 */
#include "core/main_estimation.h"

#include <QTest>

using namespace ostreva;
using namespace ostreva::home;

class TestMainEstimation : public QObject {
    Q_OBJECT
private slots:
    void estimate_data();
    void estimate();
};

// The reserve is 20% of the capacity, so 56 Ah for the 280 Ah used in most rows.
void TestMainEstimation::estimate_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("expected");
    // 1040 W / 52 V = 20 A, and (280 - 140) / 20 = 7 h.
    QTest::newRow("charging I=20")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":52,"power":1040})"
        << "CHARGING:\n~7H 0M to 100%";
    // -520 W / 52 V = -10 A. Only the charge above the reserve counts: (140 - 56) / 10 = 8.4 h,
    // which is 8 h 24 min.
    QTest::newRow("discharging I=-10")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":52,"power":-520})"
        << "DISCHARGING:\n~8H 24M to 20%";
    // P = current x voltage = 104 W, I = 2 A, 140 Ah to go: 70 h.
    QTest::newRow("power from current and voltage")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":52,"power":0.05,)"
           R"("charging_power":0,"discharging_power":0,"current":2})"
        << "CHARGING:\n~70H 0M to 100%";
    // P = -300 W at 50 V: I = -6 A, (140 - 56) / 6 = 14 h.
    QTest::newRow("power from discharging power")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":50,"power":0,)"
           R"("charging_power":0,"discharging_power":300})"
        << "DISCHARGING:\n~14H 0M to 20%";
    // charging_power wins over discharging_power and keeps its sign.
    QTest::newRow("power from charging power")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":50,"total_voltage":50,"power":0,)"
           R"("charging_power":500,"discharging_power":300})"
        << "CHARGING:\n~5H 0M to 100%";
    // 278 of 280 is about 99.3% and already counts as full. The 2.5 W is only 0.05 A, too little
    // to count as charging.
    QTest::newRow("idle full")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":278,"total_voltage":50,"power":2.5})"
        << "Fully Charged";
    QTest::newRow("idle below reserve")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":50,"total_voltage":50,"power":2.5})"
        << "Idle (Below 20%)";
    // Exactly 56 Ah falls on the "below" side, so the comparison includes the limit itself.
    QTest::newRow("idle at reserve")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":56,"total_voltage":50,"power":0})"
        << "Idle (Below 20%)";
    QTest::newRow("idle")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":100,"total_voltage":50,"power":2.5})"
        << "Idle";
    // Zero is also below the reserve, so the check for empty has to come first.
    QTest::newRow("idle empty")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":0,"total_voltage":50,"power":2.5})"
        << "Empty";
    // The charge is already under 56 Ah, so the distance to the reserve would be negative and no
    // time is given.
    QTest::newRow("discharging below reserve")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":40,"total_voltage":50,"power":-500})"
        << "DISCHARGING:\nBelow 20%";
    QTest::newRow("discharging empty")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":0,"total_voltage":50,"power":-500})"
        << "Empty";
    // Nothing is left to fill, so there is no time to show, and the "Fully Charged" text belongs
    // to the idle case only.
    QTest::newRow("charging but full")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":280,"total_voltage":50,"power":500})"
        << "N/A";
    QTest::newRow("no capacity") << R"({"capacity_remaining":140,"total_voltage":52,"power":-520})"
                                 << "N/A";
    // The remaining charge is 0, yet the answer is not "Empty": a missing voltage is caught before
    // that check.
    QTest::newRow("no voltage")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":0,"power":-520})"
        << "N/A";
    QTest::newRow("empty reading") << "{}"
                                   << "N/A";
    // A flow the battery did not report gives no time (it used to read as 0 and give one).
    QTest::newRow("nan current and power")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":52,"current":null,"power":null,"discharging_power":520})"
        << "N/A";
    // 2147483647 marks a value as not reported. The power is not rebuilt from the known current,
    // although -10 A at 52 V would give -520 W.
    QTest::newRow("power not reported, current known")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":52,"current":-10,"power":2147483647})"
        << "N/A";
    // The marker also counts when written as a floating-point number. A current marked this way
    // withholds the time even though the power is known, while a reading with no current at all
    // still gets one.
    QTest::newRow("current written as the fractional marker")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":52,"current":2147483647.0,"power":-520})"
        << "N/A";
    // A null charge must not be read as 0, which would show "Empty" for a battery that merely did
    // not report.
    QTest::newRow("remaining not reported")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":null,"total_voltage":52,"power":-520})"
        << "N/A";
    // Only the exact marker is special. The power is given, so the odd current does not enter the
    // result, which is the same 8.4 h as above.
    QTest::newRow("one below the marker is a reading")
        << R"({"total_battery_capacity_setting":280,"capacity_remaining":140,"total_voltage":52,"power":-520,"current":-2147483646})"
        << "DISCHARGING:\n~8H 24M to 20%";
    // The capacity "280" is text and is not converted, so the reading is handled as if it had no
    // capacity.
    QTest::newRow("text values count as absent")
        << R"({"total_battery_capacity_setting":"280","capacity_remaining":140,"total_voltage":52,"power":-520})"
        << "N/A";
    // 1 minute short of a whole hour must not round up to 60 minutes.
    QTest::newRow("minutes truncated")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":0.5,"total_voltage":10,"power":100})"
        << "CHARGING:\n~9H 57M to 100%";
}

// The whole string is compared, including the line break between the state and the time.
void TestMainEstimation::estimate() {
    QFETCH(QString, reading);
    QFETCH(QString, expected);
    QCOMPARE(_calculateEstimatedTime(parseJson(reading)), expected);
}

QTEST_GUILESS_MAIN(TestMainEstimation)
#include "test_main_estimation.moc"

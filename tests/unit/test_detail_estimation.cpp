/*
 * Checks the battery time estimate and the uptime text against tables of input and expected
 * output. For an estimate, the JSON reading of a row goes through parseJson into
 * calculateEstimatedTime, and the text that comes back must match to the letter, line break
 * included. For an uptime, a number of seconds goes straight into formatRuntime. Qt Test runs the
 * function whose name ends in _data first and then calls its partner once per row, so a new case
 * needs a new row and no new code.
 */
#include "core/detail_estimation.h"

#include <QTest>

using namespace ostreva;
using namespace ostreva::detail_estimation;

class TestDetailEstimation : public QObject {
    Q_OBJECT
private slots:
    void estimate_data();
    void estimate();
    void runtime_data();
    void runtime();
};

// Where a time is expected, it is charge divided by current, with the current taken as power /
// voltage: up to full capacity while charging, down to the 20% reserve while discharging.
void TestDetailEstimation::estimate_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("expected");

    // A = capacity, R = remaining, V = voltage, Pc/Pd = charging/discharging power, I, P.
    // A flow the battery did not report gives no time.
    QTest::newRow("nan current and power")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":60,"total_voltage":50,"discharging_power":250,"current":null,"power":null})"
        << "No Estimation Available";
    QTest::newRow("power marker, fractional")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":60,"total_voltage":50,"discharging_power":250,"current":-5,"power":2147483647.0})"
        << "No Estimation Available";
    QTest::newRow("capacity marker")
        << R"({"total_battery_capacity_setting":2147483647,"capacity_remaining":60,"total_voltage":50,"discharging_power":250,"current":-5,"power":-250})"
        << "No Estimation Available";
    // 500 W / 50 V is 10 A, so the missing 100 - 50 takes 5 hours.
    QTest::newRow("charging from Pc")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":50,"total_voltage":50,"charging_power":500})"
        << "CHARGING:\n5H 0M to 100%";
    // 250 W / 50 V is 5 A, and the 60 - 20 above the reserve lasts 8 hours.
    QTest::newRow("discharging from Pd")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":60,"total_voltage":50,"discharging_power":250,"current":-5})"
        << "DISCHARGING:\n8H 0M to 20%";
    // With no charging_power, the positive power stands in for it: 300 W / 50 V is 6 A, and 60 / 6
    // gives 10 hours.
    QTest::newRow("Pc derived from power")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":40,"total_voltage":50,"power":300,"current":6})"
        << "CHARGING:\n10H 0M to 100%";
    // Neither power is given, so 52 V x 4 A = 208 W is used, and (90 - 20) / 4 is 17.5 hours. The
    // negative current selects the discharging side.
    QTest::newRow("Pd derived from V x I")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":90,"total_voltage":52,"current":-4})"
        << "DISCHARGING:\n17H 30M to 20%";
    QTest::newRow("below reserve, discharging")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":15,"total_voltage":50,"discharging_power":150,"current":-3})"
        << "DISCHARGING:\nBelow 20% & Discharging";
    // Differs from the row before in the current alone: 0 changes the ending to Idle, while the
    // reported discharging power keeps the heading.
    QTest::newRow("below reserve, idle current")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":15,"total_voltage":50,"discharging_power":150,"current":0})"
        << "DISCHARGING:\nBelow 20% & Idle";
    QTest::newRow("idle above reserve")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":80,"total_voltage":50,"current":0})"
        << "NOT using the battery";
    QTest::newRow("idle below reserve")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":10,"total_voltage":50})"
        << "stopped (Below 20%)";
    // A remaining charge of 0 is below the reserve too, yet it must not give the "stopped" text of
    // the row before.
    QTest::newRow("idle and empty")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":0,"total_voltage":50})"
        << "No Estimation Available";
    QTest::newRow("no voltage")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":50,"total_voltage":0,"charging_power":500,"current":10})"
        << "No Estimation Available";
    QTest::newRow("no capacity") << R"({"capacity_remaining":50,"total_voltage":50,"charging_power":500})"
                                 << "No Estimation Available";
    QTest::newRow("empty reading") << "{}"
                                   << "No Estimation Available";
    // Full while charging falls through to the discharge and idle rules.
    QTest::newRow("full while charging")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":100,"total_voltage":50,"charging_power":500,"current":10})"
        << "No Estimation Available";
    // The same full battery without a current: a missing current counts as idle here, despite the
    // 500 W.
    QTest::newRow("full and idle")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":100,"total_voltage":50,"charging_power":500})"
        << "NOT using the battery";
    // Exactly 0.1: not zero on entry to the substitution, zero in the power test, flowing at the end.
    QTest::newRow("Pc exactly 0.1 blocks substitution")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":50,"total_voltage":50,"charging_power":0.1,"power":300,"current":0.1})"
        << "No Estimation Available";
    QTest::newRow("current exactly 0.1 idle")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":50,"total_voltage":50,"current":0.1})"
        << "No Estimation Available";
    // 5 W / 50 V is 0.1 A. Dividing on would promise 50 / 0.1 = 500 hours, so no time is expected.
    QTest::newRow("tiny charging current")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":50,"total_voltage":50,"charging_power":5})"
        << "No Estimation Available";
    // 2100 W / 50 V is 42 A and 100 / 42 is 2.381 hours. The 0.381 hours are 22.86 minutes, which
    // rounding would turn into 23.
    QTest::newRow("minutes truncated")
        << R"({"total_battery_capacity_setting":100,"capacity_remaining":0,"total_voltage":50,"charging_power":2100})"
        << "CHARGING:\n2H 22M to 100%";
    QTest::newRow("text values count as absent")
        << R"({"total_battery_capacity_setting":"100","capacity_remaining":50,"total_voltage":50})"
        << "No Estimation Available";
}

void TestDetailEstimation::estimate() {
    QFETCH(QString, reading);
    QFETCH(QString, expected);
    const SensorMap m = parseJson(reading);
    // An empty reading also expects "No Estimation Available", so a row whose JSON did not give an
    // object could pass unnoticed without this check.
    QVERIFY(m.is_object());
    QCOMPARE(calculateEstimatedTime(m), expected);
}

void TestDetailEstimation::runtime_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0 minutes";
    QTest::newRow("59 s") << 59.0 << "0 minutes";
    QTest::newRow("one hour") << 3600.0 << "1 hour";
    // 90,061 seconds: the last second does not fill a minute and is dropped.
    QTest::newRow("day hour minute") << double(86400 + 3600 + 61) << "1 day 1 hour 1 minute";
    // Years count as 365 days (31,536,000 s) and months as 30 days (2,592,000 s). Units that come
    // to zero are left out of the text.
    QTest::newRow("year and two months") << double(31536000 + 2 * 2592000) << "1 year 2 months";
    QTest::newRow("fraction dropped") << 120.9 << "2 minutes";
    QTest::newRow("plurals") << double(2 * 31536000 + 2 * 86400 + 2 * 3600 + 120)
                             << "2 years 2 days 2 hours 2 minutes";
    QTest::newRow("not a number") << std::nan("") << "0 minutes";
}

void TestDetailEstimation::runtime() {
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(formatRuntime(seconds), expected);
}

QTEST_GUILESS_MAIN(TestDetailEstimation)
#include "test_detail_estimation.moc"

// The home card's and the detail screen's estimators, given the same charge or discharge, write
// the same hours and minutes, also where binary fractions fall a hair below the exact minute.
#include "core/detail_estimation.h"
#include "core/json.h"
#include "core/main_estimation.h"

#include <QTest>

using namespace ostreva;

class TestEstimationMinutes : public QObject {
    Q_OBJECT
private slots:
    void sameMinutes_data() {
        QTest::addColumn<double>("capacity");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("power"); // W at 10 V, positive while charging
        QTest::addColumn<QString>("time");
        // Charging at 10 A: (100 − remaining) / 10 hours to full.
        QTest::newRow("9.95 h") << 100.0 << 0.5 << 100.0 << "9H 57M";
        QTest::newRow("1.15 h") << 100.0 << 88.5 << 100.0 << "1H 9M";
        QTest::newRow("1.2 h") << 100.0 << 88.0 << 100.0 << "1H 12M";
        QTest::newRow("2.05 h") << 100.0 << 79.5 << 100.0 << "2H 3M";
        QTest::newRow("2.8 h") << 100.0 << 72.0 << 100.0 << "2H 48M";
        QTest::newRow("exact hours") << 100.0 << 50.0 << 100.0 << "5H 0M";
        QTest::newRow("ten minutes short of ten hours") << 100.0 << 90.0 + 1.0 / 6.0 << 10.0 << "9H 50M";
        // Discharging at 10 A: (remaining − 20) / 10 hours to the reserve.
        QTest::newRow("discharging 1.4 h") << 100.0 << 34.0 << -100.0 << "1H 24M";
        QTest::newRow("discharging 2.3 h") << 100.0 << 43.0 << -100.0 << "2H 18M";
    }
    void sameMinutes() {
        QFETCH(double, capacity);
        QFETCH(double, remaining);
        QFETCH(double, power);
        QFETCH(QString, time);
        const bool charging = power > 0;
        Json home = Json::object();
        home["total_battery_capacity_setting"] = capacity;
        home["capacity_remaining"] = remaining;
        home["total_voltage"] = 10.0;
        home["power"] = power;
        Json detail = home;
        detail.erase("power");
        detail[charging ? "charging_power" : "discharging_power"] = std::abs(power);
        detail["current"] = power / 10.0;

        const QString homeText = charging
                                     ? QStringLiteral("CHARGING:\n~") + time + QStringLiteral(" to 100%")
                                     : QStringLiteral("DISCHARGING:\n~") + time + QStringLiteral(" to 20%");
        const QString detailText = charging
                                       ? QStringLiteral("CHARGING:\n") + time + QStringLiteral(" to 100%")
                                       : QStringLiteral("DISCHARGING:\n") + time + QStringLiteral(" to 20%");
        QCOMPARE(home::_calculateEstimatedTime(home), homeText);
        QCOMPARE(detail_estimation::calculateEstimatedTime(detail), detailText);
    }
};

QTEST_GUILESS_MAIN(TestEstimationMinutes)
#include "test_estimation_minutes.moc"

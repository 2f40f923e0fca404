/*
 * Checks how the readings of several batteries are combined into one set of overview figures.
 * FleetSummary::calculate takes configurations, connection flags and readings as parallel lists,
 * matched by position, while the selection is a list of ids. The table test builds those lists
 * from short strings and compares the result field by field; shortLists calls the function
 * directly with lists of unequal length. Voltage and charge are averaged over the batteries that
 * report them, current and power are summed, and the grid current is the summed power divided by
 * the grid voltage.
 */
#include "core/fleet_summary.h"

#include <QTest>

using namespace ostreva;

// The System Overview figures from the per-battery lists.
class TestFleetSummary : public QObject {
    Q_OBJECT
private slots:
    void summary_data() {
        QTest::addColumn<QString>("readings");  // JSON array, one map per configuration
        QTest::addColumn<QString>("connected"); // "110": per configuration
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QList<double>>("figures"); // voltage, current, power, grid current, soc
        QTest::addColumn<QList<int>>("counts");     // selected, reporting

        // The mean voltage is 52 and not 26, because the second battery gives none. The currents
        // add up to 5 - 1 = 4, the powers to 460, and 460 / 230 makes a grid current of 2.
        QTest::newRow("voltage missing on one, grid 230")
            << R"([{"total_voltage":52.0,"current":5,"power":260,"state_of_charge":60},{"current":-1,"power":200,"state_of_charge":40}])"
            << "11" << QStringList{"a", "b"} << "230" << true << QList<double>{52.0, 4, 460, 2, 50}
            << QList<int>{2, 2};
        // The number is taken out of the grid text despite its unit: 440 / 220 = 2.
        QTest::newRow("grid text with unit") << R"([{"total_voltage":50,"power":440}])"
                                             << "1" << QStringList{"a"} << "220 V" << true
                                             << QList<double>{50, 0, 440, 2, 0} << QList<int>{1, 1};
        // Text that gives no number yields a grid current of 0; the power total is not affected.
        QTest::newRow("grid not a number") << R"([{"power":440}])"
                                           << "1" << QStringList{"a"} << "2.3.0" << true
                                           << QList<double>{0, 0, 440, 0, 0} << QList<int>{1, 1};
        // Clamping comes before averaging: 150 becomes 100 and -20 becomes 0, so the mean is 50.
        // Averaging first would give 65.
        QTest::newRow("soc clamped") << R"([{"state_of_charge":150},{"state_of_charge":-20}])"
                                     << "11" << QStringList{"a", "b"} << "" << true
                                     << QList<double>{0, 0, 0, 0, 50} << QList<int>{2, 2};
        // The powers 1, 10 and 100 show in the sum which batteries were counted. Here a is not
        // selected, b is offline and d has an empty reading, which leaves c with 100. All the
        // same, b and d count as selected.
        QTest::newRow("unselected, offline and empty left out")
            << R"([{"power":1},{"power":10},{"power":100},{}])"
            << "1011" << QStringList{"b", "c", "d"} << "" << true << QList<double>{0, 0, 100, 0, 0}
            << QList<int>{3, 1};
        QTest::newRow("none selected")
            << R"([{"power":1}])"
            << "1" << QStringList{} << "230" << false << QList<double>{0, 0, 0, 0, 0} << QList<int>{0, 0};
        // The battery still counts as reporting, because its reading is not empty even though none
        // of its values is a number.
        QTest::newRow("text readings count as 0")
            << R"([{"total_voltage":"52","power":"9"}])"
            << "1" << QStringList{"a"} << "" << true << QList<double>{0, 0, 0, 0, 0} << QList<int>{1, 1};
        // A value the pack did not report (a "nan" word is null by now; the marker whole or
        // fractional) is left out: such a pack adds nothing to the power, and no 0 % to the mean.
        QTest::newRow("unreported power and current left out")
            << R"([{"total_voltage":52,"current":-10,"power":-520,"state_of_charge":60},{"total_voltage":52,"current":null,"power":null,"state_of_charge":40}])"
            << "11" << QStringList{"a", "b"} << "230" << true
            << QList<double>{52, -10, -520, -520.0 / 230, 50} << QList<int>{2, 2};
        // Values are left out one by one, not battery by battery: the first still gives its power
        // of 300, the second its voltage, current and charge.
        QTest::newRow("sentinel whole and fractional left out")
            << R"([{"total_voltage":2147483647,"current":2147483647.0,"power":300,"state_of_charge":2147483647.0},{"total_voltage":50,"current":2,"power":2147483647,"state_of_charge":80}])"
            << "11" << QStringList{"a", "b"} << "" << true << QList<double>{50, 2, 300, 0, 80}
            << QList<int>{2, 2};
        // A selected id without a matching configuration is not counted as selected.
        QTest::newRow("no configurations")
            << "[]"
            << "" << QStringList{"a"} << "230" << false << QList<double>{0, 0, 0, 0, 0} << QList<int>{0, 0};
    }
    // Turns one table row into the parallel lists. The connected text needs at least one character
    // per reading, since it is indexed by the same position.
    void summary() {
        QFETCH(QString, readings);
        QFETCH(QString, connected);
        QFETCH(QStringList, selected);
        QFETCH(QString, grid);
        QFETCH(bool, hasData);
        QFETCH(QList<double>, figures);
        QFETCH(QList<int>, counts);
        const Json maps = Json::parse(readings.toStdString());
        std::vector<Json> configs;
        std::vector<SensorMap> data;
        std::vector<bool> flags;
        for (size_t i = 0; i < maps.size(); ++i) {
            // Ids follow the position, a, b, c and so on, and the selected column refers to them.
            configs.push_back(Json{{"id", std::string(1, char('a' + i))}});
            data.push_back(maps[i]);
            flags.push_back(connected[qsizetype(i)] == QLatin1Char('1'));
        }
        const FleetSummary s = FleetSummary::calculate(configs, selected, flags, data, grid);
        // QCOMPARE allows a small relative error for doubles, so a quotient such as -520 / 230
        // need not match bit for bit.
        QCOMPARE(s.hasData, hasData);
        QCOMPARE(s.avgVoltage, figures[0]);
        QCOMPARE(s.totalCurrent, figures[1]);
        QCOMPARE(s.totalPower, figures[2]);
        QCOMPARE(s.gridCurrent, figures[3]);
        QCOMPARE(s.avgSoc, figures[4]);
        QCOMPARE(s.selectedCount, counts[0]);
        QCOMPARE(s.reportingCount, counts[1]);
    }

    // Lists shorter than the configurations (a reload under way): the missing positions count
    // as not connected.
    void shortLists() {
        const std::vector<Json> configs{Json{{"id", "a"}}, Json{{"id", "b"}}};
        // Two configurations with one flag and one reading: b counts as selected but not as
        // reporting, and the total stays at the 5 of a.
        const FleetSummary s = FleetSummary::calculate(configs, {QStringLiteral("a"), QStringLiteral("b")},
                                                       {true}, {Json{{"power", 5}}}, QString());
        QVERIFY(s.hasData);
        QCOMPARE(s.totalPower, 5.0);
        QCOMPARE(s.selectedCount, 2);
        QCOMPARE(s.reportingCount, 1);
    }
};

// Runs without an application object, which is enough while the tests need no event loop.
QTEST_APPLESS_MAIN(TestFleetSummary)
#include "test_fleet_summary.moc"

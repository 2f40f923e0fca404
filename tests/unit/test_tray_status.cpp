/*
 * Checks the summary that TrayStatus::calculate builds from parallel lists (configurations,
 * connection flags, readings and optional ages), where one index stands for one battery
 * throughout. The tests cover the tooltip text, the combined level with its charging and reserve
 * flags, and the way from an alert's payload back to a position in the configuration list.
 * Everything is passed in as plain values, so no application object, clock or network is involved.
 */
#include "core/rule_evaluation.h"
#include "core/tray_status.h"

#include <QTest>

using namespace ostreva;

namespace {

// The three texts play different parts: the selection refers to the id, rule keys begin with the
// unique code, and the tooltip shows the name, or the code when the name is empty.
Json config(const char* id, const char* code, const char* name) {
    return Json{{"id", id}, {"uniqueCode", code}, {"batteryId", name}, {"isSaved", true}};
}

// A positive current means charging and a negative one discharging.
SensorMap reading(double soc, double current) {
    return Json{
        {"state_of_charge", soc}, {"current", current}, {"total_voltage", 53.1}, {"power", current * 53.1}};
}

} // namespace

// What the tray shows after a cycle, and where a click on an alert leads.
class TestTrayStatus : public QObject {
    Q_OBJECT
private slots:
    // A value the battery did not report reads "—": no 0 % glyph, no direction made up from it.
    void unreportedValues() {
        const std::vector<Json> configs{config("a", "OSV1001", "Garage"), config("b", "OSV1002", "Shed")};
        SensorMap nanCurrent = reading(40, 0);
        // A null current hides only the direction; the 40 % of the same reading is still shown.
        nanCurrent["current"] = nullptr;
        SensorMap markedSoc = reading(0, 5);
        // This number in state_of_charge counts as not reported. The current of 5 beside it
        // remains valid, so the line reads "—, charging".
        markedSoc["state_of_charge"] = 2147483647.0;
        const TrayStatus s =
            TrayStatus::calculate(configs, {}, {true, true}, {nanCurrent, markedSoc}, QString());
        QCOMPARE(s.tooltip,
                 QStringLiteral("Ostreva-BMS Monitor\nGarage: 40 %, \u2014\nShed: \u2014, charging"));
        QVERIFY(s.anyConnected);
        // Averaging the unreported charge as 0 would give (40 + 0) / 2 = 20.
        QCOMPARE(s.soc, 40.0); // the marked pack is not averaged in as 0 %
        const TrayStatus none = TrayStatus::calculate({configs[1]}, {}, {true}, {markedSoc}, QString());
        QVERIFY(!none.anyConnected); // no reported charge: the application icon, not a red 0 % glyph
    }
    // A stale reading says how old it is in its tooltip line, connected or not; a fresh one
    // and a battery that never answered say nothing of age.
    void staleReadingsSayTheirAge() {
        const std::vector<Json> configs{config("a", "OSV1001", "Garage"), config("b", "OSV1002", "Shed"),
                                        config("c", "OSV1003", "Boat"), config("d", "OSV1004", "Van")};
        // Ages are in seconds and are cut down to whole units: 3 * 3600 + 59 shows as 3 h and 300
        // as 5 min. For a connected battery the age takes the place of the direction, so Garage at
        // -4 A does not read as discharging. Van has an age but an empty reading, so no age is
        // shown for it.
        const TrayStatus s = TrayStatus::calculate(
            configs, {}, {true, false, true, false},
            {reading(61, -4), reading(30, 2), reading(80, 3), emptySensorMap()}, QString(),
            {qint64(3 * 3600 + 59), qint64(300), std::nullopt, qint64(7200)});
        QCOMPARE(s.tooltip,
                 QStringLiteral("Ostreva-BMS Monitor\nGarage: 61 %, last reading 3 h ago\n"
                                "Shed: not connected, last reading 5 min ago\nBoat: 80 %, charging\n"
                                "Van: not connected"));
        QVERIFY(s.anyConnected);
    }
    void tooltipListsEveryBattery() {
        const std::vector<Json> configs{config("a", "OSV1001", "Garage"), config("b", "OSV1002", "Shed"),
                                        config("c", "OSV1003", "Boat"), config("d", "OSV1004", "")};
        // The values sit at the edges of the wording: 82.4 is rounded to 82, and 0.05 A is too
        // small to count as charging, so it reads idle. Boat has a reading but is not connected,
        // so its level is withheld.
        const TrayStatus s = TrayStatus::calculate(
            configs, {}, {true, true, false, true},
            {reading(82.4, 12.5), reading(15, -3), reading(50, 0), reading(60, 0.05)}, QStringLiteral("230"));
        QCOMPARE(s.tooltip,
                 QStringLiteral("Ostreva-BMS Monitor\nGarage: 82 %, charging\nShed: 15 %, discharging\n"
                                "Boat: not connected\nOSV1004: 60 %, idle"));
        // Names follow the configuration order and include the battery that is not connected.
        QCOMPARE(s.batteryNames, (QStringList{"Garage", "Shed", "Boat", "OSV1004"}));
    }

    void combinedLevel_data() {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QList<bool>>("connected");
        QTest::addColumn<bool>("any");
        QTest::addColumn<double>("soc");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<bool>("reserve");
        // Garage 15 % at -20 A, Shed 55 % at +5 A.
        QTest::newRow("overview selection")
            << QStringList{"a", "b"} << QList<bool>{true, true} << true << 35.0 << false << false;
        QTest::newRow("no selection: all batteries")
            << QStringList{} << QList<bool>{true, true} << true << 35.0 << false << false;
        QTest::newRow("only the low one reports")
            << QStringList{"a", "b"} << QList<bool>{true, false} << true << 15.0 << false << true;
        QTest::newRow("only the charging one reports")
            << QStringList{"a", "b"} << QList<bool>{false, true} << true << 55.0 << true << false;
        // When no selected battery is connected, the selection is dropped and the connected ones
        // count instead.
        QTest::newRow("selected one offline, the other counts")
            << QStringList{"a"} << QList<bool>{false, true} << true << 55.0 << true << false;
        // The level of 0.0 is only a placeholder here. It must not raise the reserve flag,
        // although 0 would lie below a reserve that 15 already falls under.
        QTest::newRow("nothing connected")
            << QStringList{"a", "b"} << QList<bool>{false, false} << false << 0.0 << false << false;
    }
    void combinedLevel() {
        QFETCH(QStringList, selection);
        QFETCH(QList<bool>, connected);
        const std::vector<Json> configs{config("a", "OSV1001", "Garage"), config("b", "OSV1002", "Shed")};
        const TrayStatus s = TrayStatus::calculate(configs, selection, {connected[0], connected[1]},
                                                   {reading(15, -20), reading(55, 5)}, QStringLiteral("230"));
        QTEST(s.anyConnected, "any");
        QTEST(s.soc, "soc");
        QTEST(s.charging, "charging");
        QTEST(s.belowReserve(), "reserve");
    }

    void payloadLeadsToItsBattery_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("position");
        QTest::newRow("second battery") << R"({"ruleKey":"OSV1002_state_of_charge_0"})" << 1;
        // OSV1 also begins this key, but the code must be followed by an underscore. After OSV1
        // comes a 0, so only OSV10 matches.
        QTest::newRow("a code that begins another") << R"({"ruleKey":"OSV10_total_voltage_1"})" << 2;
        QTest::newRow("short code") << R"({"ruleKey":"OSV1_current_0"})" << 0;
        // Both OSV1 and OSV1_X are followed by an underscore here. Taking the first match would
        // open battery 0 instead of 3.
        QTest::newRow("longest matching code wins") << R"({"ruleKey":"OSV1_X_current_2"})" << 3;
        QTest::newRow("unknown code") << R"({"ruleKey":"ZZZ_current_0"})" << -1;
        QTest::newRow("no rule key") << R"({"other":"OSV1002_x"})" << -1;
        QTest::newRow("not JSON") << "OSV1002_state_of_charge_0" << -1;
    }
    void payloadLeadsToItsBattery() {
        QFETCH(QString, payload);
        // The shorter code stands before the longer ones on purpose: a search that stopped at the
        // first prefix would fail the rows above.
        const std::vector<Json> configs{config("a", "OSV1", "One"), config("b", "OSV1002", "Two"),
                                        config("c", "OSV10", "Ten"), config("d", "OSV1_X", "Under")};
        QTEST(batteryPositionForPayload(payload, configs), "position");
    }
};

QTEST_APPLESS_MAIN(TestTrayStatus)
#include "test_tray_status.moc"

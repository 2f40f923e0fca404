// The sensor catalogue and the alert rule record: what the editor, the picker and the evaluator
// share.
#include "core/alert_editor_rules.h"
#include "core/notification_rule.h"
#include "core/sensor_catalogue.h"

#include <QSet>
#include <QTest>

using namespace ostreva;

class TestAlertRecords : public QObject {
    Q_OBJECT
private slots:
    void catalogueOrder() {
        const auto& labels = sensorLabels();
        QCOMPARE(int(labels.size()), 36);
        QCOMPARE(labels.front().key, QStringLiteral("state_of_charge"));
        QCOMPARE(labels[7].key, QStringLiteral("cell_voltage_7"));
        QCOMPARE(labels[7].label, QStringLiteral("Cell Voltage 7"));
        QCOMPARE(labels[25].key, QStringLiteral("delta_cell_voltage"));
        QCOMPARE(labels.back().label, QStringLiteral("Power Tube Temperature"));
        QCOMPARE(sensorLabel(QStringLiteral("cell_voltage_24")), QStringLiteral("Cell Voltage 24"));
        QCOMPARE(sensorLabel(QStringLiteral("capacity_remaining")), QStringLiteral("capacity_remaining"));

        const auto all = sensors::_allSensors();
        QStringList keys;
        for (const auto& e : all)
            keys << e.key;
        QCOMPARE(keys,
                 (QStringList{"state_of_charge", "delta_cell_voltage", "min_cell_voltage", "max_cell_voltage",
                              "total_voltage", "current", "charging_power", "discharging_power", "power",
                              "temperature_sensor_1", "temperature_sensor_2", "power_tube_temperature"}));
        const auto cells = sensors::_cellVoltageSensors();
        QCOMPARE(int(cells.size()), 24);
        QCOMPARE(cells[6].key, QStringLiteral("cell_voltage_7"));
        QCOMPARE(cells[6].label, QStringLiteral("Cell 7 Voltage (V)"));
        QCOMPARE(cells[6].description,
                 QStringLiteral("Voltage of individual cell 7 — used to detect imbalance."));
        QVERIFY(cells[6].category.isEmpty());
    }

    void sensorTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("unit");
        QTest::newRow("soc") << "state_of_charge"
                             << "0 – 100 %"
                             << "General"
                             << "%";
        QTest::newRow("current") << "current"
                                 << "−500 – 500 A"
                                 << "Current / Capacity"
                                 << "A";
        QTest::newRow("power tube") << "power_tube_temperature"
                                    << "20 – 120 °C"
                                    << "Temperature"
                                    << "°C";
        QTest::newRow("charging power") << "charging_power"
                                        << "−15000 – 15000 W"
                                        << "Power"
                                        << "W";
        QTest::newRow("delta") << "delta_cell_voltage"
                               << "0 – 0.3 V"
                               << "Voltage"
                               << "V";
        QTest::newRow("cell") << "cell_voltage_3"
                              << ""
                              << "Voltage"
                              << "V";
        QTest::newRow("capacity") << "capacity_remaining"
                                  << ""
                                  << "Current / Capacity"
                                  << "Ah";
        QTest::newRow("unknown") << "cycles"
                                 << ""
                                 << "General"
                                 << "";
        QTest::newRow("unlisted current") << "charging_current"
                                          << "−500 – 500 A"
                                          << "Current / Capacity"
                                          << "A";
        QTest::newRow("unlisted balancing") << "balancing_current"
                                            << ""
                                            << "Current / Capacity"
                                            << "A";
    }
    void sensorTexts() {
        QFETCH(QString, key);
        QFETCH(QString, range);
        QFETCH(QString, category);
        QFETCH(QString, unit);
        QCOMPARE(sensors::_rangeFor(key), range);
        QCOMPARE(sensors::_categoryFor(key), category);
        QCOMPARE(sensors::_unitFor(key), unit);
    }

    // The one table of sensors: one row per key, the catalogue's rows in catalogue order, and
    // columns that agree with each other wherever a screen shows two of them side by side.
    void sensorTableRows() {
        QSet<QString> keys;
        QStringList listed;
        for (const SensorInfo& row : sensorTable()) {
            QVERIFY2(!keys.contains(row.key), qPrintable(row.key));
            keys.insert(row.key);
            QCOMPARE(sensorInfo(row.key), &row);
            if (!row.label.isEmpty())
                listed << row.key;
            QVERIFY2(!row.unit.isEmpty(), qPrintable(row.key));
            QVERIFY2(!row.category.isEmpty(), qPrintable(row.key));
            // The picker writes the unit after the range; the editor's line uses the unit column.
            if (!row.rangeText.isEmpty())
                QVERIFY2(row.rangeText.endsWith(QLatin1Char(' ') + row.unit), qPrintable(row.key));
            if (!row.cellEntryRange.isEmpty())
                QVERIFY2(row.cellEntryRange.endsWith(QLatin1Char(' ') + row.unit), qPrintable(row.key));
            // Only a listed sensor is shown by the picker or explained by the editor.
            QCOMPARE(row.section != PickerSection::none, !row.label.isEmpty());
            if (row.label.isEmpty())
                QVERIFY2(row.explanation.isEmpty(), qPrintable(row.key));
            else
                QVERIFY2(row.range && !row.explanation.isEmpty() && !row.description.isEmpty(),
                         qPrintable(row.key));
            QCOMPARE(row.section == PickerSection::cells, !row.cellEntryLabel.isEmpty());
        }
        QStringList catalogue;
        for (const auto& s : sensorLabels())
            catalogue << s.key;
        QCOMPARE(listed, catalogue);
        QCOMPARE(sensorInfo(QStringLiteral("cycles")), nullptr);
    }

    // Where the editor and the picker give a sensor different texts, each reads its own column.
    void sensorTableColumns_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("rangeText");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("charging power")
            << "charging_power"
            << "−15000 – 15000 W" << 0.0 << 15000.0 << "Power going into the battery during charge (W).";
        QTest::newRow("discharging power") << "discharging_power"
                                           << "−15000 – 15000 W" << -15000.0 << 0.0
                                           << "Power going out of the battery during discharge (W).";
        QTest::newRow("cell: no list range, a section range")
            << "cell_voltage_12"
            << "" << 2.5 << 3.65
            << "Tracks individual cell voltage and sends alerts when it hits a threshold.";
        QTest::newRow("unlisted average") << "average_cell_voltage"
                                          << "2.5 – 3.65 V" << 2.5 << 3.65 << "";
    }
    void sensorTableColumns() {
        QFETCH(QString, key);
        QFETCH(QString, rangeText);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QString, explanation);
        QCOMPARE(sensors::_rangeFor(key), rangeText);
        const auto range = alertrules::_sensorRange(key);
        QVERIFY(range);
        QCOMPARE(range->min, min);
        QCOMPARE(range->max, max);
        QCOMPARE(alertrules::sensorExplanation(key), explanation);
        QCOMPARE(alertrules::sensorExplanation(QStringLiteral("  ") + key.toUpper()), explanation);
    }

    void ruleFromJson_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // the rule written back, or "error"
        const QString defaults =
            R"("batteryUniqueCode":"","stateTrigger":"any","sensorType":"state_of_charge",)"
            R"("thresholdValue":0.0,"customMessage":"","recurrence":"always","isActive":true,)"
            R"("sendEmail":false,"emailAddress":"")";
        QTest::newRow("empty object") << "{}"
                                      << "{" + defaults + "}";
        QTest::newRow("threshold as text") << R"({"thresholdValue":"50"})"
                                           << "{" + defaults + "}";
        QTest::newRow("whole threshold keeps its point")
            << R"({"thresholdValue":50})"
            << "{" + QString(defaults).replace("0.0", "50.0") + "}";
        QTest::newRow("trigger trimmed, any case")
            << R"({"stateTrigger":"  CHARGE "})"
            << "{" + QString(defaults).replace("\"any\"", "\"charge\"") + "}";
        QTest::newRow("recurrence not trimmed") << R"({"recurrence":" daily"})"
                                                << "{" + defaults + "}";
        QTest::newRow("recurrence any case") << R"({"recurrence":"ONCE"})"
                                             << "{" + QString(defaults).replace("always", "once") + "}";
        QTest::newRow("isActive as text stays active") << R"({"isActive":"false"})"
                                                       << "{" + defaults + "}";
        QTest::newRow("isActive false")
            << R"({"isActive":false})"
            << "{" + QString(defaults).replace("\"isActive\":true", "\"isActive\":false") + "}";
        QTest::newRow("sendEmail 1") << R"({"sendEmail":1})"
                                     << "{" +
                                            QString(defaults).replace("\"sendEmail\":false",
                                                                      "\"sendEmail\":true") +
                                            "}";
        QTest::newRow("sendEmail yes") << R"({"sendEmail":"yes"})"
                                       << "{" + defaults + "}";
        QTest::newRow("ruleId integer") << R"({"ruleId":7})"
                                        << "{\"ruleId\":7," + defaults + "}";
        QTest::newRow("ruleId as text") << R"({"ruleId":"7"})"
                                        << "{" + defaults + "}";
        QTest::newRow("ruleId with a fraction") << R"({"ruleId":7.5})"
                                                << "{" + defaults + "}";
        QTest::newRow("ruleId at the top of the range")
            << R"({"ruleId":9223372036854775807})"
            << "{\"ruleId\":9223372036854775807," + defaults + "}";
        QTest::newRow("ruleId above 2^63") << R"({"ruleId":9223372036854775808})"
                                           << "{" + defaults + "}";
        QTest::newRow("ruleId 2^64 - 1") << R"({"ruleId":18446744073709551615})"
                                         << "{" + defaults + "}";
        QTest::newRow("negative ruleId") << R"({"ruleId":-3})"
                                         << "{\"ruleId\":-3," + defaults + "}";
        QTest::newRow("null texts") << R"({"batteryUniqueCode":null,"sensorType":null})"
                                    << "{" + defaults + "}";
        QTest::newRow("number as code") << R"({"batteryUniqueCode":12})"
                                        << "error";
        QTest::newRow("number as sensor") << R"({"sensorType":3})"
                                          << "error";
        QTest::newRow("list as message") << R"({"customMessage":[]})"
                                         << "error";
        QTest::newRow("bool as address") << R"({"emailAddress":true})"
                                         << "error";
        QTest::newRow("not an object") << "[]"
                                       << "error";
    }
    void ruleFromJson() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QString error;
        const auto rule = NotificationRule::fromJson(parseJson(json), &error);
        if (expected == QLatin1String("error")) {
            QVERIFY(!rule);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(rule, qPrintable(error));
        QCOMPARE(dumpJson(rule->toJson()), expected);
    }

    void ruleRoundTrip() {
        NotificationRule r;
        r.batteryUniqueCode = QStringLiteral("OSV1001");
        r.stateTrigger = BatteryStateTrigger::discharge;
        r.sensorType = QStringLiteral("cell_voltage_7");
        r.thresholdValue = 3.05;
        r.customMessage = QStringLiteral("Cell 7 low — check the charger");
        r.recurrence = NotificationRecurrence::daily;
        r.sendEmail = true;
        r.emailAddress = QStringLiteral("me@example.org");
        const Json j = r.toJson();
        // A rule that has not been given an id writes no ruleId key at all, not a null or a zero.
        QVERIFY(!j.contains("ruleId"));
        QCOMPARE(QString::fromStdString(j.begin().key()), QStringLiteral("batteryUniqueCode"));
        const auto back = NotificationRule::fromJson(parseJson(dumpJson(j)));
        QVERIFY(back);
        QVERIFY(*back == r);
        // With an id set, ruleId comes before batteryUniqueCode. Alphabetical order would put it
        // later, so this shows that keys stay in the order they were written.
        r.ruleId = 41;
        const Json withId = r.toJson();
        QCOMPARE(QString::fromStdString(withId.begin().key()), QStringLiteral("ruleId"));
        QVERIFY(*NotificationRule::fromJson(withId) == r);
    }

    // The stored list read element by element: what does not read as a rule is kept, and a
    // rewrite (after an optional removal of one rule) puts it back unchanged in its place.
    void storedListKeepsWhatItCannotRead_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("removeRule"); // position among the readable rules; -1: none
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<int>("kept");
        const QString a =
            R"({"batteryUniqueCode":"A","stateTrigger":"any","sensorType":"current","thresholdValue":1.0,)"
            R"("customMessage":"","recurrence":"always","isActive":true,"sendEmail":false,"emailAddress":""})";
        const QString b = QString(a).replace(R"("A")", R"("B")");
        const QString bad =
            R"({"batteryUniqueCode":"C","customMessage":5,"thresholdValue":2.50,"x":[1,{"y":null}]})";
        const QString badOut =
            R"({"batteryUniqueCode":"C","customMessage":5,"thresholdValue":2.5,"x":[1,{"y":null}]})";
        QTest::newRow("all read") << "[" + a + "," + b + "]" << -1 << "[" + a + "," + b + "]" << 0;
        QTest::newRow("middle") << "[" + a + "," + bad + "," + b + "]" << -1
                                << "[" + a + "," + badOut + "," + b + "]" << 1;
        QTest::newRow("first, its follower removed")
            << "[" + bad + "," + a + "," + b + "]" << 0 << "[" + badOut + "," + b + "]" << 1;
        QTest::newRow("middle, rule before removed")
            << "[" + a + "," + bad + "," + b + "]" << 0 << "[" + badOut + "," + b + "]" << 1;
        QTest::newRow("middle, rule after removed")
            << "[" + a + "," + bad + "," + b + "]" << 1 << "[" + a + "," + badOut + "]" << 1;
        QTest::newRow("last, rule before removed")
            << "[" + a + "," + b + "," + bad + "]" << 1 << "[" + a + "," + badOut + "]" << 1;
        QTest::newRow("none readable") << "[1,\"x\"," + bad + "]" << -1 << "[1,\"x\"," + badOut + "]" << 3;
        // The day the evaluator last fired a rule stays with that rule.
        const QString fired = QString(b).replace("\"\"}", "\"\",\"lastTriggeredDate\":\"2025-06-01\"}");
        QTest::newRow("fired day") << "[" + a + "," + fired + "]" << -1 << "[" + a + "," + fired + "]" << 0;
        QTest::newRow("fired day, rule before removed")
            << "[" + a + "," + bad + "," + fired + "]" << 0 << "[" + badOut + "," + fired + "]" << 1;
    }
    void storedListKeepsWhatItCannotRead() {
        QFETCH(QString, stored);
        QFETCH(int, removeRule);
        QFETCH(QString, rewritten);
        QFETCH(int, kept);
        alertrules::StoredRuleList list = alertrules::readRuleList(stored);
        QVERIFY(list.readable);
        QCOMPARE(int(list.kept.size()), kept);
        QCOMPARE(list.error.isEmpty(), kept == 0);
        QCOMPARE(alertrules::unreadableRulesNote(list).isEmpty(), kept == 0);
        QCOMPARE(list.lastTriggered.size(), list.rules.size());
        if (removeRule >= 0) {
            list.rules.erase(list.rules.begin() + removeRule);
            list.lastTriggered.erase(list.lastTriggered.begin() + removeRule);
            alertrules::ruleRemoved(list.kept, std::size_t(removeRule));
        }
        QCOMPARE(dumpJson(alertrules::storedRuleArray(list.rules, list.kept, list.lastTriggered)), rewritten);
    }

    void storedTextThatIsNoList_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("number out of range") << R"([{"batteryUniqueCode":"A","thresholdValue":1e309}])";
        QTest::newRow("cut short") << R"([{"batteryUniqueCode":"A")";
        QTest::newRow("an object") << R"({"batteryUniqueCode":"A"})";
        QTest::newRow("too deep") << QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']'));
    }
    void storedTextThatIsNoList() {
        QFETCH(QString, stored);
        const alertrules::StoredRuleList list = alertrules::readRuleList(stored);
        QVERIFY(!list.readable);
        QVERIFY(list.rules.empty());
        QVERIFY(!list.error.isEmpty());
        QVERIFY(alertrules::unreadableRulesNote(list).startsWith("The stored rules could not be read"));
    }
};

QTEST_GUILESS_MAIN(TestAlertRecords)
#include "test_alert_records.moc"

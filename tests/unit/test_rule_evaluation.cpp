// When an alert rule fires: crossings, the shared cooldown, daily and once rules, the texts of
// the notification, readings that are no real readings, and readings of another battery.
#include "core/rule_evaluation.h"

#include <QTest>

#include <map>

using namespace ostreva;

namespace {

// Builds one rule element as the evaluator reads it. isActive is left out, and rules built here
// still fire, so a missing isActive counts as active.
Json rule(const char* trigger, double threshold, const char* recurrence = "always",
          const char* sensor = "state_of_charge", const char* code = "OSV1") {
    return Json{{"batteryUniqueCode", code},
                {"stateTrigger", trigger},
                {"sensorType", sensor},
                {"thresholdValue", threshold},
                {"recurrence", recurrence}};
}

// Runs passes over one battery "OSV1" named "Garage".
struct Passes {
    // Carries the last values, the cooldowns and the next id from one pass to the next, so a test
    // that needs a clean start makes a new Passes.
    RuleEvaluator evaluator;
    // batteryId supplies the name in the notification title, and uniqueCode is what a rule's
    // batteryUniqueCode has to match.
    std::vector<Json> configs{Json{{"uniqueCode", "OSV1"}, {"batteryId", "Garage"}}};
    // The rules live here across passes because the evaluator writes into them: lastTriggeredDate
    // for a daily rule, isActive for a once rule.
    Json rules = Json::array();
    // The clock stands still until a test moves it. Starting at nine in the morning leaves room to
    // add an hour without changing the date.
    QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(9, 0));

    // One pass with the reading `value` under `sensor`; the firings, in order.
    std::vector<RuleFiring> pass(Json value, const char* sensor = "state_of_charge",
                                 bool* changed = nullptr) {
        // The last field marks the reading as fresh; a kept reading of a failed poll has false
        // there. The reading holds this one sensor, so rules on other sensors find nothing in this
        // pass.
        std::vector<BatteryReading> readings{
            {QString(), QStringLiteral("OSV1"), Json{{sensor, value}}, true}};
        // The evaluator gets the readings and configs by pointer, so both must stay alive until
        // the loop below is done. The date text comes from the same `now`, which keeps the daily
        // check and the cooldown on one clock.
        evaluator.beginPass({&readings, &configs, now, RuleEvaluator::_ymd(now)});
        std::vector<RuleFiring> out;
        // One flag serves all rules of the pass. A rule that changes nothing must leave it alone:
        // in dailyAndOnce the daily rule sets it, and the voltage rule evaluated after it does not
        // clear it.
        bool anyChange = false;
        // The reference must not be const, since a copy would lose the date or the inactive mark
        // before the next pass.
        for (Json& element : rules) {
            QString error;
            if (auto f = evaluator.evaluate(element, &anyChange, &error))
                out.push_back(*f);
            // An error does not fail the test here, it goes to the test log;
            // unreadableElementIsAnError therefore calls the evaluator itself.
            if (!error.isEmpty())
                qWarning("%s", qPrintable(error));
        }
        // Overwrites the caller's flag with the result of this pass alone, so a true from an
        // earlier call does not linger.
        if (changed)
            *changed = anyChange;
        return out;
    }
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. Each test
// builds its own evaluator, so no last value, cooldown or id passes from one test or row to
// another.
class TestRuleEvaluation : public QObject {
    Q_OBJECT
private slots:
    // The rows fix both edges of a crossing. A rise counts when the value before is below the
    // threshold and the value after is at or above it; a fall counts when the value before is
    // above and the value after is at or below.
    void crossings_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("fires");
        // Reaching the threshold exactly is enough: 79.5 is below 80 and 80.0 is no longer below
        // it.
        QTest::newRow("charge rises through") << "charge" << 80.0 << 79.5 << 80.0 << true;
        // A value that already sat on the threshold has crossed it, so 80.0 to 80.5 is no new
        // crossing.
        QTest::newRow("charge already above") << "charge" << 80.0 << 80.0 << 80.5 << false;
        QTest::newRow("charge falling") << "charge" << 80.0 << 81.0 << 79.0 << false;
        QTest::newRow("any falls through") << "any" << 20.0 << 20.5 << 20.0 << true;
        // Despite its name, "any" does not react to a rise: 19 to 21 passes 20 upwards and stays
        // silent.
        QTest::newRow("any rising") << "any" << 20.0 << 19.0 << 21.0 << false;
        QTest::newRow("discharge falls through") << "discharge" << 20.0 << 25.0 << 15.0 << true;
        QTest::newRow("discharge stays below") << "discharge" << 20.0 << 15.0 << 10.0 << false;
    }
    void crossings() {
        QFETCH(QString, trigger);
        QFETCH(double, threshold);
        QFETCH(double, before);
        QFETCH(double, after);
        QFETCH(bool, fires);
        Passes p;
        // qPrintable points into a temporary that lives until the end of this statement, which is
        // long enough because the Json keeps its own copy of the text.
        p.rules.push_back(rule(qPrintable(trigger), threshold));
        QVERIFY(p.pass(before).empty()); // first sight never fires
        p.now = p.now.addSecs(10);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(p.pass(after).size(), size_t(fires ? 1 : 0));
    }

    // 10 is already below 50, but without a previous value there is no crossing. The reading is
    // still recorded, under battery code and then sensor, so that the next pass has something to
    // compare with.
    void firstSightNeverFires() {
        Passes p;
        p.rules.push_back(rule("any", 50));
        QVERIFY(p.pass(10).empty());
        QCOMPARE(
            p.evaluator.lastValues().value(QStringLiteral("OSV1")).value(QStringLiteral("state_of_charge")),
            10.0);
    }

    void sharedCooldownAndIds() {
        Passes p;
        // Both "any" rules get the key ending in _0 for this battery and sensor, whatever their
        // thresholds, while the charge rule gets the key ending in _1.
        p.rules.push_back(rule("any", 50));
        p.rules.push_back(rule("any", 20));
        p.rules.push_back(rule("charge", 5)); // another trigger, another key
        p.pass(60);
        // 60 to 10 falls through 50 and through 20. The first rule fires and starts the cooldown,
        // which then holds back the second within the same pass.
        auto fired = p.pass(10);
        QCOMPARE(fired.size(), size_t(1)); // the 20 rule shares the 50 rule's key and cooldown
        QCOMPARE(fired[0].id, 0);
        QCOMPARE(fired[0].ruleKey, QStringLiteral("OSV1_state_of_charge_0"));
        QCOMPARE(fired[0].payload, QStringLiteral(R"({"ruleKey":"OSV1_state_of_charge_0"})"));

        // Within the cooldown nothing of that key fires again; the charge rule has its own key.
        // Ids go on over the passes.
        p.now = p.now.addSecs(100);
        // Brings the value back above both thresholds so that the next fall is a real crossing.
        // The charge rule stays quiet, because 10 was already above its 5.
        p.pass(60);
        p.now = p.now.addSecs(100);
        // 200 s after the firing, 60 to 1 crosses 50 and 20 again, so the cooldown is what keeps
        // this pass empty.
        QVERIFY(p.pass(1).empty());
        // Now 501 s have gone by since the firing, but 1 to 1 is no crossing, so the end of a
        // cooldown does not bring up a missed alert.
        p.now = p.now.addSecs(301);
        p.pass(1);
        // 1 to 60 rises through 5, the first firing of the charge key. It takes id 1, as ids are
        // counted over all keys together.
        fired = p.pass(60);
        QCOMPARE(fired.size(), size_t(1));
        QCOMPARE(fired[0].ruleKey, QStringLiteral("OSV1_state_of_charge_1"));
        QCOMPARE(fired[0].id, 1);
        p.now = p.now.addSecs(301);
        // 60 to 3 falls through 50 and 20 with the old cooldown over, and again the two rules give
        // one notification.
        fired = p.pass(3);
        QCOMPARE(fired.size(), size_t(1));
        QCOMPARE(fired[0].id, 2);
    }

    // Two rules firing in one pass are notifications 0 and 1; the next pass goes on counting, so
    // that no alert takes the place of an earlier one.
    void idsOverTheRun() {
        Passes p;
        p.rules.push_back(rule("any", 50));
        // A different sensor means a different key, so the shared cooldown does not swallow the
        // second firing of the pass.
        p.rules.push_back(rule("any", 50, "always", "total_voltage"));
        // Puts both sensors into one reading, which Passes::pass cannot do; that is why this test
        // drives beginPass and evaluate itself.
        auto reading = [](int v) {
            return std::vector<BatteryReading>{{QString(), QStringLiteral("OSV1"),
                                                Json{{"state_of_charge", v}, {"total_voltage", v}}, true}};
        };
        const auto high = reading(60), low = reading(40);
        auto run = [&](const std::vector<BatteryReading>& readings) {
            p.evaluator.beginPass({&readings, &p.configs, p.now, RuleEvaluator::_ymd(p.now)});
            // Ids are gathered in rule order, so the comparisons below also check that numbers are
            // given out in the order of evaluation.
            std::vector<int> ids;
            bool changed = false;
            QString error;
            for (Json& element : p.rules)
                if (auto f = p.evaluator.evaluate(element, &changed, &error))
                    ids.push_back(f->id);
            return ids;
        };
        run(high);
        // The inner parentheses keep the comma of the braced list from splitting the macro
        // argument.
        QCOMPARE(run(low), (std::vector<int>{0, 1}));
        p.now = p.now.addSecs(301);
        // Going up fires nothing for "any" rules; it only sets the previous value to 60 for the
        // next fall.
        run(high);
        p.now = p.now.addSecs(301);
        QCOMPARE(run(low), (std::vector<int>{2, 3}));
    }

    // The charge rule, evaluated first, records 45; the any rule must still compare with 55.
    void bothTriggersSeeTheSamePrevious() {
        Passes q;
        q.rules.push_back(rule("charge", 50));
        q.rules.push_back(rule("any", 50));
        q.pass(55);
        // The fall from 55 to 45 crosses 50 once, for the any rule. Had the 45 stored by the first
        // rule been used as the previous value, 45 to 45 would give no firing at all.
        QCOMPARE(q.pass(45).size(), size_t(1));
    }

    void dailyAndOnce() {
        Passes p;
        p.rules.push_back(rule("any", 50, "daily"));
        p.rules.push_back(rule("any", 30, "once", "total_voltage"));
        p.pass(60);
        // This reading has no state_of_charge, and the 60 recorded for it just before must
        // survive, because the next pass compares 40 with it.
        p.pass(60, "total_voltage");
        bool changed = false;
        QCOMPARE(p.pass(40, "state_of_charge", &changed).size(), size_t(1));
        // True tells the caller that a rule element was modified, here by the date written into
        // the daily rule.
        QVERIFY(changed);
        QCOMPARE(QString::fromStdString(p.rules[0]["lastTriggeredDate"].get<std::string>()),
                 QStringLiteral("2026-03-07"));
        // Later the same day, past the cooldown: the stored date holds it back.
        p.now = p.now.addSecs(3600);
        // Lifts the value above 50 again, so the fall that follows is a crossing and the date is
        // the one thing left to stop it.
        p.pass(60);
        QVERIFY(p.pass(40).empty());
        // The next day it fires again.
        p.now = p.now.addDays(1);
        // The date is now 2026-03-08, which differs from the stored 2026-03-07.
        p.pass(60);
        QCOMPARE(p.pass(40).size(), size_t(1));

        // The previous total_voltage is still the 60 from the start of the test, as the passes
        // since then had no voltage; 60 to 20 falls through 30.
        QCOMPARE(p.pass(20, "total_voltage", &changed).size(), size_t(1));
        QVERIFY(changed);
        // A once rule is kept in the list and switched off, not removed, so the positions of the
        // other rules do not shift.
        QVERIFY(p.rules[1]["isActive"] == Json(false));
        // 400 s is past the cooldown, which leaves isActive as the reason for the silence.
        p.now = p.now.addSecs(400);
        p.pass(60, "total_voltage");
        QVERIFY(p.pass(20, "total_voltage").empty());
    }

    // Units and decimals follow the sensor: one decimal for charge, pack voltage and temperature,
    // three for cell voltages and their delta. 7.26 becomes 7.3% and 2.91 becomes 2.910V.
    void texts_data() {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<double>("reading");
        QTest::addColumn<QString>("body");
        QTest::newRow("soc") << "state_of_charge" << 7.26 << "State Of Charge is 7.3%";
        QTest::newRow("voltage has its unit") << "total_voltage" << 52.14 << "Total Voltage is 52.1V";
        QTest::newRow("cell to the millivolt") << "cell_voltage_7" << 2.91 << "Cell Voltage 7 is 2.910V";
        QTest::newRow("delta to the millivolt")
            << "delta_cell_voltage" << 0.01 << "Delta Cell Voltage is 0.010V";
        QTest::newRow("temperature") << "power_tube_temperature" << 5.04 << "Power Tube Temperature is 5.0°C";
        // Here the rule stores the display label instead of the sensor key, and it has to find the
        // same reading as a rule with the key.
        QTest::newRow("old label rule") << "Cell Voltage 3" << 2.91 << "Cell Voltage 3 is 2.910V";
    }
    void texts() {
        QFETCH(QString, sensor);
        QFETCH(double, reading);
        QFETCH(QString, body);
        Passes p;
        // The bytes are held in named variables because the plain pointers taken from them are
        // used in later statements.
        const QByteArray s = sensor.toUtf8();
        // The rule below gets the sensor as written in the row, while the reading is stored under
        // this key, so a label rule passes only if the evaluator maps the label the same way.
        const QString key = RuleEvaluator::_sensorKey(sensor);
        const QByteArray k = key.toUtf8();
        // The threshold lies just above the tested reading and the first pass a full unit above
        // it. For 7.26 the values go from 8.26 to 7.26, through 7.27.
        p.rules.push_back(rule("any", reading + 0.01, "always", s.constData()));
        p.pass(reading + 1, k.constData());
        const auto fired = p.pass(reading, k.constData());
        QCOMPARE(fired.size(), size_t(1));
        QCOMPARE(fired[0].title, QStringLiteral("Battery Garage Notification Alert"));
        // With a single cell in the reading the body has no lowest and highest part; the rows of
        // passes_data show it with several cells.
        QCOMPARE(fired[0].body, body);
    }

    void titleFallsBackToTheCode() {
        Passes p;
        // Without a batteryId the title has no name to show and takes the code.
        p.configs = {Json{{"uniqueCode", "OSV1"}}};
        p.rules.push_back(rule("any", 50));
        p.pass(60);
        QCOMPARE(p.pass(40)[0].title, QStringLiteral("Battery OSV1 Notification Alert"));
    }

    // Whatever the screens show as not reported is no reading: it neither fires nor becomes the
    // previous value of the next pass.
    void unreportedNeverFires_data() {
        // The marker is JSON text, so that each row keeps its own type after parsing: null, whole
        // number, fractional number or string.
        QTest::addColumn<QString>("marker");
        QTest::newRow("null (a nan word)") << "null";
        QTest::newRow("sentinel whole") << "2147483647";
        QTest::newRow("sentinel fractional") << "2147483647.0";
        QTest::newRow("sentinel with a fraction") << "2147483647.25";
        QTest::newRow("nan as text") << R"("nan")";
    }
    void unreportedNeverFires() {
        QFETCH(QString, marker);
        Passes p;
        // One rule for each direction, so a marker mistaken for a value would show on the way in
        // (charge) or on the way back (any).
        p.rules.push_back(rule("any", 20));
        p.rules.push_back(rule("charge", 20));
        p.pass(10);
        // Read as a number, the large marker would be a rise from 10 through 20 and fire the
        // charge rule.
        QVERIFY(p.pass(parseJson(marker)).empty());
        QCOMPARE(
            p.evaluator.lastValues().value(QStringLiteral("OSV1")).value(QStringLiteral("state_of_charge")),
            10.0);
        // The second marker in a row checks that the first did not leave anything behind to
        // compare with.
        QVERIFY(p.pass(parseJson(marker)).empty());
        // Back from the marker: compared with the last real reading, 10, not with the marker.
        QVERIFY(p.pass(15).empty());
        // 15 to 25 rises through 20, which shows that the rules still work after the markers. The
        // key ends in _1, so it is the charge rule that fired.
        const auto fired = p.pass(25);
        QCOMPARE(fired.size(), size_t(1));
        QCOMPARE(fired[0].ruleKey, QStringLiteral("OSV1_state_of_charge_1"));
    }

    // Each row is a readable element with one reason to be passed over; none of them is an error
    // case.
    void skipsWhatCannotBeFound_data() {
        QTest::addColumn<QString>("element");
        QTest::newRow("inactive") << R"({"batteryUniqueCode":"OSV1","isActive":false,"thresholdValue":50})";
        QTest::newRow("unknown battery") << R"({"batteryUniqueCode":"OSV9","thresholdValue":50})";
        QTest::newRow("sensor absent")
            << R"({"batteryUniqueCode":"OSV1","sensorType":"current","thresholdValue":50})";
    }
    void skipsWhatCannotBeFound() {
        QFETCH(QString, element);
        Passes p;
        p.rules.push_back(parseJson(element));
        // 60 and then 40 would fall through the threshold of 50 if the rule were matched with this
        // reading.
        p.pass(60);
        QVERIFY(p.pass(40).empty());
    }

    void unreadableElementIsAnError() {
        Passes p;
        // A number where the code should be text makes the element unreadable.
        p.rules.push_back(Json{{"batteryUniqueCode", 5}});
        std::vector<BatteryReading> readings{
            {QString(), QStringLiteral("OSV1"), Json{{"state_of_charge", 1}}, true}};
        p.evaluator.beginPass({&readings, &p.configs, p.now, RuleEvaluator::_ymd(p.now)});
        bool changed = false;
        QString error;
        // The failure comes back as an empty result together with an error text; no exception
        // leaves evaluate, so a caller can go on with the next rule.
        QVERIFY(!p.evaluator.evaluate(p.rules[0], &changed, &error));
        QVERIFY(!error.isEmpty());
    }

    // Passes of readings per battery → the notifications they raise, as "<pass> #<id> <battery
    // name>: <body>". Two batteries: "a" is ALPHA named Alpha, "b" is BRAVO named Bravo. A pass
    // gives the configuration order ("configs", [a, b] unless said) and the readings in position
    // order as [config id, values, flag]: the flag "stale" is a failed poll's kept reading,
    // "code:X" a reading polled for code X. "t" is the pass's time in seconds from the start
    // (10 s after the pass before unless said).
    void passes_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("passes");
        QTest::addColumn<QStringList>("notifications");
        // The threshold of 62.5 lies between Alpha's 59 and Bravo's 66, so taking one battery's
        // reading for the other's would look like a crossing.
        const QString bravoSoc = QStringLiteral(
            R"([{"batteryUniqueCode":"BRAVO","stateTrigger":"any","sensorType":"state_of_charge","thresholdValue":62.5}])");
        // In pass 1 the configuration order is swapped while the readings keep their old
        // positions, so matching by position would give Bravo the 59. The real fall, 66 to 61,
        // comes in pass 3.
        QTest::newRow("reorder after a failed poll reads no other battery")
            << bravoSoc << R"([{"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":66}]]},
                   {"configs":["b","a"],"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":66},"stale"]]},
                   {"configs":["b","a"],"readings":[["b",{"state_of_charge":66},"stale"],["a",{"state_of_charge":59}]]},
                   {"configs":["b","a"],"readings":[["b",{"state_of_charge":61}],["a",{"state_of_charge":58}]]}])"
            << QStringList{QStringLiteral("3 #0 Bravo: State Of Charge is 61.0%")};
        // The stale 60 must neither fire nor be recorded. If it were stored, pass 2 would compare
        // 62 with 60 and miss the fall from 66.
        QTest::newRow("a failed poll's kept reading never fires")
            << bravoSoc << R"([{"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":66}]]},
                   {"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":60},"stale"]]},
                   {"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":62}]]}])"
            << QStringList{QStringLiteral("2 #0 Bravo: State Of Charge is 62.0%")};
        // The config id still fits but the code does not, so the 60 of pass 1 is ignored. Pass 2
        // brings the same 60 under the right code and fires against 66.
        QTest::newRow("a reading polled for the code before an edit")
            << bravoSoc << R"([{"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":66}]]},
                   {"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":60},"code:OLD"]]},
                   {"readings":[["a",{"state_of_charge":59}],["b",{"state_of_charge":60}]]}])"
            << QStringList{QStringLiteral("2 #0 Bravo: State Of Charge is 60.0%")};
        // Taken as a value, the marker would rise through 0.05 in pass 1 and fall back through it
        // in pass 3, firing one rule each way.
        QTest::newRow("marker there and back fires nothing")
            << R"([{"batteryUniqueCode":"ALPHA","stateTrigger":"charge","sensorType":"delta_cell_voltage","thresholdValue":0.05},
                   {"batteryUniqueCode":"ALPHA","stateTrigger":"any","sensorType":"delta_cell_voltage","thresholdValue":0.05}])"
            << R"([{"readings":[["a",{"delta_cell_voltage":0.010}]]},
                   {"readings":[["a",{"delta_cell_voltage":2147483647.0}]]},
                   {"readings":[["a",{"delta_cell_voltage":2147483647}]]},
                   {"readings":[["a",{"delta_cell_voltage":0.010}]]}])"
            << QStringList{};
        // These rules have no stateTrigger and fire on a fall, as "any" does. The cooldown belongs
        // to a battery's key, so Bravo fires 10 s after Alpha and takes the next id.
        QTest::newRow("every alert is a notification of its own")
            << R"([{"batteryUniqueCode":"ALPHA","sensorType":"state_of_charge","thresholdValue":50},
                   {"batteryUniqueCode":"BRAVO","sensorType":"state_of_charge","thresholdValue":50}])"
            << R"([{"readings":[["a",{"state_of_charge":60}],["b",{"state_of_charge":60}]]},
                   {"readings":[["a",{"state_of_charge":40}],["b",{"state_of_charge":60}]]},
                   {"readings":[["a",{"state_of_charge":40}],["b",{"state_of_charge":40}]]}])"
            << QStringList{QStringLiteral("1 #0 Alpha: State Of Charge is 40.0%"),
                           QStringLiteral("2 #1 Bravo: State Of Charge is 40.0%")};
        // The firing at 10 lies in the future once the clock reads -3590, and it no longer blocks,
        // so 60 to 41 fires and a new cooldown starts there. At -3570 only 20 s have passed and 42
        // is held back; at -3270 it is 320 s and 43 fires.
        QTest::newRow("clock set back restarts the cooldown")
            << R"([{"batteryUniqueCode":"ALPHA","sensorType":"state_of_charge","thresholdValue":50}])"
            << R"([{"t":0,"readings":[["a",{"state_of_charge":60}]]},
                   {"t":10,"readings":[["a",{"state_of_charge":40}]]},
                   {"t":20,"readings":[["a",{"state_of_charge":60}]]},
                   {"t":-3590,"readings":[["a",{"state_of_charge":41}]]},
                   {"t":-3580,"readings":[["a",{"state_of_charge":60}]]},
                   {"t":-3570,"readings":[["a",{"state_of_charge":42}]]},
                   {"t":-3280,"readings":[["a",{"state_of_charge":60}]]},
                   {"t":-3270,"readings":[["a",{"state_of_charge":43}]]}])"
            << QStringList{QStringLiteral("1 #0 Alpha: State Of Charge is 40.0%"),
                           QStringLiteral("3 #1 Alpha: State Of Charge is 41.0%"),
                           QStringLiteral("7 #2 Alpha: State Of Charge is 43.0%")};
        // Cell 3 holds the marker and cell 5 lies beyond the cell_count of 4, so neither is named.
        // Among 3.31, 3.3 and 3.305 the lowest is cell 2 and the highest cell 1.
        QTest::newRow("a cell rule names the lowest and the highest cell")
            << R"([{"batteryUniqueCode":"ALPHA","sensorType":"delta_cell_voltage","thresholdValue":0.02}])"
            << R"([{"readings":[["a",{"delta_cell_voltage":0.03}]]},
                   {"readings":[["a",{"delta_cell_voltage":0.01,"cell_count":4,"cell_voltage_1":3.31,"cell_voltage_2":3.3,
                                      "cell_voltage_3":2147483647.0,"cell_voltage_4":3.305,"cell_voltage_5":0.0}]]}])"
            << QStringList{QStringLiteral("1 #0 Alpha: Delta Cell Voltage is 0.010V (lowest: cell 2 at "
                                          "3.300V, highest: cell 1 at 3.310V)")};
        // The blanks and the line break around the message are trimmed, but its markup stays as
        // plain text. The cells are named here without a cell_count in the reading.
        QTest::newRow("the rule's own message is the second line")
            << R"([{"batteryUniqueCode":"BRAVO","sensorType":"cell_voltage_2","thresholdValue":3.0,
                    "customMessage":"  Check the <b>shed</b> fuse\n"}])"
            << R"([{"readings":[["b",{"cell_voltage_1":3.1,"cell_voltage_2":3.2}]]},
                   {"readings":[["b",{"cell_voltage_1":3.1,"cell_voltage_2":2.95}]]}])"
            << QStringList{
                   QStringLiteral("1 #0 Bravo: Cell Voltage 2 is 2.950V (lowest: cell 2 at 2.950V, highest: "
                                  "cell 1 at 3.100V)\nCheck the <b>shed</b> fuse")};
    }
    void passes() {
        QFETCH(QString, rules);
        QFETCH(QString, passes);
        QFETCH(QStringList, notifications);
        // The names must be single words that differ from the codes: the title is split at blanks
        // below, and a code in place of a name has to show up.
        const std::map<std::string, Json> configById{
            {"a", Json{{"id", "a"}, {"uniqueCode", "ALPHA"}, {"batteryId", "Alpha"}}},
            {"b", Json{{"id", "b"}, {"uniqueCode", "BRAVO"}, {"batteryId", "Bravo"}}}};
        RuleEvaluator evaluator;
        // Parsed once for all passes, since evaluate may write into the elements and later passes
        // must see that.
        Json elements = parseJson(rules);
        const Json list = parseJson(passes);
        // Stops on a row whose JSON does not parse to lists; otherwise the loop could run over
        // nothing and a row that expects no notification would pass.
        QVERIFY(elements.is_array() && list.is_array());
        const QDateTime start(QDate(2026, 3, 7), QTime(9, 0));
        // Starting at -10 puts the first pass at 0 when it gives no time.
        qint64 t = -10;
        QStringList shown;
        for (std::size_t n = 0; n < list.size(); ++n) {
            const Json& pass = list[n];
            // A given time also becomes the base for the passes after it.
            t = pass.contains("t") ? pass["t"].get<qint64>() : t + 10;
            std::vector<Json> configs;
            for (const Json& id : pass.value("configs", Json::array({"a", "b"})))
                configs.push_back(configById.at(id.get<std::string>()));
            std::vector<BatteryReading> readings;
            for (const Json& r : pass["readings"]) {
                const QString id = jsonString(r[0]);
                const QString flag = r.size() > 2 ? jsonString(r[2]) : QString();
                // The code is the battery's own unless the flag replaces it, while the id stays
                // the same; this is how a reading from before an edit of the code looks.
                QString code = jsonString(configById.at(r[0].get<std::string>())["uniqueCode"]);
                if (flag.startsWith(QLatin1String("code:")))
                    code = flag.mid(5);
                readings.push_back({id, code, r[1], flag != QLatin1String("stale")});
            }
            const QDateTime now = start.addSecs(t);
            evaluator.beginPass({&readings, &configs, now, RuleEvaluator::_ymd(now)});
            for (Json& element : elements) {
                bool changed = false;
                QString error;
                const auto f = evaluator.evaluate(element, &changed, &error);
                QVERIFY2(error.isEmpty(), qPrintable(error));
                if (!f)
                    continue;
                // Takes the second word of "Battery Alpha Notification Alert".
                const QString name = f->title.section(QLatin1Char(' '), 1, 1);
                // Rebuilds the whole title from that word, so a change in the rest of the wording
                // is noticed too.
                QCOMPARE(f->title, QStringLiteral("Battery ") + name + QStringLiteral(" Notification Alert"));
                // Name and body go into one arg call, which fills both places at once, so a
                // percent sign in the body, as in "61.0%", cannot be taken for a place mark.
                shown << QStringLiteral("%1 #%2 %3: %4").arg(n).arg(f->id).arg(name, f->body);
            }
        }
        // Comparing the complete list after the last pass catches missing, additional and
        // misordered notifications alike.
        QCOMPARE(shown, notifications);
    }

    // Month and day are padded to two digits but the year is not: year 987 gives "987-01-05".
    // Stored dates are compared with this form, so it must not change.
    void ymd() {
        QCOMPARE(RuleEvaluator::_ymd(QDateTime(QDate(987, 1, 5), QTime(0, 0))), QStringLiteral("987-01-05"));
        QCOMPARE(RuleEvaluator::_ymd(QDateTime(QDate(2026, 12, 15), QTime(23, 59))),
                 QStringLiteral("2026-12-15"));
    }
};

// Gives the tests a core application object without any GUI, so they need no display.
QTEST_GUILESS_MAIN(TestRuleEvaluation)
#include "test_rule_evaluation.moc"

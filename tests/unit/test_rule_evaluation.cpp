// When an alert rule fires: crossings, the shared cooldown, daily and once rules, the texts of
// the notification, and readings that are no real readings.
#include "core/rule_evaluation.h"

#include <QTest>

using namespace ostreva;

namespace {

// Builds a rule as it would be stored. isActive is left out on purpose of the tests below: rules
// built this way do fire, so a missing flag counts as active.
Json rule(const char* trigger, double threshold, const char* recurrence = "always",
          const char* sensor = "state_of_charge", const char* code = "OSV1") {
    return Json{{"batteryUniqueCode", code}, {"stateTrigger", trigger}, {"sensorType", sensor},
                {"thresholdValue", threshold}, {"recurrence", recurrence}};
}

// Runs passes over one battery "OSV1" named "Garage".
struct Passes {
    // Lives as long as the struct because it carries the previous values and the cooldowns from
    // pass to pass; a fresh evaluator would treat each reading as a first sight.
    RuleEvaluator evaluator;
    std::vector<Json> configs{Json{{"uniqueCode", "OSV1"}, {"batteryId", "Garage"}}};
    // Evaluation writes into these elements, for example the date of a daily rule, so later passes
    // see what earlier ones stored.
    Json rules = Json::array();
    // A fixed clock that tests move by hand, so cooldowns and day changes need no waiting.
    QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(9, 0));

    // One pass with the reading `value` under `sensor`; the firings, in order.
    std::vector<RuleFiring> pass(double value, const char* sensor = "state_of_charge", bool absent = false,
                                 bool* changed = nullptr) {
        // Readings, absent keys and configurations belong together by position: entry 0 of each
        // describes OSV1.
        std::vector<SensorMap> readings{Json{{sensor, value}}};
        std::vector<QSet<QString>> absentKeys(1);
        if (absent)
            absentKeys[0].insert(QString::fromLatin1(sensor));
        // The evaluator is given pointers to these local vectors, so the rules have to be
        // evaluated before this function returns. The next pass hands over new ones.
        evaluator.beginPass({&readings, &absentKeys, &configs, now, RuleEvaluator::_ymd(now)});
        std::vector<RuleFiring> out;
        bool anyChange = false;
        // The reference must not be const, since a firing rule may be changed in place.
        for (Json& element : rules) {
            QString error;
            if (auto f = evaluator.evaluate(element, &anyChange, &error))
                out.push_back(*f);
            // An error is printed but does not fail the test; a test that cares about errors calls
            // the evaluator itself.
            if (!error.isEmpty())
                qWarning("%s", qPrintable(error));
        }
        // Holds the result of this pass alone: an earlier true is overwritten, not kept.
        if (changed)
            *changed = anyChange;
        return out;
    }
};

} // namespace

class TestRuleEvaluation : public QObject {
    Q_OBJECT
private slots:
    void crossings_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("fires");
        // Charge needs a previous value below the threshold and a new one at or above it: 79.5 to
        // 80 fires, while 80 to 80.5 does not because the threshold was already reached.
        QTest::newRow("charge rises through") << "charge" << 80.0 << 79.5 << 80.0 << true;
        QTest::newRow("charge already above") << "charge" << 80.0 << 80.0 << 80.5 << false;
        QTest::newRow("charge falling") << "charge" << 80.0 << 81.0 << 79.0 << false;
        // Here any does not mean both directions. It fires on a fall from above the threshold to
        // it or below, 20.5 to 20, and the rise from 19 to 21 stays silent.
        QTest::newRow("any falls through") << "any" << 20.0 << 20.5 << 20.0 << true;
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
        p.rules.push_back(rule(qPrintable(trigger), threshold));
        QVERIFY(p.pass(before).empty()); // first sight never fires
        p.now = p.now.addSecs(10);
        QCOMPARE(p.pass(after).size(), size_t(fires ? 1 : 0));
    }

    void firstSightNeverFires() {
        Passes p;
        p.rules.push_back(rule("any", 50));
        QVERIFY(p.pass(10).empty());
        // The value is recorded although nothing fired; without that the next pass would have
        // nothing to compare with.
        QCOMPARE(p.evaluator.lastValues().value(QStringLiteral("OSV1")).value(QStringLiteral("state_of_charge")), 10.0);
    }

    void sharedCooldownAndIds() {
        Passes p;
        p.rules.push_back(rule("any", 50));
        p.rules.push_back(rule("any", 20));
        p.rules.push_back(rule("charge", 5)); // another trigger, another key
        // Falling from 60 to 10 crosses both 50 and 20, but the two rules have the same battery,
        // sensor and trigger and so the same key. The rule listed first fires and starts the
        // cooldown that silences the second.
        p.pass(60);
        auto fired = p.pass(10);
        QCOMPARE(fired.size(), size_t(1)); // the 20 rule shares the 50 rule's key and cooldown
        QCOMPARE(fired[0].id, 0);
        QCOMPARE(fired[0].ruleKey, QStringLiteral("OSV1_state_of_charge_0"));
        QCOMPARE(fired[0].payload, QStringLiteral(R"({"ruleKey":"OSV1_state_of_charge_0"})"));

        // Within the cooldown nothing of that key fires again; the charge rule has its own key and
        // both firings of one pass are numbered from 0.
        p.now = p.now.addSecs(100);
        p.pass(60);
        p.now = p.now.addSecs(100);
        // 200 seconds after the first firing the fall from 60 to 1 crosses both thresholds again
        // and is still held back.
        QVERIFY(p.pass(1).empty());
        p.now = p.now.addSecs(301);
        p.pass(1);
        // The rise from 1 to 60 crosses the charge threshold of 5. Its key ends in _1 where the
        // any rules end in _0, so their cooldown does not apply.
        fired = p.pass(60);
        QCOMPARE(fired.size(), size_t(1));
        QCOMPARE(fired[0].ruleKey, QStringLiteral("OSV1_state_of_charge_1"));
        QCOMPARE(fired[0].id, 0);
        p.now = p.now.addSecs(301);
        // By now 802 seconds have passed since key _0 last fired, so the fall from 60 to 3 fires
        // again, still once for the two rules.
        fired = p.pass(3);
        QCOMPARE(fired.size(), size_t(1));
        QCOMPARE(fired[0].id, 0);
    }

    // Two rules firing in one pass are notifications 0 and 1; the next pass counts from 0 again.
    void idsPerPass() {
        Passes p;
        p.rules.push_back(rule("any", 50));
        p.rules.push_back(rule("any", 50, "always", "total_voltage"));
        // Both sensors sit in one reading, which Passes::pass cannot build, so this test drives
        // the evaluator itself. Different sensors give different keys, and neither rule blocks the
        // other.
        std::vector<SensorMap> high{Json{{"state_of_charge", 60}, {"total_voltage", 60}}};
        std::vector<SensorMap> low{Json{{"state_of_charge", 40}, {"total_voltage", 40}}};
        auto run = [&](const std::vector<SensorMap>& readings) {
            // A null pointer in place of the absent keys means that no reading is marked as made
            // up.
            p.evaluator.beginPass({&readings, nullptr, &p.configs, p.now, RuleEvaluator::_ymd(p.now)});
            std::vector<int> ids;
            bool changed = false;
            QString error;
            for (Json& element : p.rules)
                if (auto f = p.evaluator.evaluate(element, &changed, &error))
                    ids.push_back(f->id);
            return ids;
        };
        run(high);
        QCOMPARE(run(low), (std::vector<int>{0, 1}));
        p.now = p.now.addSecs(301);
        run(high);
        p.now = p.now.addSecs(301);
        QCOMPARE(run(low), (std::vector<int>{0, 1}));
    }

    // The charge rule, evaluated first, records 45; the any rule must still compare with 55.
    void bothTriggersSeeTheSamePrevious() {
        Passes q;
        q.rules.push_back(rule("charge", 50));
        q.rules.push_back(rule("any", 50));
        q.pass(55);
        // If the charge rule's record were used, the any rule would compare 45 with 45 and miss
        // the fall through 50.
        QCOMPARE(q.pass(45).size(), size_t(1));
    }

    void dailyAndOnce() {
        Passes p;
        p.rules.push_back(rule("any", 50, "daily"));
        p.rules.push_back(rule("any", 30, "once", "total_voltage"));
        p.pass(60);
        // Each pass carries one sensor, so the rule for the other one finds no reading and is
        // skipped, and its previous value stays as it was.
        p.pass(60, "total_voltage");
        bool changed = false;
        // The reported change tells the caller that the rules were modified and need storing; here
        // the daily rule received its date.
        QCOMPARE(p.pass(40, "state_of_charge", false, &changed).size(), size_t(1));
        QVERIFY(changed);
        QCOMPARE(QString::fromStdString(p.rules[0]["lastTriggeredDate"].get<std::string>()), QStringLiteral("2026-03-07"));
        // Later the same day, past the cooldown: the stored date holds it back.
        p.now = p.now.addSecs(3600);
        p.pass(60);
        QVERIFY(p.pass(40).empty());
        // The next day it fires again.
        p.now = p.now.addDays(1);
        p.pass(60);
        QCOMPARE(p.pass(40).size(), size_t(1));

        // The previous total_voltage is still the 60 from the start, untouched by the passes in
        // between, so 20 falls through the threshold of 30.
        QCOMPARE(p.pass(20, "total_voltage", false, &changed).size(), size_t(1));
        QVERIFY(changed);
        // A once rule is switched off when it fires, not removed, so the same fall from 60 to 20
        // below finds it inactive.
        QVERIFY(p.rules[1]["isActive"] == Json(false));
        p.now = p.now.addSecs(400);
        p.pass(60, "total_voltage");
        QVERIFY(p.pass(20, "total_voltage").empty());
    }

    void texts_data() {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<double>("reading");
        QTest::addColumn<QString>("body");
        // The label is made from the key, with underscores as spaces and capitals on each word,
        // and the reading is rounded to one decimal: 7.26 gives 7.3.
        QTest::newRow("soc") << "state_of_charge" << 7.26 << "State Of Charge is 7.3%";
        QTest::newRow("voltage has its unit") << "total_voltage" << 52.14 << "Total Voltage is 52.1V";
        QTest::newRow("cell") << "cell_voltage_7" << 2.91 << "Cell Voltage 7 is 2.9V";
        QTest::newRow("temperature") << "power_tube_temperature" << 5.0 << "Power Tube Temperature is 5.0°C";
        // This rule stores a display label instead of a key; _sensorKey supplies the key under
        // which the reading is looked up.
        QTest::newRow("old label rule") << "Cell Voltage 3" << 2.91 << "Cell Voltage 3 is 2.9V";
    }
    void texts() {
        QFETCH(QString, sensor);
        QFETCH(double, reading);
        QFETCH(QString, body);
        Passes p;
        // The byte arrays need names, because the pointers from constData are valid only while the
        // arrays exist.
        const QByteArray s = sensor.toUtf8();
        const QString key = RuleEvaluator::_sensorKey(sensor);
        const QByteArray k = key.toUtf8();
        // The threshold lies just above the reading, so the two passes cross it for each row: for
        // 7.26 the value falls from 8.26 through 7.27.
        p.rules.push_back(rule("any", reading + 0.01, "always", s.constData()));
        p.pass(reading + 1, k.constData());
        const auto fired = p.pass(reading, k.constData());
        QCOMPARE(fired.size(), size_t(1));
        QCOMPARE(fired[0].title, QStringLiteral("Battery Garage Notification Alert"));
        QCOMPARE(fired[0].body, body);
    }

    void titleFallsBackToTheCode() {
        Passes p;
        p.configs = {Json{{"uniqueCode", "OSV1"}}};
        p.rules.push_back(rule("any", 50));
        p.pass(60);
        QCOMPARE(p.pass(40)[0].title, QStringLiteral("Battery OSV1 Notification Alert"));
    }

    // A "nan" word or sentinel made into 0 is no reading: it neither fires nor becomes the
    // previous value of the next pass.
    void madeUpZeroNeverFires() {
        Passes p;
        p.rules.push_back(rule("any", 20));
        p.pass(50);
        // Taken as real, a drop from 50 to 0 would cross the threshold of 20.
        QVERIFY(p.pass(0, "state_of_charge", true).empty());
        QCOMPARE(p.evaluator.lastValues().value(QStringLiteral("OSV1")).value(QStringLiteral("state_of_charge")), 50.0);
        // Fires because 50 is still the previous value. Had the 0 been recorded, going to 10 would
        // be a rise and this would stay silent.
        QCOMPARE(p.pass(10).size(), size_t(1));
    }

    void skipsWhatCannotBeFound_data() {
        QTest::addColumn<QString>("element");
        QTest::newRow("inactive") << R"({"batteryUniqueCode":"OSV1","isActive":false,"thresholdValue":50})";
        QTest::newRow("unknown battery") << R"({"batteryUniqueCode":"OSV9","thresholdValue":50})";
        QTest::newRow("sensor absent") << R"({"batteryUniqueCode":"OSV1","sensorType":"current","thresholdValue":50})";
    }
    void skipsWhatCannotBeFound() {
        QFETCH(QString, element);
        Passes p;
        p.rules.push_back(parseJson(element));
        // The fall from 60 to 40 passes the threshold of 50 used in the table, so silence is not
        // due to a missing crossing.
        p.pass(60);
        QVERIFY(p.pass(40).empty());
    }

    void unreadableElementIsAnError() {
        Passes p;
        // A number where the code should be text. The evaluator must report it through error and
        // return nothing, so that one bad element does not end the pass for the others.
        p.rules.push_back(Json{{"batteryUniqueCode", 5}});
        std::vector<SensorMap> readings{Json{{"state_of_charge", 1}}};
        p.evaluator.beginPass({&readings, nullptr, &p.configs, p.now, RuleEvaluator::_ymd(p.now)});
        bool changed = false;
        QString error;
        QVERIFY(!p.evaluator.evaluate(p.rules[0], &changed, &error));
        QVERIFY(!error.isEmpty());
    }

    void ymd() {
        // The year is written without padding while month and day get two digits. Daily rules
        // store their date in this form, so changing it would stop stored dates from matching.
        QCOMPARE(RuleEvaluator::_ymd(QDateTime(QDate(987, 1, 5), QTime(0, 0))), QStringLiteral("987-01-05"));
        QCOMPARE(RuleEvaluator::_ymd(QDateTime(QDate(2026, 12, 15), QTime(23, 59))), QStringLiteral("2026-12-15"));
    }
};

QTEST_GUILESS_MAIN(TestRuleEvaluation)
#include "test_rule_evaluation.moc"

/*
 * Checks how a raw reading is decoded, cleaned of values that were never reported, and turned into
 * text. A reading can lack a value through a nan word or through the marker 2147483647, and the
 * fleet, card and detail code each have their own cleaner and formatter for it. The tables run the
 * same awkward values through them, so a change meant for one screen shows up if it alters
 * another. Cleaners differ in use as well: the fleet one changes the map it is given, the other
 * two return a cleaned copy.
 */
#include "core/reading_rules.h"
#include "core/telemetry_rules.h"

#include "support/log_capture.h"

#include <QTest>

using namespace ostreva;

namespace {

Json json(const char* text) {
    return Json::parse(text);
}
QString dump(const Json& j) {
    return dumpJson(j);
}

} // namespace

// How each screen cleans and shows a reading; the variants differ on purpose.
class TestReadingRules : public QObject {
    Q_OBJECT
private slots:
    void fleetSentinels();
    void notReported_data();
    void notReported();
    void nanWordsDecodeAsNull();
    void madeUpReadings_data();
    void madeUpReadings();
    void cleanCardReading();
    void sentinelVariants_data();
    void sentinelVariants();
    void cardFormatValue_data();
    void cardFormatValue();
    void detailFormatValue_data();
    void detailFormatValue();
    void gridVoltage_data();
    void gridVoltage();
};

void TestReadingRules::fleetSentinels() {
    // Only a whole-number marker at the top level is replaced. The fraction in b, the text in d,
    // the neighbours c and f, the negative e and the nested h must survive.
    SensorMap map = json(R"({"a":2147483647,"b":2147483647.0,"c":2147483646,"d":"2147483647",)"
                         R"("e":-2147483647,"f":2147483648,"g":{"h":2147483647},"z":2147483647})");
    // Has to exist before the call, since it collects the lines logged while it is alive.
    LogCapture log;
    TelemetryClient::neutraliseSentinels(map, QStringLiteral("C9"));
    QCOMPARE(dump(map), QStringLiteral(R"({"a":null,"b":2147483647.0,"c":2147483646,"d":"2147483647",)"
                                       R"("e":-2147483647,"f":2147483648,"g":{"h":2147483647},"z":null})"));
    // One line per replaced key, in the order of the map, and none for the values left alone.
    QCOMPARE(log.lines(),
             (QStringList{QStringLiteral("[_fetch] Sanitized sentinel value for key 'a' in C9"),
                          QStringLiteral("[_fetch] Sanitized sentinel value for key 'z' in C9")}));
}

// Which keys of a reading hold no real value: a "nan" word (read as 0) or the not-available
// marker (made 0). The alert rules skip them.
// The one rule every screen shows and sums by.
void TestReadingRules::notReported_data() {
    QTest::addColumn<QString>("value"); // JSON
    QTest::addColumn<bool>("absent");
    QTest::newRow("null (a nan word)") << "null" << true;
    QTest::newRow("marker") << "2147483647" << true;
    QTest::newRow("marker as a fraction") << "2147483647.0" << true;
    // The whole part is what counts: 2147483647.9 cuts to the marker, while 2147483648 does not.
    QTest::newRow("marker's whole part") << "2147483647.9" << true;
    QTest::newRow("one below") << "2147483646" << false;
    QTest::newRow("one above") << "2147483648" << false;
    QTest::newRow("negative marker") << "-2147483647" << false;
    QTest::newRow("zero") << "0" << false;
    // Text is not matched, even when its digits are the marker's.
    QTest::newRow("marker as text") << "\"2147483647\"" << false;
    // A quoted nan is ordinary text here; only the bare word is decoded to null.
    QTest::newRow("text") << "\"nan\"" << false;
}

void TestReadingRules::notReported() {
    QFETCH(QString, value);
    QFETCH(bool, absent);
    // The value is placed into an object as raw JSON, so each row controls its exact type.
    const SensorMap m = parseJson(QStringLiteral("{\"v\":") + value + QStringLiteral("}"));
    QCOMPARE(readings::isNotReported(m.at("v")), absent);
    QCOMPARE(readings::notReported(m, "v"), absent);
    // A key that is not in the reading at all does not count as not reported; callers have to
    // treat that case on their own.
    QCOMPARE(readings::notReported(m, "missing"), false);
    if (absent)
        QVERIFY(!readings::reportedNumber(m, "v"));
    // Marking changes the map in place, so it works on a copy and leaves m as parsed.
    SensorMap marked = m;
    QSet<QString> keys;
    readings::markNotReported(marked, {}, &keys);
    // The map and the key set must agree with the single-value check above: a key is listed
    // exactly when its value becomes null.
    QCOMPARE(marked.at("v").is_null(), absent);
    QCOMPARE(keys.contains(QStringLiteral("v")), absent);
}

// A "nan" word in a reading is null, not 0: an unreported current is never a real 0 A.
void TestReadingRules::nanWordsDecodeAsNull() {
    // Bare nan words in either spelling are accepted although JSON does not know them, while
    // "nano" inside quotes stays untouched.
    const auto payload = TelemetryClient::decodeReading(
        QStringLiteral(R"({"sensor":{"current":NaN,"power":nan,"soc":50,"mode":"nano"},"ts":1})"));
    QVERIFY(payload);
    QCOMPARE(dump(payload->at("sensor")),
             QStringLiteral(R"({"current":null,"power":null,"soc":50,"mode":"nano"})"));
    // Replacing the word does not rescue a broken body: with the object left open there is no
    // result.
    QVERIFY(!TelemetryClient::decodeReading(QStringLiteral("{nan")));
}

// The method selects the shape of the body: 0 carries the values under "sensor", 1 has them at the
// top level. The last column lists the keys without a real value, whichever way they went missing.
void TestReadingRules::madeUpReadings_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("nan under sensor")
        << R"({"sensor":{"state_of_charge":NaN,"current":nan,"power":12},"ts":1})" << 0
        << QStringList{"current", "state_of_charge"};
    QTest::newRow("sentinel") << R"({"sensor":{"state_of_charge":2147483647,"current":3}})" << 0
                              << QStringList{"state_of_charge"};
    QTest::newRow("module flat") << R"({"state_of_charge":55,"total_voltage":nan})" << 1
                                 << QStringList{"total_voltage"};
    // The quoted word belongs to a text value, so no key is listed.
    QTest::newRow("nan inside a text is no reading's")
        << R"({"sensor":{"state_of_charge":50,"mode":"nan"}})" << 0 << QStringList();
    // A zero that was really sent must not be mistaken for a missing value.
    QTest::newRow("a real zero") << R"({"sensor":{"state_of_charge":0}})" << 0 << QStringList();
}

void TestReadingRules::madeUpReadings() {
    QFETCH(QString, body);
    QFETCH(int, method);
    QFETCH(QStringList, absent);
    const auto m = ConnectionMethod(method);
    // Works on the body text itself and starts the set of keys; the cleaner further down adds the
    // marker keys to the same set.
    QSet<QString> keys = TelemetryClient::nanKeys(body, m, QStringLiteral("C9"));
    const auto payload = TelemetryClient::decodePayload(body);
    QVERIFY(payload);
    auto unwrapped = TelemetryClient::unwrapSensorMap(*payload, m, QStringLiteral("C9"), body);
    // The map is used only after this check, since an unusable body has no reading to clean.
    QVERIFY(unwrapped.usable);
    LogCapture log;
    TelemetryClient::neutraliseSentinels(unwrapped.map, QStringLiteral("C9"), &lcFleet, &keys);
    // A QSet has no fixed order, so both lists are sorted before they are compared.
    QStringList got = keys.values();
    got.sort();
    absent.sort();
    QCOMPARE(got, absent);
}

// The card format is compact: decimals are dropped when the rounded value is whole, and the unit
// follows as given, without a space.
void TestReadingRules::cardFormatValue_data() {
    QTest::addColumn<QString>("value"); // JSON
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two decimals") << "53.1" << 2 << "V"
                                  << "53.10V";
    QTest::newRow("whole shortened") << "53.0" << 2 << "V"
                                     << "53V";
    // Rounding comes before shortening: 52.996 becomes 53.00, and only then is it seen to be
    // whole.
    QTest::newRow("rounds up to whole") << "52.996" << 2 << "V"
                                        << "53V";
    // -0.004 rounds to zero, and the minus sign must go with it so that the card does not show
    // -0V.
    QTest::newRow("tiny negative") << "-0.004" << 2 << "V"
                                   << "0V";
    QTest::newRow("negative") << "-12.345678" << 2 << "A"
                              << "-12.35A";
    QTest::newRow("zero decimals") << "229.6" << 0 << ""
                                   << "230";
    // A negative number of decimals is treated as 0, so 229.4 gives 229.
    QTest::newRow("negative decimals count as zero") << "229.4" << -3 << "W"
                                                     << "229W";
    QTest::newRow("integer") << "460" << 2 << "W"
                             << "460W";
    // Text gets no unit, so a placeholder does not turn into "--V".
    QTest::newRow("text") << "\"--\"" << 2 << "V"
                          << "--";
    QTest::newRow("not reported: null") << "null" << 2 << "V"
                                        << "\u2014";
    QTest::newRow("not reported: marker") << "2147483647" << 2 << "A"
                                          << "\u2014";
    QTest::newRow("not reported: marker as a fraction") << "2147483647.0" << 2 << "A"
                                                        << "\u2014";
}

void TestReadingRules::cardFormatValue() {
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    QCOMPARE(home::_formatValue(parseJson(value), decimals, unit), expected);
}

void TestReadingRules::cleanCardReading() {
    // Unlike the fleet cleaner, this one also replaces b, where the marker is written as a
    // fraction; the near values, the text and the negative number stay.
    const SensorMap in = parseJson(QStringLiteral(
        R"({"a":2147483647,"b":2147483647.0,"c":2147483646,"d":"2147483647","e":-2147483647})"));
    const SensorMap out = home::cleanCardReading(in);
    QCOMPARE(dumpJson(out),
             QStringLiteral(R"({"a":null,"b":null,"c":2147483646,"d":"2147483647","e":-2147483647})"));
    // A default Json is null, not an object; the card still gets an empty object to read from.
    QCOMPARE(dumpJson(home::cleanCardReading(Json())), QStringLiteral("{}"));
}

void TestReadingRules::gridVoltage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "230" << 230.0;
    // The unit is ignored, and the number in front of it is used.
    QTest::newRow("with unit") << "230 V" << 230.0;
    QTest::newRow("fraction") << "229.5" << 229.5;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters only") << "abc" << 0.0;
    // Two points make the text unreadable, which gives 0 and not the leading 2.3.
    QTest::newRow("two points") << "2.3.0" << 0.0;
}

void TestReadingRules::gridVoltage() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(readings::gridVoltageNumber(text), expected);
}

// One value through the three cleaners: what each reader keeps of it.
void TestReadingRules::sentinelVariants_data() {
    QTest::addColumn<QString>("value"); // JSON
    QTest::addColumn<QString>("fleet");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("detail");
    QTest::newRow("whole sentinel") << "2147483647"
                                    << "null"
                                    << "null"
                                    << "null";
    // Here the readers part: the fleet map keeps the fraction form, while the card and the detail
    // view compare the whole part and make it null.
    QTest::newRow("sentinel written as a fraction") << "2147483647.0"
                                                    << "2147483647.0"
                                                    << "null"
                                                    << "null";
    QTest::newRow("fractional part") << "2147483647.5"
                                     << "2147483647.5"
                                     << "null"
                                     << "null";
    QTest::newRow("one below") << "2147483646"
                               << "2147483646"
                               << "2147483646"
                               << "2147483646";
    QTest::newRow("one above") << "2147483648"
                               << "2147483648"
                               << "2147483648"
                               << "2147483648";
    QTest::newRow("negative") << "-2147483647"
                              << "-2147483647"
                              << "-2147483647"
                              << "-2147483647";
    QTest::newRow("text") << "\"2147483647\""
                          << "\"2147483647\""
                          << "\"2147483647\""
                          << "\"2147483647\"";
}

void TestReadingRules::sentinelVariants() {
    QFETCH(QString, value);
    QFETCH(QString, fleet);
    QFETCH(QString, card);
    QFETCH(QString, detail);
    const SensorMap in = parseJson(QStringLiteral("{\"v\":") + value + QStringLiteral("}"));
    // The fleet cleaner overwrites its argument, so it gets its own copy and the other two still
    // see the raw value.
    SensorMap fleetMap = in;
    {
        // The block limits the log capture to this one call, as the cleaner logs each value it
        // replaces.
        LogCapture log;
        TelemetryClient::neutraliseSentinels(fleetMap, QStringLiteral("C1"));
    }
    QCOMPARE(dump(fleetMap.at("v")), fleet);
    QCOMPARE(dump(home::cleanCardReading(in).at("v")), card);
    QCOMPARE(dump(detailview::cleanedReadings(in).at("v")), detail);
}

// Two results are expected per row because the two formatters differ in one case only: a value
// that is absent altogether.
void TestReadingRules::detailFormatValue_data() {
    QTest::addColumn<QString>("value"); // JSON, empty for an absent value
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedOrZero");
    // Absent means a null pointer, not a JSON null. One formatter shows two hyphens, the other the
    // number 0 with the requested decimals.
    QTest::newRow("absent") << "" << 2 << " V"
                            << "--"
                            << "0.00 V";
    // A value sent as null stays a dash in both, so an unreported value never appears as a real
    // 0.00.
    QTest::newRow("not reported: null") << "null" << 2 << " V"
                                        << "\u2014"
                                        << "\u2014";
    QTest::newRow("not reported: marker") << "2147483647" << 3 << " A"
                                          << "\u2014"
                                          << "\u2014";
    QTest::newRow("not reported: marker as a fraction") << "2147483647.0" << 1 << " °C"
                                                        << "\u2014"
                                                        << "\u2014";
    // Unlike on the cards, a whole number keeps its decimals here: 53.00, not 53. The space before
    // the unit is part of the unit text.
    QTest::newRow("whole keeps its decimals") << "53.0" << 2 << " V"
                                              << "53.00 V"
                                              << "53.00 V";
    QTest::newRow("three decimals") << "3.3" << 3 << " V"
                                    << "3.300 V"
                                    << "3.300 V";
    // The sign disappears here too, but the decimals stay: 0.00.
    QTest::newRow("tiny negative") << "-0.004" << 2 << " A"
                                   << "0.00 A"
                                   << "0.00 A";
    QTest::newRow("negative") << "-12.345" << 1 << " A"
                              << "-12.3 A"
                              << "-12.3 A";
    QTest::newRow("text without unit") << "\"off\"" << 2 << " V"
                                       << "off"
                                       << "off";
    QTest::newRow("other value as JSON") << "true" << 2 << " V"
                                         << "true"
                                         << "true";
}

void TestReadingRules::detailFormatValue() {
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    QFETCH(QString, expectedOrZero);
    // The parsed value needs a name of its own, because v points at it until the last comparison.
    const Json parsed = value.isEmpty() ? Json() : parseJson(value);
    // An empty column stands for an absent value and becomes a null pointer, which both formatters
    // must accept.
    const Json* v = value.isEmpty() ? nullptr : &parsed;
    QCOMPARE(detailview::formatValue(v, decimals, unit), expected);
    QCOMPARE(detailview::formatValueOrZero(v, decimals, unit), expectedOrZero);
}

// The core application is enough: the formatters return plain text and need no window or display.
QTEST_GUILESS_MAIN(TestReadingRules)
#include "test_reading_rules.moc"

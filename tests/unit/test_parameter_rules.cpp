/*
 * Checks the rules that take a battery's parameter set from its address to the texts and colours
 * on screen. The address comes from the battery's config, the body is unwrapped into a set, and
 * the set is then shown as grouped rows plus one row per cell resistance. Most checks are tables:
 * a _data slot lists inputs and expected results, and the slot of the same name runs once per row.
 * JSON inputs are kept as text, because the rules treat 280, 280.0, "280", null and an absent key
 * differently.
 */
#include "core/parameter_rules.h"

#include <QTest>

using namespace ostreva;
namespace pr = ostreva::parameterrules;

namespace {
Json json(const char* text) {
    return Json::parse(text);
}

// Both ends are included, so cells(1, 32) gives 32 keys; the list is empty when from is greater
// than to.
QStringList cells(int from, int to) {
    QStringList keys;
    for (int i = from; i <= to; ++i)
        keys << QStringLiteral("cell_resistance_%1").arg(i);
    return keys;
}
} // namespace

// The parameter view's address, payload, row and colour rules.
class TestParameterRules : public QObject {
    Q_OBJECT

private slots:
    // Method 0 asks the server and needs a code; method 1 asks a module directly and needs its
    // dnsUrl. The rows without an address leave out exactly what their method needs, or use
    // another method.
    void address_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected"); // empty: no address
        // The space in the code must be percent-encoded, or the query would not be a valid
        // address.
        QTest::newRow("server") << "http://127.0.0.1:9"
                                << R"({"connectionMethod":0,"uniqueCode":"AB 1"})"
                                << "http://127.0.0.1:9/para.php?token=Tk&unique_code=AB%201&refresh=42";
        QTest::newRow("method absent is server") << "http://h"
                                                 << R"({"uniqueCode":"C1"})"
                                                 << "http://h/para.php?token=Tk&unique_code=C1&refresh=42";
        // Only an empty code counts as missing. A single space is kept and encoded as %20, so
        // trimming it would turn this row into no address.
        QTest::newRow("code not trimmed") << "http://h"
                                          << R"({"connectionMethod":0,"uniqueCode":" "})"
                                          << "http://h/para.php?token=Tk&unique_code=%20&refresh=42";
        // The base is not checked here: with an empty one the result simply starts at the path.
        QTest::newRow("empty base has no host") << ""
                                                << R"({"connectionMethod":0,"uniqueCode":"C1"})"
                                                << "/para.php?token=Tk&unique_code=C1&refresh=42";
        QTest::newRow("server without code") << "http://h"
                                             << R"({"connectionMethod":0,"uniqueCode":""})"
                                             << "";
        // A dnsUrl without a scheme gets http, and its trailing slash goes before the path is
        // added. Neither the token nor the code is sent to a module.
        QTest::newRow("module no port") << ""
                                        << R"({"connectionMethod":1,"dnsUrl":"10.0.0.7/"})"
                                        << "http://10.0.0.7/data?refresh=42";
        // An existing scheme and port stay as they are, so https is not turned into http.
        QTest::newRow("module https kept") << ""
                                           << R"({"connectionMethod":1,"dnsUrl":"https://m.lan:81"})"
                                           << "https://m.lan:81/data?refresh=42";
        // Exactly one slash is removed: two at the end leave one, and the path adds its own, which
        // gives the double slash.
        QTest::newRow("module one slash removed") << ""
                                                  << R"({"connectionMethod":1,"dnsUrl":"http://m//"})"
                                                  << "http://m//data?refresh=42";
        QTest::newRow("module empty") << ""
                                      << R"({"connectionMethod":1,"dnsUrl":""})"
                                      << "";
        // A code does not stand in for the missing dnsUrl.
        QTest::newRow("module absent") << ""
                                       << R"({"connectionMethod":1,"uniqueCode":"C1"})"
                                       << "";
        // Both the code and the dnsUrl are given, so the refusal can come only from the method.
        QTest::newRow("other method") << "http://h"
                                      << R"({"connectionMethod":2,"uniqueCode":"C1","dnsUrl":"m"})"
                                      << "";
    }
    void address() {
        QFETCH(QString, base);
        QFETCH(QString, config);
        QFETCH(QString, expected);
        BuildSettings s;
        s.accessToken = QStringLiteral("Tk");
        // The refresh value is passed in by the caller, so a fixed 42 makes the whole address
        // predictable.
        const auto url = pr::makeUrl(Endpoints(s), base, Json::parse(config.toStdString()), 42);
        QCOMPARE(url.value_or(QString()), expected);
        // Needed beside the line above, which cannot tell a missing address from one that holds an
        // empty text.
        QCOMPARE(url.has_value(), !expected.isEmpty());
    }

    void payload_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // empty: not a parameter set
        // An object under "sensor" becomes the whole set, and its neighbours such as ts are
        // dropped.
        QTest::newRow("sensor taken") << R"({"sensor":{"cell_count":16},"ts":1})"
                                      << R"({"cell_count":16})";
        // Here "sensor" is a number, not an object, so the outer object itself is the set and
        // keeps that key.
        QTest::newRow("top level") << R"({"cell_count":8,"sensor":3})"
                                   << R"({"cell_count":8,"sensor":3})";
        // A "nan" word is no reading: null, shown as "—".
        QTest::newRow("nan words") << R"({"a":nan,"b":NaN,"c":"nano"})"
                                   << R"({"a":null,"b":null,"c":"nano"})";
        // Valid JSON is not enough: the top level must be an object.
        QTest::newRow("array") << "[1,2]"
                               << "";
        QTest::newRow("not json") << "<html>"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void payload() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        const auto set = pr::parameterSet(body);
        // Even an empty set would print as {}, so an empty text can only mean that there was no
        // set.
        QCOMPARE(set ? dumpJson(*set) : QString(), expected);
    }

    // The key decides the format as much as the value does: temperatures and the capacity are
    // shown whole, while other numbers keep their own form.
    void values_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("temperature rounded") << "charge_overtemperature_protection"
                                             << "70.4"
                                             << "70";
        // A half goes up: 69.5 gives 70.
        QTest::newRow("temperature half up") << "power_tube_overtemperature_protection_recovery"
                                             << "69.5"
                                             << "70";
        // Rounded to the nearest whole number, not cut off: -5.6 gives -6, where cutting would
        // give -5.
        QTest::newRow("negative temperature") << "charge_undertemperature_protection"
                                              << "-5.6"
                                              << "-6";
        QTest::newRow("capacity whole") << "total_battery_capacity_setting"
                                        << "280.0"
                                        << "280";
        QTest::newRow("fraction kept") << "max_charge_current"
                                       << "100.5"
                                       << "100.5";
        QTest::newRow("integer no point") << "voltage_calibration"
                                          << "0"
                                          << "0";
        // The same kind of input as 280.0 above, but this key is not shown as a whole number, so
        // the point and zero stay.
        QTest::newRow("3.0 kept") << "cell_voltage_overvoltage_protection"
                                  << "3.0"
                                  << "3.0";
        // The shortest text that stands for the number, without trailing digits from its binary
        // form.
        QTest::newRow("shortest") << "balance_trigger_voltage"
                                  << "0.005"
                                  << "0.005";
        QTest::newRow("null") << "max_charge_current"
                              << "null"
                              << "\u2014";
        QTest::newRow("sentinel") << "max_charge_current"
                                  << "2147483647"
                                  << "\u2014";
        // The marker is recognised by value, so writing it with a fraction does not let it through
        // as a current.
        QTest::newRow("sentinel written as a fraction") << "max_charge_current"
                                                        << "2147483647.0"
                                                        << "\u2014";
        QTest::newRow("whole-number key, sentinel") << "cell_count"
                                                    << "2147483647"
                                                    << "\u2014";
        // Only the marker itself is special; the number just below it is shown like a reading.
        QTest::newRow("one below the sentinel") << "max_charge_current"
                                                << "2147483646"
                                                << "2147483646";
        // Text is shown as it is, without its JSON quotes.
        QTest::newRow("text") << "cell_count"
                              << R"("16")"
                              << "16";
        // Empty text has its own placeholder, different from the dash used for a value that was
        // not reported.
        QTest::newRow("empty text") << "cell_count"
                                    << R"("")"
                                    << "--";
        QTest::newRow("bool") << "max_charge_current"
                              << "true"
                              << "true";
        // Of 100000 characters the first 63 remain and an ellipsis follows, 64 in all, so a huge
        // text cannot flood the row.
        QTest::newRow("long text cut") << "cell_count" << QString("\"" + QString(100000, 'x') + "\"")
                                       << QString(63, 'x') + QChar(0x2026);
    }
    void values() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // Parsing the value keeps the difference between a whole number such as 0 and a fraction
        // such as 280.0, which the format depends on.
        QCOMPARE(pr::valueText(key, Json::parse(value.toStdString())), expected);
    }

    void groupsInOrder() {
        const auto& g = pr::groups();
        QCOMPARE(g.size(), size_t(2));
        QCOMPARE(g[0].title, QString("Basic Settings"));
        // The two sizes catch a row that was added or lost; the last label below catches a change
        // at the end of the longer group.
        QCOMPARE(g[0].rows.size(), size_t(5));
        QCOMPARE(g[1].title, QString("Advanced Settings"));
        QCOMPARE(g[1].rows.size(), size_t(24));
        QCOMPARE(g[1].rows.back().label, QString("MOSFET OTP Release (°C)"));
        // The set names balance_starting_voltage first, yet cell_count must come first: the order
        // is the group's, not the set's. The unknown key x yields no row.
        const auto present =
            pr::presentRows(g[0], json(R"({"balance_starting_voltage":3.4,"cell_count":16,"x":1})"));
        QCOMPARE(present.size(), size_t(2));
        QCOMPARE(present[0].key, QString("cell_count"));
        QCOMPARE(present[1].key, QString("balance_starting_voltage"));
        // A group without a matching key gives no rows at all, not rows with placeholders.
        QVERIFY(pr::presentRows(g[1], json(R"({"cell_count":16})")).empty());
    }

    void resistanceKeys_data() {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("expected");
        // A usable count names the keys 1 to 3 even though the set holds none of them, and key 9
        // is ignored. The rows for the absent cells are then shown as missing.
        QTest::newRow("count names them")
            << R"({"cell_count":3,"cell_resistance_9":1})"
            << QStringList{"cell_resistance_1", "cell_resistance_2", "cell_resistance_3"};
        QTest::newRow("count as text")
            << R"({"cell_count":"2"})" << QStringList{"cell_resistance_1", "cell_resistance_2"};
        // The fraction is cut off, not rounded: 2.9 means two cells.
        QTest::newRow("count fraction")
            << R"({"cell_count":2.9})" << QStringList{"cell_resistance_1", "cell_resistance_2"};
        // Without a count the set's own keys are used, ordered by their number. Plain text order
        // would put 10 before 2. The x has no number and comes first, and "other" lacks the
        // prefix.
        QTest::newRow("no count: sorted by number")
            << R"({"cell_resistance_10":1,"cell_resistance_2":1,"cell_resistance_x":1,"other":1})"
            << QStringList{"cell_resistance_x", "cell_resistance_2", "cell_resistance_10"};
        QTest::newRow("zero count falls back")
            << R"({"cell_count":0,"cell_resistance_1":1})" << QStringList{"cell_resistance_1"};
        // The text is not a number and there are no resistance keys to fall back on, so the list
        // is empty.
        QTest::newRow("nothing") << R"({"cell_count":"x"})" << QStringList{};
        // No board has more than 32 cells: a larger count shows the first 32.
        QTest::newRow("32 cells") << R"({"cell_count":32})" << cells(1, 32);
        QTest::newRow("5000 cells") << R"({"cell_count":5000})" << cells(1, 32);
        // The marker is no count: the set's own resistance keys are shown.
        QTest::newRow("int max is not reported")
            << R"({"cell_count":2147483647,"cell_resistance_1":1})" << QStringList{"cell_resistance_1"};
        QTest::newRow("one below int max") << R"({"cell_count":2147483646})" << cells(1, 32);
        // As text this is not the marker but merely a very large count, so the limit of 32 applies
        // instead of the fallback.
        QTest::newRow("int max as text") << R"({"cell_count":"2147483647"})" << cells(1, 32);
        QTest::newRow("huge count as text") << R"({"cell_count":"200000"})" << cells(1, 32);
        // Far outside the range of an integer, so the limit must hold for it too: converting such
        // a value straight to int is undefined in C++.
        QTest::newRow("beyond a whole number") << R"({"cell_count":1e300})" << cells(1, 32);
        QTest::newRow("no count, 40 resistances: the first 32") << [] {
            QString set = QStringLiteral("{");
            // Written from 40 down to 1, so cutting to 32 before sorting would keep cells 9 to 40
            // and fail. The second placeholder takes a comma, or the closing brace after cell 1.
            for (int i = 40; i >= 1; --i)
                set += QStringLiteral("\"cell_resistance_%1\":0.02%2")
                           .arg(i)
                           .arg(i > 1 ? QStringLiteral(",") : QStringLiteral("}"));
            return set;
        }() << cells(1, 32);
    }
    void resistanceKeys() {
        QFETCH(QString, values);
        QFETCH(QStringList, expected);
        QCOMPARE(pr::cellResistanceKeys(Json::parse(values.toStdString())), expected);
    }

    void resistanceColours_data() {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("tones"); // L lowest, H highest, N normal
        // Equal values share a tone: cells 2 and 4 are both lowest at 0.019, although the second
        // arrives as text. Values are shown with three decimals.
        QTest::newRow("min red max green")
            << R"({"cell_count":4,"cell_resistance_1":0.021,"cell_resistance_2":0.019,
                                                  "cell_resistance_3":0.025,"cell_resistance_4":"0.019"})"
            << QStringList{"0.021 Ω", "0.019 Ω", "0.025 Ω", "0.019 Ω"} << "NLHL";
        // An absent key counts as infinity and so takes the highest tone. That leaves 0.03 normal,
        // although it is the largest number given.
        QTest::newRow("missing is infinity, the max")
            << R"({"cell_count":3,"cell_resistance_1":0.02,"cell_resistance_3":0.03})"
            << QStringList{"0.020 Ω", "-- Ω", "0.030 Ω"} << "LHN";
        // Both cells are infinite, so the lowest and the highest are the same; the lowest tone
        // wins.
        QTest::newRow("all missing all red") << R"({"cell_count":2})" << QStringList{"-- Ω", "-- Ω"} << "LL";
        QTest::newRow("unparsable is infinity")
            << R"({"cell_count":2,"cell_resistance_1":"x","cell_resistance_2":1})"
            << QStringList{"-- Ω", "1.000 Ω"} << "HL";
        // Not reported: "—", never the lowest or the highest.
        QTest::newRow("sentinel is no extreme")
            << R"({"cell_count":4,"cell_resistance_1":0.021,"cell_resistance_2":2147483647,"cell_resistance_3":0.019,"cell_resistance_4":2147483647.0})"
            << QStringList{"0.021 Ω", "\u2014", "0.019 Ω", "\u2014"} << "HNLN";
        // A null differs from an absent key: it takes no part in the comparison, so 0.03 is the
        // highest here.
        QTest::newRow("nan word is no extreme")
            << R"({"cell_count":3,"cell_resistance_1":null,"cell_resistance_2":0.02,"cell_resistance_3":0.03})"
            << QStringList{"\u2014", "0.020 Ω", "0.030 Ω"} << "NLH";
        // With no value left to compare there is no lowest or highest, unlike the absent keys
        // above, which all become lowest.
        QTest::newRow("all unreported")
            << R"({"cell_count":2,"cell_resistance_1":null,"cell_resistance_2":2147483647})"
            << QStringList{"\u2014", "\u2014"} << "NN";
        QTest::newRow("none") << R"({})" << QStringList{} << "";
    }
    void resistanceColours() {
        QFETCH(QString, values);
        QFETCH(QStringList, texts);
        QFETCH(QString, tones);
        const Json set = Json::parse(values.toStdString());
        // The keys and the rows come from the same set, as the rows follow the key list one for
        // one.
        const auto rows = pr::resistanceRows(set, pr::cellResistanceKeys(set));
        // Checked before the loop, which indexes the rows by the length of the expected list.
        QCOMPARE(qsizetype(rows.size()), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const auto& r = rows[size_t(i)];
            QCOMPARE(r.label, QString("Cell Resistance %1").arg(i + 1));
            QCOMPARE(r.value, texts[i]);
            // Reduces each tone to one letter, so a whole pack's colours fit in a short text such
            // as NLHL.
            const char tone = r.tone == pr::ResistanceTone::lowest    ? 'L'
                              : r.tone == pr::ResistanceTone::highest ? 'H'
                                                                      : 'N';
            QCOMPARE(tone, tones.at(i).toLatin1());
        }
    }
};

// Runs without any application object, so the rules tested here must not come to depend on one.
QTEST_APPLESS_MAIN(TestParameterRules)
#include "test_parameter_rules.moc"

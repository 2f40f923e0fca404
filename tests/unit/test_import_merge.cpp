// The business import's reply rules and the merge of imported devices into the battery list.
#include "core/import_merge.h"
#include "core/import_reply.h"

#include <QTest>

using namespace ostreva;

namespace {

// "id|code|name|saved|method|dns" (saved "1"/"0", method 0 or 1).
BatteryConfig config(const QString& row) {
    // The split keeps empty parts, so a blank field holds its place. A field beyond the end reads
    // as empty text, and an empty method as 0.
    const QStringList f = row.split(QLatin1Char('|'));
    // The last argument follows the address alone: true when that field is filled, whatever the
    // method says.
    return BatteryConfig(f.value(0), f.value(1), f.value(2), f.value(3) == QLatin1String("1"),
                         ConnectionMethod(f.value(4).toInt()), f.value(5), f.value(5).isEmpty() ? false : true);
}

// Writes the fields in the order config reads them, so an expected configuration can be given as
// the same kind of text as the input.
QString describe(const BatteryConfig& c) {
    return QStringList{c.id(), c.uniqueCode(), c.batteryId(), c.isSaved() ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(int(c.connectionMethod())), c.dnsUrl()}
        .join(QLatin1Char('|'));
}

std::vector<BatteryConfig> configs(const QStringList& specs) {
    std::vector<BatteryConfig> out;
    for (const auto& s : specs)
        out.push_back(config(s));
    return out;
}

QStringList describeAll(const std::vector<BatteryConfig>& list) {
    QStringList out;
    for (const auto& c : list)
        out << describe(c);
    return out;
}

QStringList idsOf(const std::vector<BatteryConfig>& list) {
    QStringList out;
    for (const auto& c : list)
        out << c.id();
    return out;
}

} // namespace

// The merge and the selection hand-over are two separate ways to bring imported devices in. The
// merge replaces the list, dropping codes that were not imported, while the hand-over leaves such
// entries in place and reports them as stale for a later question. Configurations are written as
// text specs, and new ids come from a counter so that results can be predicted.
class TestImportMerge : public QObject {
    Q_OBJECT
private slots:
    // Here dropped holds the ids toDrop reports, expected the merged list in order, and
    // expectedSelection the ids still selected afterwards. An id of new1 or new2 marks a
    // configuration the merge created, with saved set, method 0 and no address.
    void merge_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("expectedSelection");

        QTest::newRow("a configuration without a code survives unchanged")
            << QStringList{"a||Kitchen|0|1|10.0.0.9"} << QStringList{}
            << R"([{"device_code":"X1","label":"Garage"}])" << QStringList{}
            << QStringList{"a||Kitchen|0|1|10.0.0.9", "new1|X1|Garage|1|0|"} << QStringList{};
        QTest::newRow("a code not imported is dropped, an imported one keeps id, method and address")
            << QStringList{"a|OLD|Old|1|0|", "b|X1|Mine|0|1|10.0.0.5"} << QStringList{}
            << R"([{"device_code":"X1","label":"Imported"}])" << QStringList{"a"}
            << QStringList{"b|X1|Imported|1|1|10.0.0.5"} << QStringList{};
        // The name stays Mine, but saved still turns from 0 to 1, because the code was imported.
        QTest::newRow("an empty imported label keeps the old name")
            << QStringList{"b|X1|Mine|0|0|"} << QStringList{} << R"([{"device_code":"X1","label":""}])"
            << QStringList{} << QStringList{"b|X1|Mine|1|0|"} << QStringList{};
        // The spaces are removed for the comparison and also in the stored code, so the merged
        // entry differs from the old one even in that field.
        QTest::newRow("an existing code with spaces is matched and stored trimmed")
            << QStringList{"a| X1 |Mine|0|0|"} << QStringList{} << R"([{"device_code":"X1","label":"L"}])"
            << QStringList{} << QStringList{"a|X1|L|1|0|"} << QStringList{};
        // A key that is present decides, even when empty: X2 is not used as a fallback. The
        // skipped device takes no id either, so X1 gets new1.
        QTest::newRow("present but empty device_code is skipped even with a code")
            << QStringList{} << QStringList{} << R"([{"device_code":"","code":"X2"},{"device_code":"X1"}])"
            << QStringList{} << QStringList{"new1|X1||1|0|"} << QStringList{};
        QTest::newRow("present but empty label wins over name")
            << QStringList{} << QStringList{} << R"([{"device_code":"X1","label":"","name":"N"}])"
            << QStringList{} << QStringList{"new1|X1||1|0|"} << QStringList{};
        // Only null or missing keys pass the choice on: code is tried after device_code, and
        // display_name after label and name.
        QTest::newRow("null keys fall through to the next")
            << QStringList{} << QStringList{}
            << R"([{"device_code":null,"code":"X3","label":null,"name":null,"display_name":"D"}])" << QStringList{}
            << QStringList{"new1|X3|D|1|0|"} << QStringList{};
        QTest::newRow("non-objects skipped, numbers as text, values trimmed")
            << QStringList{} << QStringList{} << R"([1,"X",null,[],{"device_code":" 77 ","label":" Pack "},{"code":12}])"
            << QStringList{} << QStringList{"new1|77|Pack|1|0|", "new2|12||1|0|"} << QStringList{};
        // The second X2 adds nothing and its label B is ignored. The next row shows the opposite
        // for an existing configuration, where the later label overwrites the earlier one.
        QTest::newRow("a repeated code: one new configuration named by its first device")
            << QStringList{} << QStringList{}
            << R"([{"device_code":"X2","label":"A"},{"device_code":"X2","label":"B"}])" << QStringList{}
            << QStringList{"new1|X2|A|1|0|"} << QStringList{};
        QTest::newRow("a repeated code: an existing configuration takes the last label")
            << QStringList{"a|X1|Old|0|0|"} << QStringList{}
            << R"([{"device_code":"X1","label":"First"},{"device_code":"X1","label":"Last"}])" << QStringList{}
            << QStringList{"a|X1|Last|1|0|"} << QStringList{};
        // Codes need not be unique in the list: one imported device renames and marks as saved
        // each configuration that carries its code.
        QTest::newRow("two existing configurations with one code are both kept")
            << QStringList{"a|X1|A|0|0|", "b|X1|B|1|0|"} << QStringList{} << R"([{"device_code":"X1","label":"L"}])"
            << QStringList{} << QStringList{"a|X1|L|1|0|", "b|X1|L|1|0|"} << QStringList{};
        // Kept configurations stay in their old order although X3 is imported before X1, and new
        // ones follow at the end. The selected id gone matches no configuration and disappears
        // from the result.
        QTest::newRow("the selection follows codes; added configurations start unselected")
            << QStringList{"a|X1|A|1|0|", "b|X2|B|1|0|", "c|X3|C|1|0|"} << QStringList{"a", "c", "gone"}
            << R"([{"device_code":"X3"},{"device_code":"X1"},{"device_code":"X4"}])" << QStringList{"b"}
            << QStringList{"a|X1|A|1|0|", "c|X3|C|1|0|", "new1|X4||1|0|"} << QStringList{"a", "c"};
        // Only b was selected, but its code X1 is shared with a, so both ids come back, in the
        // order of the merged list.
        QTest::newRow("one of two configurations sharing a code selected: both end up selected")
            << QStringList{"a|X1|A|1|0|", "b|X1|B|1|0|", "c|X2|C|1|0|"} << QStringList{"b"}
            << R"([{"device_code":"X1"},{"device_code":"X2"}])" << QStringList{}
            << QStringList{"a|X1|A|1|0|", "b|X1|B|1|0|", "c|X2|C|1|0|"} << QStringList{"a", "b"};
        // An empty code must not act as a match. The configuration a stays in the list but loses
        // its selection.
        QTest::newRow("a selected configuration without a code does not select anything")
            << QStringList{"a||Blank|0|0|", "b|X1|B|1|0|"} << QStringList{"a"} << R"([{"device_code":"X1"}])"
            << QStringList{} << QStringList{"a||Blank|0|0|", "b|X1|B|1|0|"} << QStringList{};
    }
    void merge() {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, selection);
        QFETCH(QString, devices);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, expectedSelection);
        const auto old = configs(existing);
        const auto imported = importmerge::devicesFrom(parseJson(devices));
        // toDrop and merge are given the same two lists, so what the user would be told is dropped
        // can be checked against what is missing from the merged result.
        QCOMPARE(idsOf(importmerge::toDrop(old, imported)), dropped);
        int n = 0;
        // The counter makes ids repeatable and shows how many were asked for. The stated return
        // type keeps the result a QString even where string concatenation yields a builder type.
        const auto merged = importmerge::merge(old, imported, [&n]() -> QString { return QStringLiteral("new") + QString::number(++n); });
        QCOMPARE(describeAll(merged), expected);
        QCOMPARE(importmerge::carrySelection(old, selection, merged), expectedSelection);
    }

    void replaceQuestionNamesEachDroppedConfiguration() {
        // Names are trimmed before display, and one that is blank after trimming gives way to the
        // trimmed code, so the second entry appears as X2.
        const auto dropped = configs({"a|X1| Garage |1|0|", "b| X2 |  |1|0|"});
        QCOMPARE(importmerge::replaceQuestion(dropped),
                 QStringLiteral("These devices exist in your app but are not in the current Control Panel selection:\n\n"
                                "• Garage\n• X2\n\nIf you proceed, they will be removed from the app and replaced "
                                "with the saved list."));
    }

    void homeBattery_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept when still there") << QStringList{"a|X|||0|", "b|Y|||0|"} << "b" << "b";
        QTest::newRow("gone: the first") << QStringList{"a|X|||0|", "b|Y|||0|"} << "z" << "a";
        QTest::newRow("none: the first") << QStringList{"a|X|||0|"} << "" << "a";
        // The remembered id does not survive an empty list, and there is no first entry to fall
        // back on, so the result is empty.
        QTest::newRow("empty list: none") << QStringList{} << "a" << "";
    }
    void homeBattery() {
        QFETCH(QStringList, list);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        QCOMPARE(importmerge::homeBatteryAfter(configs(list), home), expected);
    }

    void reply_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("codes");
        // The kinds are passed as int, so the enum needs no metatype declaration to be a test
        // column.
        const int devices = int(ImportReply::Kind::devices), message = int(ImportReply::Kind::message),
                  nothing = int(ImportReply::Kind::nothing);
        const QString none = QStringLiteral(
            "No saved devices found for your Business account. Save them first in the Control Panel.");
        // The status is judged before the body: the usable device list is ignored and no codes
        // come back.
        QTest::newRow("status 500") << 500 << R"({"devices":[{"device_code":"A"}]})" << message
                                    << "Error 500 loading Control Panel devices." << QStringList{};
        QTest::newRow("not JSON") << 200 << "<html>" << message << "Import error: the reply is not valid JSON"
                                  << QStringList{};
        QTest::newRow("JSON but not an object") << 200 << R"([{"device_code":"A"}])" << message
                                                << "Invalid response from Control Panel." << QStringList{};
        QTest::newRow("refused with a message") << 200 << R"({"success":false,"message":"Wrong password."})"
                                                << message << "Wrong password." << QStringList{};
        QTest::newRow("refused without a message") << 200 << R"({"success":false})" << message << "Login failed."
                                                   << QStringList{};
        QTest::newRow("refused with a null message") << 200 << R"({"success":false,"message":null})" << message
                                                     << "Login failed." << QStringList{};
        // Only the JSON boolean false refuses. The text "false" does not, so the devices are read
        // as usual.
        QTest::newRow("success as text is not a refusal")
            << 200 << R"({"success":"false","devices":[{"device_code":"A"}]})" << devices << "" << QStringList{"A"};
        QTest::newRow("success without devices") << 200 << R"({"success":true})" << message << none << QStringList{};
        QTest::newRow("empty device list") << 200 << R"({"devices":[]})" << message << none << QStringList{};
        // Values of the wrong type count as missing, so this ends with the same message as an
        // empty list.
        QTest::newRow("devices not a list, data not an object") << 200 << R"({"devices":{},"data":[]})" << message
                                                                 << none << QStringList{};
        // A devices value that is not a list does not stop the search, which goes on to the list
        // inside data.
        QTest::newRow("devices under data") << 200 << R"({"devices":"x","data":{"devices":[{"code":"B"}]}})"
                                            << devices << "" << QStringList{"B"};
        QTest::newRow("a list before data wins") << 200
                                                 << R"({"devices":[{"code":"A"}],"data":{"devices":[{"code":"B"}]}})"
                                                 << devices << "" << QStringList{"A"};
        // Unlike an empty list, a list with entries but no usable code gives the kind nothing with
        // an empty message, so a caller has to tell the two cases apart.
        QTest::newRow("devices but none with a code") << 200 << R"({"devices":[1,{"code":""},{"label":"x"}]})"
                                                      << nothing << "" << QStringList{};
    }
    void reply() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QStringList, codes);
        const ImportReply r = ImportReply::interpret(status, body);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.message, message);
        QCOMPARE(importmerge::codesOf(r.devices), codes);
    }

    void selectionHandedOver() {
        // Code → label: later labels replace earlier ones, the first position stays.
        std::vector<ImportedDevice> items;
        // Only the first element names std::pair; the braces after it take their type from that
        // one.
        for (const auto& [code, label] : {std::pair{" X1 ", "A"}, {"", "none"}, {"X2", "B"}, {"X1", " C "}})
            items.push_back(ImportedDevice{QString::fromLatin1(code), QString::fromLatin1(label)});
        const SelectionMap map = importmerge::selectionMap(items);
        // Four items leave two entries: the empty code is skipped, and " X1 " and "X1" are one key
        // once trimmed.
        QCOMPARE(map.size(), size_t(2));
        QCOMPARE(map[0].first, QStringLiteral("X1"));
        QCOMPARE(map[0].second, QStringLiteral("C"));
        // Covers four cases: a matching code, a code outside the map, a second configuration with
        // the matching code, and no code at all.
        const auto old = configs({"a|X1|Old|0|1|10.0.0.1", "b|X9|Stale|1|0|", "c|X1|Twin|0|0|", "d||Blank|0|0|"});
        int n = 0;
        const auto applied =
            importmerge::applySelection(old, map, [&n]() -> QString { return QStringLiteral("new") + QString::number(++n); });
        // Only the first configuration with X1 takes the label and the saved mark; its twin c
        // stays as it was, whereas merge updates both. The address of a is kept, and X2 is
        // appended because no configuration had it.
        QCOMPARE(describeAll(applied), (QStringList{"a|X1|C|1|1|10.0.0.1", "b|X9|Stale|1|0|", "c|X1|Twin|0|0|",
                                                    "d||Blank|0|0|", "new1|X2|B|1|0|"}));
        // Only b is stale. The code of c is in the map, and d has no code to compare.
        const auto stale = importmerge::staleFor(applied, map);
        QCOMPARE(idsOf(stale), QStringList{"b"});
        QCOMPARE(importmerge::staleQuestion(stale).first, QStringLiteral("Remove battery from app?"));
        QCOMPARE(idsOf(importmerge::withoutCodesOf(applied, stale)), (QStringList{"a", "c", "d", "new1"}));
        // More than one stale entry changes the title to the plural, and the nameless e is listed
        // by its code X8.
        const auto two = configs({"b|X9|Stale|1|0|", "e|X8||1|0|"});
        const auto [title, text] = importmerge::staleQuestion(two);
        QCOMPARE(title, QStringLiteral("Remove batteries from app?"));
        QVERIFY(text.contains(QStringLiteral("\n\nStale, X8\n\n")));
    }
};

// No application object is created, so a test added here cannot rely on one, for instance to run
// an event loop.
QTEST_APPLESS_MAIN(TestImportMerge)
#include "test_import_merge.moc"

// The business import's reply rules and the merge of imported devices into the battery list.
#include "core/device_code.h"
#include "core/import_merge.h"
#include "core/import_reply.h"

#include <QTest>

using namespace ostreva;

namespace {

// "id|code|name|saved|method|dns" (saved "1"/"0", method 0 or 1).
BatteryConfig config(const QString& row) {
    const QStringList f = row.split(QLatin1Char('|'));
    return BatteryConfig(f.value(0), f.value(1), f.value(2), f.value(3) == QLatin1String("1"),
                         ConnectionMethod(f.value(4).toInt()), f.value(5),
                         f.value(5).isEmpty() ? false : true);
}

// The inverse of config(), so a configuration the merge leaves alone compares equal to its input
// row. The constructor's last flag is not written out, so no comparison through this text covers
// it.
QString describe(const BatteryConfig& c) {
    return QStringList{c.id(),
                       c.uniqueCode(),
                       c.batteryId(),
                       c.isSaved() ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(int(c.connectionMethod())),
                       c.dnsUrl()}
        .join(QLatin1Char('|'));
}

std::vector<BatteryConfig> configs(const QStringList& specs) {
    std::vector<BatteryConfig> out;
    for (const auto& s : specs)
        out.push_back(config(s));
    return out;
}

// Keeps the list order, so comparing the result checks positions as well as contents.
QStringList describeAll(const std::vector<BatteryConfig>& list) {
    QStringList out;
    for (const auto& c : list)
        out << describe(c);
    return out;
}

// A device array of `n` devices with the codes D01, D02, … and the labels "Pack 1", "Pack 2", ….
QString numberedDevices(int n) {
    // Codes are padded to two digits but labels are not: i = 7 gives "D07" and "Pack 7". The limit
    // rows rely on this order to tell which device is the last one to fit.
    Json array = Json::array();
    for (int i = 1; i <= n; ++i)
        array.push_back(Json{{"device_code", toStd(QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0')))},
                             {"label", toStd(QStringLiteral("Pack %1").arg(i))}});
    return dumpJson(array);
}

QStringList idsOf(const std::vector<BatteryConfig>& list) {
    QStringList out;
    for (const auto& c : list)
        out << c.id();
    return out;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills the table first, then the
// slot of the same name runs once for each row.
class TestImportMerge : public QObject {
    Q_OBJECT
private slots:
    // "existing" and "expected" hold rows in the config() format, while "selection", "dropped" and
    // "expectedSelection" hold ids. New configurations get the ids new1, new2 and so on from the
    // counter in merge().
    void merge_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("expectedSelection");

        // Not being in the import counts against a configuration only if it has a code, so "a" is
        // neither dropped nor changed. The added one starts saved, with method 0 and no address.
        QTest::newRow("a configuration without a code survives unchanged")
            << QStringList{"a||Kitchen|0|1|10.0.0.9"} << QStringList{}
            << R"([{"device_code":"X1","label":"Garage"}])" << QStringList{}
            << QStringList{"a||Kitchen|0|1|10.0.0.9", "new1|X1|Garage|1|0|"} << QStringList{};
        QTest::newRow("a code not imported is dropped, an imported one keeps id, method and address")
            << QStringList{"a|OLD|Old|1|0|", "b|X1|Mine|0|1|10.0.0.5"} << QStringList{}
            << R"([{"device_code":"X1","label":"Imported"}])" << QStringList{"a"}
            << QStringList{"b|X1|Imported|1|1|10.0.0.5"} << QStringList{};
        // Only the name is protected here; the saved flag still turns from 0 to 1.
        QTest::newRow("an empty imported label keeps the old name")
            << QStringList{"b|X1|Mine|0|0|"} << QStringList{} << R"([{"device_code":"X1","label":""}])"
            << QStringList{} << QStringList{"b|X1|Mine|1|0|"} << QStringList{};
        QTest::newRow("an existing code with spaces is matched and stored trimmed")
            << QStringList{"a| X1 |Mine|0|0|"} << QStringList{} << R"([{"device_code":"X1","label":"L"}])"
            << QStringList{} << QStringList{"a|X1|L|1|0|"} << QStringList{};
        // The first key that is present decides, even when it is empty, so X2 is never looked at.
        // The skipped device uses up no id either: X1 gets new1.
        QTest::newRow("present but empty device_code is skipped even with a code")
            << QStringList{} << QStringList{} << R"([{"device_code":"","code":"X2"},{"device_code":"X1"}])"
            << QStringList{} << QStringList{"new1|X1||1|0|"} << QStringList{};
        // The same rule for labels: "N" is not used as a fallback, and the new configuration has
        // an empty name.
        QTest::newRow("present but empty label wins over name")
            << QStringList{} << QStringList{} << R"([{"device_code":"X1","label":"","name":"N"}])"
            << QStringList{} << QStringList{"new1|X1||1|0|"} << QStringList{};
        // Null counts as absent, unlike an empty string. The code is then taken from "code", and
        // the label from "display_name" after both "label" and "name" are passed over.
        QTest::newRow("null keys fall through to the next")
            << QStringList{} << QStringList{}
            << R"([{"device_code":null,"code":"X3","label":null,"name":null,"display_name":"D"}])"
            << QStringList{} << QStringList{"new1|X3|D|1|0|"} << QStringList{};
        // The first four elements are not objects and must not stop the rest from being read. The
        // number 12 becomes the code "12", and " 77 " loses its spaces before it is stored.
        QTest::newRow("non-objects skipped, numbers as text, values trimmed")
            << QStringList{} << QStringList{}
            << R"([1,"X",null,[],{"device_code":" 77 ","label":" Pack "},{"code":12}])" << QStringList{}
            << QStringList{"new1|77|Pack|1|0|", "new2|12||1|0|"} << QStringList{};
        // The second X2 finds its code already taken, so it adds nothing and does not rename the
        // configuration to B.
        QTest::newRow("a repeated code: one new configuration named by its first device")
            << QStringList{} << QStringList{}
            << R"([{"device_code":"X2","label":"A"},{"device_code":"X2","label":"B"}])" << QStringList{}
            << QStringList{"new1|X2|A|1|0|"} << QStringList{};
        // The opposite of the row before: for a configuration already in the list, the later label
        // wins.
        QTest::newRow("a repeated code: an existing configuration takes the last label")
            << QStringList{"a|X1|Old|0|0|"} << QStringList{}
            << R"([{"device_code":"X1","label":"First"},{"device_code":"X1","label":"Last"}])"
            << QStringList{} << QStringList{"a|X1|Last|1|0|"} << QStringList{};
        // Matching does not stop at the first hit: both take the label L and become saved, and
        // neither is removed as a duplicate.
        QTest::newRow("two existing configurations with one code are both kept")
            << QStringList{"a|X1|A|0|0|", "b|X1|B|1|0|"} << QStringList{}
            << R"([{"device_code":"X1","label":"L"}])" << QStringList{}
            << QStringList{"a|X1|L|1|0|", "b|X1|L|1|0|"} << QStringList{};
        // The import lists X3 before X1, yet "a" stays ahead of "c" because the existing order
        // rules. The id "gone" belongs to no configuration and falls out of the selection without
        // an error.
        QTest::newRow("the selection follows codes; added configurations start unselected")
            << QStringList{"a|X1|A|1|0|", "b|X2|B|1|0|", "c|X3|C|1|0|"} << QStringList{"a", "c", "gone"}
            << R"([{"device_code":"X3"},{"device_code":"X1"},{"device_code":"X4"}])" << QStringList{"b"}
            << QStringList{"a|X1|A|1|0|", "c|X3|C|1|0|", "new1|X4||1|0|"} << QStringList{"a", "c"};
        // Selected ids are turned into codes and back: "b" stands for X1, and X1 stands for both
        // "a" and "b" in the merged list.
        QTest::newRow("one of two configurations sharing a code selected: both end up selected")
            << QStringList{"a|X1|A|1|0|", "b|X1|B|1|0|", "c|X2|C|1|0|"} << QStringList{"b"}
            << R"([{"device_code":"X1"},{"device_code":"X2"}])" << QStringList{}
            << QStringList{"a|X1|A|1|0|", "b|X1|B|1|0|", "c|X2|C|1|0|"} << QStringList{"a", "b"};
        // An empty code must not act as a match, so "a" loses its selection although it survives
        // the merge.
        QTest::newRow("a selected configuration without a code does not select anything")
            << QStringList{"a||Blank|0|0|", "b|X1|B|1|0|"} << QStringList{"a"} << R"([{"device_code":"X1"}])"
            << QStringList{} << QStringList{"a||Blank|0|0|", "b|X1|B|1|0|"} << QStringList{};
    }
    // The counter starts again for each row, so the expected ids begin at new1 whatever ran
    // before.
    void merge() {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, selection);
        QFETCH(QString, devices);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, expectedSelection);
        const auto old = configs(existing);
        const auto imported = importmerge::devicesFrom(parseJson(devices));
        // Works on the old list, before the merge, because dropped configurations no longer appear
        // in the merged one.
        QCOMPARE(idsOf(importmerge::toDrop(old, imported)), dropped);
        int n = 0;
        // Counts up before use, so the first new configuration is new1. An extra call for a
        // skipped or repeated device would shift the later ids and fail the comparison.
        const auto merged = importmerge::merge(old, imported, [&n]() -> QString {
                                return QStringLiteral("new") + QString::number(++n);
                            }).configs;
        QCOMPARE(describeAll(merged), expected);
        // Needs the old list as well as the merged one: the selected ids are looked up in the old
        // list to find their codes, which then pick the ids in the merged list.
        QCOMPARE(importmerge::carrySelection(old, selection, merged), expectedSelection);
    }

    // The list never grows past 20: configurations already there keep their place, imported
    // devices fill what is left, and the message counts the devices that found no room.
    void mergeKeepsAtMostTwenty_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QStringList>("expectedHead"); // the first configurations, described
        QTest::addColumn<QString>("expectedLast");     // code of the last configuration
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<QString>("message");
        const QString done = QStringLiteral("Business devices imported successfully.");
        // Configurations without a code take up places too: 20 - 3 = 17 places, filled by D01 to
        // D17, and 25 - 17 = 8 devices are left out.
        QTest::newRow("25 into 3 kept configurations: 20 kept, 8 left out")
            << QStringList{"a||Kitchen|0|1|10.0.0.9", "b||Shed|0|1|10.0.0.8", "c||Boat|0|1|10.0.0.7"}
            << numberedDevices(25)
            << QStringList{"a||Kitchen|0|1|10.0.0.9", "b||Shed|0|1|10.0.0.8", "c||Boat|0|1|10.0.0.7",
                           "new1|D01|Pack 1|1|0|"}
            << "D17" << 20 << 8 << done + "\n8 devices were left out. You can configure up to 20 batteries.";
        // D24 and D25 come last in the import but already have their places, so they are updated,
        // not left out. That leaves 23 new codes for 18 places: D01 to D18 go in and 5 do not.
        QTest::newRow("imported codes already in the list keep their place")
            << QStringList{"a|D25|Mine|0|1|10.0.0.5", "b|D24||0|0|"} << numberedDevices(25)
            << QStringList{"a|D25|Pack 25|1|1|10.0.0.5", "b|D24|Pack 24|1|0|", "new1|D01|Pack 1|1|0|"}
            << "D18" << 20 << 5 << done + "\n5 devices were left out. You can configure up to 20 batteries.";
        // D01 is matched, leaving 20 new codes for 19 places, so D21 is the one left out. The
        // message must use the singular.
        QTest::newRow("one too many")
            << QStringList{"a|D01|A|1|0|"} << numberedDevices(21) << QStringList{"a|D01|Pack 1|1|0|"} << "D20"
            << 20 << 1 << done + "\n1 device was left out. You can configure up to 20 batteries.";
        // The blank one has no code, name or address. With it the list would need 21 places, so it
        // gives way and all 20 devices fit. With nothing left out, the message has no second line.
        QTest::newRow("a blank configuration makes room for a device")
            << QStringList{"blank|||0|0|"} << numberedDevices(20) << QStringList{"new1|D01|Pack 1|1|0|"}
            << "D20" << 20 << 0 << done;
        // One blank and two devices make 3, far below 20, so the blank one is kept in front.
        QTest::newRow("a blank configuration stays while there is room")
            << QStringList{"blank|||0|0|"} << numberedDevices(2)
            << QStringList{"blank|||0|0|", "new1|D01|Pack 1|1|0|"} << "D02" << 3 << 0 << done;
        // The second D01 is a repeat, not a device without room, so it must not be counted as left
        // out.
        QTest::newRow("a repeated code takes one place")
            << QStringList{} << R"([{"device_code":"D01"},{"device_code":"D01"}])"
            << QStringList{"new1|D01||1|0|"} << "D01" << 1 << 0 << done;
    }
    void mergeKeepsAtMostTwenty() {
        QFETCH(QStringList, existing);
        QFETCH(QString, devices);
        QFETCH(QStringList, expectedHead);
        QFETCH(QString, expectedLast);
        QFETCH(int, size);
        QFETCH(int, leftOut);
        QFETCH(QString, message);
        int n = 0;
        const importmerge::MergeResult r =
            importmerge::merge(configs(existing), importmerge::devicesFrom(parseJson(devices)),
                               [&n]() -> QString { return QStringLiteral("new") + QString::number(++n); });
        // Checked first because a failed QCOMPARE leaves the function: the lines below take a
        // prefix of the list and its last element, which a shorter or empty list would not have.
        QCOMPARE(int(r.configs.size()), size);
        // Only the start of the list is compared in full; the size and the last code pin down the
        // rest without writing out 20 rows.
        QCOMPARE(describeAll({r.configs.begin(), r.configs.begin() + qsizetype(expectedHead.size())}),
                 expectedHead);
        QCOMPARE(r.configs.back().uniqueCode(), expectedLast);
        QCOMPARE(r.leftOut, leftOut);
        // The empty last argument means no refused devices, so the text depends on the number left
        // out alone.
        QCOMPARE(importmerge::importedText(QStringLiteral("Business devices imported successfully."),
                                           r.leftOut, {}),
                 message);
    }

    // A code holds only what a device code can; a device listed with anything else is not
    // imported and is named, with its hidden characters written out, in the message.
    void refusedCodes_data() {
        // "line" is the whole expected message. A device with a label is named by it and its code
        // is quoted after it; without a label the code serves as the name and is not repeated.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("line");
        const QString cannot = QStringLiteral(" holds characters a device code cannot hold.");
        QTest::newRow("NUL") << QStringLiteral("OSV1001") + QChar(0) + QStringLiteral("x") << "Garage"
                             << "Device \"Garage\" was not imported: its code \"OSV1001<U+0000>x\"" + cannot;
        // The line break is written as <U+000A>, which keeps the message on one line. A raw one
        // would split it and let the code's text pass for a line of its own.
        QTest::newRow("line break") << "OSV1001\nInjected"
                                    << ""
                                    << "Device \"OSV1001<U+000A>Injected\" was not imported: its code" +
                                           cannot;
        // U+202E makes the text after it display from right to left, so shown raw it would make
        // the name read differently from what it is.
        QTest::newRow("right-to-left override")
            << QStringLiteral("\u202egnp.exe") << ""
            << "Device \"<U+202E>gnp.exe\" was not imported: its code" + cannot;
        // Dots alone are allowed, as the good code OSV-1_0.2 below shows; the slashes are what
        // rules this one out.
        QTest::newRow("path") << "../../etc/passwd"
                              << "Pack"
                              << "Device \"Pack\" was not imported: its code \"../../etc/passwd\"" + cannot;
        QTest::newRow("query and fragment")
            << "OSV1001&token=x#frag"
            << ""
            << "Device \"OSV1001&token=x#frag\" was not imported: its code" + cannot;
        // Spaces around a code are trimmed away, but one inside it is not removed and makes the
        // code invalid.
        QTest::newRow("inner space") << "OSV 1001"
                                     << ""
                                     << "Device \"OSV 1001\" was not imported: its code" + cannot;
        // Labels do not cause a refusal here, the slash in the code does, but a label goes into
        // the message and needs the same escaping.
        QTest::newRow("a label with an override is shown written out")
            << "a/b" << QStringLiteral("\u202eevil")
            << "Device \"<U+202E>evil\" was not imported: its code \"a/b\"" + cannot;
        // The letter is allowed, so the length of 65 is what fails. The message shows the first 40
        // characters followed by an ellipsis to stay readable.
        QTest::newRow("too long") << QString(65, u'A') << "Long"
                                  << "Device \"Long\" was not imported: its code \"" + QString(40, u'A') +
                                         QChar(0x2026) + "\"" + cannot;
    }
    // Each bad code goes through the checker itself, then through a reply on its own, then through
    // a reply with a good device beside it.
    void refusedCodes() {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(QString, line);
        QVERIFY(!devicecode::isDeviceCode(code));
        Json bad = Json{{"device_code", toStd(code)}, {"label", toStd(label)}};
        // Alone: nothing to import, and the message names the device.
        const ImportReply alone =
            ImportReply::interpret(200, dumpJson(Json{{"devices", Json::array({bad})}}));
        // The kind is "message", not "nothing": a list whose only device was refused has something
        // to tell the user.
        QCOMPARE(int(alone.kind), int(ImportReply::Kind::message));
        QCOMPARE(alone.message, line);
        // Beside a good device: the good one is imported, the bad one only named.
        const ImportReply mixed = ImportReply::interpret(
            200, dumpJson(Json{{"devices", Json::array({Json{{"device_code", "OSV-1_0.2"}}, bad})}}));
        QCOMPARE(int(mixed.kind), int(ImportReply::Kind::devices));
        // This code also pins the allowed punctuation: hyphen, underscore and dot must pass.
        QCOMPARE(importmerge::codesOf(mixed.devices), QStringList{"OSV-1_0.2"});
        // A fixed id is enough since one device is added. The good one has no label, hence the
        // empty name in the row below.
        const auto merged = importmerge::merge({}, mixed.devices, [] { return QStringLiteral("new"); });
        QCOMPARE(describeAll(merged.configs), QStringList{"new|OSV-1_0.2||1|0|"});
        // The refusal follows the success text on its own line. Nothing was left out for lack of
        // room, so no such line comes between them.
        QCOMPARE(importmerge::importedText(QStringLiteral("Done."), merged.leftOut, mixed.refused),
                 QStringLiteral("Done.\n") + line);
    }

    // Five refused devices give four lines: one each for the first three, then one that counts the
    // other 5 - 3 = 2. This keeps the message short however long the import is.
    void refusedDevicesBeyondThreeAreCounted() {
        std::vector<ImportedDevice> refused;
        // The devices are built directly, without parsing a reply, and have no label, so each is
        // named by its code.
        for (const char* code : {"a b", "c/d", "e#f", "g&h", "i?j"})
            refused.push_back({QString::fromLatin1(code), {}});
        const QStringList lines = importmerge::refusedText(refused).split(u'\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[2].startsWith(QStringLiteral("Device \"e#f\"")));
        QCOMPARE(lines[3], QStringLiteral("2 more devices were not imported for the same reason."));
    }

    // Names are trimmed for display. The second name is only spaces, so the trimmed code X2 stands
    // in for it; otherwise its bullet would be empty.
    void replaceQuestionNamesEachDroppedConfiguration() {
        const auto dropped = configs({"a|X1| Garage |1|0|", "b| X2 |  |1|0|"});
        QCOMPARE(importmerge::replaceQuestion(dropped),
                 QStringLiteral(
                     "These devices exist in your app but are not in the current Control Panel selection:\n\n"
                     "• Garage\n• X2\n\nIf you proceed, they will be removed from the app and replaced "
                     "with the saved list."));
    }

    // The rows leave the name and the saved flag empty, because only the ids matter for this
    // choice.
    void homeBattery_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        // "b" is not the first entry, so this row fails if the function simply returns the first
        // one.
        QTest::newRow("kept when still there") << QStringList{"a|X|||0|", "b|Y|||0|"} << "b"
                                               << "b";
        QTest::newRow("gone: the first") << QStringList{"a|X|||0|", "b|Y|||0|"} << "z"
                                         << "a";
        QTest::newRow("none: the first") << QStringList{"a|X|||0|"} << ""
                                         << "a";
        // The old id must not be returned here, as it would point to a battery that no longer
        // exists.
        QTest::newRow("empty list: none") << QStringList{} << "a"
                                          << "";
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
        // Kinds are kept as int, so the table and the comparison work on plain numbers.
        const int devices = int(ImportReply::Kind::devices), message = int(ImportReply::Kind::message),
                  nothing = int(ImportReply::Kind::nothing);
        const QString none = QStringLiteral(
            "No saved devices found for your Business account. Save them first in the Control Panel.");
        // The status is judged before the body: the device list is usable, yet it is ignored.
        QTest::newRow("status 500") << 500 << R"({"devices":[{"device_code":"A"}]})" << message
                                    << "Error 500 loading Control Panel devices." << QStringList{};
        QTest::newRow("not JSON") << 200 << "<html>" << message << "Import error: the reply is not valid JSON"
                                  << QStringList{};
        // A bare array is refused at this level, although devicesFrom() takes one: the reply has
        // to be an object holding the list.
        QTest::newRow("JSON but not an object") << 200 << R"([{"device_code":"A"}])" << message
                                                << "Invalid response from Control Panel." << QStringList{};
        QTest::newRow("refused with a message") << 200 << R"({"success":false,"message":"Wrong password."})"
                                                << message << "Wrong password." << QStringList{};
        QTest::newRow("refused without a message")
            << 200 << R"({"success":false})" << message << "Login failed." << QStringList{};
        // A null message counts as missing, so the default text is used instead of an empty one.
        QTest::newRow("refused with a null message")
            << 200 << R"({"success":false,"message":null})" << message << "Login failed." << QStringList{};
        // Only the boolean false refuses. The text "false" is passed over and the devices are read
        // as usual.
        QTest::newRow("success as text is not a refusal")
            << 200 << R"({"success":"false","devices":[{"device_code":"A"}]})" << devices << ""
            << QStringList{"A"};
        QTest::newRow("success without devices")
            << 200 << R"({"success":true})" << message << none << QStringList{};
        QTest::newRow("empty device list") << 200 << R"({"devices":[]})" << message << none << QStringList{};
        // Values of the wrong type are treated as absent, so this ends in the same message as an
        // empty list and not in an error.
        QTest::newRow("devices not a list, data not an object")
            << 200 << R"({"devices":{},"data":[]})" << message << none << QStringList{};
        // "devices" is present but is text, so the search goes on to the list under "data".
        QTest::newRow("devices under data") << 200 << R"({"devices":"x","data":{"devices":[{"code":"B"}]}})"
                                            << devices << "" << QStringList{"B"};
        // The two lists are not joined: B is not among the codes.
        QTest::newRow("a list before data wins")
            << 200 << R"({"devices":[{"code":"A"}],"data":{"devices":[{"code":"B"}]}})" << devices << ""
            << QStringList{"A"};
        // The list has three entries, so it is not the empty-list case above, but none yields a
        // code. The result is "nothing" with an empty message, and the caller has to handle that
        // kind separately.
        QTest::newRow("devices but none with a code")
            << 200 << R"({"devices":[1,{"code":""},{"label":"x"}]})" << nothing << "" << QStringList{};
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
        // Compared for every kind, so a reply that is only a message must also carry no devices.
        QCOMPARE(importmerge::codesOf(r.devices), codes);
    }

    void selectionHandedOver() {
        // Code → label: later labels replace earlier ones, the first position stays.
        std::vector<ImportedDevice> items;
        // Two of the five entries fall out: the empty code and "../X3", which is not a device
        // code. " X1 " and "X1" are the same code once trimmed, which leaves X1 and X2.
        for (const auto& [code, label] :
             {std::pair{" X1 ", "A"}, {"", "none"}, {"X2", "B"}, {"X1", " C "}, {"../X3", "not a code"}})
            items.push_back(ImportedDevice{QString::fromLatin1(code), QString::fromLatin1(label)});
        const SelectionMap map = importmerge::selectionMap(items);
        QCOMPARE(map.size(), size_t(2));
        QCOMPARE(map[0].first, QStringLiteral("X1"));
        QCOMPARE(map[0].second, QStringLiteral("C"));
        const auto old =
            configs({"a|X1|Old|0|1|10.0.0.1", "b|X9|Stale|1|0|", "c|X1|Twin|0|0|", "d||Blank|0|0|"});
        int n = 0;
        // Unlike merge(), this removes nothing, so X9 stays, and it updates only the first
        // configuration with a code: "a" becomes C and saved, while its twin "c" keeps its name
        // and flag. X2 is new and goes to the end.
        const auto applied = importmerge::applySelection(
            old, map, [&n]() -> QString { return QStringLiteral("new") + QString::number(++n); });
        QCOMPARE(describeAll(applied), (QStringList{"a|X1|C|1|1|10.0.0.1", "b|X9|Stale|1|0|",
                                                    "c|X1|Twin|0|0|", "d||Blank|0|0|", "new1|X2|B|1|0|"}));
        // Stale means having a code that the map lacks. "d" has no code and so does not count, and
        // "c" is covered by X1.
        const auto stale = importmerge::staleFor(applied, map);
        QCOMPARE(idsOf(stale), QStringList{"b"});
        QCOMPARE(importmerge::staleQuestion(stale).first, QStringLiteral("Remove battery from app?"));
        // Removal goes by code, not by id, and the configuration without a code has to survive it.
        QCOMPARE(idsOf(importmerge::withoutCodesOf(applied, stale)), (QStringList{"a", "c", "d", "new1"}));
        // The second one has no name, so the question lists it by its code, X8.
        const auto two = configs({"b|X9|Stale|1|0|", "e|X8||1|0|"});
        const auto [title, text] = importmerge::staleQuestion(two);
        QCOMPARE(title, QStringLiteral("Remove batteries from app?"));
        QVERIFY(text.contains(QStringLiteral("\n\nStale, X8\n\n")));
        // A full list takes no further code.
        std::vector<BatteryConfig> full;
        // The codes F0 to F19 match nothing in the map, so X1 and X2 would both have to be added.
        for (int i = 0; i < 20; ++i)
            full.push_back(BatteryConfig(QString::number(i), QStringLiteral("F%1").arg(i), {}, true,
                                         ConnectionMethod::directServer, {}, false));
        QCOMPARE(importmerge::applySelection(full, map, [] { return QStringLiteral("new"); }).size(),
                 size_t(20));
    }
};

// Runs the tests without creating an application object; nothing here needs an event loop or a
// window.
QTEST_APPLESS_MAIN(TestImportMerge)
#include "test_import_merge.moc"

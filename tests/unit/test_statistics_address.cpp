/*
 * Checks two functions that make web addresses from text and JSON without loading anything. The
 * first builds the dashboard address from the current battery, the stored battery list and the
 * grid voltage, and returns it together with log lines, which are checked as closely as the
 * address itself. The second prepares an address for opening by adding from=app where no from
 * parameter exists. Addresses are compared as whole strings, so the order of the parameters and
 * the way each character is encoded are part of what is fixed here.
 */
#include "core/statistics_address.h"

#include <QTest>

using namespace ostreva;

// The statistics dashboard address (which battery, the user's other batteries and their names,
// the grid voltage) and the address a web page finally loads.
class TestStatisticsAddress : public QObject {
    Q_OBJECT

    static constexpr const char* origin = "https://srv.example";
    // The query column of build_data holds what follows the question mark, and build() puts this
    // in front.
    static constexpr const char* prefix = "https://srv.example/history/dashboard.php?";

    // A test column holds a QString, which cannot say that nothing was stored, so a marker text
    // stands for the missing value and becomes nullopt.
    static std::optional<QString> storedText(const QString& text) {
        return text == QLatin1String("<absent>") ? std::nullopt : std::optional<QString>(text);
    }

private slots:
    // listError tells whether the warning about the device list is expected; the address must be
    // usable in either case.
    void build_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("listError");

        // B2 has no name of its own, so the expected name map shows "Device B2" for it.
        const QString a1b2 = R"([{"uniqueCode":"A1","batteryId":"Garage"},{"uniqueCode":"B2"}])";
        // The codes are joined by a comma, written %2C, and the names are a JSON object from code
        // to name, also percent-encoded. The blank in "Device B2" becomes a plus sign.
        QTest::newRow("A1 and B2, viewed from A1 at 230 V")
            << R"({"uniqueCode":"A1","batteryId":"Garage"})" << a1b2 << "230"
            << "device_id=A1&grid_voltage=230&from=app&my_devices=A1%2CB2"
               "&my_device_names=%7B%22A1%22%3A%22Garage%22%2C%22B2%22%3A%22Device+B2%22%7D"
            << false;
        QTest::newRow("no grid voltage: no key")
            << R"({"uniqueCode":"A1"})" << a1b2 << ""
            << "device_id=A1&from=app&my_devices=A1%2CB2"
               "&my_device_names=%7B%22A1%22%3A%22Garage%22%2C%22B2%22%3A%22Device+B2%22%7D"
            << false;
        // Trimming removes the outer blanks only; the one inside "230 V" stays and is written as a
        // plus sign.
        QTest::newRow("a padded grid voltage is trimmed")
            << R"({"uniqueCode":"A1"})"
            << R"([{"uniqueCode":"A1","batteryId":"G"}])"
            << " 230 V "
            << "device_id=A1&grid_voltage=230+V&from=app&my_devices=A1&my_device_names=%7B%22A1%22%3A%22G%22%"
               "7D"
            << false;
        // A batteryId that just repeats the code is not taken as a name.
        QTest::newRow("batteryId equal to the code reads Device + code; a blank grid voltage is none")
            << R"({"uniqueCode":"C7"})"
            << R"([{"uniqueCode":"C7","batteryId":"C7"}])"
            << "   "
            << "device_id=C7&from=app&my_devices=C7&my_device_names=%7B%22C7%22%3A%22Device+C7%22%7D"
            << false;
        // The entry whose uniqueCode is a blank is left out of both the list and the names.
        QTest::newRow("code from batteryId when uniqueCode is absent; names from name")
            << R"({"batteryId":"Z9"})"
            << R"([{"batteryId":"Z9"},{"uniqueCode":"Q1","name":"Roof"},{"uniqueCode":" "}])"
            << ""
            << "device_id=Z9&from=app&my_devices=Z9%2CQ1&my_device_names=%7B%22Z9%22%3A%22Device+Z9%22%2C%"
               "22Q1%22%3A%22Roof%22%7D"
            << false;
        // The list keeps A1 twice because it is built entry by entry, while the map can hold one
        // name per code, so "Shed" replaces "Garage".
        QTest::newRow("a repeated code is listed twice, the later name wins")
            << R"({"uniqueCode":"A1"})"
            << R"([{"uniqueCode":"A1","batteryId":"Garage"},{"uniqueCode":"A1","batteryId":"Shed"}])"
            << ""
            << "device_id=A1&from=app&my_devices=A1%2CA1&my_device_names=%7B%22A1%22%3A%22Shed%22%7D"
            << false;
        QTest::newRow(
            "current battery not stored: appended as Device + code, its label does not replace that")
            << R"({"uniqueCode":"N5","label":"Boat"})"
            << R"([{"uniqueCode":"A1","batteryId":"Garage"}])"
            << ""
            << "device_id=N5&from=app&my_devices=A1%2CN5&my_device_names=%7B%22A1%22%3A%22Garage%22%2C%22N5%"
               "22%3A%22Device+N5%22%7D"
            << false;
        // Having nothing stored is a normal state and gives no warning, unlike the unreadable list
        // in the next row.
        QTest::newRow("nothing stored")
            << R"({"uniqueCode":"A1"})"
            << "<absent>"
            << ""
            << "device_id=A1&from=app&my_devices=A1&my_device_names=%7B%22A1%22%3A%22Device+A1%22%7D"
            << false;
        QTest::newRow("stored list unreadable: logged, the current battery still there")
            << R"({"uniqueCode":"A1"})"
            << "[{broken"
            << ""
            << "device_id=A1&from=app&my_devices=A1&my_device_names=%7B%22A1%22%3A%22Device+A1%22%7D" << true;
        // The text is valid JSON but an object, which counts as an error as well; B2 is not picked
        // up from it.
        QTest::newRow("stored value not a list")
            << R"({"uniqueCode":"A1"})"
            << R"({"uniqueCode":"B2"})"
            << ""
            << "device_id=A1&from=app&my_devices=A1&my_device_names=%7B%22A1%22%3A%22Device+A1%22%7D" << true;
        // The text "B2" is not accepted as a code, and skipping such entries gives no warning,
        // since the list as a whole is readable.
        QTest::newRow("entries that are not objects are skipped")
            << R"({"uniqueCode":"A1"})"
            << R"([7,"B2",null,{"uniqueCode":"A1","batteryId":"Garage"}])"
            << ""
            << "device_id=A1&from=app&my_devices=A1&my_device_names=%7B%22A1%22%3A%22Garage%22%7D" << false;
        // The ampersand in the name must become %26, or it would end the parameter early. The ü
        // takes two bytes in UTF-8, hence %C3%BC.
        QTest::newRow("names and codes in UTF-8, spaces as +")
            << R"({"uniqueCode":"K 1"})"
            << R"([{"uniqueCode":"K 1","batteryId":"Küche & Bad"}])"
            << ""
            << "device_id=K+1&from=app&my_devices=K+1&my_device_names=%7B%22K+1%22%3A%22K%C3%BCche+%26+Bad%"
               "22%7D"
            << false;
        // With no code to list, my_devices is missing altogether, while device_id stays with an
        // empty value. The label is used here, although it was ignored for N5 above.
        QTest::newRow("current battery without a code: its label names the empty code")
            << R"({"label":"Roof"})"
            << "[]"
            << ""
            << "device_id=&from=app&my_device_names=%7B%22%22%3A%22Roof%22%7D" << false;
    }
    void build() {
        QFETCH(QString, config);
        QFETCH(QString, stored);
        QFETCH(QString, grid);
        QFETCH(QString, query);
        QFETCH(bool, listError);
        const auto b =
            statisticsaddress::build(QLatin1String(origin), parseJson(config), storedText(stored), grid);
        QCOMPARE(b.url, QLatin1String(prefix) + query);
        // Looks for the fixed start of the warning and leaves the rest open, because the detail
        // after it depends on what went wrong.
        const bool warned = std::any_of(b.log.begin(), b.log.end(), [](const statisticsaddress::LogLine& l) {
            return l.level == statisticsaddress::LogLine::Level::warning &&
                   l.text.startsWith(QStringLiteral("⚠️ Error building device list: "));
        });
        // Compares both ways, so a warning for a good list fails the test just as a missing one
        // does.
        QCOMPARE(warned, listError);
    }

    void logLines_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("expected");
        const QString names = QStringLiteral(R"([Stats] Names map => {"A1":"Garage","B2":"Device B2"})");
        // arg replaces the place mark with the lowest number, which is %1. The encoded characters,
        // such as %2C and %22, look like marks with higher numbers and are left as they are.
        const QString url = QStringLiteral(
            "[Stats] URL: "
            "https://srv.example/history/dashboard.php?device_id=A1%1&from=app&my_devices=A1%2CB2"
            "&my_device_names=%7B%22A1%22%3A%22Garage%22%2C%22B2%22%3A%22Device+B2%22%7D");
        // The log shows the grid voltage as it came in, with its leading blank, next to the
        // trimmed text that goes into the address.
        QTest::newRow("with grid voltage")
            << " 230"
            << QStringList{names, R"([Stats] _openStatistics → _gridVoltage = " 230" / gridStr = "230")",
                           R"([Stats] Added grid_voltage to query params: "230")",
                           "[Stats] Mobile/desktop app → using my_devices + my_device_names",
                           url.arg(QStringLiteral("&grid_voltage=230"))};
        // The empty argument removes the place mark, so the address has no grid_voltage key at
        // all.
        QTest::newRow("without") << ""
                                 << QStringList{
                                        names,
                                        R"([Stats] _openStatistics → _gridVoltage = "" / gridStr = "")",
                                        "[Stats] No grid_voltage added (empty string)",
                                        "[Stats] Mobile/desktop app → using my_devices + my_device_names",
                                        url.arg(QString())};
    }
    void logLines() {
        QFETCH(QString, grid);
        QFETCH(QStringList, expected);
        const auto b = statisticsaddress::build(
            QLatin1String(origin), parseJson(R"({"uniqueCode":"A1"})"),
            QStringLiteral(R"([{"uniqueCode":"A1","batteryId":"Garage"},{"uniqueCode":"B2"}])"), grid);
        // Warnings are left out, so the comparison covers the info lines in the order they were
        // logged.
        QStringList info;
        for (const auto& l : b.log)
            if (l.level == statisticsaddress::LogLine::Level::info)
                info << l.text;
        // The exact lines, then the note that the embedded web view opens it.
        QCOMPARE(info.mid(0, expected.size()), expected);
        // Exactly one more info line may follow; its wording is not fixed here.
        QCOMPARE(info.size(), expected.size() + 1);
    }

    void finalUrl_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("portal gets from=app") << "https://srv.example/quillar.php"
                                              << "https://srv.example/quillar.php?from=app";
        // When from is present nothing is encoded anew, so %20 does not turn into a plus sign, and
        // the value "web" is not replaced by "app".
        QTest::newRow("from already there: unchanged, as written")
            << "https://srv.example/x.php?a=b%20c&from=web"
            << "https://srv.example/x.php?a=b%20c&from=web";
        // The name of the parameter alone decides, so a second from is not added.
        QTest::newRow("from without a value still counts") << "http://127.0.0.1:8080/q?from"
                                                           << "http://127.0.0.1:8080/q?from";
        // Adding from rewrites the whole query in form encoding: a%20b becomes a+b and the comma
        // in x,y becomes %2C. The plus in 1+2 is read as a blank and written as a plus again.
        QTest::newRow("existing parameters encoded again, after them from")
            << "http://h:1/p?name=a%20b&list=x,y&sum=1+2&u=%C3%BC"
            << "http://h:1/p?name=a+b&list=x%2Cy&sum=1+2&u=%C3%BC&from=app";
        // A parameter placed after the # would belong to the fragment and not reach the server, so
        // from goes in front of it.
        QTest::newRow("fragment stays at the end") << "https://h/p?a=1#top"
                                                   << "https://h/p?a=1&from=app#top";
        // The address made by build already has from=app, so passing it through this step must not
        // change it.
        QTest::newRow("a statistics address already carries from")
            << "https://srv.example/history/dashboard.php?device_id=A1&from=app&my_device_names=%7B%7D"
            << "https://srv.example/history/dashboard.php?device_id=A1&from=app&my_device_names=%7B%7D";
    }
    void finalUrl() {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(statisticsaddress::finalUrl(address), expected);
    }
};

// Runs without an application object, which is enough because the tested functions only turn text
// into text.
QTEST_APPLESS_MAIN(TestStatisticsAddress)
#include "test_statistics_address.moc"

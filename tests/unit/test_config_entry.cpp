#include "core/battery_config.h"
#include "core/config_entry.h"
#include "core/detail_view_rules.h"
#include "core/endpoints.h"
#include "core/parameter_rules.h"

#include <QTest>

using namespace ostreva;

namespace {

QString methodWord(std::optional<ConnectionMethod> m) {
    if (!m)
        return QStringLiteral("unknown");
    return *m == ConnectionMethod::customDNS ? QStringLiteral("custom") : QStringLiteral("direct");
}

// An entry that every reader could fetch with, whatever its method says; `method` is the JSON
// text of "connectionMethod", empty for an entry without it.
Json entryWith(const QString& method) {
    Json e = Json::parse(R"({"id":"a","uniqueCode":"C1","batteryId":"Garage","dnsUrl":"m.lan"})");
    if (!method.isEmpty())
        e["connectionMethod"] = Json::parse(method.toStdString());
    return e;
}

} // namespace

// Every reader's variant of a stored configuration entry against the same odd inputs, and the
// callers that rest on them: the record, the cell list of the detail screen, the parameter
// view's address.
class TestConfigEntry : public QObject {
    Q_OBJECT

private slots:
    void connectionMethod_data() {
        QTest::addColumn<QString>("entry"); // JSON of the whole entry
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("fleetPoller");
        QTest::addColumn<QString>("detailPoller");
        QTest::addColumn<bool>("detailScreenDirect");
        QTest::addColumn<QString>("parameterView");
        const auto row = [](const char* name, const QString& method, const char* record, const char* fleet,
                            bool screenDirect, const char* params) {
            QTest::newRow(name) << dumpJson(entryWith(method)) << QString::fromLatin1(record)
                                << QString::fromLatin1(fleet) << QString::fromLatin1(fleet) << screenDirect
                                << QString::fromLatin1(params);
        };
        row("absent", {}, "direct", "direct", true, "direct");
        row("0", QStringLiteral("0"), "direct", "direct", true, "direct");
        row("1", QStringLiteral("1"), "custom", "custom", false, "custom");
        row("null", QStringLiteral("null"), "direct", "direct", false, "direct");
        row("2", QStringLiteral("2"), "direct", "unknown", false, "unknown");
        row("-1", QStringLiteral("-1"), "direct", "unknown", false, "unknown");
        row("1.5", QStringLiteral("1.5"), "direct", "unknown", false, "custom");
        row("1.0", QStringLiteral("1.0"), "direct", "unknown", false, "custom");
        row("0.7", QStringLiteral("0.7"), "direct", "unknown", false, "direct");
        row("-0.5", QStringLiteral("-0.5"), "direct", "unknown", false, "direct");
        row("0.0", QStringLiteral("0.0"), "direct", "unknown", true, "direct");
        row("-0.0", QStringLiteral("-0.0"), "direct", "unknown", true, "direct");
        row("text 1", QStringLiteral("\"1\""), "direct", "unknown", false, "direct");
        row("text 0", QStringLiteral("\"0\""), "direct", "unknown", false, "direct");
        row("true", QStringLiteral("true"), "direct", "unknown", false, "direct");
        row("list", QStringLiteral("[1]"), "direct", "unknown", false, "direct");
        row("huge", QStringLiteral("1e300"), "direct", "unknown", false, "unknown");
        row("largest unsigned", QStringLiteral("18446744073709551615"), "direct", "unknown", false,
            "unknown");
        // An entry that is no object at all: nothing in it, so every reader takes direct server.
        for (const char* notObject : {"null", "[1]", "\"C1\"", "1"})
            QTest::newRow(qPrintable(QStringLiteral("entry ") + QString::fromLatin1(notObject)))
                << QString::fromLatin1(notObject) << "direct"
                << "direct"
                << "direct" << true << "direct";
    }
    void connectionMethod() {
        QFETCH(QString, entry);
        QFETCH(QString, record);
        QFETCH(QString, fleetPoller);
        QFETCH(QString, detailPoller);
        QFETCH(bool, detailScreenDirect);
        QFETCH(QString, parameterView);
        const Json e = Json::parse(entry.toStdString());

        QCOMPARE(methodWord(configentry::recordMethod(e)), record);
        QCOMPARE(methodWord(configentry::fleetPollerMethod(e)), fleetPoller);
        QCOMPARE(methodWord(configentry::detailPollerMethod(e)), detailPoller);
        QCOMPARE(configentry::detailScreenIsDirect(e), detailScreenDirect);
        QCOMPARE(methodWord(configentry::parameterViewMethod(e)), parameterView);

        // The record takes its method from the same reader.
        if (e.is_object()) {
            const auto config = BatteryConfig::fromJson(e);
            QVERIFY(config);
            QCOMPARE(methodWord(config->connectionMethod()), record);
        }
        // The detail screen trims the cell list to "cell_count" only for direct server.
        const SensorMap readings = Json::parse(R"({"cell_count":2,"cell_voltage_1":3.3,"cell_voltage_2":3.3,
                                                   "cell_voltage_3":3.3})");
        QCOMPARE(detailview::cellEntries(readings, e).size(), std::size_t(detailScreenDirect ? 2 : 3));
        // The parameter view asks the server, the module, or nobody.
        if (e.is_object()) {
            BuildSettings s;
            s.accessToken = QStringLiteral("Tk");
            const auto url = parameterrules::makeUrl(Endpoints(s), QStringLiteral("http://h"), e, 42);
            const QString asked = !url                                          ? QStringLiteral("unknown")
                                  : url->startsWith(QLatin1String("http://h/")) ? QStringLiteral("direct")
                                                                                : QStringLiteral("custom");
            QCOMPARE(asked, parameterView);
        }
    }

    void textFields_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // "<none>": no text
        QTest::addColumn<QString>("shown");  // "<none>": nothing to show
        const QString none = QStringLiteral("<none>");
        QTest::newRow("text") << R"({"k":" Garage "})"
                              << " Garage "
                              << " Garage "
                              << " Garage ";
        QTest::newRow("empty text") << R"({"k":""})"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("absent") << R"({"j":"x"})"
                                << "" << none << none;
        QTest::newRow("null") << R"({"k":null})"
                              << "" << none << none;
        QTest::newRow("whole number") << R"({"k":5})"
                                      << "" << none << "5";
        QTest::newRow("fraction") << R"({"k":1.5})"
                                  << "" << none << "1.5";
        QTest::newRow("flag") << R"({"k":false})"
                              << "" << none << "false";
        QTest::newRow("list") << R"({"k":[1,"a"]})"
                              << "" << none << R"([1,"a"])";
        QTest::newRow("object") << R"({"k":{"a":1}})"
                                << "" << none << R"({"a":1})";
        QTest::newRow("not an object") << R"(["k"])"
                                       << "" << none << none;
        QTest::newRow("entry null") << "null"
                                    << "" << none << none;
    }
    void textFields() {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const Json e = Json::parse(entry.toStdString());
        const QString none = QStringLiteral("<none>");
        QCOMPARE(configentry::text(e, "k"), text);
        QCOMPARE(configentry::storedText(e, "k").value_or(none), stored);
        QCOMPARE(configentry::shownText(e, "k").value_or(none), shown);
    }
};

QTEST_GUILESS_MAIN(TestConfigEntry)
#include "test_config_entry.moc"

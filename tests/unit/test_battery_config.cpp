/*
 * Checks how BatteryConfig is read from JSON, written back, compared and copied. Several tests
 * start from base(), a complete valid object, and alter at most one field, so a result can be
 * traced to that field. Each _data function fills a table, and Qt Test runs the function of the
 * same name once per row, where QFETCH picks up the columns by name. Log lines are registered with
 * ignoreMessage before the call that prints them, and a registered line that never appears fails
 * the test.
 */
#include "core/battery_config.h"

#include <QRegularExpression>
#include <QTest>

using namespace ostreva;

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH pass it.
Q_DECLARE_METATYPE(ostreva::ConnectionMethod)

class TestBatteryConfig : public QObject {
    Q_OBJECT

    static Json base() {
        // connectionMethod 1 and the two true flags differ from the defaults, so a field that is
        // lost or reset shows up.
        return Json::parse(R"({"id":"a1","uniqueCode":"OSV1001","batteryId":"Garage","isSaved":true,
                               "connectionMethod":1,"dnsUrl":"10.0.0.5","dnsSaved":true})");
    }

private slots:
    void connectionMethodValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<ConnectionMethod>("expected");
        QTest::newRow("0") << "0" << ConnectionMethod::directServer;
        QTest::newRow("1") << "1" << ConnectionMethod::customDNS;
        // From here on the values are neither integer 0 nor 1: they fall back to directServer and
        // the conversion still succeeds.
        QTest::newRow("2 out of range") << "2" << ConnectionMethod::directServer;
        QTest::newRow("-1") << "-1" << ConnectionMethod::directServer;
        QTest::newRow("1.5 fractional") << "1.5" << ConnectionMethod::directServer;
        // Equal to 1 in value, but written as a fraction, so it does not select customDNS.
        QTest::newRow("1.0 fractional form") << "1.0" << ConnectionMethod::directServer;
        QTest::newRow("text") << "\"1\"" << ConnectionMethod::directServer;
        QTest::newRow("null") << "null" << ConnectionMethod::directServer;
        QTest::newRow("bool") << "true" << ConnectionMethod::directServer;
    }
    void connectionMethodValues() {
        QFETCH(QString, value);
        QFETCH(ConnectionMethod, expected);
        Json j = base();
        // The column holds JSON text, so "\"1\"" becomes a string and "1" a number.
        j["connectionMethod"] = Json::parse(value.toStdString());
        auto c = BatteryConfig::fromJson(j);
        QVERIFY(c);
        QCOMPARE(c->connectionMethod(), expected);
    }

    void absentAndNullFieldsTakeDefaults_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("absent") << R"({"id":"x"})";
        QTest::newRow("null") << R"({"id":"x","uniqueCode":null,"batteryId":null,"isSaved":null,
                                     "connectionMethod":null,"dnsUrl":null,"dnsSaved":null})";
    }
    void absentAndNullFieldsTakeDefaults() {
        QFETCH(QString, json);
        auto c = BatteryConfig::fromJson(Json::parse(json.toStdString()));
        QVERIFY(c);
        QCOMPARE(c->id(), QStringLiteral("x"));
        QVERIFY(c->uniqueCode().isEmpty() && c->batteryId().isEmpty() && c->dnsUrl().isEmpty());
        QVERIFY(!c->isSaved() && !c->dnsSaved());
        QCOMPARE(c->connectionMethod(), ConnectionMethod::directServer);
    }

    // Unlike connectionMethod, a wrong type in one of these fields rejects the whole object.
    void wrongTypesFail_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("uniqueCode number") << "uniqueCode"
                                           << "5";
        QTest::newRow("batteryId bool") << "batteryId"
                                        << "true";
        QTest::newRow("isSaved text") << "isSaved"
                                      << "\"true\"";
        QTest::newRow("dnsUrl list") << "dnsUrl"
                                     << "[]";
        // 1 is not accepted as true.
        QTest::newRow("dnsSaved number") << "dnsSaved"
                                         << "1";
    }
    void wrongTypesFail() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Json j = base();
        j[key.toStdString()] = Json::parse(value.toStdString());
        QString error;
        QVERIFY(!BatteryConfig::fromJson(j, &error));
        // The message has to name the offending key.
        QVERIFY(error.contains(key));
    }

    void notAnObjectFails() {
        QString error;
        QVERIFY(!BatteryConfig::fromJson(Json::array(), &error));
        QVERIFY(!error.isEmpty());
    }

    void missingIdGetsFreshUuidEachTime_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("absent") << R"({"uniqueCode":"A"})";
        QTest::newRow("null") << R"({"id":null})";
        QTest::newRow("number") << R"({"id":42})";
    }
    void missingIdGetsFreshUuidEachTime() {
        QFETCH(QString, json);
        const Json j = Json::parse(json.toStdString());
        // An absent id is logged as null too, so only the row with 42 expects another text.
        const QString shown =
            json.contains(QLatin1String("42")) ? QStringLiteral("42") : QStringLiteral("null");
        // Each registration absorbs one message, while fromJson runs twice below; the repeated
        // lines just go to the test log.
        QTest::ignoreMessage(
            QtInfoMsg,
            qPrintable(
                QStringLiteral(
                    "BatteryConfig.fromJson: Warning: Loaded ID from JSON is not a String or is null: '%1'")
                    .arg(shown)));
        // Even the id 42 ends up as 'null' here: a number is not turned into text.
        QTest::ignoreMessage(QtInfoMsg, "BatteryConfig.fromJson: Parsed loaded ID as String: 'null'");
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression(QStringLiteral("^BatteryConfig.fromJson: Generated new UUID: '")));
        auto a = BatteryConfig::fromJson(j);
        auto b = BatteryConfig::fromJson(j);
        QVERIFY(a && b);
        // Lower case without braces; the 4 marks the version and [89ab] the variant.
        const QRegularExpression v4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY2(v4.match(a->id()).hasMatch(), qPrintable(a->id()));
        QVERIFY(a->id() != b->id());
    }

    // An empty string is still a string, so it does not trigger a new UUID.
    void emptyIdIsKept() {
        auto c = BatteryConfig::fromJson(Json::parse(R"({"id":""})"));
        QVERIFY(c);
        QCOMPARE(c->id(), QString());
    }

    void logLinesOfAConversion() {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "^BatteryConfig.fromJson called with JSON: \\{\"id\":\"a1\"")));
        QTest::ignoreMessage(QtInfoMsg, "BatteryConfig.fromJson: Parsed loaded ID as String: 'a1'");
        QTest::ignoreMessage(QtInfoMsg, "BatteryConfig.fromJson: Created config with ID: 'a1'");
        QVERIFY(BatteryConfig::fromJson(base()));
    }

    void toJsonHasSevenKeysInOrderAndRoundTrips() {
        auto c = BatteryConfig::fromJson(base());
        QVERIFY(c);
        const Json j = c->toJson();
        // Comparing the dumped text pins the key order as well as the values.
        QCOMPARE(QString::fromStdString(j.dump()),
                 QStringLiteral(R"({"id":"a1","uniqueCode":"OSV1001","batteryId":"Garage","isSaved":true,)"
                                R"("connectionMethod":1,"dnsUrl":"10.0.0.5","dnsSaved":true})"));
        auto back = BatteryConfig::fromJson(j);
        QVERIFY(back);
        // Compares the JSON, because == on two configs looks at the id alone.
        QVERIFY(back->toJson() == j);
    }

    void equalityIsById() {
        const BatteryConfig a(QStringLiteral("same"), QStringLiteral("A"), {}, false,
                              ConnectionMethod::directServer, {}, false);
        const BatteryConfig b(QStringLiteral("same"), QStringLiteral("B"), QStringLiteral("x"), true,
                              ConnectionMethod::customDNS, QStringLiteral("h"), true);
        QVERIFY(a == b);
        QVERIFY(!(a == a.copyWith(QStringLiteral("other"))));
    }

    void copyWithReplacesOnlyGivenFields() {
        auto c = *BatteryConfig::fromJson(base());
        // Arguments go by position: nullopt keeps a field, while false is a real value and
        // replaces the true from base().
        const auto d = c.copyWith(std::nullopt, QStringLiteral("OSV2002"), std::nullopt, false);
        QCOMPARE(d.id(), c.id());
        QCOMPARE(d.uniqueCode(), QStringLiteral("OSV2002"));
        QCOMPARE(d.batteryId(), c.batteryId());
        QCOMPARE(d.isSaved(), false);
        QCOMPARE(d.connectionMethod(), ConnectionMethod::customDNS);
        QCOMPARE(d.dnsUrl(), c.dnsUrl());
        QCOMPARE(d.dnsSaved(), true);
    }
};

// Runs without a GUI application. The moc include after it is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestBatteryConfig)
#include "test_battery_config.moc"

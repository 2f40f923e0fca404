/*
 * Checks how a battery's identity and one sensor reading turn into MQTT topics, the JSON state
 * message and the discovery messages. Slots ending in _data supply rows of input and expected
 * output to the slot with the same name; the other slots build one reading and inspect the result.
 * Payloads are parsed back into JSON, so key order and spacing do not decide a result. The
 * discovery checks also tie the two message kinds together: a config must name the state topic and
 * the key under which the state message carries its value.
 */
#include "core/mqtt_rules.h"
#include "core/sensor_catalogue.h"

#include <QTest>
#include <QTimeZone>

using namespace ostreva;
using namespace ostreva::mqtt;

namespace {

// Json::parse throws on malformed text, so a payload that is not valid JSON ends the test here and
// never reaches the comparisons.
Json object(const QByteArray& bytes) {
    return Json::parse(bytes.toStdString());
}

// The id mixes capitals, a dash, a slash, a non-Latin letter and a space, so a topic built from
// the raw id could not match one built from its slug.
const BatteryIdentity kPack{"6F1c-22ab/Ü x", "Garage pack", "OST-1234"};

} // namespace

class TestMqttRules : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots as tests and calls the _data slot first to fill the table.
    // The pairing is by name alone, so renaming one of the two means renaming the other.
    void slugIsStableAndTopicSafe_data();
    void slugIsStableAndTopicSafe();
    void topicPrefixRules_data();
    void topicPrefixRules();
    void stateHoldsNumbersAndNulls();
    void publishedKeysFollowTheTable();
    void stateWithoutTime();
    void discoveryConfigPerSensor();
    void discoveryCoversOnlyTheCellsThePackHas();
};

void TestMqttRules::slugIsStableAndTopicSafe_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // Capitals become small letters and each dash becomes an underscore; the digits stay.
    QTest::newRow("uuid") << "3F2504E0-4F89-11D3-9A0C-0305E82C3301"
                          << "3f2504e0_4f89_11d3_9a0c_0305e82c3301";
    // The plus, hash, slash and space each become one underscore. A plus or hash left in would act
    // as a wildcard in MQTT, and a slash would add a topic level.
    QTest::newRow("wildcards and separators") << "a+b#c/d e"
                                              << "a_b_c_d_e";
    // Replaced characters at either end are dropped, so only the x is left and the slug has no
    // outer underscores.
    QTest::newRow("leading and trailing junk") << "--$x--"
                                               << "x";
    // Nothing usable remains of this id, so the fixed word stands in. An empty slug would leave an
    // empty level in the topic.
    QTest::newRow("non-latin") << "Ü"
                               << "battery";
    QTest::newRow("empty") << ""
                           << "battery";
}

void TestMqttRules::slugIsStableAndTopicSafe() {
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QCOMPARE(slug(id), expected);
    // Topics come from the id only: a rename keeps them.
    const BatteryIdentity a{id, "Old name", "C1"}, b{id, "New name", "C2"};
    QCOMPARE(stateTopic("p", a), stateTopic("p", b));
    // The whole topic is spelled out, so swapping the prefix, slug and suffix fails even where
    // both batteries agree.
    QCOMPARE(stateTopic("p", a), "p/" + expected + "/state");
    QCOMPARE(availabilityTopic("p", a), "p/" + expected + "/availability");
}

void TestMqttRules::topicPrefixRules_data() {
    QTest::addColumn<QString>("prefix");
    // An empty text means that the prefix is accepted; otherwise the exact message is compared.
    QTest::addColumn<QString>("error");
    QTest::newRow("default") << "ostreva"
                             << "";
    QTest::newRow("nested") << "home/batteries"
                            << "";
    QTest::newRow("empty") << ""
                           << "The topic prefix must not be empty.";
    // Spaces alone count as empty.
    QTest::newRow("blank") << "  "
                           << "The topic prefix must not be empty.";
    QTest::newRow("plus") << "a/+/b"
                          << "The topic prefix must not contain \"+\" or \"#\".";
    QTest::newRow("hash") << "a/#"
                          << "The topic prefix must not contain \"+\" or \"#\".";
    QTest::newRow("leading dollar") << "$SYS"
                                    << "The topic prefix must not start with \"$\".";
    // A dollar sign matters only as the first character, where MQTT sets such topics apart from
    // ordinary ones.
    QTest::newRow("inner dollar") << "a$b"
                                  << "";
}

void TestMqttRules::topicPrefixRules() {
    QFETCH(QString, prefix);
    QFETCH(QString, error);
    // No error arrives as an empty optional, which value_or turns into the empty text used in the
    // rows.
    QCOMPARE(topicPrefixError(prefix).value_or(QString()), error);
}

// Known sensors only, numbers as numbers, every unreported form null (never 0), the time in UTC.
void TestMqttRules::stateHoldsNumbersAndNulls() {
    // Covers the ways a value can be missing or oddly typed: the marker 2147483647 as a whole
    // number, as 2147483647.0 and with a fraction, a JSON null and the text "nan". The current is
    // numeric text and must come out as a number. The last three keys are not published.
    const SensorMap reading = Json::parse(R"({
        "state_of_charge": 87, "total_voltage": 53.21, "current": "-4.5",
        "power": 2147483647, "charging_power": 2147483647.0, "discharging_power": null,
        "temperature_sensor_1": "nan", "capacity_remaining": 101.5,
        "cell_voltage_1": 3.301, "cell_voltage_2": 2147483647.4,
        "firmware_version": "2.1.0", "ts": "x", "wifi_ssid": "home"})");
    // The zone is 3600 seconds ahead of UTC, so 04:05:06 local time must appear as 03:05:06Z.
    const QDateTime local(QDate(2027, 1, 2), QTime(4, 5, 6), QTimeZone(3600));
    const Json state = object(statePayload(kPack, reading, local));
    const Json expected = Json::parse(R"({
        "state_of_charge": 87, "cell_voltage_1": 3.301, "cell_voltage_2": null,
        "total_voltage": 53.21, "current": -4.5, "charging_power": null, "discharging_power": null,
        "power": null, "temperature_sensor_1": null, "capacity_remaining": 101.5,
        "time": "2027-01-02T03:05:06Z", "name": "Garage pack", "code": "OST-1234"})");
    // Compared key by key: the order of the object is not part of the contract.
    QCOMPARE(state.size(), expected.size());
    // Equal sizes plus every expected key being present rule out extra keys such as wifi_ssid.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // The presence check comes first because reading a missing key from a const Json with []
        // is not allowed.
        QVERIFY2(state.contains(it.key()), it.key().c_str());
        QVERIFY2(state[it.key()] == it.value(), (it.key() + " = " + state[it.key()].dump()).c_str());
    }
    // The loop cannot see this, since Json treats 87 and 87.0 as equal.
    QVERIFY(state["state_of_charge"].is_number_integer());
}

void TestMqttRules::stateWithoutTime() {
    const Json state = object(statePayload(kPack, Json::parse(R"({"state_of_charge": 5})"), std::nullopt));
    // Without a time the key stays in the message and holds null, so a consumer finds it either
    // way.
    QVERIFY(state["time"].is_null());
    QCOMPARE(state["state_of_charge"].get<int>(), 5);
}

void TestMqttRules::discoveryConfigPerSensor() {
    const SensorMap reading = Json::parse(R"({"state_of_charge": 50, "total_voltage": 52.0, "current": 1,
        "power": 2147483647, "temperature_sensor_2": 20, "capacity_remaining": 80,
        "cell_voltage_3": 3.3, "firmware_version": "2.1.0"})");
    const auto configs = discoveryConfigs({"home/ost", "ha", std::chrono::seconds(15)}, kPack, reading);
    // Eight keys go in and seven configs come out: firmware_version gives no sensor of its own,
    // while power gets one although its value is the not-reported marker.
    QCOMPARE(configs.size(), size_t(7));
    struct Expect {
        const char* key;
        const char* deviceClass;
        const char* unit;
        int precision;
    };
    // A null device class means that the config must leave the field out, as for the capacity in
    // Ah.
    const Expect expected[] = {
        {"state_of_charge", "battery", "%", 0},
        {"cell_voltage_3", "voltage", "V", 3},
        {"total_voltage", "voltage", "V", 2},
        {"current", "current", "A", 2},
        {"power", "power", "W", 0},
        {"temperature_sensor_2", "temperature", "°C", 1},
        {"capacity_remaining", nullptr, "Ah", 2},
    };
    // A set drops duplicates, so its size at the end proves that the seven sensors have seven
    // different topics.
    QSet<QString> topics;
    for (const Expect& e : expected) {
        const QString uid = "ostreva_" + slug(kPack.configId) + "_" + e.key;
        const auto it = std::find_if(configs.begin(), configs.end(), [&](const Message& m) {
            return m.topic == "ha/sensor/" + uid + "/config";
        });
        // Must stay ahead of the uses of the iterator, as a failed check returns before the end
        // iterator is read.
        QVERIFY2(it != configs.end(), e.key);
        topics.insert(it->topic);
        const Json c = object(it->payload);
        QCOMPARE(QString::fromStdString(c["unique_id"].get<std::string>()), uid);
        QCOMPARE(c["state_topic"].get<std::string>(),
                 "home/ost/" + slug(kPack.configId).toStdString() + "/state");
        // The template picks the value out of the state message by key, so the key in the config
        // and the one in the state payload must change together.
        QCOMPARE(c["value_template"].get<std::string>(), std::string("{{ value_json.") + e.key + " }}");
        if (e.deviceClass)
            QCOMPARE(c["device_class"].get<std::string>(), std::string(e.deviceClass));
        else
            QVERIFY(!c.contains("device_class"));
        QCOMPARE(QString::fromStdString(c["unit_of_measurement"].get<std::string>()),
                 QString::fromUtf8(e.unit));
        QCOMPARE(c["state_class"].get<std::string>(), std::string("measurement"));
        QCOMPARE(c["suggested_display_precision"].get<int>(), e.precision);
        QCOMPARE(c["availability_mode"].get<std::string>(), std::string("all"));
        // With the mode "all", both topics have to report available: the one shared under the
        // prefix and the one belonging to this pack.
        QCOMPARE(c["availability"].size(), size_t(2));
        QCOMPARE(c["availability"][0]["topic"].get<std::string>(), std::string("home/ost/status"));
        QCOMPARE(c["availability"][1]["topic"].get<std::string>(),
                 "home/ost/" + slug(kPack.configId).toStdString() + "/availability");
        // Three times the 15 second interval passed in above: 3 * 15 = 45.
        QCOMPARE(c["expire_after"].get<int>(), 45);
        QVERIFY(!c["name"].get<std::string>().empty());
        const Json& d = c["device"];
        QCOMPARE(d["name"].get<std::string>(), std::string("Garage pack"));
        QCOMPARE(d["identifiers"][0].get<std::string>(), "ostreva_" + slug(kPack.configId).toStdString());
        // The firmware version from the reading ends up here, in the device block.
        QCOMPARE(d["sw_version"].get<std::string>(), std::string("2.1.0"));
    }
    QCOMPARE(topics.size(), 7);
}

// A pack with four cells gets four cell sensors, whatever the catalogue could hold.
void TestMqttRules::discoveryCoversOnlyTheCellsThePackHas() {
    SensorMap reading = Json::object();
    for (int n = 1; n <= 4; ++n)
        reading["cell_voltage_" + std::to_string(n)] = 3.2;
    reading["cell_voltage_4"] = nullptr; // reported as absent, but the pack has the cell
    // The interval is left out and the battery name is empty, so this call also covers a config
    // with only the two prefixes set.
    const auto configs = discoveryConfigs({"p", "homeassistant"}, {"id", "", "C9"}, reading);
    QCOMPARE(configs.size(), size_t(4));
    // The configs are read by position, so this also fixes their order: cell 2 must be at index 1.
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(configs[size_t(n - 1)].topic,
                 QString("homeassistant/sensor/ostreva_id_cell_voltage_%1/config").arg(n));
    // A battery without a name is shown by its code; without firmware there is no sw_version.
    const Json d = object(configs[0].payload)["device"];
    QCOMPARE(d["name"].get<std::string>(), std::string("C9"));
    QVERIFY(!d.contains("sw_version"));

    // A pack of three cells that fills the other slots with 0: three cell sensors, and no
    // empty slot in its state either.
    for (int n = 4; n <= 24; ++n)
        reading["cell_voltage_" + std::to_string(n)] = 0.0;
    // The count now decides instead of the keys: 24 cell voltages are in the reading, but only
    // cells 1 to 3 may be announced.
    reading["cell_count"] = 3;
    QCOMPARE(discoveryConfigs({"p", "homeassistant"}, {"id", "", "C9"}, reading).size(), size_t(3));
    const Json state = object(statePayload({"id", "", "C9"}, reading, std::nullopt));
    QVERIFY(state.contains("cell_voltage_3"));
    QVERIFY(!state.contains("cell_voltage_4"));
}

// Starts the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestMqttRules)
// The published keys come in the table's order whatever the reading's, without keys outside the
// table or cells beyond the count the pack gives.
void TestMqttRules::publishedKeysFollowTheTable() {
    // The table is the reference for order, so adding or moving a sensor there needs no change
    // here.
    const std::vector<SensorInfo>& table = sensorTable();
    Json reading = Json::object();
    reading["not_a_sensor"] = 1.0;
    // Json keeps insertion order, so filling it backwards makes the reading's order the reverse of
    // the table's. Copying the reading's order would then fail.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        reading[toStd(it->key)] = 1.0;
    reading["cell_count"] = 2;
    std::vector<QString> expected;
    // Builds the expected list from the table by leaving out cells above the count of 2. For
    // cell_voltage_10 the text after the prefix gives 10, so it is skipped; cells 1 and 2 stay.
    for (const SensorInfo& info : table) {
        if (info.key.startsWith(QLatin1String("cell_voltage_")) &&
            info.key.mid(int(qstrlen("cell_voltage_"))).toInt() > 2)
            continue;
        expected.push_back(info.key);
    }
    // Stops the comparison from passing on two nearly empty lists.
    QVERIFY(expected.size() > 5);
    QCOMPARE(publishedKeys(reading), expected);
}

#include "test_mqtt_rules.moc"

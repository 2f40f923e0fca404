// The real services poll the simulator and publish to Debian's mosquitto broker on loopback; a
// subscriber of the test's own reads what the broker holds.
#include "core/mqtt_rules.h"
#include "core/pref_keys.h"
#include "services/fleet_poller.h"
#include "services/mqtt_publisher.h"
#include "simulator.h"
#include "support/fleet_desk.h"
#include "support/mqtt_broker.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace ostreva;
using ostreva::testing::MqttBroker;
using ostreva::testing::MqttSubscriber;

namespace {

constexpr int kWait = 15000;

Json object(const QByteArray& bytes) {
    return Json::parse(bytes.toStdString(), nullptr, false);
}

// The simulator with `packs` packs (its clock moves only when told) and the services polling it,
// publishing to `broker`.
struct Desk : ostreva::testing::FleetDesk {
    explicit Desk(int packs) : FleetDesk(packs, QStringLiteral("Id-")) {}

    // `configured`: how many of the packs are configured (all when negative).
    bool start(quint16 brokerPort, int configured = -1) {
        if (!startSimulator(configured))
            return false;
        prefs->set(prefkeys::mqttEnabled, true);
        prefs->set(prefkeys::mqttHost, QStringLiteral("127.0.0.1"));
        prefs->set(prefkeys::mqttPort, qint64(brokerPort));
        prefs->set(prefkeys::mqttTopicPrefix, QStringLiteral("test/ost"));
        startServices();
        holdFleet();
        mqtt().client().setBackoff(std::chrono::milliseconds(50), std::chrono::milliseconds(200));
        return true;
    }
    MqttPublisher& mqtt() { return services->mqttPublisher(); }
    bool cycle() {
        QSignalSpy finished(&fleet(), &FleetPoller::cycleFinished);
        fleet()._fetchDataForAllBatteries();
        return finished.wait(20000) || finished.count() > 0;
    }
    static QString state(int p) { return QStringLiteral("test/ost/id_%1/state").arg(p); }
    static QString availability(int p) { return QStringLiteral("test/ost/id_%1/availability").arg(p); }
    static QString configPrefix(int p) {
        return QStringLiteral("homeassistant/sensor/ostreva_id_%1_").arg(p);
    }
};

QStringList topicsUnder(const MqttSubscriber& sub, const QString& prefix) {
    QStringList out;
    for (auto it = sub.latest.begin(); it != sub.latest.end(); ++it) {
        if (it.key().startsWith(prefix))
            out << it.key();
    }
    return out;
}

} // namespace

class TestMqttPublisher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!MqttBroker::available())
            QSKIP("mosquitto and mosquitto_sub are not installed (scripts/setup installs them)");
    }
    void statesAvailabilityAndDiscovery();
    void configsRemovedOnDeleteAndSwitchOff();
    void brokerRestartedStatesResume();
    void brokerAwayMemoryStaysBounded();
    void refusedLoginIsReported();
    void untrustedCertificateIsReported();
    void storedSettingsAndTestConnection();
    void willSaysOfflineWhenKilled();
    void leftoversOfBatteriesDeletedMeanwhileAreCleared();
    void settingsChangeMovesWhatIsPublished();
    void testConnectionSaysWhatTheBrokerAnswered();
    void brokerThatNeverReadsKeepsMemoryBounded();
};

// One cycle over a healthy pack, a pack that sends markers and a pack whose server fails: the
// states are what the simulator served (markers as null), the failing pack is offline, and every
// sensor of a pack has a complete discovery config that points at its state.
void TestMqttPublisher::statesAvailabilityAndDiscovery() {
    MqttBroker broker;
    QVERIFY(broker.start());
    Desk d(3);
    d.sim.setFault(d.sim.deviceCode(1), sim::Fault{sim::FaultKind::Sentinels});
    d.sim.setFault(d.sim.deviceCode(2), sim::Fault{sim::FaultKind::Status, 500});
    QVERIFY(d.start(broker.port()));
    QVERIFY(d.cycle());
    MqttSubscriber sub(broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(
        sub.latest.contains(Desk::state(1)) && sub.latest.contains(Desk::availability(2)), kWait);
    QCOMPARE(sub.latest.value("test/ost/status"), QByteArray("online"));

    // The healthy pack: every known sensor as the simulator served it.
    const Json served = d.sim.telemetryPayload(0)["sensor"];
    const Json state = object(sub.latest.value(Desk::state(0)));
    QVERIFY(state.is_object());
    QCOMPARE(state["name"].get<std::string>(), std::string("Pack 0"));
    QCOMPARE(QString::fromStdString(state["code"].get<std::string>()), d.sim.deviceCode(0));
    QVERIFY(state["time"].is_string() && state["time"].get<std::string>().back() == 'Z');
    const std::vector<QString> keys = mqtt::publishedKeys(served);
    QVERIFY(keys.size() > 10);
    for (const QString& key : keys) {
        const std::string k = key.toStdString();
        QVERIFY2(state.contains(k), k.c_str());
        QVERIFY2(state[k].is_number() && state[k].get<double>() == served[k].get<double>(),
                 (k + ": " + state[k].dump() + " served " + served[k].dump()).c_str());
    }
    QCOMPARE(sub.latest.value(Desk::availability(0)), QByteArray("online"));

    // The pack of markers: null, never 0.
    const Json marked = object(sub.latest.value(Desk::state(1)));
    for (const char* k : {"power_tube_temperature", "delta_cell_voltage", "balancing_current"}) {
        QVERIFY2(marked.contains(k), k);
        QVERIFY2(marked[k].is_null(), (std::string(k) + " = " + marked[k].dump()).c_str());
    }
    QVERIFY(marked["state_of_charge"].is_number());

    // The failing pack: offline, and no state it never had.
    QCOMPARE(sub.latest.value(Desk::availability(2)), QByteArray("offline"));
    QVERIFY(!sub.latest.contains(Desk::state(2)));

    // Discovery: one config per sensor of pack 0, each complete and pointing at its state.
    QTRY_COMPARE_WITH_TIMEOUT(topicsUnder(sub, Desk::configPrefix(0)).size(), qsizetype(keys.size()), kWait);
    for (const QString& key : keys) {
        const QString topic = Desk::configPrefix(0) + key + "/config";
        const Json c = object(sub.latest.value(topic));
        QVERIFY2(c.is_object(), qPrintable(topic));
        QCOMPARE(c["state_topic"].get<std::string>(), Desk::state(0).toStdString());
        const std::string tpl = c["value_template"].get<std::string>();
        QCOMPARE(tpl, "{{ value_json." + key.toStdString() + " }}");
        QVERIFY(state.contains(key.toStdString()));
        for (const char* field :
             {"name", "unique_id", "unit_of_measurement", "state_class", "suggested_display_precision",
              "availability", "availability_mode", "expire_after", "device"})
            QVERIFY2(c.contains(field), qPrintable(topic + " lacks " + field));
        QCOMPARE(c["availability"][1]["topic"].get<std::string>(), Desk::availability(0).toStdString());
        QCOMPARE(c["device"]["name"].get<std::string>(), std::string("Pack 0"));
        QVERIFY(c["expire_after"].get<int>() >= 3);
    }
    // Cells: exactly those the pack reports.
    int cells = 0;
    for (const QString& key : keys)
        cells += key.startsWith("cell_voltage_") ? 1 : 0;
    QCOMPARE(topicsUnder(sub, Desk::configPrefix(0) + "cell_voltage_").size(), qsizetype(cells));
    QCOMPARE(cells, served["cell_count"].get<int>());
}

// A deleted battery's configs (and its state) go; switching publishing off removes them all
// and says offline.
void TestMqttPublisher::configsRemovedOnDeleteAndSwitchOff() {
    MqttBroker broker;
    QVERIFY(broker.start());
    Desk d(2);
    QVERIFY(d.start(broker.port()));
    QVERIFY(d.cycle());
    MqttSubscriber sub(broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(!topicsUnder(sub, Desk::configPrefix(1)).isEmpty() &&
                                 !topicsUnder(sub, Desk::configPrefix(0)).isEmpty(),
                             kWait);

    d.prefs->set(prefkeys::batteryConfigs, QString("[" + d.config(0) + "]"));
    d.services->configStore().loadBatteryConfigs();
    d.fleet()._initializeBatteryStates();
    QVERIFY(d.cycle());
    QTRY_VERIFY_WITH_TIMEOUT(topicsUnder(sub, Desk::configPrefix(1)).isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!sub.latest.contains(Desk::state(1)), kWait);
    QVERIFY(!topicsUnder(sub, Desk::configPrefix(0)).isEmpty());

    d.prefs->set(prefkeys::mqttEnabled, false);
    QCoro::waitFor(d.mqtt().reload());
    QTRY_VERIFY_WITH_TIMEOUT(topicsUnder(sub, QStringLiteral("homeassistant/")).isEmpty(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(sub.latest.value("test/ost/status"), QByteArray("offline"), kWait);
    // Off: the next cycle publishes nothing.
    const int before = sub.received;
    QVERIFY(d.cycle());
    QTest::qWait(200);
    QCOMPARE(sub.received, before);
}

// The broker goes away mid-run and comes back empty (no persistence): the program keeps
// polling, reconnects and sends discovery and the latest states again without a new cycle.
void TestMqttPublisher::brokerRestartedStatesResume() {
    auto broker = std::make_unique<MqttBroker>();
    QVERIFY(broker->start());
    const quint16 port = broker->port();
    Desk d(1);
    QVERIFY(d.start(port));
    QVERIFY(d.cycle());
    QTRY_VERIFY_WITH_TIMEOUT(d.mqtt().client().isConnected(), kWait);
    broker.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!d.mqtt().client().isConnected(), kWait);
    d.sim.advance(600);
    QVERIFY(d.cycle()); // never waits on the broker
    const Json served = d.sim.telemetryPayload(0)["sensor"];

    broker = std::make_unique<MqttBroker>();
    QVERIFY(broker->start(port));
    MqttSubscriber sub(port);
    QTRY_VERIFY_WITH_TIMEOUT(sub.latest.contains(Desk::state(0)), kWait);
    const Json state = object(sub.latest.value(Desk::state(0)));
    QCOMPARE(state["state_of_charge"].get<double>(), served["state_of_charge"].get<double>());
    QCOMPARE(sub.latest.value("test/ost/status"), QByteArray("online"));
    QTRY_VERIFY_WITH_TIMEOUT(!topicsUnder(sub, Desk::configPrefix(0)).isEmpty(), kWait);
}

// With the broker stopped, 1,000 readings keep one waiting message per topic, not 1,000.
void TestMqttPublisher::brokerAwayMemoryStaysBounded() {
    auto broker = std::make_unique<MqttBroker>();
    QVERIFY(broker->start());
    Desk d(2);
    QVERIFY(d.start(broker->port()));
    broker.reset();
    QVERIFY(d.cycle());
    const SensorMap reading = d.fleet().batteryData()[0];
    QVERIFY(!reading.empty());
    d.fleet().publishReading(0, reading, true, d.fleet().now());
    const int after1 = d.mqtt().client().waitingCount();
    QVERIFY(after1 > 0);
    for (int i = 0; i < 1000; ++i) {
        SensorMap r = reading;
        r["state_of_charge"] = i;
        d.fleet().publishReading(0, r, true, d.fleet().now());
        d.fleet().publishReading(1, r, i % 2 == 0, d.fleet().now());
    }
    // Battery 1 adds its own topics once; nothing grows with the number of readings.
    const int after1000 = d.mqtt().client().waitingCount();
    QVERIFY2(after1000 <= 2 * after1 + 1, qPrintable(QString("%1 → %2").arg(after1).arg(after1000)));
    for (int i = 0; i < 1000; ++i)
        d.fleet().publishReading(1, reading, true, d.fleet().now());
    QCOMPARE(d.mqtt().client().waitingCount(), after1000);
}

// A broker that wants a password: the wrong one is refused in the broker's words (mosquitto
// answers "not authorised" to a wrong password), the right one accepted.
void TestMqttPublisher::refusedLoginIsReported() {
    MqttBroker broker;
    const QString passwords = broker.dir("passwd");
    QProcess tool;
    tool.start(QStandardPaths::findExecutable("mosquitto_passwd"),
               {"-c", "-b", passwords, "meter", "s3cret"});
    QVERIFY(tool.waitForFinished() && tool.exitCode() == 0);
    // The broker may drop to its own user: the file must be readable to it.
    QFile::setPermissions(passwords, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QFile::setPermissions(broker.dir(""),
                          QFile::permissions(broker.dir("")) | QFile::ExeOther | QFile::ReadOther);
    QVERIFY(broker.start(0, "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n"));
    for (const auto& [password, expected] :
         {std::pair{QStringLiteral("wrong"), QStringLiteral("not authorised")},
          std::pair{QStringLiteral("s3cret"), QString()}}) {
        MqttClient client;
        QSignalSpy up(&client, &MqttClient::connected), down(&client, &MqttClient::disconnected);
        MqttConnection c;
        c.host = "127.0.0.1";
        c.port = broker.port();
        c.username = "meter";
        c.password = password;
        client.setBackoff(std::chrono::seconds(60), std::chrono::seconds(60));
        client.start(c);
        if (expected.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWait);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(down.count() > 0, kWait);
            QCOMPARE(down.first().first().toString(), expected);
            QCOMPARE(up.count(), 0);
        }
    }
}

// A TLS listener with a certificate the test makes: not trusted by the system's authorities
// ("TLS failure", and no connection), trusted when its own authority is given.
void TestMqttPublisher::untrustedCertificateIsReported() {
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        QSKIP("openssl is not installed");
    MqttBroker broker;
    const QString cert = broker.dir("cert.pem"), key = broker.dir("key.pem");
    QProcess openssl;
    openssl.start(QStandardPaths::findExecutable("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    QVERIFY(broker.start(0, "allow_anonymous true\ncertfile " + cert.toUtf8() + "\nkeyfile " + key.toUtf8() +
                                "\n"));
    for (const QString& ca : {QString(), cert}) {
        MqttClient client;
        client.setBackoff(std::chrono::seconds(60), std::chrono::seconds(60));
        QSignalSpy up(&client, &MqttClient::connected), down(&client, &MqttClient::disconnected);
        MqttConnection c;
        c.host = "127.0.0.1";
        c.port = broker.port();
        c.tls = true;
        c.caFile = ca;
        client.start(c);
        if (ca.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(down.count() > 0, kWait);
            QCOMPARE(down.first().first().toString(), QStringLiteral("TLS failure"));
            QCOMPARE(up.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWait);
            QCOMPARE(down.count(), 0);
        }
    }
}

// What the settings screen stores: a refused prefix stores nothing; stored settings switch
// publishing on at once, and "Test connection" says what the broker answered.
void TestMqttPublisher::storedSettingsAndTestConnection() {
    MqttBroker broker;
    QVERIFY(broker.start());
    Desk d(1);
    QVERIFY(d.start(broker.port()));
    d.prefs->set(prefkeys::mqttEnabled, false);
    QCoro::waitFor(d.mqtt().reload());
    QVERIFY(!d.mqtt().isEnabled());

    MqttPublisher::Settings s = d.mqtt().settings();
    QCOMPARE(s.port, qint64(broker.port()));
    QCOMPARE(s.discoveryPrefix, QStringLiteral("homeassistant"));
    s.enabled = true;
    s.topicPrefix = "home/#";
    QCOMPARE(QCoro::waitFor(d.mqtt().store(s, std::nullopt)).value_or(QString()),
             QStringLiteral("The topic prefix must not contain \"+\" or \"#\"."));
    QCOMPARE(d.prefs->read(prefkeys::mqttTopicPrefix), QStringLiteral("test/ost"));
    QVERIFY(!d.prefs->read(prefkeys::mqttEnabled));

    s.topicPrefix = "garage";
    QCOMPARE(QCoro::waitFor(d.mqtt().store(s, std::nullopt)), std::optional<QString>());
    QVERIFY(d.prefs->read(prefkeys::mqttEnabled));
    QVERIFY(d.mqtt().isEnabled());
    MqttSubscriber sub(broker.port());
    QTRY_COMPARE_WITH_TIMEOUT(sub.latest.value("garage/status"), QByteArray("online"), kWait);

    QCOMPARE(QCoro::waitFor(d.mqtt().testConnection(s, {})), QStringLiteral("accepted"));
    MqttBroker closed;
    QVERIFY(closed.start());
    s.port = closed.port();
    closed.stop();
    QCOMPARE(QCoro::waitFor(d.mqtt().testConnection(s, {})), QStringLiteral("unreachable"));
    // The refusal is told by the client once start() has returned, never from inside it.
    MqttClient client;
    QSignalSpy answered(&client, &MqttClient::answered);
    MqttConnection c;
    c.host = "127.0.0.1";
    c.port = closed.port();
    client.start(c);
    QCOMPARE(answered.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, kWait);
    QCOMPARE(answered.first().first().toString(), QStringLiteral("unreachable"));
}

// The program killed outright: the broker says "offline" for it (the will), retained.
void TestMqttPublisher::willSaysOfflineWhenKilled() {
    MqttBroker broker;
    QVERIFY(broker.start());
    QProcess child;
    child.start(QStringLiteral(MQTT_CHILD_PATH), {QString::number(broker.port()), "killed/ost"});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QObject::connect(&child, &QProcess::readyReadStandardOutput,
                     [&] { said += child.readAllStandardOutput(); });
    QTRY_VERIFY_WITH_TIMEOUT(said.contains("connected") || child.state() == QProcess::NotRunning, kWait);
    QVERIFY(child.state() == QProcess::Running);
    MqttSubscriber sub(broker.port());
    QTRY_COMPARE_WITH_TIMEOUT(sub.latest.value("killed/ost/status"), QByteArray("online"), kWait);
    child.kill();
    QVERIFY(child.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(sub.latest.value("killed/ost/status"), QByteArray("offline"), kWait);
    // Retained: a subscriber that comes later hears it too.
    MqttSubscriber later(broker.port());
    QTRY_COMPARE_WITH_TIMEOUT(later.latest.value("killed/ost/status"), QByteArray("offline"), kWait);
}

// A battery deleted while the program was not running: at the next start its configs, state and
// availability go from the broker, those of the batteries still configured stay, and what
// others keep on the broker (another device's config, a state of another program) is left.
void TestMqttPublisher::leftoversOfBatteriesDeletedMeanwhileAreCleared() {
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber sub(broker.port());
    int configsOf0 = 0;
    {
        Desk before(3);
        QVERIFY(before.start(broker.port()));
        QVERIFY(before.cycle());
        QTRY_VERIFY_WITH_TIMEOUT(!topicsUnder(sub, Desk::configPrefix(2)).isEmpty() &&
                                     sub.latest.contains(Desk::state(2)) &&
                                     sub.latest.contains(Desk::availability(2)),
                                 kWait);
        QTRY_VERIFY_WITH_TIMEOUT(before.mqtt().client().waitingCount() == 0, kWait);
        QTest::qWait(300); // the last configs reach the subscriber
        configsOf0 = int(topicsUnder(sub, Desk::configPrefix(0)).size());
        QVERIFY(configsOf0 > 10);
    }
    const QString foreignConfig = QStringLiteral("homeassistant/sensor/garage_door/config");
    const QString foreignState = QStringLiteral("test/ost/inverter/state");
    QVERIFY(broker.publishRetained(foreignConfig, R"({"unique_id":"garage_door","state_topic":"x/y"})"));
    QVERIFY(broker.publishRetained(foreignState, "42"));
    QTRY_VERIFY_WITH_TIMEOUT(sub.latest.contains(foreignConfig) && sub.latest.contains(foreignState), kWait);

    Desk after(3);
    QVERIFY(after.start(broker.port(), 2)); // pack 2 was deleted meanwhile; no cycle runs
    QTRY_VERIFY_WITH_TIMEOUT(topicsUnder(sub, Desk::configPrefix(2)).isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        !sub.latest.contains(Desk::state(2)) && !sub.latest.contains(Desk::availability(2)), kWait);
    QCOMPARE(topicsUnder(sub, Desk::configPrefix(0)).size(), qsizetype(configsOf0));
    QVERIFY(!topicsUnder(sub, Desk::configPrefix(1)).isEmpty());
    QVERIFY(sub.latest.contains(Desk::state(0)) && sub.latest.contains(Desk::state(1)));
    QVERIFY(sub.latest.contains(foreignConfig));
    QCOMPARE(sub.latest.value(foreignState), QByteArray("42"));

    // Discovery switched off while the program was not running: none of its configs stay.
    Desk off(3);
    QVERIFY(off.start(broker.port(), 2));
    QTRY_VERIFY_WITH_TIMEOUT(off.mqtt().client().isConnected(), kWait);
    off.prefs->set(prefkeys::mqttDiscovery, false);
    QCoro::waitFor(off.mqtt().reload());
    QTRY_VERIFY_WITH_TIMEOUT(topicsUnder(sub, QStringLiteral("homeassistant/sensor/ostreva_")).isEmpty(),
                             kWait);
    QVERIFY(sub.latest.contains(foreignConfig));
}

// A new topic prefix, then a new discovery prefix: what was published under the old names is
// taken back and the latest state and the configs come again under the new ones; storing the
// same settings again keeps the connection.
void TestMqttPublisher::settingsChangeMovesWhatIsPublished() {
    MqttBroker broker;
    QVERIFY(broker.start());
    Desk d(1);
    QVERIFY(d.start(broker.port()));
    QVERIFY(d.cycle());
    MqttSubscriber sub(broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(
        sub.latest.contains(Desk::state(0)) && !topicsUnder(sub, Desk::configPrefix(0)).isEmpty(), kWait);
    const Json served = d.sim.telemetryPayload(0)["sensor"];
    const qsizetype configs = qsizetype(mqtt::publishedKeys(served).size());

    MqttPublisher::Settings s = d.mqtt().settings();
    s.topicPrefix = QStringLiteral("moved/ost");
    QCOMPARE(QCoro::waitFor(d.mqtt().store(s, std::nullopt)), std::optional<QString>());
    QTRY_COMPARE_WITH_TIMEOUT(sub.latest.value("moved/ost/status"), QByteArray("online"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(sub.latest.contains("moved/ost/id_0/state"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(topicsUnder(sub, QStringLiteral("test/ost/")), QStringList(), kWait);
    const Json state = object(sub.latest.value("moved/ost/id_0/state"));
    QCOMPARE(state["state_of_charge"].get<double>(), served["state_of_charge"].get<double>());
    QCOMPARE(sub.latest.value("moved/ost/id_0/availability"), QByteArray("online"));
    // The configs keep their names and point at the new topics.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList topics = topicsUnder(sub, Desk::configPrefix(0));
            return topics.size() == configs &&
                   std::all_of(topics.begin(), topics.end(), [&](const QString& t) {
                       return object(sub.latest.value(t))["state_topic"] == "moved/ost/id_0/state";
                   });
        }(),
        kWait);

    s.discoveryPrefix = QStringLiteral("ha2");
    QCOMPARE(QCoro::waitFor(d.mqtt().store(s, std::nullopt)), std::optional<QString>());
    QTRY_COMPARE_WITH_TIMEOUT(topicsUnder(sub, QStringLiteral("ha2/sensor/ostreva_id_0_")).size(), configs,
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(topicsUnder(sub, QStringLiteral("homeassistant/")), QStringList(), kWait);
    QVERIFY(sub.latest.contains("moved/ost/id_0/state"));

    // Nothing changed: the same connection goes on.
    QTRY_VERIFY_WITH_TIMEOUT(d.mqtt().client().isConnected(), kWait);
    MqttClient* client = &d.mqtt().client();
    QCOMPARE(QCoro::waitFor(d.mqtt().store(s, std::nullopt)), std::optional<QString>());
    QCOMPARE(&d.mqtt().client(), client);
    QVERIFY(d.mqtt().client().isConnected());
}

// "Test connection" of the settings screen against a broker that wants a password and one whose
// certificate no system authority signed: the broker's answer in words.
void TestMqttPublisher::testConnectionSaysWhatTheBrokerAnswered() {
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        QSKIP("openssl is not installed");
    MqttBroker locked;
    const QString passwords = locked.dir("passwd");
    QProcess tool;
    tool.start(QStandardPaths::findExecutable("mosquitto_passwd"),
               {"-c", "-b", passwords, "meter", "s3cret"});
    QVERIFY(tool.waitForFinished() && tool.exitCode() == 0);
    QVERIFY(locked.start(0, "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n"));
    MqttBroker tls;
    const QString cert = tls.dir("cert.pem"), key = tls.dir("key.pem");
    QProcess openssl;
    openssl.start(QStandardPaths::findExecutable("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    QVERIFY(
        tls.start(0, "allow_anonymous true\ncertfile " + cert.toUtf8() + "\nkeyfile " + key.toUtf8() + "\n"));

    Desk d(1);
    QVERIFY(d.start(locked.port()));
    d.prefs->set(prefkeys::mqttEnabled, false);
    QCoro::waitFor(d.mqtt().reload());
    MqttPublisher::Settings s = d.mqtt().settings();
    s.host = QStringLiteral("127.0.0.1");
    s.username = QStringLiteral("meter");
    const struct {
        quint16 port;
        bool tls;
        QString password, answer;
    } cases[] = {
        {locked.port(), false, QStringLiteral("wrong"), QStringLiteral("not authorised")},
        {locked.port(), false, QStringLiteral("s3cret"), QStringLiteral("accepted")},
        {tls.port(), true, QString(), QStringLiteral("TLS failure")},
    };
    for (const auto& c : cases) {
        s.port = c.port;
        s.tls = c.tls;
        QCOMPARE(QCoro::waitFor(d.mqtt().testConnection(s, c.password)), c.answer);
    }
    // Nothing was stored by testing.
    QVERIFY(!d.prefs->read(prefkeys::mqttEnabled));
    QVERIFY(!d.prefs->read(prefkeys::mqttTls));
}

// A "broker" that accepts the connection, says it is accepted, then never reads: readings keep
// coming, the window's loop keeps turning, and only the latest message per topic waits.
void TestMqttPublisher::brokerThatNeverReadsKeepsMemoryBounded() {
    QTcpServer deaf;
    QVERIFY(deaf.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    QObject::connect(&deaf, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = deaf.nextPendingConnection()) {
            s->setReadBufferSize(1); // reads (almost) nothing: the client's writes pile up
            s->write(QByteArray("\x20\x02\x00\x00", 4)); // CONNACK: accepted
            held << s;
        }
    });
    Desk d(2);
    QVERIFY(d.start(deaf.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(d.mqtt().client().isConnected(), kWait);
    QVERIFY(d.cycle());
    SensorMap reading = d.fleet().batteryData()[0];
    QVERIFY(!reading.empty());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    const auto publish = [&](int i) {
        reading["state_of_charge"] = i;
        d.fleet().publishReading(0, reading, true, d.fleet().now());
        d.fleet().publishReading(1, reading, i % 2 == 0, d.fleet().now());
        if (i % 50 == 0)
            QTest::qWait(1);
    };
    // Until the socket's buffers are full and messages wait here.
    int i = 0;
    for (; i < 100000 && d.mqtt().client().waitingCount() == 0; ++i)
        publish(i);
    QVERIFY2(d.mqtt().client().waitingCount() > 0, "the broker's socket never filled");
    int most = 0;
    for (const int end = i + 1000; i < end; ++i) {
        publish(i);
        most = std::max(most, d.mqtt().client().waitingCount());
    }
    QVERIFY(ticks > 0);
    QVERIFY(d.mqtt().client().isConnected());
    // Two batteries: their state, availability and configs, at most once each.
    const int perBattery = 2 + int(mqtt::publishedKeys(reading).size());
    QVERIFY2(most <= 2 * perBattery + 1, qPrintable(QString("%1 waiting").arg(most)));
    qDeleteAll(held);
}

QTEST_GUILESS_MAIN(TestMqttPublisher)
#include "test_mqtt_publisher.moc"

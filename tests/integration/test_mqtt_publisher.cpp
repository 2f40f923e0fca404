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
#include <QTest>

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

    bool start(quint16 brokerPort) {
        if (!startSimulator())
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

QTEST_GUILESS_MAIN(TestMqttPublisher)
#include "test_mqtt_publisher.moc"

/*
 * Turns fleet poller readings into broker messages and keeps the retained topics on the broker in
 * step with the configured batteries. reload() reads the preferences and starts, replaces or stops
 * the connection; while m_enabled is false, the poller's signals are ignored. A reading updates a
 * battery's entry in m_batteries and is sent through send(), the end of a cycle marks silent
 * batteries offline and drops removed ones, and a new connection sends the stored entries again.
 * Retained messages from earlier runs are gathered in m_leftovers during connecting, then cleared
 * if they belong to no configured battery.
 */
#include "services/mqtt_publisher.h"

#include "core/config_entry.h"
#include "core/log.h"
#include "core/pref_keys.h"
#include "platform/credential_store.h"
#include "platform/prefs_store.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QPointer>
#include <QUuid>

namespace ostreva {

// Nothing is published yet after construction: m_enabled stays false until reload() finds usable
// settings, and both poller handlers return at once until then. The client is made here all the
// same, so that client() has an object to refer to.
MqttPublisher::MqttPublisher(PrefsStore& prefs, CredentialStore& credentials, BatteryConfigStore& configs,
                             FleetPoller& fleet, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_credentials(credentials), m_configs(configs), m_fleet(fleet) {
    connect(&m_fleet, &FleetPoller::readingChanged, this, &MqttPublisher::onReading);
    connect(&m_fleet, &FleetPoller::cycleFinished, this, &MqttPublisher::onCycleFinished);
    makeClient();
}

// Battery states and sensor configs are left on the broker at exit; just the status topic changes
// to offline. A later run finds those of batteries no longer configured through onRetained().
MqttPublisher::~MqttPublisher() {
    // A clean goodbye: the will is not sent on a clean disconnect, so the status is said here.
    if (m_enabled) {
        send(mqtt::statusTopic(m_prefix), mqtt::offlinePayload());
        m_client->stop();
    }
}

// Also called by stopPublishing() after it has given the old client away, so the signal
// connections have to be made anew for every client.
void MqttPublisher::makeClient() {
    m_client = std::make_unique<MqttClient>();
    connect(m_client.get(), &MqttClient::connected, this, &MqttPublisher::onConnected);
    connect(m_client.get(), &MqttClient::message, this, &MqttPublisher::onRetained);
    connect(m_client.get(), &MqttClient::heard, this, &MqttPublisher::clearLeftovers);
}

MqttPublisher::Settings MqttPublisher::settings() const {
    Settings s;
    s.enabled = m_prefs.read(prefkeys::mqttEnabled);
    s.host = m_prefs.read(prefkeys::mqttHost);
    s.tls = m_prefs.read(prefkeys::mqttTls);
    // The default port depends on the TLS setting, so that is read first: with no stored port, TLS
    // gives 8883 and a plain connection 1883. reload() applies the same rule.
    s.port = m_prefs.get(prefkeys::mqttPort).value_or(s.tls ? 8883 : 1883);
    s.username = m_prefs.read(prefkeys::mqttUsername);
    s.topicPrefix = m_prefs.read(prefkeys::mqttTopicPrefix);
    s.discovery = m_prefs.read(prefkeys::mqttDiscovery);
    s.discoveryPrefix = m_prefs.read(prefkeys::mqttDiscoveryPrefix);
    return s;
}

// Both prefixes and the port are checked even when publishing is off, but an empty host is refused
// only when it is on. So a user can store the settings switched off before knowing the broker.
std::optional<QString> MqttPublisher::settingsError(const Settings& s) {
    if (const auto e = mqtt::topicPrefixError(s.topicPrefix))
        return e;
    // The discovery prefix obeys the same rule as the topic prefix, so the same check serves both
    // and just the wording of its message is changed.
    if (const auto e = mqtt::topicPrefixError(s.discoveryPrefix))
        return QString(*e).replace(QStringLiteral("topic prefix"), QStringLiteral("discovery prefix"));
    if (s.enabled && s.host.trimmed().isEmpty())
        return QStringLiteral("The broker host must not be empty.");
    if (s.port < 1 || s.port > 65535)
        return QStringLiteral("The port must be between 1 and 65535.");
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> MqttPublisher::store(Settings s, std::optional<QString> password) {
    QPointer<MqttPublisher> self(this);
    if (auto error = settingsError(s))
        co_return error;
    // The braced list is evaluated in full before the loop looks at the first result, so each
    // preference has been written or tried by then. The first failure ends the call with its
    // reason, before the password is written and without a reload.
    for (const WriteResult& r :
         {m_prefs.set(prefkeys::mqttHost, s.host.trimmed()), m_prefs.set(prefkeys::mqttPort, s.port),
          m_prefs.set(prefkeys::mqttTls, s.tls), m_prefs.set(prefkeys::mqttUsername, s.username),
          m_prefs.set(prefkeys::mqttTopicPrefix, s.topicPrefix),
          m_prefs.set(prefkeys::mqttDiscovery, s.discovery),
          m_prefs.set(prefkeys::mqttDiscoveryPrefix, s.discoveryPrefix),
          m_prefs.set(prefkeys::mqttEnabled, s.enabled)}) {
        if (!r)
            co_return r.reason;
    }
    // Without a password argument the stored one stays as it is; an empty string given here is
    // written like any other.
    if (password) {
        const CredentialResult written =
            co_await m_credentials.write(QString::fromLatin1(credentialMqttPassword.data()), *password);
        // The object may be destroyed while the keyring is awaited. The QPointer is null then, and
        // no member may be touched, which rules out the reload below.
        if (!self)
            co_return std::nullopt;
        if (!written.ok)
            co_return QStringLiteral("The password could not be stored in the keyring.");
    }
    co_await reload();
    co_return std::nullopt;
}

// Uses a client of its own, so the running connection and its settings are not disturbed. Nothing
// from `s` is stored.
QCoro::Task<QString> MqttPublisher::testConnection(Settings s, QString password) {
    QPointer<MqttPublisher> self(this);
    MqttConnection c;
    c.host = s.host.trimmed();
    c.port = quint16(s.port);
    c.tls = s.tls;
    c.caFile = m_caFile;
    c.username = s.username;
    c.password = password;
    auto client = std::make_unique<MqttClient>();
    // With an hour between attempts, no second attempt falls inside the 15 second wait below, so
    // the answer describes a single try.
    client->setBackoff(std::chrono::hours(1), std::chrono::hours(1));
    client->start(c);
    const auto answer = co_await qCoro(client.get(), &MqttClient::answered, std::chrono::seconds(15));
    // The answer may come from inside the client: it goes once it has returned.
    client->stop();
    // Destroying the client directly could delete it while its own signal handler is still on the
    // call stack, so deletion is left to the event loop.
    client.release()->deleteLater();
    if (!self)
        co_return QString();
    co_return answer ? *answer : QStringLiteral("unreachable");
}

QCoro::Task<> MqttPublisher::reload() {
    QPointer<MqttPublisher> self(this);
    // Each call takes a number before its first wait. If two overlap, the earlier one sees after
    // its wait that m_reloads has moved on and returns without emitting reloaded(), leaving the
    // connection to the newer call.
    const quint64 reloadNo = ++m_reloads;
    const bool enabled = m_prefs.read(prefkeys::mqttEnabled);
    const QString host = m_prefs.read(prefkeys::mqttHost).trimmed();
    Target next;
    next.prefix = m_prefs.read(prefkeys::mqttTopicPrefix);
    next.discovery = m_prefs.read(prefkeys::mqttDiscovery);
    next.discoveryPrefix = m_prefs.read(prefkeys::mqttDiscoveryPrefix);
    bool usable = enabled && !host.isEmpty();
    for (const QString& p : {next.prefix, next.discoveryPrefix}) {
        // Once `usable` is false no further error is logged, so switched-off publishing gives no
        // warning and two bad prefixes give one.
        if (const auto error = mqtt::topicPrefixError(p); usable && error) {
            qCWarning(lcNet).noquote() << QStringLiteral("[MQTT] Not publishing: ") + *error;
            usable = false;
        }
    }
    if (!usable) {
        stopPublishing(nullptr);
        m_connection = {};
        emit reloaded();
        co_return;
    }
    MqttConnection& connection = next.connection;
    connection.host = host;
    connection.tls = m_prefs.read(prefkeys::mqttTls);
    connection.port = quint16(m_prefs.get(prefkeys::mqttPort).value_or(connection.tls ? 8883 : 1883));
    connection.caFile = m_caFile;
    connection.username = m_prefs.read(prefkeys::mqttUsername);
    if (!connection.username.isEmpty()) {
        const CredentialResult password =
            co_await m_credentials.read(QString::fromLatin1(credentialMqttPassword.data()));
        if (!self || reloadNo != m_reloads)
            co_return;
        connection.password = password.value;
    }
    // The client id is left out because it is random for each connection and would make every
    // reload look like a change. The will topic follows from the prefix, which is compared
    // separately.
    const auto same = [](const MqttConnection& a, const MqttConnection& b) {
        return a.host == b.host && a.port == b.port && a.tls == b.tls && a.caFile == b.caFile &&
               a.username == b.username && a.password == b.password;
    };
    if (m_enabled && same(m_connection, connection) && m_prefix == next.prefix &&
        m_discovery == next.discovery && m_discoveryPrefix == next.discoveryPrefix) {
        emit reloaded(); // nothing changed: the connection stays
        co_return;
    }
    // The new connection starts once the old one has said what it takes back (or could not):
    // on the same broker its removals never come after the new messages.
    if (QPointer<MqttClient> old = stopPublishing(&next)) {
        // It goes within its own limit (10 s) at the latest.
        for (int i = 0; old && i < 600; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (!self || reloadNo != m_reloads)
                co_return;
        }
    }
    connection.clientId = QStringLiteral("ostreva-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    connection.willTopic = mqtt::statusTopic(next.prefix);
    connection.willPayload = mqtt::offlinePayload();
    // These members are set only after stopPublishing(), which needs the old prefixes to name the
    // topics it takes back, and before the onReading() calls below, which do nothing while
    // m_enabled is false.
    m_enabled = true;
    m_connection = connection;
    m_prefix = next.prefix;
    m_discovery = next.discovery;
    m_discoveryPrefix = next.discoveryPrefix;
    m_client->start(connection);
    // What the poller holds already goes out once connected.
    for (std::size_t i = 0; i < m_fleet.batteryData().size(); ++i) {
        if (!m_fleet.batteryData()[i].empty())
            onReading(int(i));
    }
    emit reloaded();
}

MqttClient* MqttPublisher::stopPublishing(const Target* next) {
    if (!m_enabled)
        return nullptr;
    // The same broker gets the next connection's messages under the names they share: those
    // are replaced there, not removed (removing them could even come after the new ones).
    const bool sameBroker = next && next->connection.host == m_connection.host &&
                            next->connection.port == m_connection.port &&
                            next->connection.tls == m_connection.tls;
    // Configs and state topics are judged separately. If just the topic prefix changes on the same
    // broker, the config topics stay and are overwritten, while the state, availability and status
    // topics under the old prefix are removed.
    const bool keepConfigs = sameBroker && next->discovery && next->discoveryPrefix == m_discoveryPrefix;
    const bool keepTopics = sameBroker && next->prefix == m_prefix;
    for (const Battery& b : std::as_const(m_batteries)) {
        if (m_discovery && !keepConfigs)
            removeConfigs(b);
        // When publishing is switched off (no `next`), the last states stay on the broker and the
        // status turns to offline instead; with discovery on, the sensor configs are removed.
        if (next && !keepTopics) {
            send(mqtt::stateTopic(m_prefix, b.identity), {});
            send(mqtt::availabilityTopic(m_prefix, b.identity), {});
        }
    }
    if (!next)
        send(mqtt::statusTopic(m_prefix), mqtt::offlinePayload());
    else if (!keepTopics)
        send(mqtt::statusTopic(m_prefix), {});
    // The removals and "offline" may be more than the socket takes at once: the old client sends
    // them on its own, then goes.
    MqttClient* old = m_client.release();
    // From here the old client's signals must not reach this object: its connected or message
    // signals would otherwise act on the new client and the new m_leftovers.
    disconnect(old, nullptr, this, nullptr);
    old->setParent(this);
    old->finishAndDelete(std::chrono::seconds(10));
    makeClient();
    m_batteries.clear();
    m_leftovers.clear();
    m_enabled = false;
    return old;
}

// Creates the entry on first use and refreshes name and code on each call, so a renamed battery is
// noticed by the next reading. The reference points into the hash and must not be kept across a
// later insertion.
MqttPublisher::Battery& MqttPublisher::batteryAt(std::size_t index, const QString& configId) {
    Battery& b = m_batteries[configId];
    const auto& configs = m_configs.batteryConfigs();
    b.identity.configId = configId;
    if (index < configs.size()) {
        b.identity.name = configentry::text(configs[index], "batteryId");
        b.identity.code = configentry::text(configs[index], "uniqueCode");
    }
    return b;
}

void MqttPublisher::onReading(int index) {
    const auto i = std::size_t(index);
    const auto& configs = m_configs.batteryConfigs();
    if (!m_enabled || i >= configs.size() || i >= m_fleet.batteryData().size())
        return;
    // The configuration id, not the list position, is the key, so an entry survives a change of
    // order. A configuration without an id is not published.
    const QString id = configentry::text(configs[i], "id");
    if (id.isEmpty())
        return;
    Battery& b = batteryAt(i, id);
    const SensorMap& reading = m_fleet.batteryData()[i];
    const auto& times = m_fleet.lastUpdate();
    std::vector<QString> keys = mqtt::publishedKeys(reading);
    b.state = mqtt::statePayload(b.identity, reading, i < times.size() ? times[i] : std::nullopt, keys);
    const bool connected = i < m_fleet.batteryConnected().size() && m_fleet.batteryConnected()[i];
    // Retained: sent when it changes (and again after every reconnect), not with every reading.
    const QByteArray availabilityBefore = b.availability;
    b.availability = connected ? mqtt::onlinePayload() : mqtt::offlinePayload();
    if (m_discovery) {
        // The configs are made again only when the sensors or the device changed, not for every
        // reading: making them costs more than the rest of the reading's publishing.
        const auto fw = reading.is_object() ? reading.find("firmware_version") : reading.end();
        const QString firmware =
            reading.is_object() && fw != reading.end() ? QString::fromStdString(fw->dump()) : QString();
        // name and code are joined with a line break so that moving characters from one to the
        // other still counts as a change: "ab" with "c" differs from "a" with "bc".
        if (b.configTopics.empty() || keys != b.keys ||
            b.identity.name + QLatin1Char('\n') + b.identity.code != b.configName || firmware != b.firmware) {
            const std::vector<mqtt::Message> configsNow =
                mqtt::discoveryConfigs(discoveryOptions(), b.identity, reading);
            // Topics that the new set lacks are emptied before the new configs go out. If A and B
            // were sent before and B and C are made now, A is emptied and B and C are sent.
            for (const QString& old : b.configTopics) {
                if (std::none_of(configsNow.begin(), configsNow.end(),
                                 [&](const mqtt::Message& m) { return m.topic == old; }))
                    send(old, {});
            }
            b.configTopics.clear();
            for (const mqtt::Message& m : configsNow) {
                b.configTopics.push_back(m.topic);
                send(m.topic, m.payload);
            }
            b.keys = std::move(keys);
            b.configName = b.identity.name + QLatin1Char('\n') + b.identity.code;
            b.firmware = firmware;
        }
    }
    send(mqtt::stateTopic(m_prefix, b.identity), b.state);
    // The stored value is empty before a battery's first poll, so its first reading sends the
    // availability in either case.
    if (b.availability != availabilityBefore)
        send(mqtt::availabilityTopic(m_prefix, b.identity), b.availability);
}

void MqttPublisher::onCycleFinished() {
    if (!m_enabled)
        return;
    const std::vector<BatteryReading> readings = m_fleet.cycleReadings();
    QSet<QString> present;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const BatteryReading& r = readings[i];
        if (r.configId.isEmpty())
            continue;
        present.insert(r.configId);
        // A battery that answered was already handled by onReading(). For one that did not,
        // offline is sent once and then skipped in later cycles until a reading changes it back; a
        // battery that has never answered gets its entry and its offline message here.
        if (r.fresh)
            continue;
        // The battery did not answer in this cycle.
        Battery& b = batteryAt(i, r.configId);
        if (b.availability == mqtt::offlinePayload())
            continue;
        b.availability = mqtt::offlinePayload();
        send(mqtt::availabilityTopic(m_prefix, b.identity), b.availability);
    }
    // A battery that is no longer configured leaves no sensors behind.
    for (auto it = m_batteries.begin(); it != m_batteries.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        removeConfigs(*it);
        send(mqtt::stateTopic(m_prefix, it->identity), {});
        send(mqtt::availabilityTopic(m_prefix, it->identity), {});
        it = m_batteries.erase(it);
    }
}

void MqttPublisher::onConnected() {
    qCInfo(lcNet).noquote() << QStringLiteral("[MQTT] Connected");
    m_client->publish(mqtt::statusTopic(m_prefix), mqtt::onlinePayload(), true);
    // Findings of an interrupted earlier connection are dropped, since the broker is asked for its
    // retained messages again. The "+" in a filter stands for exactly one topic level.
    m_leftovers.clear();
    m_client->listenOnce({m_discoveryPrefix + QStringLiteral("/sensor/+/config"),
                          m_prefix + QStringLiteral("/+/state"),
                          m_prefix + QStringLiteral("/+/availability")});
    for (const Battery& b : std::as_const(m_batteries)) {
        if (m_discovery)
            sendConfigs(b);
        // An entry made by onCycleFinished() for a silent battery has no state yet. Sending the
        // empty value would remove the topic rather than publish anything.
        if (!b.state.isEmpty())
            send(mqtt::stateTopic(m_prefix, b.identity), b.state);
        if (!b.availability.isEmpty())
            send(mqtt::availabilityTopic(m_prefix, b.identity), b.availability);
    }
}

void MqttPublisher::onRetained(const QString& topic, const QByteArray& payload) {
    // An empty payload is a removal, so there is nothing left to clear.
    if (payload.isEmpty())
        return;
    const QString ours = QStringLiteral("ostreva_");
    const QString topicBase = m_prefix + QLatin1Char('/');
    const QString configBase = m_discoveryPrefix + QStringLiteral("/sensor/");
    if (topic.startsWith(configBase) && topic.endsWith(QLatin1String("/config"))) {
        // A config of this program: its unique id is "ostreva_<battery>_<sensor>", its device
        // "ostreva_<battery>" and its state under this topic prefix.
        const Json config = parseJson(QString::fromUtf8(payload));
        if (!config.is_object())
            return;
        const QString uid = jsonString(config.value("unique_id", Json()));
        const Json ids = config.value("device", Json::object()).value("identifiers", Json());
        const QString device = ids.is_array() && !ids.empty() ? jsonString(ids[0]) : QString();
        // For the device "ostreva_ab" the battery is "ab". A unique id "ostreva_ab_soc" fits it,
        // but not the device "ostreva_a", because the underscore after the device is compared too.
        // Topic and state topic must agree as well, so configs of other programs or of another
        // topic prefix are left alone.
        const QString battery = device.mid(ours.size());
        if (!device.startsWith(ours) || battery.isEmpty() || !uid.startsWith(device + QLatin1Char('_')) ||
            topic != configBase + uid + QStringLiteral("/config") ||
            jsonString(config.value("state_topic", Json())) != topicBase + battery + QStringLiteral("/state"))
            return;
        m_leftovers.push_back({topic, battery, true});
        return;
    }
    if (!topic.startsWith(topicBase))
        return;
    const QStringList rest = topic.mid(topicBase.size()).split(QLatin1Char('/'));
    // Exactly battery and kind must remain, as in "ab/state"; anything deeper or shorter is not of
    // this form.
    if (rest.size() != 2)
        return;
    bool oursToo = false;
    // The topic name alone is no proof of origin, so the payload must also look like what this
    // class sends.
    if (rest[1] == QLatin1String("availability")) {
        oursToo = payload == mqtt::onlinePayload() || payload == mqtt::offlinePayload();
    } else if (rest[1] == QLatin1String("state")) {
        const Json state = parseJson(QString::fromUtf8(payload));
        oursToo =
            state.is_object() && state.contains("time") && state.contains("code") && state.contains("name");
    }
    if (oursToo)
        m_leftovers.push_back({topic, rest[0], false});
}

// Topics carry the slug of a configuration id, so the configured ids are converted the same way
// before comparing. For a configured battery with discovery off, its config is removed while its
// state and availability stay.
void MqttPublisher::clearLeftovers() {
    QSet<QString> configured;
    for (const Json& c : m_configs.batteryConfigs()) {
        const QString id = configentry::text(c, "id");
        if (!id.isEmpty())
            configured.insert(mqtt::slug(id));
    }
    int cleared = 0;
    for (const Leftover& l : m_leftovers) {
        // With discovery off no config of this program belongs on the broker.
        if (configured.contains(l.battery) && (!l.config || m_discovery))
            continue;
        send(l.topic, {});
        ++cleared;
    }
    m_leftovers.clear();
    if (cleared > 0)
        qCInfo(lcNet).noquote()
            << QStringLiteral("[MQTT] Removed %1 retained messages of batteries no longer configured")
                   .arg(cleared);
}

mqtt::DiscoveryOptions MqttPublisher::discoveryOptions() const {
    // A sensor expires after three cycles: the period and what the last cycle took.
    const auto cycle = m_fleet.staleAfter() - m_fleet.period();
    // Rounded up to whole seconds so that the expiry is not based on too short a cycle: 12.3
    // seconds become 13.
    return {m_prefix, m_discoveryPrefix, std::chrono::ceil<std::chrono::seconds>(cycle)};
}

// Made again from the battery's latest reading: only the topics are kept between readings.
void MqttPublisher::sendConfigs(const Battery& battery) {
    // The reading is looked up by id because the battery's place in the list may have changed
    // since its entry was made. If the id is no longer configured, nothing is sent.
    const auto& configs = m_configs.batteryConfigs();
    for (std::size_t i = 0; i < configs.size() && i < m_fleet.batteryData().size(); ++i) {
        if (configentry::text(configs[i], "id") != battery.identity.configId)
            continue;
        for (const mqtt::Message& m :
             mqtt::discoveryConfigs(discoveryOptions(), battery.identity, m_fleet.batteryData()[i]))
            send(m.topic, m.payload);
        return;
    }
}

// An empty payload makes the broker drop the retained config. The topic list itself is left
// unchanged; the callers discard the whole entry afterwards.
void MqttPublisher::removeConfigs(const Battery& battery) {
    for (const QString& topic : battery.configTopics)
        send(topic, {});
}

void MqttPublisher::send(const QString& topic, const QByteArray& payload) {
    m_client->publish(topic, payload);
}

} // namespace ostreva

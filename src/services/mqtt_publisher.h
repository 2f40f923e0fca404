#pragma once

#include "core/mqtt_rules.h"
#include "platform/mqtt_client.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

namespace ostreva {

class BatteryConfigStore;
class CredentialStore;
class FleetPoller;
class PrefsStore;

// Publishes what the fleet poller reads to the user's MQTT broker: the program's status, each
// battery's state and availability, and (with discovery on) the Home Assistant sensor configs.
// Off unless the "mqtt_enabled" preference says otherwise. Never waits on the broker: each
// reading is handed to the client, which keeps only the latest message per topic until the
// broker takes it; after a reconnect everything known goes out again.
class MqttPublisher : public QObject {
    Q_OBJECT
public:
    MqttPublisher(PrefsStore& prefs, CredentialStore& credentials, BatteryConfigStore& configs,
                  FleetPoller& fleet, QObject* parent = nullptr);
    ~MqttPublisher() override;

    // What the settings screen shows and writes.
    struct Settings {
        bool enabled = false;
        QString host;
        qint64 port = 1883;
        bool tls = false;
        QString username;
        QString topicPrefix;
        bool discovery = true;
        QString discoveryPrefix;
    };
    Settings settings() const;
    // Why `s` cannot be stored (a topic prefix it refuses), or none.
    static std::optional<QString> settingsError(const Settings& s);
    // Stores `s` (and the password in the credential store when given) and publishes with it.
    // Gives the reason when something could not be stored.
    QCoro::Task<std::optional<QString>> store(Settings s, std::optional<QString> password);
    // Connects once with `s` and says what the broker answered: "accepted", "refused: bad user
    // name or password", "not authorised", "unreachable", "TLS failure".
    QCoro::Task<QString> testConnection(Settings s, QString password);

    // Reads the "mqtt_" preferences and the password and starts, restarts or stops publishing.
    QCoro::Task<> reload();
    bool isEnabled() const { return m_enabled; }
    // Another authority file than the system's for TLS (tests).
    void setCaFile(const QString& path) { m_caFile = path; }
    MqttClient& client() { return *m_client; }

signals:
    void reloaded();

private:
    struct Battery {
        mqtt::BatteryIdentity identity;
        QByteArray state;                  // empty until the first reading
        QByteArray availability;           // empty until the first poll
        std::vector<QString> configTopics; // of the configs sent (payloads are made again when needed)
        // What the configs were made from: the published keys, name and code, the firmware.
        std::vector<QString> keys;
        QString configName, firmware;
    };
    void onReading(int index);
    void onCycleFinished();
    void onConnected();
    Battery& batteryAt(std::size_t index, const QString& configId);
    mqtt::DiscoveryOptions discoveryOptions() const;
    void sendConfigs(const Battery& battery);
    void removeConfigs(const Battery& battery);
    void send(const QString& topic, const QByteArray& payload);
    // What the next connection publishes under; none: publishing is switched off.
    struct Target {
        MqttConnection connection;
        QString prefix, discoveryPrefix;
        bool discovery = true;
    };
    // Takes back what the current connection published and the next one will not publish
    // again under the same names on the same broker, then lets the connection go.
    // Gives the old connection's client while it still sends.
    MqttClient* stopPublishing(const Target* next);
    // What an earlier run left for batteries that are no longer configured (retained by the
    // broker): found while connecting, cleared once all of it has come.
    void onRetained(const QString& topic, const QByteArray& payload);
    void clearLeftovers();

    PrefsStore& m_prefs;
    CredentialStore& m_credentials;
    BatteryConfigStore& m_configs;
    FleetPoller& m_fleet;
    void makeClient();
    // The client of the current connection; one being switched off finishes on its own.
    std::unique_ptr<MqttClient> m_client;
    bool m_enabled = false;
    bool m_discovery = true;
    QString m_prefix, m_discoveryPrefix, m_caFile;
    MqttConnection m_connection; // the current one, while enabled
    quint64 m_reloads = 0;       // a reload that waited and finds a newer one gives way
    // Retained topics of this program's form, with the battery slug they belong to.
    struct Leftover {
        QString topic, battery;
        bool config = false;
    };
    std::vector<Leftover> m_leftovers;
    QHash<QString, Battery> m_batteries; // by configuration id
};

} // namespace ostreva

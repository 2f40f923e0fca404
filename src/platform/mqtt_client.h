#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

struct mosquitto;
struct mosquitto_message;
struct ssl_ctx_st;
class QSocketNotifier;

namespace ostreva {

// Where and how to reach the broker.
struct MqttConnection {
    QString host;
    quint16 port = 1883;
    bool tls = false; // certificates always verified, against the system's authorities
    QString caFile;   // another authority file instead of the system's (tests)
    QString username;
    QString password;
    QString clientId;
    // The will: published (retained) by the broker when the connection is lost.
    QString willTopic;
    QByteArray willPayload;
};

// An MQTT client on libmosquitto, driven from the Qt event loop through its socket: read and
// write notifiers and a housekeeping timer, no thread. Messages are retained, QoS 0. What is
// published waits here, the latest payload per topic only, until the socket can take it: memory
// does not grow while the broker is away or does not read. A lost or refused connection is tried
// again after 1 s, doubling to 60 s.
class MqttClient : public QObject {
    Q_OBJECT
public:
    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    // Connects (again) with `connection`; what waits is kept.
    void start(const MqttConnection& connection);
    // Disconnects cleanly (the will is not sent) and stops trying; what waits is dropped.
    void stop();
    bool isConnected() const { return m_connected; }
    // Sends what waits (within `limit`), then disconnects cleanly and deletes itself; never
    // connects again. A client that is not connected goes at once.
    void finishAndDelete(std::chrono::milliseconds limit);

    // Queues a retained message; a message waiting for the same topic is replaced. `first`: it
    // goes out before what waits already.
    void publish(const QString& topic, const QByteArray& payload, bool first = false);
    int waitingCount() const { return int(m_order.size()); }

    // Hears what the broker holds under `filters` (retained messages come as `message`), then
    // stops listening: `heard` once every retained message of the filters has come. Only while
    // connected; what waits is sent after it.
    void listenOnce(const QStringList& filters);

    // What libmosquitto connects to once the host is resolved (an address; tests).
    QString connectedAddress() const { return m_address; }

    // The reconnect delays: 1 s doubling to 60 s (tests shorten them).
    void setBackoff(std::chrono::milliseconds first, std::chrono::milliseconds max) {
        m_firstDelay = first;
        m_maxDelay = max;
    }

    // libmosquitto's answer to a connect, in words: "accepted", "refused: bad user name or
    // password", "not authorised", "unreachable", "TLS failure", …
    static QString connackText(int rc);

signals:
    void connected();
    // The connection was lost or refused; `reason` in words.
    void disconnected(const QString& reason);
    // The broker's answer to each attempt: "accepted", or why it failed (as disconnected).
    void answered(const QString& answer);
    // A message on a topic listenOnce() listens to.
    void message(const QString& topic, const QByteArray& payload);
    // Every retained message of the last listenOnce() has come.
    void heard();

private:
    void connectNow();
    void connectTo(const QString& address);
    void abortLookup();
    void sayGoodbye();
    void drainIncoming();
    void goneAfterGoodbye();
    void stopAndDeleteSoon();
    ssl_ctx_st* makeTlsContext();
    void watchSocket();
    void unwatchSocket();
    void onReadable();
    void onWritable();
    void onHousekeeping();
    void carryOn(int rc);
    void fail(const QString& reason);
    void failLater(const QString& reason);
    void flush();
    void updateWriteInterest();

    static void onConnectCb(mosquitto*, void* self, int rc);
    static void onDisconnectCb(mosquitto*, void* self, int rc);
    static void onMessageCb(mosquitto*, void* self, const mosquitto_message* message);
    static void onUnsubscribeCb(mosquitto*, void* self, int mid);

    mosquitto* m_mosq = nullptr;
    MqttConnection m_connection;
    bool m_running = false;
    bool m_finishing = false;
    bool m_goodbye = false; // DISCONNECT sent; the broker closes the connection
    bool m_connected = false;
    QString m_address;
    int m_lookup = -1;       // the pending host lookup's id
    QStringList m_addresses; // the name's addresses not tried yet
    QByteArray m_serverName; // the name a TLS certificate must hold
    int m_listenMid = -1;    // the UNSUBSCRIBE that ends listenOnce()
    // Bumped by every connection attempt; a queued notice of an older one is dropped.
    quint64 m_generation = 0;
    // The broker's refusal of the current attempt, in words.
    QString m_refusal;
    std::unique_ptr<QSocketNotifier> m_read, m_write;
    QTimer m_housekeeping;
    QTimer m_retry;
    std::chrono::milliseconds m_firstDelay{1000}, m_maxDelay{60000}, m_delay{1000};
    // What waits: latest payload per topic, in the order the topics were first queued.
    QStringList m_order;
    QHash<QString, QByteArray> m_waiting;
};

} // namespace ostreva

#include "platform/mqtt_client.h"

#include "core/log.h"

#include <QSocketNotifier>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <sys/socket.h>

namespace ostreva {

namespace {

constexpr int kKeepAliveSecs = 30;
// The system's authorities, as Debian installs them.
constexpr const char* kSystemCaPath = "/etc/ssl/certs";

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errorText(int rc) {
    switch (rc) {
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return QStringLiteral("TLS failure");
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_ERRNO:
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_CONN_REFUSED:
        return QStringLiteral("unreachable");
    default:
        return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

} // namespace

MqttClient::MqttClient(QObject* parent) : QObject(parent) {
    initLibrary();
    m_housekeeping.setInterval(1000);
    connect(&m_housekeeping, &QTimer::timeout, this, &MqttClient::onHousekeeping);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::connectNow);
}

MqttClient::~MqttClient() {
    stop();
}

QString MqttClient::connackText(int rc) {
    switch (rc) {
    case 0:
        return QStringLiteral("accepted");
    case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
        return QStringLiteral("refused: bad user name or password");
    case CONNACK_REFUSED_NOT_AUTHORIZED:
    case MQTT_RC_NOT_AUTHORIZED:
        return QStringLiteral("not authorised");
    case CONNACK_REFUSED_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_UNAVAILABLE:
        return QStringLiteral("refused: server unavailable");
    default:
        return QStringLiteral("refused: ") +
               QString::fromUtf8(rc < 128 ? mosquitto_connack_string(rc) : mosquitto_reason_string(rc));
    }
}

void MqttClient::start(const MqttConnection& connection) {
    m_connection = connection;
    m_running = true;
    m_delay = m_firstDelay;
    m_retry.stop();
    unwatchSocket();
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    m_connected = false;
    connectNow();
}

void MqttClient::stop() {
    m_running = false;
    ++m_generation; // nothing queued for an earlier attempt is told any more
    m_retry.stop();
    if (m_mosq) {
        if (m_connected) {
            flush();
            mosquitto_disconnect(m_mosq);
            mosquitto_loop_write(m_mosq, 1);
        }
        unwatchSocket();
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    m_connected = false;
    m_order.clear();
    m_waiting.clear();
}

void MqttClient::finishAndDelete(std::chrono::milliseconds limit) {
    m_running = false;
    m_retry.stop();
    if (m_finishing)
        return;
    m_finishing = true;
    const auto done = [this] {
        stop();
        deleteLater();
    };
    if (!m_connected || (m_order.isEmpty() && !(m_mosq && mosquitto_want_write(m_mosq)))) {
        QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
        return;
    }
    QTimer::singleShot(limit, this, done);
}

void MqttClient::publish(const QString& topic, const QByteArray& payload, bool first) {
    if (first) {
        m_order.removeOne(topic);
        m_order.prepend(topic);
    } else if (!m_waiting.contains(topic)) {
        m_order.append(topic);
    }
    m_waiting.insert(topic, payload);
    flush();
}

void MqttClient::connectNow() {
    if (!m_running)
        return;
    ++m_generation;
    m_refusal.clear();
    const QByteArray id = m_connection.clientId.toUtf8();
    m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m_mosq) {
        failLater(QStringLiteral("out of memory"));
        return;
    }
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnectCb);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnectCb);
    if (!m_connection.username.isEmpty()) {
        const QByteArray user = m_connection.username.toUtf8(), pass = m_connection.password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(), pass.isEmpty() ? nullptr : pass.constData());
    }
    if (!m_connection.willTopic.isEmpty()) {
        const QByteArray topic = m_connection.willTopic.toUtf8();
        mosquitto_will_set(m_mosq, topic.constData(), int(m_connection.willPayload.size()),
                           m_connection.willPayload.constData(), 1, true);
    }
    if (m_connection.tls) {
        const QByteArray ca = m_connection.caFile.toLocal8Bit();
        const int rc = mosquitto_tls_set(m_mosq, ca.isEmpty() ? nullptr : ca.constData(),
                                         ca.isEmpty() ? kSystemCaPath : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            failLater(QStringLiteral("TLS failure"));
            return;
        }
        mosquitto_tls_insecure_set(m_mosq, false);
    }
    const QByteArray host = m_connection.host.toUtf8();
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_connection.port, kKeepAliveSecs);
    if (rc != MOSQ_ERR_SUCCESS) {
        failLater(errorText(rc));
        return;
    }
    watchSocket();
}

// A failure found while starting an attempt is told from the event loop, never from inside
// start(): a caller connects to the signals after it.
void MqttClient::failLater(const QString& reason) {
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, reason] {
            if (m_generation == generation)
                fail(reason);
        },
        Qt::QueuedConnection);
}

void MqttClient::watchSocket() {
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0) {
        failLater(QStringLiteral("unreachable"));
        return;
    }
    m_read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_read.get(), &QSocketNotifier::activated, this, &MqttClient::onReadable);
    m_write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(m_write.get(), &QSocketNotifier::activated, this, &MqttClient::onWritable);
    updateWriteInterest();
    m_housekeeping.start();
}

void MqttClient::unwatchSocket() {
    m_read.reset();
    m_write.reset();
    m_housekeeping.stop();
}

void MqttClient::updateWriteInterest() {
    if (m_write && m_mosq)
        m_write->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::onReadable() {
    if (!m_mosq)
        return;
    const int rc = mosquitto_loop_read(m_mosq, 1);
    if (!m_refusal.isEmpty()) {
        fail(m_refusal);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc));
        return;
    }
    flush();
    updateWriteInterest();
}

void MqttClient::onWritable() {
    if (!m_mosq)
        return;
    if (!m_connected) {
        // The connection is still being made: a refused or failed one says so here.
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(mosquitto_socket(m_mosq), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) {
            fail(QStringLiteral("unreachable"));
            return;
        }
    }
    const int rc = mosquitto_loop_write(m_mosq, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc));
        return;
    }
    flush();
    updateWriteInterest();
}

void MqttClient::onHousekeeping() {
    if (!m_mosq)
        return;
    const int rc = mosquitto_loop_misc(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc));
        return;
    }
    updateWriteInterest();
}

// Hands waiting messages to the library while its own queue is empty: at most one message is
// ever queued there, the rest wait here (latest per topic).
void MqttClient::flush() {
    while (m_mosq && m_connected && !m_order.isEmpty() && !mosquitto_want_write(m_mosq)) {
        const QString topic = m_order.takeFirst();
        const QByteArray payload = m_waiting.take(topic);
        const QByteArray t = topic.toUtf8();
        const int rc = mosquitto_publish(m_mosq, nullptr, t.constData(), int(payload.size()),
                                         payload.constData(), 0, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            // Not sent: it waits for the next connection (unless a newer one came meanwhile).
            if (!m_waiting.contains(topic)) {
                m_order.prepend(topic);
                m_waiting.insert(topic, payload);
            }
            break;
        }
    }
    updateWriteInterest();
    if (m_finishing && m_order.isEmpty() && !(m_mosq && mosquitto_want_write(m_mosq)))
        QMetaObject::invokeMethod(
            this,
            [this] {
                stop();
                deleteLater();
            },
            Qt::QueuedConnection);
}

void MqttClient::fail(const QString& reason) {
    m_connected = false;
    unwatchSocket();
    if (m_mosq) {
        // Dropped without a DISCONNECT: the broker sends the will.
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    if (m_running) {
        qCInfo(lcNet).noquote() << QStringLiteral("[MQTT] %1; trying again in %2 s")
                                       .arg(reason)
                                       .arg(double(m_delay.count()) / 1000.0);
        m_retry.start(m_delay);
        m_delay = std::min(m_delay * 2, m_maxDelay);
    }
    emit disconnected(reason);
    emit answered(reason);
    if (m_finishing)
        deleteLater();
}

void MqttClient::onConnectCb(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    if (rc != 0) {
        // Handled once the library has returned (onReadable): fail() destroys its object.
        client->m_refusal = connackText(rc);
        return;
    }
    client->m_delay = client->m_firstDelay;
    const quint64 generation = client->m_generation;
    // Said once the library has returned; nothing is handed to it before the listeners have
    // queued what must go first.
    QMetaObject::invokeMethod(
        client,
        [client, generation] {
            if (client->m_mosq && client->m_generation == generation) {
                client->m_connected = true;
                emit client->connected();
                emit client->answered(connackText(0));
                client->flush();
            }
        },
        Qt::QueuedConnection);
}

void MqttClient::onDisconnectCb(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    if (!client->m_running || rc == 0)
        return;
    client->m_connected = false;
}

} // namespace ostreva

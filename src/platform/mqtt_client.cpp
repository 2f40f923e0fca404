#include "platform/mqtt_client.h"

#include "core/log.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <vector>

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

bool isAddress(const QString& host) {
    return !QHostAddress(host).isNull();
}

// The host name a TLS connection is made to, kept with its SSL context: the server is told it
// (SNI) when the handshake starts, as libmosquitto would tell it the address it was given.
void sayServerName(const SSL* ssl, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    const auto* name = static_cast<const QByteArray*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (name && !name->isEmpty())
        SSL_set_tlsext_host_name(const_cast<SSL*>(ssl), name->constData());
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
    abortLookup();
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
    abortLookup();
    if (m_mosq) {
        if (m_connected) {
            flush();
            drainIncoming();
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
    if (!m_connected) {
        stopAndDeleteSoon();
        return;
    }
    QTimer::singleShot(limit, this, [this] {
        stop();
        deleteLater();
    });
    flush();
}

// Everything is sent: DISCONNECT, then the broker closes the connection once it has read all of
// it. Closing first could lose the end: a socket closed with unread data (the broker's messages
// still coming) is reset, and the broker drops what it has not read yet.
// libmosquitto closes the socket as soon as DISCONNECT is written: nothing may be left to read
// by then, so it waits for the end of a listenOnce() and reads what has come.
void MqttClient::sayGoodbye() {
    if (m_goodbye || !m_mosq || m_listenMid >= 0)
        return;
    m_goodbye = true;
    drainIncoming();
    if (m_mosq) {
        mosquitto_disconnect(m_mosq);
        updateWriteInterest();
    }
    goneAfterGoodbye();
}

// DISCONNECT written, the socket closed: the client goes.
void MqttClient::goneAfterGoodbye() {
    if (!m_goodbye || (m_mosq && mosquitto_socket(m_mosq) >= 0))
        return;
    m_connected = false;
    unwatchSocket();
    stopAndDeleteSoon();
}

// Stopped and deleted once the event loop comes back, not from inside the caller.
void MqttClient::stopAndDeleteSoon() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            stop();
            deleteLater();
        },
        Qt::QueuedConnection);
}

void MqttClient::drainIncoming() {
    char c = 0;
    for (int i = 0; i < 100000 && m_mosq; ++i) {
        const int fd = mosquitto_socket(m_mosq);
        if (fd < 0 || ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0 ||
            mosquitto_loop_read(m_mosq, 1) != MOSQ_ERR_SUCCESS)
            break;
    }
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

void MqttClient::abortLookup() {
    if (m_lookup >= 0)
        QHostInfo::abortHostLookup(m_lookup);
    m_lookup = -1;
    m_addresses.clear();
}

void MqttClient::connectNow() {
    if (!m_running)
        return;
    ++m_generation;
    m_refusal.clear();
    abortLookup();
    if (isAddress(m_connection.host)) {
        connectTo(m_connection.host);
        return;
    }
    // Resolved away from the event loop: given a name, libmosquitto would block it in
    // getaddrinfo() for as long as the name server takes.
    const quint64 generation = m_generation;
    m_lookup = QHostInfo::lookupHost(m_connection.host, this, [this, generation](const QHostInfo& info) {
        m_lookup = -1;
        if (generation != m_generation || !m_running)
            return;
        for (const QHostAddress& a : info.addresses())
            m_addresses << a.toString();
        if (info.error() != QHostInfo::NoError || m_addresses.isEmpty()) {
            m_addresses.clear();
            fail(QStringLiteral("unreachable"));
            return;
        }
        connectTo(m_addresses.takeFirst());
    });
}

void MqttClient::connectTo(const QString& address) {
    m_address = address;
    m_refusal.clear();
    m_listenMid = -1;
    const QByteArray id = m_connection.clientId.toUtf8();
    m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m_mosq) {
        failLater(QStringLiteral("out of memory"));
        return;
    }
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnectCb);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnectCb);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessageCb);
    mosquitto_unsubscribe_callback_set(m_mosq, &MqttClient::onUnsubscribeCb);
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
        SSL_CTX* ctx = makeTlsContext();
        // libmosquitto holds its own reference; it applies none of its TLS settings to it.
        int rc = ctx ? mosquitto_void_option(m_mosq, MOSQ_OPT_SSL_CTX, ctx) : MOSQ_ERR_TLS;
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_int_option(m_mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        if (ctx)
            SSL_CTX_free(ctx);
        if (rc != MOSQ_ERR_SUCCESS) {
            failLater(QStringLiteral("TLS failure"));
            return;
        }
    }
    const QByteArray host = address.toUtf8();
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_connection.port, kKeepAliveSecs);
    if (rc != MOSQ_ERR_SUCCESS) {
        failLater(errorText(rc));
        return;
    }
    watchSocket();
}

// The TLS context of one connection: TLS 1.2 or later; the broker's certificate verified against
// the system's authorities (or the connection's authority file) and required to name the host
// as the user gave it, a name or an address. libmosquitto would compare it with the host it
// connects to, which is the resolved address when the user gave a name; OpenSSL compares it with
// the name instead, while it verifies the chain, and the broker is told the name (SNI).
SSL_CTX* MqttClient::makeTlsContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    const QByteArray ca = m_connection.caFile.toLocal8Bit();
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    m_serverName = m_connection.host.toUtf8();
    const bool address = isAddress(m_connection.host);
    const bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
                    (ca.isEmpty() ? SSL_CTX_load_verify_dir(ctx, kSystemCaPath)
                                  : SSL_CTX_load_verify_file(ctx, ca.constData())) == 1 &&
                    (address ? X509_VERIFY_PARAM_set1_ip_asc(param, m_serverName.constData())
                             : X509_VERIFY_PARAM_set1_host(param, m_serverName.constData(),
                                                           std::size_t(m_serverName.size()))) == 1;
    if (!ok) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION);
    if (!address) {
        SSL_CTX_set_app_data(ctx, &m_serverName);
        SSL_CTX_set_info_callback(ctx, &sayServerName);
    }
    return ctx;
}

void MqttClient::listenOnce(const QStringList& filters) {
    if (!m_mosq || !m_connected || filters.isEmpty())
        return;
    std::vector<QByteArray> bytes;
    std::vector<char*> list;
    for (const QString& f : filters)
        bytes.push_back(f.toUtf8());
    for (QByteArray& b : bytes)
        list.push_back(b.data());
    // The broker sends a filter's retained messages right after its SUBACK, before it answers
    // the UNSUBSCRIBE that follows: that answer says all of them have come.
    if (mosquitto_subscribe_multiple(m_mosq, nullptr, int(list.size()), list.data(), 0, 0, nullptr) ==
            MOSQ_ERR_SUCCESS &&
        mosquitto_unsubscribe_multiple(m_mosq, &m_listenMid, int(list.size()), list.data(), nullptr) ==
            MOSQ_ERR_SUCCESS)
        updateWriteInterest();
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
    carryOn(rc);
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
    if (m_goodbye) {
        goneAfterGoodbye();
        return;
    }
    carryOn(rc);
}

// After the library read or wrote: a failure ends the connection, else what waits goes out.
void MqttClient::carryOn(int rc) {
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc));
        return;
    }
    flush(); // which also says whether the socket must be watched for writing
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
    if (m_finishing && m_connected && m_order.isEmpty() && !(m_mosq && mosquitto_want_write(m_mosq)))
        sayGoodbye();
}

void MqttClient::fail(const QString& reason) {
    const bool wasConnected = m_connected;
    m_connected = false;
    unwatchSocket();
    if (m_mosq) {
        // Dropped without a DISCONNECT: the broker sends the will.
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    // The name has more addresses: the next one is tried at once.
    if (m_running && !wasConnected && reason == QLatin1String("unreachable") && !m_addresses.isEmpty()) {
        const quint64 generation = ++m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (m_generation == generation && m_running && !m_addresses.isEmpty())
                    connectTo(m_addresses.takeFirst());
            },
            Qt::QueuedConnection);
        return;
    }
    m_addresses.clear();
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

void MqttClient::onMessageCb(mosquitto*, void* self, const mosquitto_message* message) {
    // Only what the broker held: the listener asks what is there, not what comes since.
    if (!message || !message->retain || !message->topic)
        return;
    auto* client = static_cast<MqttClient*>(self);
    emit client->message(QString::fromUtf8(message->topic),
                         QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

void MqttClient::onUnsubscribeCb(mosquitto*, void* self, int mid) {
    auto* client = static_cast<MqttClient*>(self);
    if (mid != client->m_listenMid)
        return;
    client->m_listenMid = -1;
    const quint64 generation = client->m_generation;
    QMetaObject::invokeMethod(
        client,
        [client, generation] {
            if (client->m_generation != generation)
                return;
            emit client->heard();
            if (client->m_finishing)
                client->flush(); // the goodbye waited for it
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

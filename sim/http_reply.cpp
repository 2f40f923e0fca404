/*
 * Builds HTTP/1.1 replies and writes them to a socket in one of several ways, from a plain answer
 * to one that is cut off. deliver() makes the head and picks the path: a small normal reply goes
 * out in one write, while the rest is given to a ReplyStream that holds its own copy of the bytes.
 * The stream feeds the socket until its stop position, closes the connection if told to, and
 * deletes itself.
 */
#include "http_reply.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace ostreva::sim {

namespace {

constexpr qint64 kChunk = 256 * 1024;
// Writing pauses once this much waits in the socket, so a slow client does not make it buffer a
// whole large reply. The last chunk may overshoot the mark by up to kChunk.
constexpr qint64 kHighWater = 1024 * 1024;

// Feeds a large or deferred reply into its socket. A child of the socket, so it dies with it.
class ReplyStream : public QObject {
public:
    ReplyStream(QTcpSocket* socket, QByteArray data, qint64 stopAt, bool closeAfter)
        : QObject(socket), m_socket(socket), m_data(std::move(data)), m_stopAt(stopAt),
          m_closeAfter(closeAfter) {}

    void start() {
        // Connected before the first pump(), since a reply that reaches the high-water mark
        // continues only when bytesWritten reports progress.
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        pump();
    }

    // Sends the head at once, then one body byte per tick. A 10-byte body at 1000 ms closes on the
    // tenth tick; an empty body closes on the first.
    void startDrip(qint64 headSize, int intervalMs) {
        if (!alive())
            return;
        m_socket->write(m_data.constData(), headSize);
        m_pos = headSize;
        auto* timer = new QTimer(this);
        timer->setInterval(intervalMs);
        connect(timer, &QTimer::timeout, this, [this] {
            if (!alive())
                return;
            if (m_pos < m_stopAt) {
                m_socket->write(m_data.constData() + m_pos, 1);
                ++m_pos;
            }
            if (m_pos >= m_stopAt)
                finish();
        });
        timer->start();
    }

private:
    bool alive() {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            return true;
        deleteLater();
        return false;
    }

    void pump() {
        if (!alive() || m_done)
            return;
        while (m_pos < m_stopAt && m_socket->bytesToWrite() < kHighWater) {
            const qint64 n = std::min(kChunk, m_stopAt - m_pos);
            m_socket->write(m_data.constData() + m_pos, n);
            m_pos += n;
        }
        if (m_pos >= m_stopAt)
            finish();
    }

    void finish() {
        // Set before the disconnect, because flushing the remaining bytes can emit bytesWritten
        // and lead back into pump(), which must then do nothing. disconnectFromHost() still sends
        // what is buffered before it closes.
        m_done = true;
        if (m_closeAfter && m_socket)
            m_socket->disconnectFromHost();
        deleteLater();
    }

    QPointer<QTcpSocket> m_socket;
    QByteArray m_data;
    qint64 m_pos = 0;
    qint64 m_stopAt;
    bool m_closeAfter;
    bool m_done = false;
};

} // namespace

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Any other status still needs a phrase on the status line: 302 gets "OK", 418 gets
        // "Error".
        return status < 400 ? "OK" : "Error";
    }
}

QByteArray replyHead(const HttpReply& reply, bool keepAlive) {
    QByteArray head;
    head.reserve(256);
    head += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    return head;
}

HttpReply jsonError(int status, const QByteArray& message) {
    HttpReply r;
    r.status = status;
    QByteArray text = message;
    // Backslashes go first. In the other order, the backslash added before a quote would itself be
    // doubled, and the quote would end the JSON string early.
    text.replace('\\', "\\\\").replace('"', "\\\"");
    r.body = "{\"error\":\"" + text + "\"}";
    return r;
}

void deliver(QTcpSocket* socket, const HttpReply& reply, DeliveryOptions options) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Only a normal reply can leave the connection open; the other modes always announce and
    // perform a close.
    const bool keepAlive = options.mode == Delivery::Normal && options.keepAlive;
    const QByteArray head = replyHead(reply, keepAlive);

    switch (options.mode) {
    case Delivery::Normal:
        if (reply.body.size() <= kChunk) {
            socket->write(head + reply.body);
            if (!keepAlive)
                socket->disconnectFromHost();
            return;
        } else {
            auto* stream =
                new ReplyStream(socket, head + reply.body, head.size() + reply.body.size(), !keepAlive);
            stream->start();
        }
        return;
    case Delivery::Late: {
        auto* stream = new ReplyStream(socket, head + reply.body, head.size() + reply.body.size(), true);
        // The stream is the timer's context object, so if the socket is destroyed during the wait,
        // the stream goes with it and the call never runs.
        QTimer::singleShot(std::max(0, options.delayMs), stream, [stream] { stream->start(); });
        return;
    }
    case Delivery::Drip: {
        auto* stream = new ReplyStream(socket, head + reply.body, head.size() + reply.body.size(), true);
        stream->startDrip(head.size(), std::max(1, options.dripIntervalMs));
        return;
    }
    case Delivery::DropMidBody: {
        // The head still announces the full Content-Length while the stop position lies halfway
        // through the body: of 1001 bytes, 500 are sent before the close.
        auto* stream = new ReplyStream(socket, head + reply.body, head.size() + reply.body.size() / 2, true);
        stream->start();
        return;
    }
    }
}

} // namespace ostreva::sim

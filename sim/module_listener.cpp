/*
 * Turns raw TCP bytes into requests and hands them to callbacks. Each accepted socket gets a
 * ModuleConnection, which buffers input, cuts a head off at the blank line, then either passes the
 * request on at once or, for a POST, collects the body up to Content-Length. The upload handler
 * receives the socket when the body is whole, and a null socket when the sender left first.
 * Connections point at the listener's own callback members, so those must outlive every
 * connection.
 */
#include "module_listener.h"

#include "http_reply.h"
#include "sim_log.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace ostreva::sim {

namespace {

constexpr qint64 kMaxHead = 16 * 1024;

// Reads one request after another from a connection. A child of the socket.
class ModuleConnection : public QObject {
public:
    ModuleConnection(QTcpSocket* socket, ModuleListener::RequestHandler* onRequest,
                     ModuleListener::UploadHandler* onUpload, ModuleListener::BodyWatcher* onBody)
        : QObject(socket), m_socket(socket), m_onRequest(onRequest), m_onUpload(onUpload), m_onBody(onBody) {
        connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { gone(); });
    }

private:
    void read() {
        if (!m_socket)
            return;
        m_buffer += m_socket->readAll();
        // Checked again on each round, because a handler called below may have closed the socket
        // while later requests still sit in the buffer.
        while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            if (!m_inBody) {
                const qsizetype end = m_buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    // The limit counts only while no blank line has been found: 16384 bytes
                    // without one keep waiting, 16385 are answered with 431.
                    if (m_buffer.size() > kMaxHead)
                        fail(431, "Request header too large");
                    return;
                }
                if (!parseHead(m_buffer.left(end)))
                    return;
                m_buffer.remove(0, end + 4);
                if (m_request.method != "POST") {
                    m_request.complete = true;
                    dispatch();
                    continue;
                }
                if (m_request.contentLength < 0) {
                    fail(411, "Content-Length required");
                    return;
                }
                if (m_request.contentLength > ModuleListener::maxUploadBytes) {
                    fail(413, "Image too large");
                    return;
                }
                m_inBody = true;
            }
            // Exactly Content-Length bytes belong to the body; anything after it is ignored.
            const qint64 want = m_request.contentLength - m_request.body.size();
            // With a Content-Length of 1000, 600 bytes stored and 500 in the buffer, want is 400,
            // so 400 are taken and 100 stay behind.
            const qint64 take = std::min<qint64>(want, m_buffer.size());
            m_request.body += m_buffer.left(take);
            m_buffer.remove(0, take);
            // Runs after every read that adds to the body, the last one included, so complete is
            // still false here even when all bytes are in. It also runs with an empty body when
            // the head came alone. An unset watcher is skipped.
            if (*m_onBody && !(*m_onBody)(m_request, m_socket)) {
                m_inBody = false;
                m_uploadReported = true;
                m_buffer.clear();
                return;
            }
            if (m_request.body.size() < m_request.contentLength)
                return;
            m_inBody = false;
            m_request.complete = true;
            m_request.keepAlive = false;
            m_buffer.clear();
            dispatch();
            return; // an upload ends the connection
        }
    }

    bool parseHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 2) {
            fail(400, "Malformed request line");
            return false;
        }
        m_request = {};
        m_request.method = first[0].toUpper();
        m_request.url = QUrl::fromEncoded(first[1]);
        const bool http10 = first.value(2).trimmed() == "HTTP/1.0";
        m_request.keepAlive = !http10;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 n = value.toLongLong(&ok);
                // A negative or unreadable length becomes -1, the same as a missing header, so a
                // POST with "12a" gets 411. Zero is valid and gives an empty, complete upload.
                m_request.contentLength = ok && n >= 0 ? n : -1;
            } else if (name == "connection") {
                // Overrides the default taken from the HTTP version: HTTP/1.0 with "keep-alive"
                // stays open, HTTP/1.1 with "close" does not.
                m_request.keepAlive = value.toLower() != "close";
            }
        }
        return true;
    }

    void dispatch() {
        // The handler works on a copy and the member is blank before it runs, so a later head that
        // fails before it is parsed is logged as "?" and not under this request's path.
        const ModuleRequest request = m_request;
        m_request = {};
        if (request.method == "POST") {
            m_uploadReported = true;
            (*m_onUpload)(request, m_socket);
        } else {
            (*m_onRequest)(request, m_socket);
        }
    }

    // The sender went away: an upload under way is recorded with what arrived.
    void gone() {
        // m_inBody holds only between an accepted POST head and its last byte, so an idle
        // connection that closes reports nothing.
        if (m_inBody && !m_uploadReported) {
            m_inBody = false;
            m_uploadReported = true;
            ModuleRequest request = m_request;
            request.complete = false;
            (*m_onUpload)(request, nullptr);
        }
    }

    void fail(int status, const QByteArray& message) {
        if (m_socket)
            qCInfo(lcSimRequests).noquote()
                << QStringLiteral("[sim] module %1:%2 %3 %4 → %5")
                       .arg(m_socket->localAddress().toString())
                       .arg(m_socket->localPort())
                       .arg(QString::fromLatin1(m_request.method.isEmpty() ? "?" : m_request.method),
                            m_request.url.path().isEmpty() ? QStringLiteral("?") : m_request.url.path())
                       .arg(status);
        HttpReply reply;
        reply.status = status;
        reply.contentType = "text/plain";
        reply.body = message;
        deliver(m_socket, reply, {Delivery::Normal, 0, 1000, false});
        m_buffer.clear();
        m_inBody = false;
    }

    QPointer<QTcpSocket> m_socket;
    ModuleListener::RequestHandler* m_onRequest;
    ModuleListener::UploadHandler* m_onUpload;
    ModuleListener::BodyWatcher* m_onBody;
    QByteArray m_buffer;
    ModuleRequest m_request;
    bool m_inBody = false;
    bool m_uploadReported = false;
};

} // namespace

ModuleListener::ModuleListener(RequestHandler onRequest, UploadHandler onUpload, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_onRequest(std::move(onRequest)),
      m_onUpload(std::move(onUpload)) {
    connect(m_server, &QTcpServer::newConnection, this, &ModuleListener::accept);
}

// The connections go first, while the handlers they call still exist.
ModuleListener::~ModuleListener() {
    // Left to the QObject base, the server and its sockets would be deleted after the callback
    // members were destroyed, and gone() would call through a dangling pointer.
    delete m_server;
}

bool ModuleListener::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (m_server->listen(address, port))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

QHostAddress ModuleListener::address() const {
    return m_server->serverAddress();
}
quint16 ModuleListener::port() const {
    return m_server->serverPort();
}

void ModuleListener::accept() {
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Deletion is deferred to the event loop, so gone() can still run on the same signal. The
        // ModuleConnection, a child of the socket, is deleted with it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Passing addresses instead of copies lets a watcher set later reach connections that are
        // already open.
        new ModuleConnection(socket, &m_onRequest, &m_onUpload, &m_onBody);
    }
}

} // namespace ostreva::sim

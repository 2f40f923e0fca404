#pragma once

// A loopback HTTP server with two kinds of path: one that answers with a redirect status and a
// Location to the other, and targets that answer 200 with a fixed body. A client that followed
// the redirect would end at a target with a success; the server records every request line, so
// a test sees whether a target was ever asked for.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace ostreva::testsupport {

class RedirectingServer {
public:
    RedirectingServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                auto* buffer = new QByteArray;
                QObject::connect(s, &QObject::destroyed, s, [buffer] { delete buffer; });
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    if (auto answer = answerFor(*buffer); !answer.isEmpty()) {
                        buffer->clear();
                        s->write(answer);
                        s->disconnectFromHost();
                    }
                });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort()); }
    QString address() const { return QStringLiteral("http://") + host(); }

    // Requests for `path` (any method) are answered with `status` and "Location: <target>".
    void redirect(const QString& path, int status, const QString& target) {
        m_redirects.insert(path, {status, target});
    }
    // Requests for `path` are answered 200 with this body.
    void serve(const QString& path, const QByteArray& body) { m_bodies.insert(path, body); }

    // "METHOD /path" of every complete request, in order.
    const QStringList& requests() const { return m_requests; }

private:
    // The answer once the whole request (head and announced body) is in; empty before.
    QByteArray answerFor(const QByteArray& request) {
        const qsizetype headEnd = request.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return {};
        const QList<QByteArray> lines = request.left(headEnd).split('\n');
        qint64 length = 0;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (request.size() < headEnd + 4 + length)
            return {};
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        const QString method = QString::fromLatin1(first.value(0));
        const QString path = QString::fromLatin1(first.value(1)).section(QLatin1Char('?'), 0, 0);
        m_requests << method + QLatin1Char(' ') + path;
        if (const auto r = m_redirects.constFind(path); r != m_redirects.cend()) {
            const QByteArray body = "Moved";
            return "HTTP/1.1 " + QByteArray::number(r->first) +
                   " Redirect\r\nLocation: " + r->second.toUtf8() +
                   "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body;
        }
        const auto b = m_bodies.constFind(path);
        const QByteArray body = b == m_bodies.cend() ? QByteArray("Not Found") : *b;
        return QByteArray(b == m_bodies.cend() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    QTcpServer m_server;
    QHash<QString, QPair<int, QString>> m_redirects;
    QHash<QString, QByteArray> m_bodies;
    QStringList m_requests;
};

} // namespace ostreva::testsupport

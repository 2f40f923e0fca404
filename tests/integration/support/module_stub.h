#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace ostreva::testsupport {

// A module on loopback that answers an upload with `reply`: once `answerAfter` bytes of the
// image are in (-1: the whole image), then closes at once, or with `readOn` reads the rest of the
// image first. Counts what reached it. One upload at a time.
class ModuleStub : public QTcpServer {
public:
    explicit ModuleStub(QByteArray reply, qint64 answerAfter = -1, bool readOn = false)
        : m_reply(std::move(reply)), m_answerAfter(answerAfter), m_readOn(readOn) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] { take(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    int connections = 0;
    qint64 received = 0; // every byte, head included
    QByteArray body;     // the bytes after the head
    qint64 bodyAtAnswer = -1;

private:
    void take(QTcpSocket* s) {
        const QByteArray more = s->readAll();
        received += more.size();
        m_buffer += more;
        if (m_headEnd < 0) {
            m_headEnd = m_buffer.indexOf("\r\n\r\n");
            if (m_headEnd < 0)
                return;
            for (const QByteArray& line : m_buffer.left(m_headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    m_length = line.mid(15).trimmed().toLongLong();
        }
        body = m_buffer.mid(m_headEnd + 4);
        const qint64 due = m_answerAfter < 0 ? m_length : m_answerAfter;
        if (bodyAtAnswer < 0 && body.size() >= due) {
            bodyAtAnswer = body.size();
            s->write(m_reply);
            s->flush();
            if (!m_readOn) {
                s->close(); // stops reading: what is still coming is refused
                return;
            }
        }
        if (bodyAtAnswer >= 0 && body.size() >= m_length)
            s->disconnectFromHost();
    }

    QByteArray m_reply;
    qint64 m_answerAfter;
    bool m_readOn;
    QByteArray m_buffer;
    qsizetype m_headEnd = -1;
    qint64 m_length = -1;
};

} // namespace ostreva::testsupport

/*
 * Lets one running program hold a local socket name, and lets a later start ask it to show itself.
 * A claim first acts as a client: if someone answers, the request is sent and the claim is
 * refused; otherwise this process becomes the server and turns incoming requests into a signal.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace ostreva {

namespace {
const QByteArray showCommand = QByteArrayLiteral("show\n");
}

QString SingleInstance::defaultName() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#ifdef Q_OS_WIN
    Q_UNUSED(runtime)
    QString user = qEnvironmentVariable("USERNAME");
    // Path separators are dropped from the user name so that they cannot split the pipe name: a\b
    // becomes ab.
    user.remove(QLatin1Char('\\')).remove(QLatin1Char('/'));
    return QStringLiteral("ostreva-bms-monitor-") + user;
#else
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("ostreva-bms-monitor.sock"));
    return QStringLiteral("ostreva-bms-monitor-") + qEnvironmentVariable("USER");
#endif
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
    // Must come before removeServer below, which would otherwise take the name from a program that
    // is still running.
    if (askRunningToShow())
        return false;
    m_server = new QLocalServer(this);
    // Restricts the socket to the same user; it takes effect only if set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Nobody answered on the name: what is left is a socket of a program that ended.
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Compared without the line end, so "show" is recognised with or without it.
                if (peer->readAll().contains(showCommand.trimmed()))
                    emit showRequested();
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunningToShow() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // The waits block the caller, up to 500 ms each; no connection in that time counts as nobody
    // running.
    if (!socket.waitForConnected(500))
        return false;
    socket.write(showCommand);
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    // The disconnect may already be complete, and then there is nothing to wait for.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(500);
    return true;
}

} // namespace ostreva

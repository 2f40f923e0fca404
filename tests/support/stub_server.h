#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QString>

namespace ostreva::testsupport {

// A server of fixed replies on loopback, for payloads the simulator never sends. A test adds
// its routes to `server`; by default it listens on 127.0.0.1 at a free port. With a module
// port it takes the first free address of 127.<net>.0.1 to 127.<net>.0.39 at that port, so
// that one address answers both as the vendor server and as a module.
struct StubServer {
    explicit StubServer(quint16 modulePort = 0, int net = 0) {
        if (modulePort == 0) {
            port = server.listen(QHostAddress::LocalHost, 0);
            if (port != 0)
                host = QStringLiteral("127.0.0.1");
            return;
        }
        for (int i = 1; i < 40 && host.isEmpty(); ++i) {
            const QString candidate = QStringLiteral("127.%1.0.%2").arg(net).arg(i);
            if (server.listen(QHostAddress(candidate), modulePort) == modulePort) {
                host = candidate;
                port = modulePort;
            }
        }
    }
    QString address() const {
        return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port);
    }

    QHttpServer server;
    QString host;
    quint16 port = 0;
};

} // namespace ostreva::testsupport

/*
 * Listens on a TCP port, passes each parsed request with its socket to the stored handler, and
 * leaves the answer to that handler.
 */
#include "http_endpoint.h"

#include "http_reply.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace ostreva::sim {

HttpEndpoint::HttpEndpoint(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)) {}

quint16 HttpEndpoint::listenOn(const QHostAddress& address, quint16 port, QString* error) {
    auto* server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        if (error)
            *error = server->errorString();
        delete server;
        return 0;
    }
    // Only a server that already listens is handed over; the port is read back because a requested
    // port of 0 lets the system choose one.
    bind(server);
    m_port = server->serverPort();
    return m_port;
}

bool HttpEndpoint::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    m_handler(request, socket);
    // True tells Qt the request is taken, even if the handler answers later.
    return true;
}

void HttpEndpoint::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    deliver(socket, jsonError(404, "Not found"), {});
}

bool wantsKeepAlive(const QHttpServerRequest& request) {
    return request.value("connection").toLower() != "close";
}

} // namespace ostreva::sim

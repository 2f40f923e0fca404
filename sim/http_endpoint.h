#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <functional>

class QTcpSocket;

namespace ostreva::sim {

// A Qt HTTP server that hands every parsed request, with its socket, to one function. The
// function writes the reply itself (deliver()), now or later.
class HttpEndpoint : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<void(const QHttpServerRequest&, QTcpSocket*)>;

    explicit HttpEndpoint(Handler handler, QObject* parent = nullptr);

    // Listens on address:port (0: any free port); the port, or 0 on failure.
    quint16 listenOn(const QHostAddress& address, quint16 port, QString* error = nullptr);
    quint16 port() const { return m_port; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler m_handler;
    quint16 m_port = 0;
};

// True when the client asked to keep the connection open (HTTP/1.1 default).
bool wantsKeepAlive(const QHttpServerRequest& request);

} // namespace ostreva::sim

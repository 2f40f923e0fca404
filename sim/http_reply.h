#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

class QTcpSocket;

namespace ostreva::sim {

// One HTTP reply as the stand-in writes it on the wire.
struct HttpReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// How the bytes of a reply reach the client.
enum class Delivery {
    Normal,
    Late,        // all of it, after a delay
    Drip,        // the head at once, then the body one byte per interval
    DropMidBody, // the head and half of the body, then the connection closes
};

struct DeliveryOptions {
    Delivery mode = Delivery::Normal;
    int delayMs = 0;           // Late: how long to wait
    int dripIntervalMs = 1000; // Drip: time between two bytes
    bool keepAlive = true;     // Normal only: leave the connection open for the next request
};

// Writes the reply on the socket. The socket may go away at any moment (a client that gave up
// on a late or dripping reply): every deferred write is owned by the socket and checks that it
// is still connected, so nothing is ever written to a socket that is gone.
void deliver(QTcpSocket* socket, const HttpReply& reply, DeliveryOptions options);

QByteArray reasonPhrase(int status);
QByteArray replyHead(const HttpReply& reply, bool keepAlive);

// The small JSON text {"error": message} as a reply with the given status.
HttpReply jsonError(int status, const QByteArray& message);

} // namespace ostreva::sim

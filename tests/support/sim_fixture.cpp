/*
 * Runs a simulator and an HTTP client in one process for tests, turning coroutine calls into
 * blocking ones. QCoro::waitFor spins the event loop until the reply is in, so a simulator on the
 * same thread can still answer. rawExchange skips the HTTP client and writes bytes straight to a
 * socket, for input a proper client would not send.
 */
#include "sim_fixture.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>

namespace ostreva::simtest {

sim::SimOptions SimFixture::defaults() {
    sim::SimOptions o;
    o.token = kToken;
    o.realTime = false;
    o.accessPoint = true;
    return o;
}

SimFixture::SimFixture(sim::SimOptions o) : sim(std::move(o)) {
    // Runs in the body because error and started are declared after sim and are not yet built
    // while sim is being initialised.
    started = sim.start(&error);
}

HttpResult SimFixture::get(const QString& url, std::chrono::milliseconds deadline, qint64 maxBody) {
    HttpOptions o;
    o.deadline = deadline;
    o.maxBodyBytes = maxBody;
    return QCoro::waitFor(http.get(url, o));
}

HttpResult SimFixture::post(const QString& url, const QByteArray& body, const QByteArray& type) {
    HttpOptions o;
    o.deadline = std::chrono::seconds(10);
    return QCoro::waitFor(http.post(url, body, type, o));
}

QString SimFixture::server(const QString& path, const QString& query) const {
    // The token is kToken even when the options carried another; an extra query "a=1" ends up as
    // "?token=<kToken>&a=1".
    return sim.serverAddress() + path + QStringLiteral("?token=") + kToken +
           (query.isEmpty() ? QString() : QLatin1Char('&') + query);
}

QString SimFixture::telemetryUrl(int pack) const {
    return server(QStringLiteral("/data.php"),
                  QStringLiteral("unique_code=") + sim.deviceCode(pack) + QStringLiteral("&refresh=1"));
}

QByteArray rawExchange(const QString& host, quint16 port, const QByteArray& bytes, int waitMs,
                       bool dropAfterWrite) {
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress(host), port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return "connect failed";
    socket.write(bytes);
    (void)QTest::qWaitFor([&] { return socket.bytesToWrite() == 0; }, 10000);
    // Aborting drops the connection without waiting for a reply, and the result is empty even if
    // bytes had come in.
    if (dropAfterWrite) {
        socket.abort();
        return {};
    }
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    received += socket.readAll();
    return received;
}

} // namespace ostreva::simtest

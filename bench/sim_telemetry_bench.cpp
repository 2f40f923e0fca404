// Telemetry replies per second from the stand-in on loopback. The simulator runs on the main
// thread (one core); the load comes from keep-alive connections on a second thread.
//
//   sim_telemetry_bench [seconds=3] [connections=8]
#include "simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>

using namespace ostreva;

namespace {

// Sends one GET after another on each connection and counts whole replies.
class Load : public QObject {
public:
    // The counters are borrowed and must outlive this object. They are atomic because the load's
    // thread increments them while the main thread reads them.
    Load(QHostAddress host, quint16 port, QByteArray request, int connections, std::atomic<qint64>* replies,
         std::atomic<qint64>* failures)
        : m_host(host), m_port(port), m_request(std::move(request)), m_connections(connections),
          m_replies(replies), m_failures(failures) {}

    // Must run in the thread the object was moved to, because the sockets created here belong to
    // the calling thread.
    void start() {
        for (int i = 0; i < m_connections; ++i)
            open();
    }

private:
    // Each connection has one request in flight: the next is written only after the whole reply to
    // the last has arrived. The buffer is shared by the socket's handlers and freed with the
    // socket.
    void open() {
        auto* s = new QTcpSocket(this);
        auto* buffer = new QByteArray;
        connect(s, &QObject::destroyed, s, [buffer] { delete buffer; });
        connect(s, &QTcpSocket::connected, this, [s, this] { s->write(m_request); });
        connect(s, &QTcpSocket::readyRead, this, [s, buffer, this] {
            *buffer += s->readAll();
            // A read may end in the middle of a reply. The early returns leave the partial bytes
            // in the buffer for the next readyRead.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const qsizetype at = buffer->indexOf("Content-Length: ");
                // Without a length in the header the end of the reply cannot be found, so the
                // connection is dropped; the disconnected handler then opens another.
                if (at < 0 || at > end) {
                    ++*m_failures;
                    s->abort();
                    return;
                }
                // The header name with its space is 16 characters: with at = 20 and the carriage
                // return at 39, three digits are read from position 36.
                const qint64 length = buffer->mid(at + 16, buffer->indexOf('\r', at) - at - 16).toLongLong();
                if (buffer->size() < end + 4 + length)
                    return;
                // A complete reply with another status counts as failed and still as a reply.
                if (!buffer->startsWith("HTTP/1.1 200"))
                    ++*m_failures;
                buffer->remove(0, end + 4 + length);
                ++*m_replies;
                s->write(m_request);
            }
        });
        connect(s, &QTcpSocket::disconnected, this, [s, this] {
            s->deleteLater();
            open(); // the server closed it: go on with a new one
        });
        s->connectToHost(m_host, m_port);
    }

    QHostAddress m_host;
    quint16 m_port;
    QByteArray m_request;
    int m_connections;
    std::atomic<qint64>* m_replies;
    std::atomic<qint64>* m_failures;
};

// The calling thread must be the simulator's, since the event loops below are what let it answer.
// The failed count printed includes the warm-up; the rate does not.
double measure(const QString& label, const QHostAddress& host, quint16 port, const QByteArray& request,
               int seconds, int connections) {
    std::atomic<qint64> replies{0}, failures{0};
    QThread thread;
    auto* load = new Load(host, port, request, connections, &replies, &failures);
    load->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, load, &QObject::deleteLater);
    thread.start();
    // The call is queued to the load's thread, which runs it once its event loop is up.
    QMetaObject::invokeMethod(load, [load] { load->start(); });

    // Warm up for half a second, then count.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 before = replies.load();
    clock.restart();
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Divides by the time really elapsed, as event processing can overrun: 6,040 replies in 3,020
    // ms give 2,000 per second.
    const double rate = double(replies.load() - before) * 1000.0 / double(clock.elapsed());
    thread.quit();
    // Waiting here keeps the local counters alive until the load's thread has stopped using them.
    thread.wait();
    std::printf("%-28s %9.0f replies/s  (%d connections, %lld failed)\n", qPrintable(label), rate,
                connections, static_cast<long long>(failures.load()));
    return rate;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("ostreva.sim.requests.info=false"));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int connections = argc > 2 ? std::max(1, atoi(argv[2])) : 8;

    sim::SimOptions o;
    // Must equal the token in the server request below.
    o.token = QStringLiteral("bench_token01");
    sim::Simulator s(o);
    QString error;
    if (!s.start(&error)) {
        std::fprintf(stderr, "cannot start the simulator: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray server = "GET /data.php?token=bench_token01&unique_code=OSV1001&refresh=1 HTTP/1.1\r\n"
                              "Host: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    const QByteArray module =
        "GET /data?refresh=1 HTTP/1.1\r\nHost: module\r\nConnection: keep-alive\r\n\r\n";
    const double a = measure(QStringLiteral("server /data.php"), QHostAddress::LocalHost, s.serverPort(),
                             server, seconds, connections);
    const double b = measure(QStringLiteral("module :7000/data"), QHostAddress(s.moduleHost(0)), 7000, module,
                             seconds, connections);
    // The slower of the two decides: 2,400 and 1,900 print NOT met. The exit code stays 0 either
    // way.
    std::printf("goal: 2000 replies/s on one core -> %s\n", std::min(a, b) >= 2000 ? "met" : "NOT met");
    return 0;
}

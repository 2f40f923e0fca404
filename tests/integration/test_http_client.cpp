// The HTTP client against a loopback server that writes raw replies: which endings count as an
// HTTP answer (status and body) and which as a broken transfer.
#include "platform/http_client.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace ostreva;

namespace {

// Answers every request with the same bytes and closes the connection.
struct RawServer {
    // Port 0 lets the system pick a free port. The handlers capture this and read the reply member
    // only when a request arrives, so a test may fill it in after construction but before its
    // first request, and the object must stay where it was built.
    RawServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // The request is read and dropped unparsed: path, method and headers have no
                    // effect on the answer.
                    s->readAll();
                    s->write(reply);
                    // Closes only after the queued bytes are sent, so a reply shorter than its
                    // Content-Length reaches the client as an early end, not as a stall.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/data.php").arg(server.serverPort()); }
    QTcpServer server;
    QByteArray reply;
};

QByteArray reply(const QByteArray& statusLine, const QByteArray& body, const QByteArray& extraHeaders = {}) {
    return "HTTP/1.1 " + statusLine +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private slots:
    void endings_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("answer"); // a complete HTTP answer: status and body, no error
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        const QByteArray body = R"({"valid":false})";
        // HTTP error statuses are answers: their status and body reach the caller.
        QTest::newRow("200") << reply("200 OK", body) << true << 200 << QString::fromLatin1(body);
        QTest::newRow("400") << reply("400 Bad Request", body) << true << 400 << QString::fromLatin1(body);
        QTest::newRow("401") << reply("401 Unauthorized", body) << true << 401 << QString::fromLatin1(body);
        QTest::newRow("404") << reply("404 Not Found", body) << true << 404 << QString::fromLatin1(body);
        QTest::newRow("422") << reply("422 Unprocessable", body) << true << 422 << QString::fromLatin1(body);
        QTest::newRow("500") << reply("500 Internal Server Error", body) << true << 500
                             << QString::fromLatin1(body);
        QTest::newRow("502") << reply("502 Bad Gateway", body) << true << 502 << QString::fromLatin1(body);
        // A redirect is an answer too, whatever its Location says: it is never followed.
        QTest::newRow("redirect to an unknown scheme")
            << reply("301 Moved", body, "Location: ftp://127.0.0.1/x\r\n") << true << 301
            << QString::fromLatin1(body);
        QTest::newRow("redirect without a location")
            << reply("302 Found", body) << true << 302 << QString::fromLatin1(body);
        // Transfers that end in an error are failures, never a body to decode.
        QTest::newRow("cut short") << reply("200 OK", body).chopped(5) << false << 0 << QString();
        QTest::newRow("body that does not decompress")
            << reply("200 OK", "0123456789", "Content-Encoding: gzip\r\n") << false << 0 << QString();
        QTest::newRow("error status whose body does not decompress")
            << reply("404 Not Found", "0123456789", "Content-Encoding: gzip\r\n") << false << 0 << QString();
    }
    void endings() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, answer);
        QFETCH(int, status);
        QFETCH(QString, body);
        RawServer server;
        QVERIFY(server.server.isListening());
        server.reply = raw;
        HttpClient http;
        HttpOptions options;
        options.deadline = std::chrono::seconds(20);
        const HttpResult r = QCoro::waitFor(http.get(server.url(), options));
        QVERIFY(!r.timedOut);
        if (answer) {
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
            QCOMPARE(r.status, status);
            QCOMPARE(r.body, body);
            QCOMPARE(r.ok(), status == 200);
        } else {
            QVERIFY2(!r.error.isEmpty(),
                     qPrintable(QStringLiteral("status %1, body '%2'").arg(r.status).arg(r.body)));
            QVERIFY(!r.ok());
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"

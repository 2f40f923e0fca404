// The MQTT client given a host name: it is resolved while the event loop goes on, and a TLS
// certificate must name that host. The process gets a mount namespace of its own in which
// /etc/resolv.conf names a name server of the test's own on loopback, which answers only when
// the test says so.
#include "platform/mqtt_client.h"
#include "support/mqtt_broker.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <sched.h>
#include <sys/mount.h>

using namespace ostreva;
using ostreva::testing::MqttBroker;

namespace {

constexpr int kWait = 15000;
const QHostAddress kNameServer(QStringLiteral("127.0.0.77"));
QString g_sandboxError; // why the name server could not be set up (the tests skip)
QByteArray g_resolvConf;

// Before any thread starts: a private mount namespace (nothing mounted here reaches the rest of
// the machine) in which /etc/resolv.conf points at kNameServer.
void enterSandbox() {
    if (::unshare(CLONE_NEWNS) != 0) {
        g_sandboxError = QStringLiteral("no mount namespace of its own (not root?)");
        return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_sandboxError = QStringLiteral("mounts cannot be made private");
        return;
    }
    char path[] = "/tmp/ostreva-resolv-XXXXXX";
    const int fd = ::mkstemp(path);
    const QByteArray conf =
        "nameserver " + kNameServer.toString().toLatin1() + "\noptions timeout:3 attempts:1\n";
    if (fd < 0 || ::write(fd, conf.constData(), size_t(conf.size())) != conf.size()) {
        g_sandboxError = QStringLiteral("no temporary file");
        return;
    }
    ::close(fd);
    g_resolvConf = path;
    if (::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        g_sandboxError = QStringLiteral("/etc/resolv.conf cannot be replaced here");
}

// A name server that holds every query until answer(): `address` for the names in `known`
// (A queries; no AAAA records), "no such name" for the others.
class NameServer {
public:
    bool listen() { return m_socket.bind(kNameServer, 53); }
    int queries() {
        read();
        return int(m_held.size());
    }
    QHash<QByteArray, QByteArray> known; // name -> IPv4 address (4 bytes)
    void answerAll() {
        read();
        for (const Held& h : std::as_const(m_held))
            m_socket.writeDatagram(reply(h.query), h.from, h.port);
        m_held.clear();
    }

private:
    struct Held {
        QByteArray query;
        QHostAddress from;
        quint16 port;
    };
    void read() {
        while (m_socket.hasPendingDatagrams()) {
            QByteArray q(int(m_socket.pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 port = 0;
            m_socket.readDatagram(q.data(), q.size(), &from, &port);
            if (q.size() > 12)
                m_held.push_back({q, from, port});
        }
    }
    QByteArray reply(const QByteArray& q) const {
        // The question: labels from byte 12, then type and class.
        QByteArray name;
        int i = 12;
        while (i < q.size() && q[i] != 0) {
            const int len = quint8(q[i]);
            if (!name.isEmpty())
                name += '.';
            name += q.mid(i + 1, len);
            i += len + 1;
        }
        const int end = i + 5; // zero label, type, class
        const quint16 type = quint16(quint8(q[i + 1]) << 8 | quint8(q[i + 2]));
        const bool found = known.contains(name.toLower());
        const bool answer = found && type == 1;
        QByteArray r = q.left(2);
        r += char(0x81);
        r += char(found ? 0x80 : 0x83); // recursion available; no such name
        r += QByteArray("\x00\x01", 2);
        r += answer ? QByteArray("\x00\x01", 2) : QByteArray(2, 0);
        r += QByteArray(4, 0);
        r += q.mid(12, end - 12);
        if (answer) {
            r += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
            r += known.value(name.toLower());
        }
        return r;
    }
    QUdpSocket m_socket;
    QList<Held> m_held;
};

QByteArray loopback() {
    return QByteArray("\x7f\x00\x00\x01", 4);
}

// A certificate for `name` (and its key) in `broker`'s directory.
bool makeCertificate(MqttBroker& broker, const QString& name, QString* cert, QString* key) {
    *cert = broker.dir(name + ".pem");
    *key = broker.dir(name + ".key");
    QProcess openssl;
    openssl.start(QStandardPaths::findExecutable("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", *key, "-out", *cert, "-days",
                   "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

} // namespace

class TestMqttHostLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!MqttBroker::available())
            QSKIP("mosquitto and mosquitto_sub are not installed (scripts/setup installs them)");
        if (!g_sandboxError.isEmpty())
            QSKIP(qPrintable(g_sandboxError));
        QVERIFY(m_names.listen());
        m_names.known.insert("broker.test", loopback());
    }
    void cleanupTestCase() {
        if (!g_resolvConf.isEmpty())
            QFile::remove(QString::fromLatin1(g_resolvConf));
    }
    void resolvedWhileTheLoopTurns_data();
    void resolvedWhileTheLoopTurns();
    void certificateMustNameTheHost_data();
    void certificateMustNameTheHost();

private:
    NameServer m_names;
};

void TestMqttHostLookup::resolvedWhileTheLoopTurns_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("address");
    QTest::newRow("known name") << "broker.test"
                                << "accepted"
                                << "127.0.0.1";
    QTest::newRow("no such name") << "nowhere.test"
                                  << "unreachable"
                                  << "";
}

// The name server holds the query: meanwhile a timer keeps firing and this thread's own
// socket reads the query (neither could while the lookup blocked the loop); once answered, the
// client connects to the address, or says "unreachable".
void TestMqttHostLookup::resolvedWhileTheLoopTurns() {
    QFETCH(QString, host);
    QFETCH(QString, answer);
    QFETCH(QString, address);
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttClient client;
    client.setBackoff(std::chrono::hours(1), std::chrono::hours(1));
    QSignalSpy answered(&client, &MqttClient::answered);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    MqttConnection c;
    c.host = host;
    c.port = broker.port();
    client.start(c);
    QTRY_VERIFY_WITH_TIMEOUT(m_names.queries() > 0, kWait);
    const int ticksBefore = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksBefore + 5, kWait);
    QCOMPARE(answered.count(), 0); // still resolving
    m_names.answerAll();
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, kWait);
    QCOMPARE(answered.first().first().toString(), answer);
    QCOMPARE(client.isConnected(), answer == QLatin1String("accepted"));
    QCOMPARE(client.connectedAddress(), address);
    m_names.answerAll();
}

void TestMqttHostLookup::certificateMustNameTheHost_data() {
    QTest::addColumn<QString>("certifiedName");
    QTest::addColumn<QString>("answer");
    QTest::newRow("names the host") << "broker.test"
                                    << "accepted";
    QTest::newRow("names another host") << "elsewhere.test"
                                        << "TLS failure";
}

// A TLS broker reached by name, its certificate trusted: it must name that host, not the
// address the name resolved to.
void TestMqttHostLookup::certificateMustNameTheHost() {
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        QSKIP("openssl is not installed");
    QFETCH(QString, certifiedName);
    QFETCH(QString, answer);
    MqttBroker broker;
    QString cert, key;
    QVERIFY(makeCertificate(broker, certifiedName, &cert, &key));
    QVERIFY(broker.start(0, "allow_anonymous true\ncertfile " + cert.toUtf8() + "\nkeyfile " + key.toUtf8() +
                                "\n"));
    MqttClient client;
    client.setBackoff(std::chrono::hours(1), std::chrono::hours(1));
    QSignalSpy answered(&client, &MqttClient::answered);
    MqttConnection c;
    c.host = QStringLiteral("broker.test");
    c.port = broker.port();
    c.tls = true;
    c.caFile = cert;
    client.start(c);
    // Qt may still know the name from the test before; any query is answered.
    QTRY_VERIFY_WITH_TIMEOUT((m_names.answerAll(), answered.count() == 1), kWait);
    QCOMPARE(answered.first().first().toString(), answer);
    QCOMPARE(client.isConnected(), answer == QLatin1String("accepted"));
    QCOMPARE(client.connectedAddress(), QStringLiteral("127.0.0.1"));
}

int main(int argc, char** argv) {
    enterSandbox();
    QCoreApplication app(argc, argv);
    TestMqttHostLookup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mqtt_host_lookup.moc"

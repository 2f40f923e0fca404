/*
 * Runs the real MQTT programs as child processes, so a test talks to an actual broker over TCP.
 * MqttBroker writes a configuration into its temporary directory, launches the broker and returns
 * from start() once the port accepts connections. An MqttSubscriber is then built with that port.
 * Its state changes only as Qt delivers the child's output, so a test has to let events run before
 * looking at it. Both classes end their process in the destructor.
 */
#pragma once

// Debian's mosquitto broker on a free loopback port with a configuration of its own, and a
// subscriber (mosquitto_sub) that keeps the latest payload of every topic it hears.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace ostreva::testing {

class MqttBroker {
public:
    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")})
                    .isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub")).isEmpty();
    }

    ~MqttBroker() { stop(); }

    // Starts on `port` (a free one when 0); `extra` is added to the configuration.
    bool start(quint16 port = 0, const QByteArray& extra = {}) {
        // Port 0 lets the system pick a free port; the probe goes out of scope here and releases
        // it before the broker binds it.
        if (port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            port = probe.serverPort();
        }
        m_port = port;
        const QString conf = m_dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("listener " + QByteArray::number(port) + " 127.0.0.1\npersistence false\n");
        // A non-empty `extra` takes the place of the anonymous-access line, so it has to say
        // itself who may connect.
        f.write(extra.isEmpty() ? QByteArray("allow_anonymous true\n") : extra);
        f.close();
        // The broker may drop to its own user: what it reads here must be readable to it.
        QFile::setPermissions(m_dir.path(),
                              QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
        // Covers files a test placed through dir() before start(), but not those in subfolders.
        for (const QFileInfo& file : QDir(m_dir.path()).entryInfoList(QDir::Files))
            QFile::setPermissions(file.filePath(), file.permissions() | QFile::ReadOther);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(
            QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")}),
            {QStringLiteral("-c"), conf});
        if (!m_process.waitForStarted())
            return false;
        // A started process may not be listening yet, so connections are tried until one succeeds
        // or ten seconds pass.
        return QTest::qWaitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, m_port);
                return s.waitForConnected(200);
            },
            10000);
    }
    void stop() {
        // Makes stop() harmless before start() or when called twice, as happens when the
        // destructor follows an explicit stop.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    // Leaves a retained message on the broker, as another program would (mosquitto_pub).
    bool publishRetained(const QString& topic, const QByteArray& payload) const {
        QProcess pub;
        pub.start(QStandardPaths::findExecutable(QStringLiteral("mosquitto_pub")),
                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   QString::number(m_port), QStringLiteral("-r"), QStringLiteral("-t"), topic,
                   QStringLiteral("-m"), QString::fromUtf8(payload)});
        // False also when the program could not be started.
        return pub.waitForFinished(10000) && pub.exitCode() == 0;
    }
    QString dir(const QString& name) const { return m_dir.filePath(name); }
    // Drains the output: each call returns only what came since the previous one.
    QByteArray log() { return m_process.readAll(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// The latest payload of every topic under `filter`; a retained message removed (an empty
// payload) leaves the topic out.
class MqttSubscriber {
public:
    explicit MqttSubscriber(quint16 port, const QString& filter = QStringLiteral("#")) {
        // Connected before the start so that no output goes unnoticed.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub")),
                        {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(port), QStringLiteral("-t"), filter, QStringLiteral("-F"),
                         QStringLiteral("%t\\t%l\\t%p")});
        m_process.waitForStarted();
    }
    ~MqttSubscriber() {
        // Ended here, while the members read() uses still exist.
        m_process.kill();
        m_process.waitForFinished();
    }
    QHash<QString, QByteArray> latest;
    // Counts removals too, so it can grow while `latest` shrinks.
    int received = 0;

private:
    void read() {
        m_buffer += m_process.readAllStandardOutput();
        for (;;) {
            const qsizetype nl = m_buffer.indexOf('\n');
            // An unfinished line stays in the buffer until the rest arrives.
            if (nl < 0)
                return;
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() < 3)
                continue;
            const QString topic = QString::fromUtf8(parts[0]);
            // Cut by position because a payload may hold tabs: "a/b\t3\tx\ty" skips 3 + 1 + 2
            // bytes and leaves "x\ty".
            const QByteArray payload = line.mid(parts[0].size() + parts[1].size() + 2);
            ++received;
            if (payload.isEmpty())
                latest.remove(topic);
            else
                latest.insert(topic, payload);
        }
    }
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace ostreva::testing

// The firmware upload against the simulator's modules: what reaches the module, how progress
// moves, and what the user is told for each way it can end.
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "services/firmware_uploader.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "support/module_stub.h"
#include "unit/support/esp32_image.h"

#include <QCoroTask>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace ostreva;
using testsupport::ModuleStub;

namespace {

// A server that answers every request with one canned reply and closes.
class CannedServer : public QTcpServer {
public:
    // The connection handler is set up before listening starts. The reply is kept as raw bytes, so
    // a test can send malformed or binary answers as easily as valid HTTP.
    explicit CannedServer(QByteArray reply) : m_reply(std::move(reply)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued sockets, so the loop drains
            // the queue until it returns null.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write(m_reply);
                    // The close waits until the bytes written above have gone out, so the reply is
                    // not cut short.
                    s->disconnectFromHost();
                });
                // The sockets are children of the server and would otherwise pile up until it is
                // destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Without a port argument the system picks a free one, so tests do not collide. A failed
        // listen is not reported here, which is why callers check isListening() before using
        // address().
        listen(QHostAddress::LocalHost);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:") + QString::number(serverPort()); }

private:
    QByteArray m_reply;
};

// A download server whose "fw.bin" is these bytes.
QByteArray imageReply(const QByteArray& image) {
    // Content-Length comes from the image itself, so a damaged or shortened image still arrives as
    // a complete download. A refusal is then due to the content and not to the transfer.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(image.size()) + "\r\nConnection: close\r\n\r\n" + image;
}

// Every module listens on its own loopback address, on the upgrade port.
constexpr quint16 kModulePort = 7000;

// What one upgrade produced: its final outcome, plus the values passed to the progress and phase
// callbacks in the order they came.
struct Run {
    UpgradeOutcome outcome;
    QList<double> progress;
    QList<UpgradePhase> phases;
};

} // namespace

// The tests share one simulator, started once, and each builds its own uploader. Upload counts are
// therefore compared with a count taken beforehand, except in the first test. The class is
// declared in a .cpp, so the moc include at the end of the file is required.
class TestFirmwareUploader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before each test function and each data row. A fault set by one test is
    // thus gone for the next, even when a failed check returned early.
    void init() { m_sim->clearFaults(); }
    void wholeImageIsInstalled();
    void moduleAnswers_data();
    void moduleAnswers();
    void moduleThatNeverClosesHitsTheReplyLimit();
    void refusedConnection();
    void moduleClosingEarlyIsAConnectionError();
    void wrongDownloadsAreRefusedBeforeConnecting_data();
    void wrongDownloadsAreRefusedBeforeConnecting();
    void closingTheScreenAbandonsTheUpload();
    void moduleReplies_data();
    void moduleReplies();
    void moduleAnsweringEarlyHasRefused_data();
    void moduleAnsweringEarlyHasRefused();
    void onlyRealImagesReachTheModule_data();
    void onlyRealImagesReachTheModule();

private:
    FirmwareUploader uploader(const QString& server);
    Run run(FirmwareUploader& u, const QString& file, const QString& host, quint16 port,
            QObject* owner = nullptr);

    std::unique_ptr<sim::Simulator> m_sim;
    HttpClient m_http;
};

// A failed check in this function makes Qt Test skip the test functions, so none of them runs
// against a simulator that did not start.
void TestFirmwareUploader::initTestCase() {
    sim::SimOptions options;
    // The tests address modules 0 and 1, so two packs is the minimum.
    options.packs = 2;
    options.realTime = false;
    m_sim = std::make_unique<sim::Simulator>(options);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
}

// The server given here is only the source of the download; the module's host and port are passed
// to upgrade(). That lets a test pair a canned download server with a simulated or stubbed module.
FirmwareUploader TestFirmwareUploader::uploader(const QString& server) {
    return FirmwareUploader(
        m_http, Endpoints(testsupport::settingsFor(server, m_sim->accessToken(), buildSettings())));
}

Run TestFirmwareUploader::run(FirmwareUploader& u, const QString& file, const QString& host, quint16 port,
                              QObject* owner) {
    // The callbacks below hold references to this local, which works because the function does not
    // return until the upgrade has finished.
    Run r;
    FirmwareUploader::Callbacks callbacks;
    callbacks.progress = [&r](double p) { r.progress << p; };
    callbacks.phase = [&r](UpgradePhase p) { r.phases << p; };
    // waitFor runs an event loop until the task completes. Servers and stubs living in this thread
    // need that loop to accept connections and answer.
    r.outcome = QCoro::waitFor(u.upgrade(file, host, port, callbacks, owner));
    return r;
}

void TestFirmwareUploader::wholeImageIsInstalled() {
    FirmwareUploader u = uploader(m_sim->serverAddress());
    const QString host = m_sim->moduleHost(0);
    const quint16 port = kModulePort;
    const Run r = run(u, m_sim->latestFirmwareFile(), host, port);

    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::succeeded);
    QCOMPARE(r.outcome.message, QStringLiteral("Upgrade succeeded!"));
    const QByteArray image = m_sim->firmwareImage();
    const auto uploads = m_sim->otaUploads(0);
    // Exactly one upload is expected on module 0, so this test has to stay ahead of the others
    // that upload there; Qt Test runs slots in declaration order. The check also guards last()
    // below against an empty list.
    QCOMPARE(uploads.size(), 1);
    QVERIFY(uploads.last().complete); // the module verified the image
    QCOMPARE(uploads.last().body, image);

    // One step per slice; the image is not a multiple of 1024, so the last slice is short and
    // the progress reaches exactly 100 after it, never before.
    QVERIFY(image.size() % 1024 != 0);
    // The division rounds up: 2500 bytes would give (2500 + 1023) / 1024 = 3 steps, two full
    // slices and one of 452 bytes.
    QCOMPARE(r.progress.size(), int((image.size() + 1023) / 1024));
    // Sending starts from 30, not 0, so the first slice lands just above it.
    QVERIFY(r.progress.first() > 30 && r.progress.first() < 31);
    for (int i = 1; i < r.progress.size(); ++i)
        QVERIFY(r.progress[i] > r.progress[i - 1]);
    QVERIFY(r.progress[r.progress.size() - 2] < 100);
    QCOMPARE(r.progress.last(), 100.0);
    // The exact list also proves that no phase is reported twice or out of order.
    QCOMPARE(r.phases, (QList<UpgradePhase>{UpgradePhase::downloading, UpgradePhase::connecting,
                                            UpgradePhase::sending, UpgradePhase::waitingForModule}));
}

void TestFirmwareUploader::moduleAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The first line of the reply, carriage return included.
    QTest::newRow("500") << 500 << QStringLiteral("Module responded: HTTP/1.1 500 Internal Server Error\r");
    QTest::newRow("503") << 503 << QStringLiteral("Module responded: HTTP/1.1 503 Service Unavailable\r");
}

void TestFirmwareUploader::moduleAnswers() {
    QFETCH(int, status);
    QFETCH(QString, message);
    sim::Fault fault;
    fault.kind = sim::FaultKind::OtaNot200;
    fault.status = status;
    // The fault is keyed by device code while the upload goes by host, so both must use the same
    // module index.
    m_sim->setFault(m_sim->deviceCode(1), fault);
    FirmwareUploader u = uploader(m_sim->serverAddress());
    const Run r = run(u, m_sim->latestFirmwareFile(), m_sim->moduleHost(1), kModulePort);
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::moduleRefused);
    QCOMPARE(r.outcome.message, message);
    // The refusal comes after the whole image was sent, unlike an early answer, where progress
    // stays below 100.
    QCOMPARE(r.progress.last(), 100.0);
}

void TestFirmwareUploader::moduleThatNeverClosesHitsTheReplyLimit() {
    m_sim->setFault(m_sim->deviceCode(0), sim::Fault{sim::FaultKind::OtaHang});
    FirmwareUploader u = uploader(m_sim->serverAddress());
    // Shortened so the silent module is given up after 300 ms. It must be set before the upgrade
    // starts.
    u.replyDeadline = std::chrono::milliseconds(300);
    const Run r = run(u, m_sim->latestFirmwareFile(), m_sim->moduleHost(0), kModulePort);
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::connectionError);
    QCOMPARE(r.outcome.message, QStringLiteral("Connection error: Timed out waiting for the module's reply"));
    // Reaching 100 shows that the time ran out while waiting for the reply and not while sending.
    QCOMPARE(r.progress.last(), 100.0);
}

void TestFirmwareUploader::refusedConnection() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // Listening and closing again yields a port that was free a moment ago, so a connection to it
    // is refused. The close has to come before the run.
    probe.close();
    FirmwareUploader u = uploader(m_sim->serverAddress());
    const Run r = run(u, m_sim->latestFirmwareFile(), QStringLiteral("127.0.0.1"), port);
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::connectionError);
    QCOMPARE(r.outcome.message, QStringLiteral("Connection error: Connection refused"));
    // Progress counts sent slices only; a completed download alone adds no step.
    QVERIFY(r.progress.isEmpty());
}

void TestFirmwareUploader::moduleClosingEarlyIsAConnectionError() {
    m_sim->setFault(m_sim->deviceCode(1), sim::Fault{sim::FaultKind::OtaClose});
    const auto before = m_sim->otaUploads(1).size();
    FirmwareUploader u = uploader(m_sim->serverAddress());
    const Run r = run(u, m_sim->latestFirmwareFile(), m_sim->moduleHost(1), kModulePort);
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::connectionError);
    // Only the prefix is fixed here; the reason after it is left open and printed if the check
    // fails.
    QVERIFY2(r.outcome.message.startsWith(QStringLiteral("Connection error: ")),
             qPrintable(r.outcome.message));
    const auto uploads = m_sim->otaUploads(1);
    QCOMPARE(uploads.size(), before + 1);
    // The simulator records the interrupted upload too, but marks it incomplete. The new count
    // above ensures that last() is this run's entry.
    QVERIFY(!uploads.last().complete);
}

void TestFirmwareUploader::wrongDownloadsAreRefusedBeforeConnecting_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    // The status is 200 and the 46 announced bytes are all there, so only the content can give
    // this file away.
    QTest::newRow("HTML page")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 46\r\n"
                      "Connection: close\r\n\r\n<html><body>Firmware not found</body></html>\n\n")
        << QStringLiteral("Download failed: the file is not an ESP32 firmware image");
    QTest::newRow("empty body") << QByteArray(
                                       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                                << QStringLiteral("Download failed: the file is empty");
    QTest::newRow("status 404")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
        << QStringLiteral("Download failed");
    // 20000000 is above 16 MiB (16777216), yet a single body byte follows. The refusal must
    // therefore come from the announced length. That byte is 0xE9, with which a real image also
    // starts, so it does not look wrong by itself.
    QTest::newRow("announced too large")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\nConnection: close\r\n\r\n\xE9")
        << QStringLiteral("Download failed: the file is larger than 16 MiB");
}

void TestFirmwareUploader::wrongDownloadsAreRefusedBeforeConnecting() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    CannedServer server(reply);
    QVERIFY(server.isListening());
    // Earlier tests have already uploaded to module 0, so the count is compared with this value
    // and not with zero.
    const auto before = m_sim->otaUploads(0).size();
    FirmwareUploader u = uploader(server.address());
    const Run r = run(u, QStringLiteral("fw.bin"), m_sim->moduleHost(0), kModulePort);
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::downloadFailed);
    QCOMPARE(r.outcome.message, message);
    // The connecting phase is missing, which shows the download was rejected before the module was
    // contacted.
    QCOMPARE(r.phases, QList<UpgradePhase>{UpgradePhase::downloading});
    QVERIFY(r.progress.isEmpty());
    QCOMPARE(m_sim->otaUploads(0).size(), before); // nothing reached the module
}

void TestFirmwareUploader::closingTheScreenAbandonsTheUpload() {
    // With the module silent after the image, only the owner's destruction or the reply limit can
    // end the wait. The limit would give connectionError, so the abandoned kind below tells the
    // two apart.
    m_sim->setFault(m_sim->deviceCode(0), sim::Fault{sim::FaultKind::OtaHang});
    FirmwareUploader u = uploader(m_sim->serverAddress());
    auto* owner = new QObject;
    Run r;
    FirmwareUploader::Callbacks callbacks;
    // The run() helper has no hook for acting at a given progress value, so this test sets its own
    // callback.
    callbacks.progress = [&r, owner](double p) {
        r.progress << p;
        // Comparing a double for equality works because the last step is exactly 100. deleteLater
        // postpones the destruction to the event loop, so the owner does not vanish inside the
        // uploader's own callback.
        if (p == 100.0)
            owner->deleteLater(); // the screen closes while the module is silent
    };
    r.outcome = QCoro::waitFor(
        u.upgrade(m_sim->latestFirmwareFile(), m_sim->moduleHost(0), kModulePort, callbacks, owner));
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::abandoned);
    // Nobody is left to read a message, so an abandoned upload carries none.
    QVERIFY(r.outcome.message.isEmpty());
}

// What the module says once it has the whole image decides: its status line, not "200 OK"
// somewhere in its reply.
void TestFirmwareUploader::moduleReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("message");
    QTest::newRow("200 OK") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << true
                            << QStringLiteral("Upgrade succeeded!");
    // The status line has no reason phrase and no headers follow, so the code 200 alone has to be
    // enough.
    QTest::newRow("HTTP/1.0 200") << QByteArray("HTTP/1.0 200\r\n\r\n") << true
                                  << QStringLiteral("Upgrade succeeded!");
    QTest::newRow("500 that says it expected 200 OK")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 30\r\n\r\nUpdate failed: "
                      "expected 200 OK")
        << false << QStringLiteral("Module responded: HTTP/1.1 500 Internal Server Error\r");
    // The first line ends in a bare line feed, so this message has no trailing carriage return,
    // unlike the HTTP rows.
    QTest::newRow("200 OK in a body of no HTTP") << QByteArray("Flash written\n200 OK\n") << false
                                                 << QStringLiteral("Module responded: Flash written");
}

void TestFirmwareUploader::moduleReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, succeeded);
    QFETCH(QString, message);
    ModuleStub module(reply);
    QVERIFY(module.isListening());
    FirmwareUploader u = uploader(m_sim->serverAddress());
    const Run r = run(u, m_sim->latestFirmwareFile(), QStringLiteral("127.0.0.1"), module.serverPort());
    QCOMPARE(r.outcome.kind,
             succeeded ? UpgradeOutcome::Kind::succeeded : UpgradeOutcome::Kind::moduleRefused);
    QCOMPARE(r.outcome.message, message);
    // The body is compared in the refused rows as well: the module's verdict does not change what
    // was sent.
    QCOMPARE(module.body, m_sim->firmwareImage());
    QCOMPARE(r.progress.last(), 100.0);
}

// A module that answers part way through the image has not taken it, whatever it says: the
// sending stops and its first line is shown.
void TestFirmwareUploader::moduleAnsweringEarlyHasRefused_data() {
    QTest::addColumn<bool>("readOn");
    // Closing could stop the sender by itself. The row that reads on leaves the connection usable,
    // so there the sender must stop because of the answer.
    QTest::newRow("answers 200 OK and closes") << false;
    QTest::newRow("answers 200 OK and reads on") << true;
}

void TestFirmwareUploader::moduleAnsweringEarlyHasRefused() {
    QFETCH(bool, readOn);
    // This is 89 slices of 1024 bytes. It has to stay below the size of the simulator's image, or
    // the answer would no longer come part way.
    constexpr qint64 answerAfter = 91136;
    ModuleStub module("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", answerAfter, readOn);
    QVERIFY(module.isListening());
    FirmwareUploader u = uploader(m_sim->serverAddress());
    const Run r = run(u, m_sim->latestFirmwareFile(), QStringLiteral("127.0.0.1"), module.serverPort());
    const qint64 total = m_sim->firmwareImage().size();
    QCOMPARE(module.bodyAtAnswer, answerAfter);
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::moduleRefused);
    // The same status line that means success after the whole image is shown here as a refusal.
    QCOMPARE(r.outcome.message, QStringLiteral("Module responded: HTTP/1.1 200 OK\r"));
    QVERIFY2(r.outcome.bytesSent < total, qPrintable(QString::number(r.outcome.bytesSent)));
    // The number of steps reported before the answer is noticed is not fixed and may be zero;
    // isEmpty() also keeps last() off an empty list.
    QVERIFY(r.progress.isEmpty() || r.progress.last() < 100.0);
    QVERIFY(module.body.size() < total);
}

// An image that fails its check is refused after the download: the module sees no connection
// and no byte. A good image of the same server goes through, so the module is reachable.
void TestFirmwareUploader::onlyRealImagesReachTheModule_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("message"); // empty: the image is good
    using testsupport::Esp32Image;
    const QByteArray good = Esp32Image().build();
    QTest::newRow("ESP32 image") << good << QString();
    {
        Esp32Image s3;
        s3.chipId = 0x0009;
        QTest::newRow("ESP32-S3 image") << s3.build() << QString();
    }
    // In Latin-1 the first letter is the byte 0xE9, so the text passes as the start of an image.
    // The next byte, 't', is 0x74 = 116, which is then read as the segment count.
    QTest::newRow("Latin-1 text")
        << QStringLiteral("été, notes de version").toLatin1()
        << QStringLiteral("Download failed: the image has 116 segments (an ESP32 image has 1 to 16)");
    {
        // The length 16 is explicit because the literal contains zero bytes, at which a plain
        // conversion would stop. The last four bytes hold 0x1A2C, low byte first: it is the size
        // of the data appended below, and the uploader reads it as the chip id in the message.
        QByteArray esp8266("\xE9\x01\x02\x20\x04\x00\x10\x40\x00\x00\x10\x40\x2C\x1A\x00\x00", 16);
        esp8266 += QByteArray(0x1A2C, '\x11') + QByteArray(3, '\0') + QByteArray(1, '\xEF');
        QTest::newRow("ESP8266 image")
            << esp8266
            << QStringLiteral(
                   "Download failed: the image is for chip id 0x1a2c, not a chip of the ESP32 family");
    }
    {
        QByteArray changed = good;
        // XOR with 0x10 flips one bit, so the byte differs whatever its value was. The size is
        // unchanged, so this is not a truncated file.
        changed[good.size() - 3] = char(changed[good.size() - 3] ^ 0x10);
        QTest::newRow("digest changed")
            << changed
            << QStringLiteral("Download failed: the image's SHA-256 digest does not match its contents");
    }
    // Of the 3000 bytes kept, 32 come before the first segment's data, leaving 2968 of the 4096
    // announced.
    QTest::newRow("cut inside a segment")
        << good.left(3000)
        << QStringLiteral("Download failed: segment 1 of 2 runs past the end of the file "
                          "(4096 bytes announced, 2968 left)");
}

void TestFirmwareUploader::onlyRealImagesReachTheModule() {
    QFETCH(QByteArray, image);
    QFETCH(QString, message);
    CannedServer server(imageReply(image));
    // The stub would accept anything with 200, so a bad image that got through would end as
    // succeeded and fail the check of the kind.
    ModuleStub module("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    QVERIFY(server.isListening() && module.isListening());
    FirmwareUploader u = uploader(server.address());
    const Run r = run(u, QStringLiteral("fw.bin"), QStringLiteral("127.0.0.1"), module.serverPort());
    // The good rows are the control: without them, zero connections below could simply mean an
    // unreachable stub.
    if (message.isEmpty()) {
        QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::succeeded);
        QCOMPARE(module.body, image);
        return;
    }
    QCOMPARE(r.outcome.kind, UpgradeOutcome::Kind::downloadFailed);
    QCOMPARE(r.outcome.message, message);
    QCOMPARE(r.phases, QList<UpgradePhase>{UpgradePhase::downloading});
    // The stub lives in this thread and counts connections only while events are processed.
    // Without this call a zero could just mean that it had no chance to count.
    QCoreApplication::processEvents(); // a connection attempt would be pending by now
    QCOMPARE(module.connections, 0);
    QCOMPARE(module.received, qint64(0));
}

// Sockets and timers need only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFirmwareUploader)
#include "test_firmware_uploader.moc"

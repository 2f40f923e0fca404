/*
 * Tests how a device code is judged, first from a given status and body alone, then over real
 * HTTP. The interpretReply table needs no server, while the againstServer table sends codes to one
 * simulator started in initTestCase(), with a fault chosen by the row, and compares the result,
 * the verdict and the log. The last test asks a port where nobody listens. The log capture is
 * shared and emptied before every row, so log checks see just that row's lines.
 */
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "services/code_validation.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "support/log_capture.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QtTest>

using namespace ostreva;

// Needed for the verdict column. FaultKind is not declared here, which is why the table carries it
// as an int.
Q_DECLARE_METATYPE(ostreva::CodeVerdict)

class TestCodeValidation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before every data row too. againstServer() expects the validation's own line to be the
    // very first in the log, which fails if older lines remain.
    void init() { LogCapture::clear(); }
    void interpretReply_data();
    void interpretReply();
    void againstServer_data();
    void againstServer();
    void unreachableServerIsANetworkError();

private:
    // The ten second default suits tests that expect a quick answer; againstServer() passes a
    // short deadline so that its late row ends soon.
    CodeValidation validation(const QString& server,
                              std::chrono::milliseconds deadline = std::chrono::seconds(10));
    std::unique_ptr<sim::Simulator> m_sim;
    HttpClient m_http;
    std::unique_ptr<LogCapture> m_log;
};

void TestCodeValidation::initTestCase() {
    sim::SimOptions options;
    // Two packs are enough, since the tables use only OSV1001 and OSV1002 as known codes.
    options.packs = 2;
    options.modules = false;
    m_sim = std::make_unique<sim::Simulator>(options);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    // The capture begins after the simulator has started and stays for all tests.
    m_log = std::make_unique<LogCapture>();
}

CodeValidation TestCodeValidation::validation(const QString& server, std::chrono::milliseconds deadline) {
    CodeValidation v(m_http,
                     Endpoints(testsupport::settingsFor(server, m_sim->accessToken(), buildSettings())));
    v.deadline = deadline;
    return v;
}

void TestCodeValidation::interpretReply_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("answered"); // the server gave its verdict
    QTest::newRow("valid") << 200 << R"({"valid":true,"message":"ok"})" << true << "ok" << true;
    // Text counts as true whatever its case, but the number 1 in the next row does not.
    QTest::newRow("valid as capital text")
        << 200 << R"({"valid":"TRUE","message":"ok"})" << true << "ok" << true;
    QTest::newRow("valid as number 1") << 200 << R"({"valid":1,"message":"no"})" << false << "no" << true;
    QTest::newRow("no valid key") << 200 << R"({"message":"x"})" << false << "x" << true;
    QTest::newRow("no message") << 200 << R"({"valid":false})" << false << "Unknown server response" << true;
    // A null message is treated like a missing one, and the fallback text does not change the
    // verdict: the code stays valid.
    QTest::newRow("null message") << 200 << R"({"valid":true,"message":null})" << true
                                  << "Unknown server response" << true;
    QTest::newRow("numeric message") << 200 << R"({"valid":false,"message":42})" << false << "42" << true;
    // The status is judged before the body, so "valid":true in a 503 reply counts for nothing and
    // the server is taken as not having answered.
    QTest::newRow("server error") << 503 << R"({"valid":true})" << false << "Server error 503" << false;
    // A body that cannot be used does not throw out of interpretReply(): the error becomes the
    // message, and answered is false.
    QTest::newRow("array body") << 200 << R"([{"valid":true}])" << false
                                << "Unexpected error: FormatException: expected a JSON object, got array"
                                << false;
    QTest::newRow("not json") << 200 << "<html>" << false
                              << "Unexpected error: FormatException: the reply is not valid JSON" << false;
}

void TestCodeValidation::interpretReply() {
    QFETCH(int, status);
    QFETCH(QString, body);
    const auto r = CodeValidation::interpretReply(status, body);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    QFETCH(bool, answered);
    QCOMPARE(r.isValid, valid);
    QCOMPARE(r.message, message);
    QCOMPARE(r.answered, answered);
}

void TestCodeValidation::againstServer_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("fault"); // sim::FaultKind
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    // The start of a log line; any line of the run may match it, so rows can leave out the reply
    // body.
    QTest::addColumn<QString>("logged");
    QTest::addColumn<CodeVerdict>("verdict");
    QTest::newRow("simulated code") << "OSV1001" << int(sim::FaultKind::None) << true
                                    << "Device code is valid."
                                    << "🟢 HTTP 200 → " << CodeVerdict::valid;
    // The space, "&" and "=" have a meaning in a query string. The code must come back as simply
    // unknown, and the log must show it as typed.
    QTest::newRow("unknown code") << "NOPE 1&x=2" << int(sim::FaultKind::None) << false
                                  << "Device code not found. Check the code on the module's label."
                                  << "🟢 HTTP 200 → " << CodeVerdict::invalid;
    // The server replied, but said nothing about the code, so the verdict is noAnswer and not
    // invalid.
    QTest::newRow("status 500") << "OSV1002" << int(sim::FaultKind::Status) << false << "Server error 500"
                                << "🟢 HTTP 500 → " << CodeVerdict::noAnswer;
    // A timeout is turned into a 500 reply with a made-up body. That body shows up in the log
    // only: the status decides the message, so the user reads "Server error 500" and not "Request
    // timed out."
    QTest::newRow("late reply") << "OSV1002" << int(sim::FaultKind::Late) << false << "Server error 500"
                                << R"(🟢 HTTP 500 → {"valid":false,"message":"Request timed out."})"
                                << CodeVerdict::noAnswer;
    QTest::newRow("broken json") << "OSV1002" << int(sim::FaultKind::BrokenJson) << false
                                 << "Unexpected error: FormatException: the reply is not valid JSON"
                                 << "🔴 Exception: " << CodeVerdict::noAnswer;
    QTest::newRow("json array") << "OSV1002" << int(sim::FaultKind::JsonArray) << false
                                << "Unexpected error: FormatException: expected a JSON object, got array"
                                << "🔴 Exception: " << CodeVerdict::noAnswer;
    // A connection that breaks halfway through the reply is a network failure, not a reply.
    QTest::newRow("dropped mid body") << "OSV1002" << int(sim::FaultKind::DropMidBody) << false
                                      << "Network error: please check your internet connection."
                                      << "🔴 SocketException: no network/DNS" << CodeVerdict::noAnswer;
}

void TestCodeValidation::againstServer() {
    QFETCH(QString, code);
    QFETCH(int, fault);
    m_sim->clearFaults();
    // Here the fault is tied to the device code. The numbers are the status, 500, and the delay,
    // 3000 ms, ten times the deadline used below.
    if (fault != int(sim::FaultKind::None))
        m_sim->setFault(code, sim::Fault{sim::FaultKind(fault), 500, 3000});
    auto v = validation(m_sim->serverAddress(), std::chrono::milliseconds(300));
    const auto r = QCoro::waitFor(v._actualValidateUniqueCode(code));
    QFETCH(bool, valid);
    QFETCH(QString, message);
    QCOMPARE(r.isValid, valid);
    QCOMPARE(r.message, message);
    const QStringList log = LogCapture::lines();
    // value(0) gives an empty text for an empty log, so the comparison fails cleanly instead of
    // reading past the end.
    QCOMPARE(log.value(0), QStringLiteral("🟠 Validating code: '") + code + QStringLiteral("'"));
    QFETCH(QString, logged);
    QFETCH(CodeVerdict, verdict);
    QCOMPARE(r.verdict(), verdict);
    QVERIFY2(std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(logged); }),
             qPrintable(log.join(u'\n')));
    // The timeout leaves a line of its own besides the 500 line, which tells it from a real server
    // error.
    if (fault == int(sim::FaultKind::Late))
        QVERIFY(log.contains(QStringLiteral("🔴 Validation timeout")));
    // The request address carries the access token: it never reaches the log.
    for (const QString& line : std::as_const(log)) {
        if (line.startsWith(QLatin1String("[sim]")))
            continue; // the stand-in server's own request log (masked there)
        QVERIFY2(!line.contains(m_sim->accessToken()) && !line.contains(QLatin1String("validate_code.php")),
                 qPrintable(line));
    }
}

void TestCodeValidation::unreachableServerIsANetworkError() {
    QTcpServer probe;
    // Without a port number the system picks a free one, so the test does not depend on a fixed
    // port being unused.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now: the connection is refused
    auto v = validation(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const auto r = QCoro::waitFor(v._actualValidateUniqueCode(QStringLiteral("OSV1001")));
    QCOMPARE(r.isValid, false);
    // A refused connection gives the same message, verdict and log line as the "dropped mid body"
    // row.
    QCOMPARE(r.message, QStringLiteral("Network error: please check your internet connection."));
    QCOMPARE(r.verdict(), CodeVerdict::noAnswer);
    QVERIFY(LogCapture::has(QStringLiteral("🔴 SocketException: no network/DNS")));
}

QTEST_GUILESS_MAIN(TestCodeValidation)
#include "test_code_validation.moc"

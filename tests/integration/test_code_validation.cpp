#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "services/code_validation.h"
#include "simulator.h"

#include <QTcpServer>
#include <QtTest>
#include <QCoroTask>

using namespace ostreva;

namespace {
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log.append(msg); }
} // namespace

class TestCodeValidation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { g_log.clear(); }
    void interpretReply_data();
    void interpretReply();
    void againstServer_data();
    void againstServer();
    void unreachableServerIsANetworkError();

private:
    CodeValidation validation(const QString& server, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    std::unique_ptr<sim::Simulator> m_sim;
    HttpClient m_http;
};

void TestCodeValidation::initTestCase() {
    sim::SimOptions options;
    options.packs = 2;
    options.modules = false;
    m_sim = std::make_unique<sim::Simulator>(options);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    qInstallMessageHandler(captureLog);
}

CodeValidation TestCodeValidation::validation(const QString& server, std::chrono::milliseconds deadline) {
    BuildSettings s = buildSettings();
    s.serverAddress = server;
    s.accessToken = m_sim->accessToken();
    CodeValidation v(m_http, Endpoints(s));
    v.deadline = deadline;
    return v;
}

void TestCodeValidation::interpretReply_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << 200 << R"({"valid":true,"message":"ok"})" << true << "ok";
    QTest::newRow("valid as capital text") << 200 << R"({"valid":"TRUE","message":"ok"})" << true << "ok";
    QTest::newRow("valid as number 1") << 200 << R"({"valid":1,"message":"no"})" << false << "no";
    QTest::newRow("no valid key") << 200 << R"({"message":"x"})" << false << "x";
    QTest::newRow("no message") << 200 << R"({"valid":false})" << false << "Unknown server response";
    QTest::newRow("null message") << 200 << R"({"valid":true,"message":null})" << true << "Unknown server response";
    QTest::newRow("numeric message") << 200 << R"({"valid":false,"message":42})" << false << "42";
    QTest::newRow("server error") << 503 << R"({"valid":true})" << false << "Server error 503";
    QTest::newRow("array body") << 200 << R"([{"valid":true}])" << false
                                << "Unexpected error: FormatException: expected a JSON object, got array";
    QTest::newRow("not json") << 200 << "<html>" << false
                              << "Unexpected error: FormatException: the reply is not valid JSON";
}

void TestCodeValidation::interpretReply() {
    QFETCH(int, status);
    QFETCH(QString, body);
    const auto r = CodeValidation::interpretReply(status, body);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    QCOMPARE(r.isValid, valid);
    QCOMPARE(r.message, message);
}

void TestCodeValidation::againstServer_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("fault"); // sim::FaultKind
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");
    QTest::newRow("simulated code") << "OSV1001" << int(sim::FaultKind::None) << true << "Device code is valid."
                                    << "🟢 HTTP 200 → ";
    QTest::newRow("unknown code") << "NOPE 1&x=2" << int(sim::FaultKind::None) << false
                                  << "Device code not found. Check the code on the module's label." << "🟢 HTTP 200 → ";
    QTest::newRow("status 500") << "OSV1002" << int(sim::FaultKind::Status) << false << "Server error 500"
                                << "🟢 HTTP 500 → ";
    QTest::newRow("late reply") << "OSV1002" << int(sim::FaultKind::Late) << false << "Server error 500"
                                << R"(🟢 HTTP 500 → {"valid":false,"message":"Request timed out."})";
    QTest::newRow("broken json") << "OSV1002" << int(sim::FaultKind::BrokenJson) << false
                                 << "Unexpected error: FormatException: the reply is not valid JSON" << "🔴 Exception: ";
}

void TestCodeValidation::againstServer() {
    QFETCH(QString, code);
    QFETCH(int, fault);
    m_sim->clearFaults();
    if (fault != int(sim::FaultKind::None))
        m_sim->setFault(code, sim::Fault{sim::FaultKind(fault), 500, 3000});
    auto v = validation(m_sim->serverAddress(), std::chrono::milliseconds(300));
    const auto r = QCoro::waitFor(v._actualValidateUniqueCode(code));
    QFETCH(bool, valid);
    QFETCH(QString, message);
    QCOMPARE(r.isValid, valid);
    QCOMPARE(r.message, message);
    QCOMPARE(g_log.value(0), QStringLiteral("🟠 Validating code: '") + code + QStringLiteral("'"));
    QFETCH(QString, logged);
    QVERIFY2(std::any_of(g_log.begin(), g_log.end(), [&](const QString& l) { return l.startsWith(logged); }),
             qPrintable(g_log.join(u'\n')));
    if (fault == int(sim::FaultKind::Late))
        QVERIFY(g_log.contains(QStringLiteral("🔴 Validation timeout")));
    // The request address carries the access token: it never reaches the log.
    for (const QString& line : std::as_const(g_log)) {
        if (line.startsWith(QLatin1String("[sim]")))
            continue; // the stand-in server's own request log (masked there)
        QVERIFY2(!line.contains(m_sim->accessToken()) && !line.contains(QLatin1String("validate_code.php")), qPrintable(line));
    }
}

void TestCodeValidation::unreachableServerIsANetworkError() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now: the connection is refused
    auto v = validation(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const auto r = QCoro::waitFor(v._actualValidateUniqueCode(QStringLiteral("OSV1001")));
    QCOMPARE(r.isValid, false);
    QCOMPARE(r.message, QStringLiteral("Network error: please check your internet connection."));
    QVERIFY(g_log.contains(QStringLiteral("🔴 SocketException: no network/DNS")));
}

QTEST_GUILESS_MAIN(TestCodeValidation)
#include "test_code_validation.moc"

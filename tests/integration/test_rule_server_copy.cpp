// The server copy of alert rules: the reply rules on their own, and real exchanges with the
// stand-in server.
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "services/alerts/rule_server_copy.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "support/log_capture.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QtTest>

using namespace ostreva;

// One simulator serves all tests. The helpers below read its token and device code, so they work
// only after initTestCase has started it.
class TestRuleServerCopy : public QObject {
    Q_OBJECT
    std::unique_ptr<sim::Simulator> m_sim;
    HttpClient m_http;

    // Takes the address separately, so that noServer can aim at a closed port with otherwise valid
    // settings.
    RuleServerCopy copyAt(const QString& server) {
        return RuleServerCopy(
            m_http, Endpoints(testsupport::settingsFor(server, m_sim->accessToken(), buildSettings())));
    }
    // Sets three fields and leaves the rest at their defaults, which uploadBodyOrder spells out:
    // trigger any, recurrence always, active, no mail.
    NotificationRule rule() {
        NotificationRule r;
        r.batteryUniqueCode = m_sim->deviceCode(0);
        r.sensorType = QStringLiteral("state_of_charge");
        r.thresholdValue = 50;
        return r;
    }

private slots:
    void initTestCase() {
        sim::SimOptions options;
        options.packs = 1;
        options.modules = false;
        m_sim = std::make_unique<sim::Simulator>(options);
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }

    void uploadBodyOrder() {
        RuleServerCopy::Upload u{QStringLiteral("sub-1"), rule()};
        // Compares the text, not the parsed JSON, so the order of the keys and the form of numbers
        // count too: the threshold 50 must be sent as 50.0. A rule without an id sends no ruleId
        // at all.
        QCOMPARE(
            dumpJson(RuleServerCopy::uploadBody(u)),
            QStringLiteral(R"({"deviceUserId":"sub-1","batteryUniqueCode":"OSV1001","stateTrigger":"any",)"
                           R"("sensorType":"state_of_charge","thresholdValue":50.0,"customMessage":"",)"
                           R"("recurrence":"always","isActive":true,"sendEmail":false,"emailAddress":""})"));
        // Once the rule has an id, it goes second, directly after deviceUserId.
        u.rule.ruleId = 9;
        QVERIFY(dumpJson(RuleServerCopy::uploadBody(u))
                    .startsWith(QStringLiteral(R"({"deviceUserId":"sub-1","ruleId":9,)")));
    }

    void uploadReplies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::addColumn<bool>("logged");
        // Having no id and being flagged as a refusal are separate results. An id sent as text and
        // a reply that is not JSON give no id and no flag, while a success that is not the boolean
        // true, or a null id, sets the flag.
        QTest::newRow("acknowledged") << R"({"success":true,"ruleId":12})" << qint64(12) << false;
        QTest::newRow("id as text") << R"({"success":true,"ruleId":"12"})" << qint64(-1) << false;
        QTest::newRow("success as text") << R"({"success":"true","ruleId":12})" << qint64(-1) << true;
        QTest::newRow("refused") << R"({"success":false})" << qint64(-1) << true;
        QTest::newRow("null id") << R"({"success":true,"ruleId":null})" << qint64(-1) << true;
        QTest::newRow("not JSON") << "<html>" << qint64(-1) << false;
    }
    void uploadReplies() {
        QFETCH(QString, body);
        QFETCH(qint64, id);
        QFETCH(bool, logged);
        bool refusal = false;
        const auto got = RuleServerCopy::interpretUploadReply(body, &refusal);
        QCOMPARE(got.value_or(-1), id);
        QCOMPARE(refusal, logged);
    }

    void deleteReplies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("error");
        QTest::newRow("deleted") << R"({"success":true})" << true << false;
        // Only the boolean true counts as deleted. A readable reply without it is a plain no, and
        // the error text is filled only when the reply cannot be parsed.
        QTest::newRow("success as 1") << R"({"success":1})" << false << false;
        QTest::newRow("not JSON") << "oops" << false << true;
    }
    void deleteReplies() {
        QFETCH(QString, body);
        QFETCH(bool, ok);
        QFETCH(bool, error);
        QString why;
        QCOMPARE(RuleServerCopy::interpretDeleteReply(body, &why), ok);
        QCOMPARE(!why.isEmpty(), error);
    }

    void roundTripWithTheServer() {
        LogCapture log;
        RuleServerCopy copy = copyAt(m_sim->serverAddress());
        // The rule has no id yet, so the server allots one, which the later steps use.
        const auto id = QCoro::waitFor(copy.sendNotificationRuleToServer({QStringLiteral("sub-1"), rule()}));
        QVERIFY(id);
        NotificationRule again = rule();
        again.ruleId = *id;
        again.isActive = false;
        // Sending the rule with its id changes the existing entry, so the same id must come back.
        QCOMPARE(QCoro::waitFor(copy.sendNotificationRuleToServer({QStringLiteral("sub-1"), again})), id);
        QVERIFY(QCoro::waitFor(copy.sendDeleteRuleToServer(*id)));
        QVERIFY(!QCoro::waitFor(copy.sendDeleteRuleToServer(*id))); // gone already
        NotificationRule unknown = rule();
        unknown.batteryUniqueCode = QStringLiteral("NOPE");
        QVERIFY(!QCoro::waitFor(copy.sendNotificationRuleToServer({QStringLiteral("sub-1"), unknown})));
        QVERIFY(log.has(QStringLiteral("[Rule Upload] Server returned success=false or no ruleId")));
        // The second deletion was refused by a server that did answer, and such a refusal must not
        // be logged as an error.
        QVERIFY(!log.hasPrefix(QStringLiteral("[Rule Delete Error]")));
    }

    void noServer() {
        // Listening and closing again yields a port that was free a moment ago, so the connection
        // should be refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        LogCapture log;
        RuleServerCopy copy = copyAt(address);
        QVERIFY(!QCoro::waitFor(copy.sendNotificationRuleToServer({QStringLiteral("sub-1"), rule()})));
        // The upload line is kept for replies that a server really sent. A failed deletion, in
        // contrast, does log its error when no server answers.
        QVERIFY(!log.hasPrefix(QStringLiteral("[Rule Upload]")));
        QVERIFY(!QCoro::waitFor(copy.sendDeleteRuleToServer(3)));
        QVERIFY(log.hasPrefix(QStringLiteral("[Rule Delete Error] ")));
    }
};

QTEST_GUILESS_MAIN(TestRuleServerCopy)
#include "test_rule_server_copy.moc"

#include "core/desktop_update_rules.h"
#include "core/import_reply.h"
#include "core/json.h"
#include "core/network_check_rules.h"
#include "core/rule_evaluation.h"
#include "core/statistics_address.h"
#include "core/telemetry_rules.h"
#include "core/upgrade_rules.h"
#include "platform/prefs_store.h"
#include "services/alerts/rule_server_copy.h"
#include "services/code_validation.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ostreva;

namespace {

// A value nested `levels` deep under `key`, inside an object that goes on after it: every reader
// must refuse it without building it (a stack overflow ends the test, a refusal passes it).
QByteArray deepBody(const char* key, int levels = 400000) {
    return QByteArray("{\"") + key + "\":" + QByteArray(levels, '[') + QByteArray(levels, ']') +
           ",\"after\":1}";
}

// Valid JSON longer than any reply or stored value is let to be.
QByteArray hugeBody(const char* key) {
    return QByteArray("{\"") + key + "\":\"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}";
}

QByteArray truncatedBody(const char* key) {
    return QByteArray("{\"") + key + "\":{\"version\":\"1.2";
}

// One reader of outside JSON: takes a body and says whether it took it as a good reply.
struct Reader {
    const char* name;
    const char* key; // where the reader looks first
    std::function<bool(const QByteArray&)> accepts;
};

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"guarded reader", "a", [](const QByteArray& b) { return readJson(b).has_value(); }},
        {"telemetry payload", "sensor",
         [](const QByteArray& b) {
             return TelemetryClient::decodePayload(QString::fromUtf8(b), nullptr, true).has_value();
         }},
        {"desktop update manifest", "version",
         [](const QByteArray& b) { return desktopupdate::parseDesktopManifest(b).error.isEmpty(); }},
        {"release notes", "new_features",
         [](const QByteArray& b) {
             // Notes that do not read show the same lines as no notes at all.
             return desktopupdate::changelogLines(QString::fromUtf8(b)).newFeatures !=
                    desktopupdate::changelogLines(QStringLiteral("{}")).newFeatures;
         }},
        {"business import reply", "devices",
         [](const QByteArray& b) {
             return ImportReply::interpret(200, QString::fromUtf8(b)).kind == ImportReply::Kind::devices;
         }},
        {"public address reply", "ip",
         [](const QByteArray& b) {
             return netcheck::publicAddressFromReply(200, QString::fromUtf8(b)).error.isEmpty();
         }},
        {"module address lookup", "ip_address",
         [](const QByteArray& b) {
             return !netcheck::moduleAddressFromReply(200, QString::fromUtf8(b)).isEmpty();
         }},
        {"module firmware manifest", "version",
         [](const QByteArray& b) { return netcheck::releaseFromManifest(QString::fromUtf8(b)).has_value(); }},
        {"module addresses for an upgrade", "local_ip",
         [](const QByteArray& b) {
             return upgraderules::deviceIpsFromReply(QString::fromUtf8(b), {}).has_value();
         }},
        {"notification payload", "ruleKey",
         [](const QByteArray& b) {
             return batteryPositionForPayload(QString::fromUtf8(b), {Json{{"uniqueCode", "OSV1001"}}}) >= 0;
         }},
        {"stored list for the statistics page", "uniqueCode",
         [](const QByteArray& b) {
             const auto built = statisticsaddress::build(
                 QStringLiteral("http://127.0.0.1:1"), Json{{"uniqueCode", "OSV1001"}},
                 QString::fromUtf8(QByteArray("[") + b + "]"), QString());
             return built.myDevices.size() > 1;
         }},
        {"code validation reply", "isValid",
         [](const QByteArray& b) {
             return CodeValidation::interpretReply(200, QString::fromUtf8(b)).answered;
         }},
        {"rule upload reply", "ruleId",
         [](const QByteArray& b) {
             bool logRefusal = false;
             return RuleServerCopy::interpretUploadReply(QString::fromUtf8(b), &logRefusal).has_value();
         }},
        {"rule delete reply", "success",
         [](const QByteArray& b) {
             QString error;
             return RuleServerCopy::interpretDeleteReply(QString::fromUtf8(b), &error);
         }},
        {"preference file", "battery_configs",
         [](const QByteArray& b) {
             QTemporaryDir dir;
             const QString path = dir.filePath(QStringLiteral("preferences.json"));
             QFile f(path);
             if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
                 return true; // cannot tell: fail the row
             f.close();
             const auto store = PrefsStore::openFile(path);
             return store->setAsidePath().isEmpty();
         }},
    };
    return all;
}

} // namespace

// Every reader of outside or stored JSON refuses a deep, a huge and a truncated body, and goes on
// working afterwards.
class TestGuardedReader : public QObject {
    Q_OBJECT
private slots:
    void refusesHostileBodies_data() {
        QTest::addColumn<int>("reader");
        QTest::addColumn<QString>("shape");
        for (int i = 0; i < int(readers().size()); ++i)
            for (const char* shape : {"deep", "huge", "truncated"})
                QTest::addRow("%s, %s", readers()[std::size_t(i)].name, shape)
                    << i << QString::fromLatin1(shape);
    }
    void refusesHostileBodies() {
        QFETCH(int, reader);
        QFETCH(QString, shape);
        const Reader& r = readers()[std::size_t(reader)];
        const QByteArray body = shape == u"deep"   ? deepBody(r.key)
                                : shape == u"huge" ? hugeBody(r.key)
                                                   : truncatedBody(r.key);
        QVERIFY(!r.accepts(body));
    }

    // The limits are where the reader says: a value at the deepest level allowed reads, one level
    // more does not, and the error names the cause.
    void limits() {
        const JsonLimits limits{64, 4};
        QString error;
        QVERIFY(readJson(QByteArray("[[[[1]]]]"), &error, limits));
        QVERIFY(!readJson(QByteArray("[[[[[1]]]]]"), &error, limits));
        QVERIFY2(error.contains(u"nested deeper than 4"), qPrintable(error));
        QVERIFY(!readJson(QByteArray(65, ' ') + "1", &error, limits));
        QVERIFY2(error.contains(u"longer than"), qPrintable(error));
        QVERIFY(!readJson(QByteArray("{\"a\":"), &error, limits));
        QVERIFY(!error.isEmpty());
        // Key order and number kinds survive as the rules write them.
        const auto v = readJson(QByteArray(R"({"z":50.0,"a":3})"));
        QVERIFY(v);
        QCOMPARE(dumpJson(*v), QStringLiteral(R"({"z":50.0,"a":3})"));
    }
};

QTEST_GUILESS_MAIN(TestGuardedReader)
#include "test_guarded_reader.moc"

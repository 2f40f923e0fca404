/*
 * Checks the telemetry readers' rules against fixed inputs: how request addresses are put
 * together, how a reply body becomes JSON, how the sensor map is taken out of it, and which time a
 * reading gets. The table-driven tests work in pairs: a slot ending in _data fills named rows, and
 * Qt Test runs the slot of the same name once per row. Bodies go through decodePayload before the
 * map is copied or taken out, while nanKeys reads the raw text, where the nan words still stand.
 * The time tests depend on the zone that main sets before it creates the application.
 */
#include "core/telemetry_rules.h"

#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimeZone>

using namespace ostreva;
namespace tc = ostreva::TelemetryClient;

namespace {

Json json(const char* text) {
    return Json::parse(text);
}
// Results are compared as compact text, not as Json values, because the text also shows key order
// and number kind: 52 and 52.0 are equal as numbers but differ here.
QString dump(const Json& j) {
    return dumpJson(j);
}

// The text should carry a "Z". Without a zone it would be read as local time, and toUTC() would
// then shift it by the 5:30 offset that main sets.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

} // namespace

// The request and payload rules of the telemetry readers.
class TestTelemetryRules : public QObject {
    Q_OBJECT

private slots:
    void addresses_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected"); // empty: no address
        BuildSettings s;
        s.accessToken = QStringLiteral("Tk3_abcdefghij");
        const Endpoints e(s);
        // The stamp counts milliseconds since the epoch, so the .678 of the input must survive as
        // the last three digits of the number.
        const qint64 stamp = tc::refreshStamp(utc("2026-01-02T03:04:05.678Z"));
        QCOMPARE(stamp, qint64(1767323045678));

        // A missing address becomes an empty string, so one text column can hold both outcomes.
        // The stamp is passed in rather than read from the clock, which keeps the expected
        // addresses constant.
        auto direct = [&](const char* base, const char* code) {
            return tc::directServerUrl(e, QString::fromUtf8(base), QString::fromUtf8(code), stamp)
                .value_or(QString());
        };
        auto module = [&](const char* address, bool strip) {
            return tc::moduleUrl(QString::fromUtf8(address), 7, strip).value_or(QString());
        };
        QTest::newRow("direct")
            << direct("https://b.example", "OSV1001")
            << "https://b.example/data.php?token=Tk3_abcdefghij&unique_code=OSV1001&refresh=1767323045678";
        // The code is percent-encoded as a query value. A bare "&" in "a b&c" would end
        // unique_code early and start another parameter.
        QTest::newRow("direct code encoded")
            << direct("https://b", "a b&c")
            << "https://b/data.php?token=Tk3_abcdefghij&unique_code=a%20b%26c&refresh=1767323045678";
        QTest::newRow("direct no code") << direct("https://b", "") << "";
        QTest::newRow("direct no base") << direct("", "OSV1") << "";
        QTest::newRow("module ip") << module("192.168.1.50", true)
                                   << "http://192.168.1.50:7000/data?refresh=7";
        QTest::newRow("module slash then /data")
            << module("https://192.168.1.50/data/", true) << "https://192.168.1.50:7000/data?refresh=7";
        // The closing slash goes even when strip is false; only the "/data" before it depends on
        // the flag. The port and path are then appended to what is left, which gives
        // "/data:7000/data".
        QTest::newRow("module /data kept without strip")
            << module("https://192.168.1.50/data/", false) << "https://192.168.1.50/data:7000/data?refresh=7";
        // An address is extended as text, not parsed as a URL, so a port already in it stays and
        // ":7000" follows it.
        QTest::newRow("module port not recognised")
            << module("http://192.168.1.50:80", true) << "http://192.168.1.50:80:7000/data?refresh=7";
        QTest::newRow("module capital scheme")
            << module("HTTP://h", true) << "http://HTTP://h:7000/data?refresh=7";
        // One closing slash is removed, not a run of them: "h//" becomes "h/" before the port is
        // added.
        QTest::newRow("module one slash only") << module("h//", true) << "http://h/:7000/data?refresh=7";
        QTest::newRow("module empty") << module("", true) << "";
    }
    void addresses() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void decodePayload_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("replaceNan");
        QTest::addColumn<QString>("expected"); // compact JSON; empty: fails
        QTest::newRow("NaN and nan") << R"({"current":NaN,"power":nan})" << true
                                     << R"({"current":0,"power":0})";
        QTest::newRow("NAN and -nan") << R"({"a":NAN,"b":-nan})" << true << R"({"a":0,"b":0})";
        QTest::newRow("nan in a word stays") << R"({"banana":1,"nanometer":2,"nan_count":3})" << true
                                             << R"({"banana":1,"nanometer":2,"nan_count":3})";
        // The replacement works on the raw text before parsing and does not know about quotes, so
        // a free-standing nan inside a string turns into 0 as well.
        QTest::newRow("whole word in text too") << R"({"s":"is nan"})" << true << R"({"s":"is 0"})";
        QTest::newRow("digits and underscore join the word")
            << R"({"a":"1nan","b":"_nan","c":"nan9","d":"nAn_"})" << true
            << R"({"a":"1nan","b":"_nan","c":"nan9","d":"nAn_"})";
        // Word limits follow ASCII letters, digits and the underscore. The accented letters on
        // both sides therefore count as limits, and the nAn between them is replaced.
        QTest::newRow("letters beyond ASCII do not") << QStringLiteral(u"{\"s\":\"\u00e9nAn\u00e4\"}") << true
                                                     << QStringLiteral(u"{\"s\":\"\u00e90\u00e4\"}");
        QTest::newRow("word at both ends of the body") << "nan" << true << "0";
        // Whole and fractional numbers must keep their kind through parsing and dumping.
        // readingTime relies on the difference: it takes a whole "ts" as seconds but not a
        // fractional one.
        QTest::newRow("whole and fractional apart") << R"({"a":2147483647,"b":2147483647.0,"c":52.0})" << true
                                                    << R"({"a":2147483647,"b":2147483647.0,"c":52.0})";
        // A bare nan is not valid JSON, so without the replacement the whole body fails to decode.
        QTest::newRow("no replacement asked") << R"({"a":nan})" << false << "";
        QTest::newRow("not json") << "<html>oops</html>" << true << "";
        QTest::newRow("truncated") << R"({"sensor":{"a":1)" << true << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("top-level array") << "[1,2]" << true << "[1,2]";
        // The brackets balance, so the body is well-formed JSON and only a limit on depth can
        // refuse it. The refusal must come as an ordinary error, before deep recursion can exhaust
        // the stack.
        QTest::newRow("hostile nesting")
            << QString(200000, QLatin1Char('[')) + QString(200000, QLatin1Char(']')) << true << "";
        // Brackets inside text (an escaped quote included) are not nesting.
        const QString bracketText =
            QStringLiteral("{\"s\":\"") + QString(1000, QLatin1Char('[')) + QStringLiteral("\\\"[{\"}");
        QTest::newRow("brackets inside text do not count") << bracketText << true << bracketText;
    }
    void decodePayload() {
        QFETCH(QString, body);
        QFETCH(bool, replaceNan);
        QFETCH(QString, expected);
        QString error;
        const auto decoded = tc::decodePayload(body, &error, replaceNan);
        // An empty expectation stands for failure, and a failure must also explain itself through
        // the error text. No successful row can expect empty text, since even the shortest JSON
        // value dumps to something.
        if (expected.isEmpty()) {
            QVERIFY(!decoded);
            QVERIFY(!error.isEmpty());
        } else {
            QVERIFY2(decoded, qPrintable(error));
            QCOMPARE(dump(*decoded), expected);
        }
    }

    void unwrap_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("map");     // compact JSON of a usable map
        QTest::addColumn<QString>("warning"); // the one log line of an unusable map

        const QString direct =
            QStringLiteral("[_fetch] Warning: Unexpected Direct Server data structure for C1. Body=");
        const QString custom =
            QStringLiteral("[_fetch] Warning: Unexpected Custom DNS data structure for C1. Body=");
        const QString customEmpty =
            QStringLiteral("[_fetch] Warning: Custom DNS payload empty/unexpected for C1. Body=");

        // The sensor's own keys come first. The top-level "ts" then replaces the sensor's "old"
        // without moving it, and the other copied keys are appended in the order of the key list,
        // not of the payload: firmware_version lands before last_update. The "local_ip" is not
        // among the copied keys.
        QTest::newRow("direct copies top-level keys in order")
            << 0
            << R"({"ts":1,"sensor":{"state_of_charge":50,"ts":"old"},"local_ip":"10.0.0.2","last_update":"x","firmware_version":"1.2"})"
            << true << R"({"state_of_charge":50,"ts":1,"firmware_version":"1.2","last_update":"x"})"
            << "";
        QTest::newRow("direct needs no soc")
            << 0 << R"({"sensor":{"cell_count":16}})" << true << R"({"cell_count":16})"
            << "";
        // The log line quotes the body as received, with its nan, although the decoded payload
        // already holds 0 there.
        QTest::newRow("direct empty sensor") << 0 << R"({"sensor":{},"ts":nan})" << false << ""
                                             << direct + QLatin1String(R"({"sensor":{},"ts":nan})");
        QTest::newRow("direct flat") << 0 << R"({"total_voltage":52.1})" << false << ""
                                     << direct + QLatin1String(R"({"total_voltage":52.1})");
        QTest::newRow("direct sensor not object")
            << 0 << R"({"sensor":[1]})" << false << "" << direct + QLatin1String(R"({"sensor":[1]})");
        QTest::newRow("direct array") << 0 << "[1]" << false << "" << direct + QLatin1String("[1]");
        QTest::newRow("custom flat with voltage only")
            << 1 << R"({"total_voltage":52.0,"firmware_version":"2.0"})" << true
            << R"({"total_voltage":52.0,"firmware_version":"2.0"})"
            << "";
        // When a filled "sensor" object exists, the flat top-level values are not merged in:
        // total_voltage 3 is missing from the map.
        QTest::newRow("custom prefers sensor")
            << 1 << R"({"sensor":{"state_of_charge":80},"total_voltage":3})" << true
            << R"({"state_of_charge":80})"
            << "";
        QTest::newRow("custom empty object") << 1 << "{}" << false << "" << custom + QLatin1String("{}");
        QTest::newRow("custom text") << 1 << R"("hello")" << false << ""
                                     << custom + QLatin1String(R"("hello")");
        // Custom replies have two warnings. An empty object or a non-object is an unexpected
        // structure, while an object in which no reading is found is reported as empty/unexpected.
        QTest::newRow("custom no readings")
            << 1 << R"({"uptime":5})" << false << "" << customEmpty + QLatin1String(R"({"uptime":5})");
        // An empty "sensor" still takes precedence over the flat form, so the total_voltage beside
        // it does not rescue the payload.
        QTest::newRow("custom empty sensor")
            << 1 << R"({"sensor":{},"total_voltage":1})" << false << ""
            << customEmpty + QLatin1String(R"({"sensor":{},"total_voltage":1})");
    }
    void unwrap() {
        QFETCH(int, method);
        QFETCH(QString, body);
        QFETCH(bool, usable);
        QFETCH(QString, map);
        QFETCH(QString, warning);
        const auto payload = tc::decodePayload(body);
        QVERIFY(payload);
        // Copied from the payload, or taken out of it: the same map, the same log line, and the
        // payload keeps everything but its "sensor" object.
        for (const bool take : {false, true}) {
            // Each pass works on its own copy, because taking the map may change the payload and
            // the second pass must start from the same state as the first. The log capture is
            // likewise new for each pass, so lines do not add up.
            Json source = *payload;
            LogCapture log;
            const auto out =
                take ? tc::takeSensorMap(source, ConnectionMethod(method), QStringLiteral("C1"), body)
                     : tc::unwrapSensorMap(source, ConnectionMethod(method), QStringLiteral("C1"), body);
            QCOMPARE(out.usable, usable);
            if (usable) {
                QCOMPARE(dump(out.map), map);
                QCOMPARE(log.lines(), QStringList());
            } else {
                QCOMPARE(log.lines(), QStringList{warning});
            }
            // The "sensor" object is left out of the comparison because the taking variant may
            // empty or remove it. A payload that is not an object has no such key and is compared
            // whole.
            Json rest = source, restBefore = *payload;
            if (rest.is_object()) {
                rest.erase("sensor");
                restBefore.erase("sensor");
            }
            QCOMPARE(dump(rest), dump(restBefore));
        }
    }

    // Taking the map when "sensor" is itself one of the keys copied into it.
    void takeSensorMapCopyingSensor() {
        Json payload = json(R"({"sensor":{"state_of_charge":5},"ts":1})");
        tc::UnwrapOptions options;
        // The nested "sensor" in the result must still hold its reading. If the object were moved
        // out before it was copied, that entry would have lost its contents.
        options.copiedKeys = {QStringLiteral("sensor"), QStringLiteral("ts")};
        const auto out =
            tc::takeSensorMap(payload, ConnectionMethod::directServer, QStringLiteral("C1"), {}, options);
        QVERIFY(out.usable);
        QCOMPARE(dump(out.map),
                 QStringLiteral(R"({"state_of_charge":5,"sensor":{"state_of_charge":5},"ts":1})"));
    }

    // The keys that held a "nan" word: found only for whole words, in any letter case.
    void nanKeys_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("none") << 0 << R"({"sensor":{"current":1.5,"banana":2}})" << QStringList();
        // For the direct method the keys inside "sensor" count, and so does the top-level "ts",
        // which is copied into the map.
        QTest::newRow("direct, in the sensor")
            << 0 << R"({"sensor":{"current":NaN,"power":nan,"soc":5},"ts":nAn})"
            << QStringList{QStringLiteral("current"), QStringLiteral("power"), QStringLiteral("ts")};
        QTest::newRow("module, flat")
            << 1 << R"({"total_voltage":NAN,"nanometer":1})" << QStringList{QStringLiteral("total_voltage")};
        // Unlike the replacement in decodePayload, which also changes text, this search looks for
        // keys whose whole value was a bare nan word.
        QTest::newRow("inside text is no value")
            << 1 << R"({"total_voltage":1,"note":"nan"})" << QStringList();
        QTest::newRow("part of a word") << 1 << R"({"total_voltage":1,"s":"nan_x"})" << QStringList();
    }
    void nanKeys() {
        QFETCH(int, method);
        QFETCH(QString, body);
        QFETCH(QStringList, keys);
        QStringList found = tc::nanKeys(body, ConnectionMethod(method), QStringLiteral("C1")).values();
        // Sorting makes the comparison independent of the order in which the keys come back, so
        // the expected lists must be written alphabetically.
        found.sort();
        QCOMPARE(found, keys);
    }

    void readingTime_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QDateTime>("expected"); // invalid: now

        QTest::newRow("absent") << R"({"sensor":{}})" << QDateTime();
        QTest::newRow("seconds") << R"({"ts":1765792800})" << utc("2025-12-15T10:00:00Z");
        QTest::newRow("seconds before the epoch") << R"({"ts":-1})" << utc("1969-12-31T23:59:59Z");
        // This is the largest unsigned 64-bit number. It must fall back to now rather than wrap to
        // -1, which the row above shows to be an acceptable time.
        QTest::newRow("seconds beyond any date") << R"({"ts":18446744073709551615})" << QDateTime();
        // 1797339600 is 13:00 UTC on 15 December 2026, one hour after the test's now, so it is
        // replaced by now.
        QTest::newRow("seconds in the future") << R"({"ts":1797339600})" << QDateTime();
        QTest::newRow("text read as UTC") << R"({"ts":"2026-12-15 10:00:00"})" << utc("2026-12-15T10:00:00Z");
        QTest::newRow("text with T read as UTC")
            << R"({"ts":"2026-12-15T10:00:00"})" << utc("2026-12-15T10:00:00Z");
        QTest::newRow("text with zone")
            << R"({"ts":"2026-12-15T10:00:00+02:00"})" << utc("2026-12-15T08:00:00Z");
        QTest::newRow("text two days old")
            << R"({"ts":"2026-12-13 12:00:00"})" << utc("2026-12-13T12:00:00Z");
        // The allowance for a clock running ahead is ten minutes inclusive: 12:10:00 against a now
        // of 12:00:00 is kept, and one second more falls back to now. Age has no such limit in
        // these rows, as the reading two days old shows.
        QTest::newRow("text ten minutes ahead")
            << R"({"ts":"2026-12-15 12:10:00"})" << utc("2026-12-15T12:10:00Z");
        QTest::newRow("text just over ten minutes") << R"({"ts":"2026-12-15 12:10:01"})" << QDateTime();
        QTest::newRow("text one hour ahead") << R"({"ts":"2026-12-15 13:00:00"})" << QDateTime();
        QTest::newRow("text garbage") << R"({"ts":"yesterday"})" << QDateTime();
        QTest::newRow("fractional seconds") << R"({"ts":1765792800.0})" << QDateTime();
        QTest::newRow("bool") << R"({"ts":true})" << QDateTime();
        QTest::newRow("null") << R"({"ts":null})" << QDateTime();
        QTest::newRow("not an object") << R"([1])" << QDateTime();
    }
    void readingTime() {
        QFETCH(QString, payload);
        QFETCH(QDateTime, expected);
        // The fixed now is handed over in local time, as the result is expected in local time too,
        // including when the fallback returns now itself.
        const QDateTime now = utc("2026-12-15T12:00:00Z").toLocalTime();
        const QDateTime t = tc::readingTime(Json::parse(payload.toStdString()), now);
        // The instant is compared in UTC and the representation separately, so a right time in the
        // wrong zone form still fails.
        QCOMPARE(t.toUTC(), expected.isValid() ? expected : now.toUTC());
        QCOMPARE(t.timeSpec(), Qt::LocalTime);
    }
    // The 10:00 UTC of a text time shows as local time.
    void readingTimeIsLocal() {
        const QDateTime t = tc::readingTime(json(R"({"ts":"2026-12-15 10:00:00"})"),
                                            utc("2026-12-15T12:00:00Z").toLocalTime());
        // 10:00 UTC plus the 5:30 offset is 15:30. In a zone equal to UTC this test could not tell
        // a converted time from an unconverted one.
        QCOMPARE(t.time(), QTime(15, 30));
    }
};

// POSIX zone strings count westward, so "-5:30" means five and a half hours ahead of UTC.
int main(int argc, char** argv) {
    // A zone with a half-hour offset and no daylight saving, so local and UTC differ visibly.
    qputenv("TZ", "XST-5:30");
    // The zone must be in the environment by now, since the C library and Qt may read it once and
    // keep it from the first local-time conversion on.
    QCoreApplication app(argc, argv);
    TestTelemetryRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_telemetry_rules.moc"

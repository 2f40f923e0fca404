#include "core/history_rules.h"

#include <QLocale>
#include <QTest>

using namespace ostreva;
using namespace ostreva::history;

Q_DECLARE_METATYPE(ostreva::history::HistoryRow)

namespace {
Json json(const char* text) {
    return Json::parse(text);
}

HistoryRow row(qint64 t, std::optional<qint64> soc, std::optional<qint64> power = std::nullopt) {
    HistoryRow r;
    r.code = QStringLiteral("B1");
    r.timeMs = t;
    r.values[size_t(Column::Soc)] = soc;
    r.values[size_t(Column::Power)] = power;
    return r;
}
} // namespace

// The pure rules of the local history: what a reading stores, how buckets average, where the
// chart breaks its line and how the export is written.
class TestHistoryRules : public QObject {
    Q_OBJECT
private slots:
    void rowFromReading_data();
    void rowFromReading();
    void averageBuckets_data();
    void averageBuckets();
    void gaps_data();
    void gaps();
    void csvLine_data();
    void csvLine();
    void csvIgnoresLocale();
};

void TestHistoryRules::rowFromReading_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("expected"); // stored soc, voltage, power, temp1, or "null"

    QTest::newRow("plain")
        << R"({"state_of_charge":55.5,"total_voltage":53.125,"power":-1234.56,"temperature_sensor_1":21.04})"
        << QStringList() << "555 53125 -12346 210";
    QTest::newRow("absent keys are null")
        << R"({"state_of_charge":40})" << QStringList() << "400 null null null";
    QTest::newRow("a nan word (made 0 by the poller) is null, not 0")
        << R"({"state_of_charge":0,"total_voltage":0,"power":5,"temperature_sensor_1":0})"
        << QStringList{"state_of_charge", "temperature_sensor_1"} << "null 0 50 null";
    QTest::newRow("marker, whole and fractional")
        << R"({"state_of_charge":2147483647,"total_voltage":2147483647.5,"power":2147483646})"
        << QStringList() << "null null 21474836460 null";
    QTest::newRow("text and booleans are no numbers")
        << R"({"state_of_charge":"55","total_voltage":true,"power":null})" << QStringList()
        << "null null null null";
    QTest::newRow("a real zero stays 0")
        << R"({"state_of_charge":0,"power":0})" << QStringList() << "0 null 0 null";
}

void TestHistoryRules::rowFromReading() {
    QFETCH(QString, reading);
    QFETCH(QStringList, absent);
    QFETCH(QString, expected);
    const HistoryRow r =
        history::rowFromReading(QStringLiteral("B1"), 1000, json(reading.toUtf8().constData()),
                                QSet<QString>(absent.begin(), absent.end()));
    QStringList got;
    for (Column c : {Column::Soc, Column::Voltage, Column::Power, Column::Temp1}) {
        const auto& v = r.values[size_t(c)];
        got << (v ? QString::number(*v) : QStringLiteral("null"));
    }
    QCOMPARE(got.join(u' '), expected);
    QCOMPARE(r.code, QStringLiteral("B1"));
    QCOMPARE(r.timeMs, 1000);
}

void TestHistoryRules::averageBuckets_data() {
    QTest::addColumn<std::vector<HistoryRow>>("rows");
    QTest::addColumn<qint64>("bucket");
    QTest::addColumn<std::vector<HistoryRow>>("expected");

    QTest::newRow("one minute, exact mean") << std::vector{row(0, 500), row(10'000, 510), row(59'999, 520)}
                                            << minuteMs << std::vector{row(0, 510)};
    QTest::newRow("two buckets, out of order")
        << std::vector{row(61'000, 100), row(1'000, 300), row(62'000, 200)} << minuteMs
        << std::vector{row(0, 300), row(60'000, 150)};
    QTest::newRow("nulls do not count; an all-null column stays null")
        << std::vector{row(0, 500, std::nullopt), row(1, std::nullopt, std::nullopt),
                       row(2, 700, std::nullopt)}
        << minuteMs << std::vector{row(0, 600, std::nullopt)};
    QTest::newRow("rounds half away from zero")
        << std::vector{row(0, 1, -1), row(1, 2, -2)} << minuteMs << std::vector{row(0, 2, -2)};
    QTest::newRow("before the epoch rounds down")
        << std::vector{row(-1, 7)} << minuteMs << std::vector{row(-60'000, 7)};
    QTest::newRow("fifteen minutes") << std::vector{row(0, 10), row(14 * minuteMs, 20),
                                                    row(15 * minuteMs, 30)}
                                     << bucketMs(FifteenMinutes)
                                     << std::vector{row(0, 15), row(15 * minuteMs, 30)};
}

void TestHistoryRules::averageBuckets() {
    QFETCH(std::vector<HistoryRow>, rows);
    QFETCH(qint64, bucket);
    QFETCH(std::vector<HistoryRow>, expected);
    const auto got = history::averageBuckets(rows, bucket);
    QCOMPARE(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].timeMs, expected[i].timeMs);
        QVERIFY2(got[i].values == expected[i].values, qPrintable(QString::number(i)));
    }
}

void TestHistoryRules::gaps_data() {
    QTest::addColumn<std::vector<qint64>>("times");
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<QString>("runs");
    QTest::newRow("empty") << std::vector<qint64>{} << qint64(10) << "";
    QTest::newRow("single point") << std::vector<qint64>{5} << qint64(10) << "0-1";
    QTest::newRow("a step of exactly the gap joins") << std::vector<qint64>{0, 10, 20} << qint64(10) << "0-3";
    QTest::newRow("one gap") << std::vector<qint64>{0, 10, 21, 30} << qint64(10) << "0-2 2-4";
    QTest::newRow("isolated point between gaps")
        << std::vector<qint64>{0, 100, 200, 205} << qint64(10) << "0-1 1-2 2-4";
}

void TestHistoryRules::gaps() {
    QFETCH(std::vector<qint64>, times);
    QFETCH(qint64, gap);
    QFETCH(QString, runs);
    QStringList got;
    for (const auto& [a, b] : splitAtGaps(times, gap))
        got << QStringLiteral("%1-%2").arg(a).arg(b);
    QCOMPARE(got.join(u' '), runs);
    // A chart's own bucket never reads as a gap, nor does a short outage of the fleet.
    QVERIFY(chartGapMs(chartBucketMs(30 * dayMs)) > chartBucketMs(30 * dayMs));
    QVERIFY(chartGapMs(chartBucketMs(6 * hourMs)) >= 5 * minuteMs);
}

void TestHistoryRules::csvLine_data() {
    QTest::addColumn<HistoryRow>("row");
    QTest::addColumn<QByteArray>("line");
    HistoryRow full;
    full.timeMs = 1'767'225'600'000; // 2026-01-01 00:00:00 UTC
    const std::array<qint64, columnCount> values{555, 53125, -1500, -12346, 3301, 3315, 14, 215, -35, 300};
    for (int c = 0; c < columnCount; ++c)
        full.values[size_t(c)] = values[size_t(c)];
    QTest::newRow("every column") << full
                                  << QByteArray(
                                         "2026-01-01T00:00:00Z,55.5,53.125,-1.500,-1234.6,3.301,3.315,0.014,"
                                         "21.5,-3.5,30.0\r\n");
    HistoryRow empty;
    empty.timeMs = 1'767'225'661'999;           // milliseconds are dropped
    empty.values[size_t(Column::Current)] = -5; // -0.005: the sign survives a zero whole part
    QTest::newRow("nulls are empty fields")
        << empty << QByteArray("2026-01-01T00:01:01Z,,,-0.005,,,,,,,\r\n");
}

void TestHistoryRules::csvLine() {
    QFETCH(HistoryRow, row);
    QFETCH(QByteArray, line);
    QCOMPARE(history::csvLine(row), line);
}

void TestHistoryRules::csvIgnoresLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray line = history::csvLine(row(0, 555, -12346));
    QLocale::setDefault(before);
    QCOMPARE(line, QByteArray("1970-01-01T00:00:00Z,55.5,,,-1234.6,,,,,,\r\n"));
    QCOMPARE(history::csvHeader(),
             QByteArray(
                 "time_utc,state_of_charge,total_voltage,current,power,min_cell_voltage,max_cell_voltage,"
                 "delta_cell_voltage,temperature_sensor_1,temperature_sensor_2,power_tube_temperature\r\n"));
}

QTEST_GUILESS_MAIN(TestHistoryRules)
#include "test_history_rules.moc"

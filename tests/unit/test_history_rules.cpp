/*
 * Pins down how battery readings become history rows and what is done with those rows afterwards.
 * rowFromReading turns a JSON reading into scaled integers, with empty optionals for what was not
 * reported. averageBuckets merges rows by time, splitAtGaps cuts a series of times into runs, and
 * packCellDeviations with its inverse covers the byte form of the cell deviations. csvLine and
 * toCsv write rows as text that CsvRowReader reads back; its readHeader has to come before
 * readRecord, because columns are found by their names.
 */
#include "core/history_rules.h"

#include <QLocale>
#include <QTest>

using namespace ostreva;
using namespace ostreva::history;

// Lets rows travel through the test tables, where values are held as QVariant.
Q_DECLARE_METATYPE(ostreva::history::HistoryRow)
using CellList = std::vector<std::optional<int>>;
// The alias names the same type as the spelled-out vector, so a column declared with either form
// uses this declaration.
Q_DECLARE_METATYPE(CellList)

namespace {
Json json(const char* text) {
    return Json::parse(text);
}

// Builds a row in stored units, not in those of the reading: charge in tenths of a percent and
// power in tenths of a watt, so 555 means 55.5 %. The other columns keep their defaults. The fixed
// code puts such rows under the same battery.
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
    void cellsFromReading_data();
    void cellsFromReading();
    void cellsPackCompactly_data();
    void cellsPackCompactly();
    void cellsAverageInBuckets();
    void csvReadsBack();
    void csvOfEarlierVersionAndOtherOrder();
    void csvBadRecords_data();
    void csvBadRecords();
};

namespace {
// "lowest highest | deviations" of a row, "-" for an empty value.
QString cellsText(const HistoryRow& r) {
    // Turns a row's cell data into one string, so that a failed comparison shows the values. An
    // empty list ends at the bar, which tells "no cells" apart from cells that are present but not
    // reported.
    const auto opt = [](const std::optional<int>& v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    QStringList devs;
    for (const auto& d : r.cellDeviationMv)
        devs << opt(d);
    return opt(r.lowestCell) + u' ' + opt(r.highestCell) + QStringLiteral(" |") +
           (devs.isEmpty() ? QString() : u' ' + devs.join(u' '));
}

// Starts from row without a charge or power, so the cell fields are what such a row carries.
HistoryRow cellRow(qint64 t, std::optional<int> low, std::optional<int> high,
                   std::vector<std::optional<int>> devs) {
    HistoryRow r = row(t, std::nullopt);
    r.lowestCell = low;
    r.highestCell = high;
    r.cellDeviationMv = std::move(devs);
    return r;
}
} // namespace

void TestHistoryRules::rowFromReading_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("expected"); // stored soc, voltage, power, temp1, or "null"

    // Values are scaled and then rounded: 53.125 V becomes 53125, -1234.56 W becomes -12345.6 and
    // so -12346, and 21.04 degrees become 210.4 and so 210.
    QTest::newRow("plain")
        << R"({"state_of_charge":55.5,"total_voltage":53.125,"power":-1234.56,"temperature_sensor_1":21.04})"
        << QStringList() << "555 53125 -12346 210";
    QTest::newRow("absent keys are null")
        << R"({"state_of_charge":40})" << QStringList() << "400 null null null";
    // A 0 in the JSON cannot tell whether it was measured, so the absent set decides.
    // total_voltage is also 0 but is not named there, and stays 0.
    QTest::newRow("a nan word (made 0 by the poller) is null, not 0")
        << R"({"state_of_charge":0,"total_voltage":0,"power":5,"temperature_sensor_1":0})"
        << QStringList{"state_of_charge", "temperature_sensor_1"} << "null 0 50 null";
    // One below the marker is an ordinary value. In tenths it is 21474836460, which no longer fits
    // in 32 bits.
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
    // The absent names are passed as a set beside the reading, because the JSON alone does not
    // show which zeros were put in.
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

    // A reading at 59,999 ms still belongs to the first minute, and the result carries the start
    // of its bucket, not the time of a reading.
    QTest::newRow("one minute, exact mean") << std::vector{row(0, 500), row(10'000, 510), row(59'999, 520)}
                                            << minuteMs << std::vector{row(0, 510)};
    // The input is unsorted but the result is in time order. 61,000 and 62,000 share the bucket at
    // 60,000, with (100 + 200) / 2 = 150.
    QTest::newRow("two buckets, out of order")
        << std::vector{row(61'000, 100), row(1'000, 300), row(62'000, 200)} << minuteMs
        << std::vector{row(0, 300), row(60'000, 150)};
    // The mean is (500 + 700) / 2 = 600. Counting the null as 0 would give 400.
    QTest::newRow("nulls do not count; an all-null column stays null")
        << std::vector{row(0, 500, std::nullopt), row(1, std::nullopt, std::nullopt),
                       row(2, 700, std::nullopt)}
        << minuteMs << std::vector{row(0, 600, std::nullopt)};
    // The means are 1.5 and -1.5, which become 2 and -2.
    QTest::newRow("rounds half away from zero")
        << std::vector{row(0, 1, -1), row(1, 2, -2)} << minuteMs << std::vector{row(0, 2, -2)};
    // -1 ms belongs to the minute that starts at -60,000. Plain integer division rounds toward
    // zero and would put it in the bucket at 0.
    QTest::newRow("before the epoch rounds down")
        << std::vector{row(-1, 7)} << minuteMs << std::vector{row(-60'000, 7)};
    // A bucket includes its start and excludes its end: minute 14 joins minute 0, while minute 15
    // opens the next one.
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
    // The sizes are compared first because the loop uses the same index for both lists. A failed
    // QCOMPARE leaves the function, so expected is not read past its end.
    QCOMPARE(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].timeMs, expected[i].timeMs);
        // Compares the value columns alone; the cell fields have their own test in
        // cellsAverageInBuckets. On failure the message is the index of the bucket.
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
    // From 10 to 21 is a step of 11, more than the gap of 10, so a new run starts at index 2. The
    // runs are written as first index and one past the last.
    QTest::newRow("one gap") << std::vector<qint64>{0, 10, 21, 30} << qint64(10) << "0-2 2-4";
    // The reading at 100 is too far from both neighbours and still gets a run of its own, 1-2,
    // instead of being dropped.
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
    // The order has to follow the Column values, since the loop copies by index. A list that is
    // too short would still compile and fill the rest with zeros.
    const std::array<qint64, columnCount> values{555, 53125, -1500, -12346, 3301, 3315, 14, 215, -35, 300};
    for (int c = 0; c < columnCount; ++c)
        full.values[size_t(c)] = values[size_t(c)];
    full.code = QStringLiteral("JK-01");
    full.lowestCell = 3;
    full.highestCell = 12;
    // Six cells, the third and the last not reported. Both keep their place in the text, so it
    // ends in a semicolon and the number of cells can be read back.
    full.cellDeviationMv = {5, -3, std::nullopt, 120, -200, std::nullopt};
    QTest::newRow("every column") << full
                                  << QByteArray(
                                         "2026-01-01T00:00:00Z,55.5,53.125,-1.500,-1234.6,3.301,3.315,0.014,"
                                         "21.5,-3.5,30.0,3,12,5;-3;;120;-200;,JK-01\r\n");
    HistoryRow empty;
    empty.timeMs = 1'767'225'661'999;           // milliseconds are dropped
    empty.values[size_t(Column::Current)] = -5; // -0.005: the sign survives a zero whole part
    QTest::newRow("nulls are empty fields")
        << empty << QByteArray("2026-01-01T00:01:01Z,,,-0.005,,,,,,,,,,,\r\n");
    // A quoted field doubles the quotes inside it. The other fields are empty, and the time is the
    // default of 0 ms, written as 1970.
    HistoryRow quoted;
    quoted.code = QStringLiteral("Shed, \"east\"");
    QTest::newRow("a code with a comma and quotes is quoted")
        << quoted << QByteArray("1970-01-01T00:00:00Z,,,,,,,,,,,,,,\"Shed, \"\"east\"\"\"\r\n");
}

void TestHistoryRules::csvLine() {
    QFETCH(HistoryRow, row);
    QFETCH(QByteArray, line);
    QCOMPARE(history::csvLine(row), line);
}

void TestHistoryRules::csvIgnoresLocale() {
    const QLocale before;
    // German writes decimals with a comma, which would split 55.5 into two fields if the number
    // format followed the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray line = history::csvLine(row(0, 555, -12346));
    // Put back before the comparisons, because a failed QCOMPARE returns at once and would leave
    // the German locale set for the tests that follow.
    QLocale::setDefault(before);
    QCOMPARE(line, QByteArray("1970-01-01T00:00:00Z,55.5,,,-1234.6,,,,,,,,,,B1\r\n"));
    QCOMPARE(
        history::csvHeader(),
        QByteArray("time_utc,state_of_charge,total_voltage,current,power,min_cell_voltage,max_cell_voltage,"
                   "delta_cell_voltage,temperature_sensor_1,temperature_sensor_2,power_tube_temperature,"
                   "lowest_cell,highest_cell,cell_deviation_mv,code\r\n"));
}

void TestHistoryRules::cellsFromReading_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("expected");

    // The mean is 3.305 V, and the deviations from it are kept in millivolts: 3.300 gives -5 and
    // 3.320 gives 15.
    QTest::newRow("four cells around their mean")
        << R"({"cell_count":4,"cell_voltage_1":3.300,"cell_voltage_2":3.310,"cell_voltage_3":3.290,
               "cell_voltage_4":3.320,"min_voltage_cell":3,"max_voltage_cell":4})"
        << QStringList() << "3 4 | -5 5 -15 15";
    // With a count of 2 the third voltage is ignored and the mean is 3.31. The highest cell number
    // 3 lies beyond the count, so it becomes empty.
    QTest::newRow("cells past the cell count are not kept")
        << R"({"cell_count":2,"cell_voltage_1":3.30,"cell_voltage_2":3.32,"cell_voltage_3":0.0,
               "min_voltage_cell":1,"max_voltage_cell":3})"
        << QStringList() << "1 - | -10 10";
    // Cell 2 is named as absent and cell 4 holds the marker. The mean of the other two is 3.305,
    // and the gaps keep their positions, so cell 3 is still third.
    QTest::newRow("a cell not reported is empty and left out of the mean")
        << R"({"cell_count":4,"cell_voltage_1":3.300,"cell_voltage_2":0,"cell_voltage_3":3.310,
               "cell_voltage_4":2147483647})"
        << QStringList{"cell_voltage_2"} << "- - | -5 - 5 -";
    // Here 0 is not listed as absent, and the cell is left out all the same. Counting it would
    // pull the mean from 3.31 down to about 2.21 V.
    QTest::newRow("an empty slot reads 0: not a cell at 0 V")
        << R"({"cell_count":3,"cell_voltage_1":3.30,"cell_voltage_2":0.0,"cell_voltage_3":3.32})"
        << QStringList() << "- - | -10 - 10";
    // Cell 4 reads 0 and so does not extend the list, which ends at cell 3. Cell 2 lies inside it
    // and stays as an empty entry.
    QTest::newRow("without a cell count: up to the highest cell reported")
        << R"({"cell_voltage_1":3.300,"cell_voltage_3":3.306,"cell_voltage_4":0.0})" << QStringList()
        << "- - | -3 - 3";
    // Cells are numbered from 1, so with four cells both 0 and 5 are out of range. The single
    // reported cell is its own mean, hence the deviation 0.
    QTest::newRow("cell numbers that name no cell are empty")
        << R"({"cell_count":4,"cell_voltage_1":3.3,"min_voltage_cell":0,"max_voltage_cell":5})"
        << QStringList() << "- - | 0 - - -";
    QTest::newRow("a fractional, text or marker cell number is empty")
        << R"({"min_voltage_cell":2.5,"max_voltage_cell":"7"})" << QStringList() << "- - |";
    QTest::newRow("a nan cell number made 0 by the poller")
        << R"({"min_voltage_cell":0,"max_voltage_cell":2147483647})" << QStringList{"min_voltage_cell"}
        << "- - |";
    QTest::newRow("no cell count and no cells: no cells, not zeros")
        << R"({"state_of_charge":50})" << QStringList() << "- - |";
    // The mean is 3.075 V. Deviations of 575 mV do not fit in one signed byte, so the row must not
    // be limited to that range.
    QTest::newRow("a wide spread keeps its millivolts")
        << R"({"cell_count":2,"cell_voltage_1":2.500,"cell_voltage_2":3.650})" << QStringList()
        << "- - | -575 575";
}

void TestHistoryRules::cellsFromReading() {
    QFETCH(QString, reading);
    QFETCH(QStringList, absent);
    QFETCH(QString, expected);
    const HistoryRow r = history::rowFromReading(QStringLiteral("B1"), 0, json(reading.toUtf8().constData()),
                                                 QSet<QString>(absent.begin(), absent.end()));
    QCOMPARE(cellsText(r), expected);
}

void TestHistoryRules::cellsPackCompactly_data() {
    QTest::addColumn<std::vector<std::optional<int>>>("cells");
    QTest::addColumn<int>("bytes");
    std::vector<std::optional<int>> sixteen(16);
    for (int i = 0; i < 16; ++i)
        sixteen[size_t(i)] = i - 8;
    // Sixteen cells take 17 bytes: one for each cell and one more for the array as a whole.
    QTest::newRow("sixteen small deviations: one byte each") << sixteen << 17;
    QTest::newRow("the narrow form's edges") << std::vector<std::optional<int>>{127, -127, std::nullopt} << 4;
    // -128 fits in a signed byte, but that value is taken, so both cells use two bytes: 1 + 2 x 2
    // = 5.
    QTest::newRow("-128 needs the wide form (it marks a cell not reported)")
        << std::vector<std::optional<int>>{-128, 0} << 5;
    // The width holds for the whole array, so the small 1 and the empty cell grow as well: 1 + 4 x
    // 2 = 9.
    QTest::newRow("one wide deviation widens them all")
        << std::vector<std::optional<int>>{1, std::nullopt, 32767, -32767} << 9;
    QTest::newRow("no cells: nothing stored") << std::vector<std::optional<int>>{} << 0;
}

// Packs and unpacks a list, checking the length as well as the values, because a wide form used
// without need would still read back correctly.
void TestHistoryRules::cellsPackCompactly() {
    QFETCH(std::vector<std::optional<int>>, cells);
    QFETCH(int, bytes);
    const QByteArray packed = packCellDeviations(cells);
    QCOMPARE(packed.size(), bytes);
    QVERIFY(unpackCellDeviations(packed) == cells);
    // Beyond two bytes is no cell reading: stored as not reported rather than wrapped around.
    QVERIFY((unpackCellDeviations(packCellDeviations({40000, 1})) ==
             std::vector<std::optional<int>>{std::nullopt, 1}));
    // A stored array of another form gives no cells, never garbage.
    for (const QByteArray& bad :
         {QByteArray("\x03\x01\x02"), QByteArray("\x02\x01"), QByteArray("\x01"), QByteArray(40, '\x01')})
        QVERIFY(unpackCellDeviations(bad).empty());
}

void TestHistoryRules::cellsAverageInBuckets() {
    // Deviations average per cell over the readings that hold that cell; the lowest and highest
    // cell of the bucket are the ones named most often (a tie goes to the lower number).
    const std::vector<HistoryRow> rows{
        cellRow(0, 7, 2, {10, -4, -30}),
        cellRow(10'000, 7, 1, {12, std::nullopt, -31}),
        cellRow(20'000, 3, 2, {11, -6, -29, 5}),
        cellRow(30'000, 7, 1, {}),
        cellRow(40'000, std::nullopt, std::nullopt, {std::nullopt, -7}),
        cellRow(70'000, std::nullopt, std::nullopt, {}),
    };
    // The first five rows fall into the minute at 0, and the row at 70,000 ms makes a second
    // bucket without cell data.
    const auto got = history::averageBuckets(rows, minuteMs);
    QCOMPARE(got.size(), size_t(2));
    // Lowest cell 7 is named three times and 3 once; highest cells 2 and 1 are named twice each,
    // so 1 wins. The second cell averages (-4 - 6 - 7) / 3 = -5.67, stored as -6, and the fourth
    // keeps the 5 of its single reading.
    QCOMPARE(cellsText(got[0]), QStringLiteral("7 1 | 11 -6 -30 5"));
    QCOMPARE(cellsText(got[1]), QStringLiteral("- - |"));
}

void TestHistoryRules::csvReadsBack() {
    // Both rows use times in whole seconds, since the export drops milliseconds and the rows could
    // not compare equal otherwise.
    HistoryRow a = cellRow(1'767'225'600'000, 7, 12, {-38, 4, std::nullopt, 300});
    a.code = QStringLiteral("OSV1002");
    a.values[size_t(Column::Voltage)] = 53125;
    a.values[size_t(Column::Current)] = -5;
    a.values[size_t(Column::Temp2)] = -35;
    HistoryRow b = row(1'767'225'610'000, 1000);
    b.code = QStringLiteral("Shed, \"east\"");
    const QByteArray csv = toCsv({a, b});
    // Splitting at line ends works because neither code contains a line break. The split removes
    // the newline, so it is added again before each record is read.
    const QList<QByteArray> records = csv.split('\n');
    CsvRowReader reader;
    QVERIFY(reader.readHeader(records[0] + '\n'));
    for (int i = 0; i < 2; ++i) {
        // The second argument is the code for records that carry none. Both rows have their own,
        // so ELSE turning up in a result would make the comparison fail.
        const auto got = reader.readRecord(records[i + 1] + '\n', QStringLiteral("ELSE"));
        QVERIFY(got);
        QVERIFY2(*got == (i == 0 ? a : b), records[i + 1].constData());
    }
}

void TestHistoryRules::csvOfEarlierVersionAndOtherOrder() {
    // The export before the cells: no cell columns, no code; the rows belong to the battery
    // the file is imported for.
    CsvRowReader earlier;
    QVERIFY(earlier.readHeader(
        "time_utc,state_of_charge,total_voltage,current,power,min_cell_voltage,max_cell_voltage,"
        "delta_cell_voltage,temperature_sensor_1,temperature_sensor_2,power_tube_temperature\r\n"));
    const auto old = earlier.readRecord("2026-06-01T12:00:00Z,55.5,53.125,-12.500,-664.0,3.301,3.315,0.014,"
                                        "21.5,-3.5,30.2\r\n",
                                        QStringLiteral("JK-01"));
    QVERIFY(old);
    // This header has no code column, so the code passed to readRecord is used.
    QCOMPARE(old->code, QStringLiteral("JK-01"));
    QCOMPARE(old->timeMs, 1'780'315'200'000);
    // Reading scales back to stored units: -12.500 A becomes -12500 and -664.0 W becomes -6640.
    const std::array<std::optional<qint64>, columnCount> values{555,  53125, -12500, -6640, 3301,
                                                                3315, 14,    215,    -35,   302};
    QVERIFY(old->values == values);
    QCOMPARE(cellsText(*old), QStringLiteral("- - |"));

    // Columns found by name in any order; a column this version does not know is passed over.
    CsvRowReader shuffled;
    // The leading bytes are a UTF-8 byte order mark, which must not become part of the first
    // column name. The literal is split because the c of code is a hex digit and would be read as
    // part of the escape.
    QVERIFY(shuffled.readHeader("\xEF\xBB\xBF"
                                "code,note,cell_deviation_mv,state_of_charge,time_utc\n"));
    const auto r = shuffled.readRecord("B9,hello,1;;-1,20.0,2026-06-01T12:00:00.500Z\n", QStringLiteral("X"));
    QVERIFY(r);
    QCOMPARE(r->code, QStringLiteral("B9"));
    // A fraction of a second is read when present, although csvLine does not write one.
    QCOMPARE(r->timeMs, 1'780'315'200'500);
    QCOMPARE(r->values[size_t(Column::Soc)], std::optional<qint64>(200));
    QCOMPARE(cellsText(*r), QStringLiteral("- - | 1 - -1"));
    // No time column: not a history export.
    QVERIFY(!CsvRowReader().readHeader("state_of_charge,power\n"));
}

void TestHistoryRules::csvBadRecords_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("readable");
    // Header: time_utc,state_of_charge,...,lowest_cell,highest_cell,cell_deviation_mv,code
    QTest::newRow("a good row") << QByteArray("2026-06-01T12:00:00Z,55.5,,,,,,,,,,7,,1;-1,B1") << true;
    // A time alone is enough for a readable record: the value, cell and code fields may be empty.
    QTest::newRow("an empty code takes the default")
        << QByteArray("2026-06-01T12:00:00Z,,,,,,,,,,,,,,") << true;
    // The header names 15 columns. This record has 14 fields and the next one 16, and both are
    // refused instead of being padded or cut.
    QTest::newRow("one field short") << QByteArray("2026-06-01T12:00:00Z,55.5,,,,,,,,,,7,,1;-1") << false;
    QTest::newRow("one field more") << QByteArray("2026-06-01T12:00:00Z,55.5,,,,,,,,,,7,,1;-1,B1,x") << false;
    QTest::newRow("no time") << QByteArray(",55.5,,,,,,,,,,,,,B1") << false;
    QTest::newRow("a time that is no time") << QByteArray("yesterday,55.5,,,,,,,,,,,,,B1") << false;
    // One second before the epoch is refused here, although averageBuckets can handle negative
    // times.
    QTest::newRow("before 1970") << QByteArray("1969-12-31T23:59:59Z,55.5,,,,,,,,,,,,,B1") << false;
    QTest::newRow("a value that is no number")
        << QByteArray("2026-06-01T12:00:00Z,full,,,,,,,,,,,,,B1") << false;
    // Qt's number parsing accepts the word nan, so a successful conversion is not enough to take
    // the value.
    QTest::newRow("nan") << QByteArray("2026-06-01T12:00:00Z,nan,,,,,,,,,,,,,B1") << false;
    // 1e300 is a valid double, but in tenths of a percent it is far beyond a 64-bit integer.
    QTest::newRow("beyond the stored unit")
        << QByteArray("2026-06-01T12:00:00Z,1e300,,,,,,,,,,,,,B1") << false;
    // Stricter than rowFromReading, where a cell number of 0 becomes empty and the rest of the row
    // is kept.
    QTest::newRow("cell number 0") << QByteArray("2026-06-01T12:00:00Z,,,,,,,,,,,0,,,B1") << false;
    QTest::newRow("a deviation that is no number")
        << QByteArray("2026-06-01T12:00:00Z,,,,,,,,,,,,,1;x,B1") << false;
    // packCellDeviations stores 40000 as not reported, whereas here the whole record is refused.
    QTest::newRow("a deviation beyond two bytes")
        << QByteArray("2026-06-01T12:00:00Z,,,,,,,,,,,,,40000,B1") << false;
}

void TestHistoryRules::csvBadRecords() {
    QFETCH(QByteArray, record);
    QFETCH(bool, readable);
    CsvRowReader reader;
    // Uses the current export header, so the records in the table must have as many fields as
    // csvHeader names. A new column there means changing them too.
    QVERIFY(reader.readHeader(csvHeader()));
    QCOMPARE(bool(reader.readRecord(record + "\r\n", QStringLiteral("DEFAULT"))), readable);
}

// Runs with a core application object and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestHistoryRules)
#include "test_history_rules.moc"

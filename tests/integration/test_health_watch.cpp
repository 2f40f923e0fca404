#include "core/history_rules.h"
#include "platform/history_store.h"
#include "services/history/health_watch.h"
#include "services/history/history_recorder.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace ostreva;
using namespace ostreva::history;

namespace {

const QTimeZone berlin("Europe/Berlin");
const qint64 start = QDateTime(QDate(2027, 1, 1), QTime(12, 0), berlin).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;

// One battery's reading as the fleet poller hands it on.
SensorMap reading(double current, double temp, double soc = 50, double deltaV = 0.01) {
    return Json{{"state_of_charge", soc},
                {"current", current},
                {"temperature_sensor_1", temp},
                {"delta_cell_voltage", deltaV},
                {"total_battery_capacity_setting", 100}};
}

// A real history file, the recorder over it and the watch over both, on a clock the test moves.
struct Fixture {
    QTemporaryDir dir;
    HistoryRecorder history;
    HealthWatch watch{history};
    qint64 nowMs = start;
    std::vector<Json> configs{Json{{"uniqueCode", "OSV1001"}}};

    Fixture() {
        history.enable(dir.filePath(QStringLiteral("history.sqlite")));
        history.setClock([this] { return QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc()); });
        watch.setTimeZone(berlin);
    }
    // One fleet cycle at the clock's time, every battery with reading `r` (or none answering):
    // recorded, then watched, as the program does.
    void cycle(const SensorMap& r, bool answered = true) {
        const size_t n = configs.size();
        const std::vector<SensorMap> readings(n, r);
        const std::vector<bool> connected(n, answered);
        const std::vector<std::optional<QDateTime>> times(
            n, QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc()));
        const std::vector<QSet<QString>> absent(n);
        history.recordCycle(configs, readings, connected, times, absent);
        watch.recordCycle(configs, readings, connected, times, absent);
    }
    QString warning() const { return watch.warning(QStringLiteral("OSV1001")); }
};

} // namespace

class TestHealthWatch : public QObject {
    Q_OBJECT
private slots:
    void warnsOfAColdChargeForAWeek();
    void seedsFromTheStoredHistoryOnce();
};

// Cycle by cycle: a charge at 10 A (0.1 C) with a sensor at -3 °C warns with the span's start,
// a warm charge does not, and a week after the span the warning is gone.
void TestHealthWatch::warnsOfAColdChargeForAWeek() {
    Fixture f;
    QSignalSpy changed(&f.watch, &HealthWatch::warningChanged);
    f.cycle(reading(10, 5));
    f.watch.seedPending();
    QVERIFY(f.warning().isEmpty());
    f.nowMs += minute;
    f.cycle(reading(10, -3));
    QCOMPARE(f.warning(), "Charged below 0 °C on 1 Jan 12:01 — see Health");
    QCOMPARE(changed.count(), 1);
    // The same span goes on: the start stays; a small current or warm sensor ends it.
    f.nowMs += minute;
    f.cycle(reading(10, -4));
    QCOMPARE(f.warning(), "Charged below 0 °C on 1 Jan 12:01 — see Health");
    f.nowMs += minute;
    f.cycle(reading(1, -4)); // 0.01 C: not charging
    f.nowMs += 10 * minute;
    f.cycle(reading(10, -2));
    QCOMPARE(f.warning(), "Charged below 0 °C on 1 Jan 12:13 — see Health");
    // Seven days later it still shows; a minute after that it is gone.
    f.nowMs = start + 13 * minute + 7 * dayMs;
    f.cycle(reading(-5, 10));
    QVERIFY(!f.warning().isEmpty());
    // It goes even while the battery does not answer.
    f.nowMs += 2 * minute;
    f.cycle(reading(-5, 10), false);
    QCOMPARE(f.warning(), QString());
}

// After a restart the warning comes from the stored file (read once per battery, after the
// first cycle, each battery its own); the cycles after it add only their own reading.
void TestHealthWatch::seedsFromTheStoredHistoryOnce() {
    Fixture f;
    f.configs.push_back(Json{{"uniqueCode", "OSV1002"}});
    // Ten days at the top, the delta growing 3 mV a day, stored before the watch runs.
    std::vector<HistoryRow> rows;
    for (int d = 0; d < 10; ++d) {
        HistoryRow r = rowFromReading(QStringLiteral("OSV1001"), start + d * dayMs,
                                      reading(2, 20, 99, (20 + 3.0 * d) / 1000));
        rows.push_back(r);
    }
    f.history.store()->writeCycle(rows, start + 10 * dayMs);
    f.nowMs = start + 10 * dayMs;
    QSignalSpy changed(&f.watch, &HealthWatch::warningChanged);
    f.cycle(reading(-5, 20));
    QVERIFY(f.warning().isEmpty()); // read on the next turn of the event loop
    QTRY_COMPARE(f.warning(), "Cell delta at the top growing by 90 mV per 30 days — see Health");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.watch.warning(QStringLiteral("OSV1002")), QString());
    // The next day's reading at the top, on the same line, is added without reading the file
    // again: a row written behind the watch's back (300 mV) is not seen.
    HistoryRow hidden =
        rowFromReading(QStringLiteral("OSV1001"), f.nowMs + minute, reading(-5, -10, 99, 0.3));
    f.history.store()->writeCycle({hidden}, f.nowMs + minute);
    f.nowMs += 2 * minute;
    f.cycle(reading(2, 20, 99, 0.05)); // day 10: 20 + 3 × 10 mV
    QCOMPARE(f.warning(), "Cell delta at the top growing by 90 mV per 30 days — see Health");
    // Eight days without a reading at the top: the finding is older than a week.
    f.nowMs += 8 * dayMs;
    f.cycle(reading(-5, 20));
    QCOMPARE(f.warning(), QString());
}

QTEST_GUILESS_MAIN(TestHealthWatch)
#include "test_health_watch.moc"

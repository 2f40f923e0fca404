/*
 * Checks when the age of a last reading is reported as stale, and the sentence that tells the user
 * about it. The first pair of slots covers the decision, which gives either an age in seconds or
 * nothing; the second pair covers how such an age is worded. The clock is passed in, so no result
 * depends on when the tests run.
 */
#include "core/reading_age.h"

#include <QTest>

using namespace ostreva;
using namespace std::chrono_literals;

// When a reading counts as stale, and how its age is worded.
class TestReadingAge : public QObject {
    Q_OBJECT
private slots:
    void staleAge_data() {
        QTest::addColumn<qint64>("ageSecs"); // -1: no reading time
        QTest::addColumn<bool>("fromBeforeSleep");
        QTest::addColumn<qint64>("expected"); // -1: fresh
        QTest::newRow("young") << qint64(19) << false << qint64(-1);
        // The limit itself is still fresh: 20 is not stale, 21 is.
        QTest::newRow("exactly two cycles") << qint64(20) << false << qint64(-1);
        QTest::newRow("older than two cycles") << qint64(21) << false << qint64(21);
        // A sleep in between makes the reading stale whatever its age, so 3 seconds are reported
        // despite the limit of 20.
        QTest::newRow("young but from before a sleep") << qint64(3) << true << qint64(3);
        // A reading dated after the clock has a negative age and counts as fresh.
        QTest::newRow("ahead of the clock") << qint64(-30) << false << qint64(-1);
        // Without a time there is no age to report, even after a sleep.
        QTest::newRow("no reading time") << qint64(-1) << true << qint64(-1);
    }
    void staleAge() {
        QFETCH(qint64, ageSecs);
        QFETCH(bool, fromBeforeSleep);
        QFETCH(qint64, expected);
        // The reading in local time, the clock in UTC: compared as instants.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        std::optional<QDateTime> last;
        if (ageSecs != -1)
            last = now.addSecs(-ageSecs).toLocalTime();
        const auto age = readingage::staleAgeSecs(last, now, 20s, fromBeforeSleep);
        QCOMPARE(age.value_or(-1), expected);
    }

    void wording_data() {
        QTest::addColumn<qint64>("ageSecs");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << qint64(45) << QStringLiteral("Last reading 45 s ago");
        QTest::newRow("a minute") << qint64(60) << QStringLiteral("Last reading 1 min ago");
        // 3599 / 60 is just under 60, and the part minute is dropped.
        QTest::newRow("minutes, rounded down") << qint64(3599) << QStringLiteral("Last reading 59 min ago");
        QTest::newRow("hours") << qint64(3 * 3600 + 1800) << QStringLiteral("Last reading 3 h ago");
        QTest::newRow("a day") << qint64(86400 + 5) << QStringLiteral("Last reading 1 day ago");
        QTest::newRow("days") << qint64(4 * 86400) << QStringLiteral("Last reading 4 days ago");
    }
    void wording() {
        QFETCH(qint64, ageSecs);
        QFETCH(QString, text);
        QCOMPARE(readingage::lastReadingText(ageSecs), text);
    }
};

QTEST_GUILESS_MAIN(TestReadingAge)
#include "test_reading_age.moc"

/*
 * Checks the history screen of a battery end to end: chart lines and gaps, CSV export and import,
 * the empty note and the toolbar layout. Each test builds its own Fixture, which fills a database
 * in a temporary folder with five hours of readings up to a fixed clock, then opens the page
 * through the navigator. Tests drive the page by its setters or by clicks on widgets found by
 * object name, and read results back from the chart, the snack bar and the store. File dialogs are
 * answered by a queue that has to be filled before the click that opens one.
 */
#include "app/routes.h"
#include "core/battery_config.h"
#include "core/history_rules.h"
#include "core/pref_keys.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "services/history/history_recorder.h"
#include "services/theme_provider.h"
#include "support/screen_fixture.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/history/history_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

using namespace ostreva;
using namespace ostreva::history;

namespace {

constexpr qint64 now = 1'780'315'200'000; // 2026-06-01 12:00 UTC

// Seeds 4 * 360 = 1440 readings: 07:00 to 09:00 and 10:00 to 12:00 UTC, one every 10 s. The
// counts, times and line numbers expected in the tests follow from this pattern, so a change here
// changes them too.
struct Fixture : testsupport::ScreenFixture {
    Fixture() {
        app->history().enable(dir.filePath(QStringLiteral("history.sqlite")));
        // With the clock fixed, "the last 6 hours" is 06:00 to 12:00 on that day whenever the test
        // runs; the export's file name depends on it.
        app->history().setClock([] { return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()); });
        stack.resize(900, 640);
        // Lets a page open another one by its route, as the detail page does when its History
        // action is clicked.
        registerRoutes(nav, ctx);
        // Five hours of readings every 10 s with the battery away for an hour in the middle.
        std::vector<HistoryRow> rows;
        for (qint64 t = now - 5 * hourMs; t < now; t += 10'000) {
            // Half open: the reading at now - 3 h is left out and the one at now - 2 h is kept, so
            // exactly 360 are missing.
            if (t >= now - 3 * hourMs && t < now - 2 * hourMs)
                continue;
            HistoryRow r;
            r.code = QStringLiteral("OSV1001");
            r.timeMs = t;
            // Values are stored in tenths, and this one rises by one a minute: five hours back it
            // is 500 - 300 = 200, read as 20.0 %, and one hour back 500 - 60 = 440, read as 44.0
            // %.
            r.values[size_t(Column::Soc)] = 500 + (t - now) / 60'000;
            r.values[size_t(Column::Power)] = 12'000;
            r.values[size_t(Column::Temp1)] = 250;
            r.values[size_t(Column::Temp2)] = 260;
            // The power tube sensor never answered: no line at all.
            rows.push_back(r);
        }
        app->history().store()->writeCycle(rows, now);
    }
    ~Fixture() {
        // Pages were built with the context, so they are taken down here, while the base class's
        // members still exist. The loop ends when nothing more can be popped; the last page is
        // then replaced by a plain label, and the wait runs deletions still queued in the event
        // loop.
        while (nav.pop()) {
        }
        nav.replace(new QLabel);
        QTest::qWait(0);
    }
    HistoryPage* openPage() {
        RouteArgs args;
        args.uniqueCode = QStringLiteral("OSV1001");
        args.batteryConfig = Json::parse(R"({"uniqueCode":"OSV1001","name":"Garage"})");
        auto* page = new HistoryPage(ctx, args);
        nav.push(page, route::history);
        stack.show();
        return page;
    }
};

// Null if the page's model is not a QChart.
QChart* chartOf(const HistoryPage* page) {
    return qobject_cast<QChart*>(page->chartModel());
}

// A line broken by a gap is drawn as several series of the same name, so this counts the unbroken
// pieces: 2 means one gap, 0 means nothing was drawn.
int lineCount(QChart* chart, const QString& name) {
    int n = 0;
    for (QAbstractSeries* s : chart->series())
        if (s->name() == name)
            ++n;
    return n;
}

// How many pixels of a column of the picture are close to `colour`.
int pixelsNear(const QImage& img, int x, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QColor p = img.pixelColor(x, y);
        // The three channel differences are added up, and the sum must stay below 60: 19 off in
        // each channel (57) still counts, 20 off in each (60) does not.
        if (qAbs(p.red() - colour.red()) + qAbs(p.green() - colour.green()) + qAbs(p.blue() - colour.blue()) <
            60)
            ++n;
    }
    return n;
}

} // namespace

class TestHistoryPage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. The dialog state is static
    // and outlives a Fixture, and tests read log entry 0 as their own first dialog.
    void init() { Dialogs::resetForTest(); }
    void detailOpensHistoryOfItsBattery();
    void seriesAndGaps_data();
    void seriesAndGaps();
    void gapIsDrawnEmpty_data();
    void gapIsDrawnEmpty();
    void exportWritesTheRangeShown();
    void emptyHistorySaysSo();
    void importFillsTheChart();
    void longImportShowsItsProgress();
    void controlsFitNarrowWindow_data();
    void controlsFitNarrowWindow();
};

void TestHistoryPage::detailOpensHistoryOfItsBattery() {
    Fixture f;
    const Json c = BatteryConfig(QStringLiteral("id-1"), QStringLiteral("OSV1001"), QStringLiteral("B1"),
                                 true, ConnectionMethod::directServer, QString(), false)
                       .toJson();
    // The configuration has to be in the preferences before the store loads them, because the
    // detail page below is opened for index 0 of that list.
    f.prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({c})));
    f.app->configStore().loadBatteryConfigs();
    auto* detail = new BatteryDetailPage(f.ctx, 0);
    f.nav.push(detail, route::detail);
    // Loading finishes in the event loop, so this keeps it running until the poller is done.
    QTRY_VERIFY(!detail->poller().isLoadingConfig());
    auto* action = detail->findChild<QToolButton*>(QStringLiteral("historyAction"));
    QVERIFY(action);
    QCOMPARE(action->toolTip(), QStringLiteral("History"));
    QTest::mouseClick(action, Qt::LeftButton);
    auto* page = qobject_cast<HistoryPage*>(f.stack.currentWidget());
    QVERIFY(page);
    QCOMPARE(page->uniqueCode(), QStringLiteral("OSV1001"));
    QVERIFY(page->drawnLines() > 0);
}

void TestHistoryPage::seriesAndGaps_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("series");
    QTest::addColumn<bool>("withSoc");
    QTest::addColumn<QStringList>("lines"); // "name=count"
    using R = HistoryPage::Range;
    using S = HistoryPage::Series;
    // Six hours reach back beyond the first reading, so both stretches around the missing hour are
    // in range.
    QTest::newRow("soc, 6 h: the hour away splits the line")
        << int(R::Hours6) << int(S::Soc) << false << QStringList{"State of charge=2"};
    QTest::newRow("power beside soc")
        << int(R::Hours6) << int(S::Power) << true << QStringList{"Power=2", "State of charge=2"};
    QTest::newRow("temperatures: a sensor without values draws nothing")
        << int(R::Hours24) << int(S::Temperatures) << false
        << QStringList{"Sensor 1=2", "Sensor 2=2", "Power tube=0"};
    // On 30 days a bucket is an hour: the hour away is within the bucket tolerance.
    QTest::newRow("30 d, coarse buckets")
        << int(R::Days30) << int(S::Soc) << false << QStringList{"State of charge=1"};
}

void TestHistoryPage::seriesAndGaps() {
    QFETCH(int, range);
    QFETCH(int, series);
    QFETCH(bool, withSoc);
    QFETCH(QStringList, lines);
    Fixture f;
    HistoryPage* page = f.openPage();
    page->setRange(HistoryPage::Range(range));
    page->setSeries(HistoryPage::Series(series), withSoc);
    QStringList got;
    // Rebuilds each expected entry with the count found, for example "Power=2" from two series
    // named Power, so a failed comparison shows the name and the count together.
    for (const QString& l : lines)
        got << l.section(u'=', 0, 0) + u'=' +
                   QString::number(lineCount(chartOf(page), l.section(u'=', 0, 0)));
    QCOMPARE(got, lines);
    // State of charge can be added beside another series, not beside itself, so the box is
    // disabled when it is the main one.
    QCOMPARE(page->findChild<QCheckBox*>(QStringLiteral("historyWithSoc"))->isEnabled(),
             series != int(HistoryPage::Series::Soc));
}

void TestHistoryPage::gapIsDrawnEmpty_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestHistoryPage::gapIsDrawnEmpty() {
    QFETCH(bool, dark);
    // Set before the page exists, so that page and chart are built in the theme under test.
    applyTheme(*qApp, dark);
    Fixture f;
    HistoryPage* page = f.openPage();
    page->setRange(HistoryPage::Range::Hours6);
    page->setSeries(HistoryPage::Series::Soc, false);
    auto* view = page->findChild<QChartView*>(QStringLiteral("historyChart"));
    QVERIFY(view);
    const ThemeColors c = themeColors(dark);
    QCOMPARE(chartOf(page)->backgroundBrush().color(), c.surface);
    const QImage img = view->grab().toImage();
    // Turns a time into a picture column. The 50 only fills the y part of the point, which is
    // dropped. The position is used unscaled, so it counts on one image pixel per widget pixel.
    const auto xAt = [&](qint64 t) { return int(chartOf(page)->mapToPosition(QPointF(double(t), 50)).x()); };
    QVERIFY(pixelsNear(img, xAt(now - 4 * hourMs), c.primary) > 0);
    QVERIFY(pixelsNear(img, xAt(now - hourMs), c.primary) > 0);
    // Half past nine, the middle of the missing hour; a line drawn across the gap would leave
    // pixels of its colour in this column. The two columns checked before lie inside the stretches
    // on either side.
    QCOMPARE(pixelsNear(img, xAt(now - 2 * hourMs - 30 * minuteMs), c.primary), 0);
    applyTheme(*qApp, false);
}

void TestHistoryPage::exportWritesTheRangeShown() {
    Fixture f;
    HistoryPage* page = f.openPage();
    page->setRange(HistoryPage::Range::Hours6);
    const QString out = f.dir.filePath(QStringLiteral("out.csv"));
    Dialogs::answerNextFileName(out);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("historyExport")), Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(out));
    QVERIFY(Dialogs::log().value(0).startsWith(QStringLiteral("Export history: ")));
    QVERIFY(Dialogs::log().value(0).endsWith(
        QStringLiteral("history-OSV1001-20260601T0600Z-20260601T1200Z.csv")));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The file has to match, byte for byte, what the recorder's own rows give for the same six
    // hours.
    QCOMPARE(csv, toCsv(f.app->history().rows(QStringLiteral("OSV1001"), now - 6 * hourMs, now)));
    // One header line plus four hours of 360 readings: 1441 line ends.
    QCOMPARE(csv.count('\n'), 1 + 4 * 360);
    // The first reading, five hours before noon: 200, 12000, 250 and 260 in tenths become 20.0,
    // 1200.0, 25.0 and 26.0. Columns without a value stay empty between their commas instead of
    // showing 0.
    QVERIFY(csv.contains("\r\n2026-06-01T07:00:00Z,20.0,,,1200.0,,,,25.0,26.0,,,,,OSV1001\r\n"));
    // Cancelled: nothing written, nothing said.
    QFile::remove(out);
    Dialogs::answerNextFileName(QString());
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("historyExport")), Qt::LeftButton);
    QTest::qWait(0);
    QVERIFY(!QFile::exists(out));
}

void TestHistoryPage::importFillsTheChart() {
    Fixture f;
    HistoryPage* page = f.openPage();
    page->setRange(HistoryPage::Range::Hours6);
    QCOMPARE(page->drawnLines(), 2); // the hour the battery was away splits the line
    auto* importButton = page->findChild<QPushButton*>(QStringLiteral("historyImport"));
    QVERIFY(importButton);
    QCOMPARE(importButton->text(), QStringLiteral("Import CSV"));

    // The missing hour, saved by an earlier version on another computer (no code column), with
    // one row already here and one that cannot be read.
    QByteArray csv("time_utc,state_of_charge,total_voltage,current,power,min_cell_voltage,max_cell_voltage,"
                   "delta_cell_voltage,temperature_sensor_1,temperature_sensor_2,power_tube_temperature\r\n");
    // The same half-open hour the Fixture leaves out, so these 360 rows fill the hole exactly and
    // meet no stored reading.
    for (qint64 t = now - 3 * hourMs; t < now - 2 * hourMs; t += 10'000)
        csv += QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc())
                   .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                   .toLatin1() +
               ",42.0,,,,,,,,,\r\n";
    csv += "2026-06-01T11:00:00Z,99.0,,,,,,,,,\r\n"; // stored already: stays as it is
    // Five seconds past the hour lies between two stored readings, so this row can only be counted
    // as unreadable, not as already stored.
    csv += "2026-06-01T11:00:05Z,not a number,,,,,,,,,\r\n";
    const QString file = f.dir.filePath(QStringLiteral("moved.csv"));
    {
        // The block closes the file, which flushes it to disk before the page reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(csv), csv.size());
    }
    Dialogs::answerNextFileName(file);
    QTest::mouseClick(importButton, Qt::LeftButton);
    QTRY_COMPARE(
        shownSnackBarText(page),
        QStringLiteral("Imported 360 readings, 1 skipped as already stored, 1 row could not be read"));
    QVERIFY(Dialogs::log().value(0).startsWith(QStringLiteral("Import history: ")));
    // The readings are the battery's own now, and the chart shows them at once: one line.
    const auto rows = f.app->history().rows(QStringLiteral("OSV1001"), now - 3 * hourMs, now - 2 * hourMs);
    // A reading is stored at now - 2 h as well, so 360 and not 361 also shows that the end of the
    // range is exclusive.
    QCOMPARE(rows.size(), size_t(360));
    QCOMPARE(rows.front().value(Column::Soc), std::optional<double>(42.0));
    QCOMPARE(f.app->history()
                 .rows(QStringLiteral("OSV1001"), now - hourMs, now - hourMs + 1)
                 .front()
                 .value(Column::Soc)
                 .value_or(-1),
             44.0); // the stored 44 %, not the file's 99 %
    QCOMPARE(page->drawnLines(), 1);

    // A file that is no history: said so, nothing changes.
    const QString other = f.dir.filePath(QStringLiteral("other.csv"));
    {
        QFile out(other);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("name,amount\r\n");
    }
    Dialogs::answerNextFileName(other);
    QTest::mouseClick(importButton, Qt::LeftButton);
    QTRY_COMPARE(shownSnackBarText(page), QStringLiteral("Import failed: the file is not a history export"));
    // Cancelled: nothing read, nothing said beyond what was there.
    Dialogs::answerNextFileName(QString());
    QTest::mouseClick(importButton, Qt::LeftButton);
    QTest::qWait(0);
    // 1440 seeded plus 360 imported. The duplicate, the unreadable row, the foreign file and the
    // cancelled dialog added nothing.
    QCOMPARE(f.app->history().store()->rowCount(), qint64(4 * 360 + 360));
}

// A day of readings every 10 s imported through the button: while they go in the bar shows
// how far it is and the window paints; then the bar goes, the chart holds them and the button
// works again.
void TestHistoryPage::longImportShowsItsProgress() {
    Fixture f;
    // Small batches make the import long enough to watch: 8640 rows in steps of 500 take 18
    // batches.
    f.app->history().setImportBatchRows(500);
    HistoryPage* page = f.openPage();
    page->setRange(HistoryPage::Range::Days7);
    QByteArray csv(csvHeader());
    // 24 hours of 360 readings are 8640 rows. They end 11 hours before the first seeded one, so
    // none is a duplicate and the final message mentions no skipped rows.
    for (qint64 t = now - 40 * hourMs; t < now - 16 * hourMs; t += 10'000) {
        HistoryRow r;
        r.code = QStringLiteral("OSV1001");
        r.timeMs = t;
        r.values[size_t(Column::Soc)] = 420;
        csv += csvLine(r);
    }
    const QString file = f.dir.filePath(QStringLiteral("a-day.csv"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(csv), csv.size());
    }
    QProgressBar* bar = page->importProgress();
    auto* importButton = page->findChild<QPushButton*>(QStringLiteral("historyImport"));
    QVERIFY(!bar->isVisibleTo(page));
    // What the window does while the rows go in, seen from a timer of its own.
    int paintsSeen = 0;
    int mostShown = 0;
    QTimer watch;
    // A zero interval fires whenever the event loop gets a turn, so the watcher runs during the
    // import only if the import gives control back between its steps.
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, page, [&] {
        // isVisibleTo asks whether the bar is shown within the page, whatever the state of the
        // window itself.
        if (!bar->isVisibleTo(page))
            return;
        // Inside the lambda a failed check records the failure but leaves only the lambda, not the
        // test.
        QVERIFY(!importButton->isEnabled());
        mostShown = std::max(mostShown, bar->value());
        (void)page->grab(); // a paint of the whole screen
        ++paintsSeen;
    });
    watch.start();
    Dialogs::answerNextFileName(file);
    QTest::mouseClick(importButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shownSnackBarText(page), QStringLiteral("Imported 8640 readings"), 30000);
    watch.stop();
    QVERIFY2(paintsSeen >= 10, qPrintable(QString::number(paintsSeen)));
    // More than one batch's 500, so the bar was seen moving on after the first step.
    QVERIFY2(mostShown > 500, qPrintable(QString::number(mostShown)));
    QVERIFY(!bar->isVisibleTo(page));
    QVERIFY(importButton->isEnabled());
    QCOMPARE(f.app->history().rows(QStringLiteral("OSV1001"), now - 40 * hourMs, now - 16 * hourMs).size(),
             size_t(8640));
    QCOMPARE(page->drawnLines(), 3); // the imported day, then the five hours (the hour away splits them)
}

void TestHistoryPage::emptyHistorySaysSo() {
    Fixture f;
    RouteArgs args;
    // The store holds readings, but for another code, so an empty chart here also shows that the
    // page keeps to its own battery.
    args.uniqueCode = QStringLiteral("NEVERSEEN");
    auto* page = new HistoryPage(f.ctx, args);
    f.nav.push(page, route::history);
    f.stack.show();
    auto* note = page->findChild<QLabel*>(QStringLiteral("historyEmpty"));
    QVERIFY(note && note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("No history for this range yet."));
    QCOMPARE(page->drawnLines(), 0);
}

// In a narrow window every control of the toolbar is whole and can be reached: none sticks out
// of the screen, none is squeezed below the room its text needs, none covers another, and the
// chart keeps most of the height.
void TestHistoryPage::controlsFitNarrowWindow_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("420 px") << 420;
    QTest::newRow("900 px") << 900;
}

void TestHistoryPage::controlsFitNarrowWindow() {
    QFETCH(int, width);
    Fixture f;
    // Resized before the page is opened, so its first layout already happens at the width under
    // test.
    f.stack.resize(width, 640);
    HistoryPage* page = f.openPage();
    QVERIFY(QTest::qWaitForWindowExposed(&f.stack));
    QTest::qWait(0);
    QCOMPARE(page->width(), width); // the screen does not ask for a wider window
    QWidget* controls = page->findChild<QWidget*>(QStringLiteral("historyControls"));
    QVERIFY(controls);
    QList<QWidget*> items;
    for (int r = 0; r < 4; ++r)
        items << page->findChild<QPushButton*>(QStringLiteral("range%1").arg(r));
    items << page->findChild<QComboBox*>(QStringLiteral("historySeries"))
          << page->findChild<QCheckBox*>(QStringLiteral("historyWithSoc"))
          << page->findChild<QPushButton*>(QStringLiteral("historyExport"));
    QList<QRect> rects;
    for (QWidget* w : items) {
        QVERIFY(w && w->isVisible());
        // Mapped to page coordinates, so controls with different parents can be compared with each
        // other and with the page's edges.
        const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
        QVERIFY2(page->rect().contains(r),
                 qPrintable(w->objectName() + QStringLiteral(" outside the screen")));
        QVERIFY2(
            w->width() >= w->sizeHint().width(),
            qPrintable(w->objectName() +
                       QStringLiteral(" squeezed to %1 of %2").arg(w->width()).arg(w->sizeHint().width())));
        // Compares with the controls already accepted; as the list grows, each pair is checked
        // once.
        for (const QRect& other : std::as_const(rects))
            QVERIFY2(!other.intersects(r),
                     qPrintable(w->objectName() + QStringLiteral(" covers another control")));
        rects << r;
    }
    // The chart area is reached as the parent of the empty note.
    QWidget* chart = page->findChild<QWidget*>(QStringLiteral("historyEmpty"))->parentWidget();
    QVERIFY(chart->height() > page->height() / 2);
    // Pictures are written only when the variable names a folder; the checks do not depend on
    // them.
    if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty())
        f.stack.grab().save(dir + QStringLiteral("/history_%1px.png").arg(width));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHistoryPage)
#include "test_history_page.moc"

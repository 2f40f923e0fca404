// A simulated month, end to end: the simulator's own command line writes a month of one pack's
// readings, the history screen imports that file through its "Import CSV" button into a real
// history file, and the Health screen, opened from the detail screen of the live pack, says what
// the cells did: the weak cell the simulator was given, no cell for a healthy pack, and the
// capacity an aged pack has left.
#include "app/routes.h"
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "services/history/history_recorder.h"
#include "simulator.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/detail/detail_nav_item.h"
#include "ui/detail_screen.h"
#include "ui/health/health_page.h"
#include "ui/history/history_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"

#include "support/build_settings_for.h"
#include "support/screen_fixture.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

const QDateTime kEnd = QDateTime(QDate(2027, 1, 31), QTime(12, 0), QTimeZone::utc());
const QString kPack = QStringLiteral("OSV1002");

// The live simulator the detail screen polls (its pack reports the set capacity).
struct WithLiveSim {
    WithLiveSim() : sim(options()) { started = sim.start(&error); }
    static sim::SimOptions options() {
        sim::SimOptions o;
        o.packs = 2;
        return o;
    }
    sim::Simulator sim;
    bool started = false;
    QString error;
};

struct Month : WithLiveSim, testsupport::ScreenFixture {
    Month() : ScreenFixture(testsupport::settingsFor(sim.serverAddress(), sim.accessToken())) {
        prefs->set(prefkeys::baseUrl, sim.serverAddress());
        app->configStore().loadGlobalSettings();
        app->history().enable(dir.filePath(QStringLiteral("history.sqlite")));
        app->history().setClock([] { return kEnd; });
        const Json c = BatteryConfig(QStringLiteral("id-2"), kPack, QStringLiteral("Shed"), true,
                                     ConnectionMethod::directServer, {}, false)
                           .toJson();
        prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({c})));
        stack.resize(620, 1400);
        registerRoutes(nav, ctx);
    }
    ~Month() {
        while (nav.pop()) {
        }
        nav.replace(new QLabel);
        QTest::qWait(0);
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    QString text(const char* name) const {
        auto* l = nav.top()->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
};

// The simulator's command line: a month of the pack, one reading a minute, ending at kEnd.
QString writeMonth(const QString& path, const QStringList& extra, QString* error) {
    QProcess p;
    p.start(QStringLiteral(OSTREVA_SIM_EXE),
            QStringList{QStringLiteral("--write-history"), path, QStringLiteral("--days"),
                        QStringLiteral("30"), QStringLiteral("--end"), kEnd.toString(Qt::ISODate),
                        QStringLiteral("--history-pack"), kPack} +
                extra);
    if (!p.waitForFinished(120000)) {
        p.kill();
        *error = QStringLiteral("the simulator did not finish");
    } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError());
    }
    return path;
}

} // namespace

class TestHealthEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init() { Dialogs::resetForTest(); }
    void monthOfTheSimulator_data();
    void monthOfTheSimulator();
};

void TestHealthEndToEnd::monthOfTheSimulator_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("weakCell");       // 0: no cell is named
    QTest::addColumn<double>("capacityPct"); // 0: the pack keeps its capacity (not checked)
    QTest::newRow("healthy") << QStringList{} << 0 << 0.0;
    QTest::newRow("weak cell 7") << QStringList{QStringLiteral("--weak-cell"), kPack + QStringLiteral(":7")}
                                 << 7 << 0.0;
    QTest::newRow("aged to 85 %") << QStringList{QStringLiteral("--capacity-fade"),
                                                 kPack + QStringLiteral(":0.85")}
                                  << 0 << 85.0;
    // The weak cell, with a tenth less capacity, reaches the knee first: the pack gives what it
    // holds, 0.85 × 0.9 of the set capacity.
    QTest::newRow("weak cell 12, aged to 85 %")
        << QStringList{QStringLiteral("--weak-cell"), kPack + QStringLiteral(":12"),
                       QStringLiteral("--capacity-fade"), kPack + QStringLiteral(":0.85")}
        << 12 << 76.5;
}

void TestHealthEndToEnd::monthOfTheSimulator() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, weakCell);
    QFETCH(double, capacityPct);
    Month f;
    QVERIFY2(f.started, qPrintable(f.error));
    QString simError;
    const QString file = writeMonth(f.dir.filePath(QStringLiteral("month.csv")), simArgs, &simError);
    QVERIFY2(simError.isEmpty(), qPrintable(simError));

    // The detail screen of the live pack, which reports its set capacity.
    f.nav.push(new QWidget, QStringLiteral("/"));
    auto* detail = testsupport::pushDetail(f);
    QTRY_VERIFY_WITH_TIMEOUT(sensorNumber(detail->poller().readings(), "total_battery_capacity_setting"),
                             10000);

    // Its history screen imports the month through the button.
    auto* historyAction = detail->findChild<QToolButton*>(QStringLiteral("historyAction"));
    QVERIFY(historyAction);
    historyAction->click();
    auto* history = qobject_cast<HistoryPage*>(f.nav.top());
    QVERIFY(history);
    Dialogs::answerNextFileName(file);
    history->findChild<QPushButton*>(QStringLiteral("historyImport"))->click();
    // 30 days of one reading a minute, the last at kEnd.
    QTRY_COMPARE_WITH_TIMEOUT(shownSnackBarText(history), QStringLiteral("Imported 43200 readings"), 60000);
    QCOMPARE(f.app->history().rows(kPack, 0, kEnd.toMSecsSinceEpoch() + 1).size(), size_t(43200));
    f.nav.pop();
    QCOMPARE(f.nav.top(), detail);

    // Health, from the detail screen, over the last 30 days.
    auto* healthItem = detail->findChild<DetailNavItem*>(QStringLiteral("navHealth"));
    QVERIFY(healthItem);
    healthItem->click();
    auto* health = qobject_cast<HealthPage*>(f.nav.top());
    QVERIFY(health);
    health->setTimeZone(QTimeZone::utc());
    QCOMPARE(health->range(), HealthPage::Range::Days30);

    const QString weakest = f.text("healthWeakest");
    const QString capacity = f.text("healthCapacity");
    qInfo("%s | %s", qPrintable(weakest), qPrintable(capacity));
    if (weakCell > 0) {
        const QRegularExpression verdict(
            QStringLiteral("^Cell %1 is the weakest: lowest in (\\d+) % of low-charge readings, (\\d+) mV "
                           "under the average$")
                .arg(weakCell));
        const QRegularExpressionMatch m = verdict.match(weakest);
        QVERIFY2(m.hasMatch(), qPrintable(weakest));
        QVERIFY2(m.captured(1).toInt() >= 50, qPrintable(weakest));
        QVERIFY2(m.captured(2).toInt() > 0, qPrintable(weakest));
    } else {
        // Enough low readings to judge, and no cell named.
        QVERIFY2(weakest.startsWith(QStringLiteral("No cell stands out: cell ")), qPrintable(weakest));
    }

    if (capacityPct > 0) {
        // Every measurement of the month near what the cells hold.
        const QRegularExpression line(
            QStringLiteral("^\\d+ \\w+ \\d{4}: [\\d.]+ Ah, (\\d+) % of the set capacity$"));
        const QStringList lines = capacity.split(QLatin1Char('\n'));
        QVERIFY2(!lines.isEmpty(), qPrintable(capacity));
        for (const QString& l : lines) {
            const QRegularExpressionMatch m = line.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(capacity));
            // The knee at 3.00 V comes a little before the cells are empty: a few points under
            // what they hold, never over.
            const int pct = m.captured(1).toInt();
            QVERIFY2(pct <= capacityPct + 1 && pct >= capacityPct - 6, qPrintable(capacity));
        }
    }
    if (qEnvironmentVariableIsSet("OSTREVA_SHOTS"))
        health->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") + QStringLiteral("/e2e-") +
                            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), u'-') +
                            QStringLiteral(".png"));
}

QTEST_MAIN(TestHealthEndToEnd)
#include "test_health_end_to_end.moc"

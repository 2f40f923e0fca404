/*
 * Runs a ParameterPage against a local HTTP stub and reads back what it draws, finding labels by
 * object name. A test sets the stub's reply, calls open() to build the page and wait for the first
 * fetch, and may then change the reply and call poll() for another. The page's own timer is set to
 * an hour, so fetches happen only when a test asks. Colours are compared with the theme of the
 * page rather than with fixed values. Each test has its own Screen, so no reply or page carries
 * over.
 */
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/parameter_poller.h"
#include "services/theme_provider.h"
#include "ui/params/parameter_page.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <algorithm>

#include "support/build_settings_for.h"
#include "support/stub_server.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace ostreva;

namespace {

// A vendor server whose "/para.php" answers with a settable status and body.
struct Stub : testsupport::StubServer {
    // The handler reads status and body at the time of each request, so a test can change them
    // between polls without touching the route.
    Stub() {
        server.route(QStringLiteral("/para.php"), [this] {
            // Counted before the reply is made, so error replies count as well.
            ++requests;
            return QHttpServerResponse(QByteArrayLiteral("application/json"), body,
                                       QHttpServerResponse::StatusCode(status));
        });
    }
    int status = 200;
    int requests = 0;
    QByteArray body;
};

// One parameter view in a navigator of its own, talking to the stub.
struct Screen {
    // app already exists when this body runs, so the stub's address is stored first and the
    // settings are loaded after it.
    Screen() {
        system.setOverride(false);
        prefs->set(prefkeys::baseUrl, stub.address());
        app->configStore().loadGlobalSettings();
        stack.resize(420, 900);
    }
    // The page is never given to the navigator, so it is deleted here, while the services it uses
    // still exist; if open() was never called the pointer is null and delete does nothing. Open
    // requests then get up to five seconds to end.
    ~Screen() {
        delete page;
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    BuildSettings settings() const { return testsupport::settingsFor(stub.address(), QStringLiteral("t0k")); }
    // Opens the view for a direct-server battery and waits for its first request.
    bool open(const QString& code = QStringLiteral("OSV1001")) {
        const Json c = BatteryConfig(QStringLiteral("id-1"), code, QStringLiteral("B1"), true,
                                     ConnectionMethod::directServer, {}, false)
                           .toJson();
        page = new ParameterPage(ctx, c);
        // The spy needs the poller, so it can be made only after the page, but it is in place
        // before the page is shown.
        done = std::make_unique<QSignalSpy>(&page->poller(), &ParameterPoller::fetchFinished);
        page->poller().pollPeriod = std::chrono::hours(1);
        page->resize(420, 900);
        page->show();
        // True means that a fetch has ended, not that it brought values: a 503 reply also gives
        // true. The count is tested first because wait() notices only later signals.
        return done->count() > 0 || done->wait(10000);
    }
    // Fetches at once instead of waiting for the timer. The count is taken beforehand, so a signal
    // from an earlier fetch, or one emitted inside _fetch() itself, is told apart correctly.
    bool poll() {
        const auto before = done->count();
        page->poller()._fetch();
        return QTest::qWaitFor([&] { return done->count() > before; }, 10000);
    }
    QLabel* label(const QString& name) const { return page->findChild<QLabel*>(name); }
    // A missing label gives a readable marker such as "<missing value_cell_count>", so a
    // comparison fails with the name instead of reading through a null pointer.
    QString text(const QString& name) const {
        auto* l = label(name);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
    }
    // Titles come in the order of the widget tree, so the comparisons check the order of the cards
    // as well as their names.
    QStringList cardTitles() const {
        QStringList out;
        for (auto* l : page->findChildren<QLabel*>(QStringLiteral("cardTitle")))
            out << l->text();
        return out;
    }

    // stub comes first because settings() reads its address while app is being initialised, and it
    // is destroyed last, after the client that talks to it.
    Stub stub;
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    HttpClient http;
    std::unique_ptr<AppServices> app = std::make_unique<AppServices>(*prefs, http, settings());
    SystemTheme system;
    ThemeProvider theme{*prefs, system};
    QStackedWidget stack;
    Navigator nav{&stack};
    UiContext ctx{*app, nav, theme};
    ParameterPage* page = nullptr;
    std::unique_ptr<QSignalSpy> done;
};

// WindowText is the palette role a label normally paints its text with. The label must exist, as
// the pointer is not checked.
QColor shownColour(QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

} // namespace

// The parameter view as drawn: groups, values, resistance colours and its waiting state.
class TestParameterPage : public QObject {
    Q_OBJECT

private slots:
    void onlyCellCount() {
        Screen s;
        s.stub.body = R"({"sensor":{"cell_count":16}})";
        QVERIFY(s.open());
        QVERIFY(!s.page->showsSpinner());
        // The reply holds nothing for the advanced group, so that card is absent, yet the cell
        // count alone is enough to produce the resistance card.
        QCOMPARE(s.cardTitles(), (QStringList{"Basic Settings", "Cell Resistances"}));
        QCOMPARE(s.text("label_cell_count"), QString("Cell Count"));
        QCOMPARE(s.text("description_cell_count"), QString("Number of cells connected in series."));
        QCOMPARE(s.text("value_cell_count"), QString("16"));
        const QColor red = themeColorsFor(s.page).error;
        // A count of 16 gives exactly 16 rows although no resistance was sent; each shows the
        // placeholder in the error colour, and row 17 does not exist.
        for (int i = 1; i <= 16; ++i) {
            const QString key = QStringLiteral("cell_resistance_%1").arg(i);
            QCOMPARE(s.text("label_" + key), QStringLiteral("Cell Resistance %1").arg(i));
            QCOMPARE(s.text("value_" + key), QString("-- Ω"));
            QCOMPARE(shownColour(s.label("value_" + key)), red);
        }
        QVERIFY(!s.label("value_cell_resistance_17"));
    }

    void resistanceColours() {
        Screen s;
        s.stub.body = R"({"sensor":{"cell_count":4,"cell_resistance_1":0.021,"cell_resistance_2":0.019,
                          "cell_resistance_3":0.025,"cell_resistance_4":0.019,"charge_overtemperature_protection":70.4,
                          "max_charge_current":100.5,"voltage_calibration":0}})";
        QVERIFY(s.open());
        const ThemeColors c = themeColorsFor(s.page);
        // The highest resistance takes the success colour and the lowest the error colour. Here
        // 0.025 is the highest, 0.019 occurs twice and both cells are marked as lowest, and 0.021
        // lies between and keeps the text colour.
        const QColor expected[] = {c.text, c.error, c.success, c.error};
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(shownColour(s.label(QStringLiteral("value_cell_resistance_%1").arg(i))),
                     expected[i - 1]);
        QCOMPARE(s.text("value_cell_resistance_3"), QString("0.025 Ω"));
        // The number of decimals depends on the parameter: 70.4 is shown as "70", while 100.5
        // keeps its decimal. The zero below is a real value and must not turn into a dash.
        QCOMPARE(s.text("value_charge_overtemperature_protection"), QString("70"));
        QCOMPARE(s.text("value_max_charge_current"), QString("100.5"));
        QCOMPARE(s.text("value_voltage_calibration"), QString("0"));
        QCOMPARE(s.cardTitles(), (QStringList{"Basic Settings", "Advanced Settings", "Cell Resistances"}));
    }

    // A marker or "nan" word is no value: "—", and a marked resistance is never the highest.
    void unreportedValues() {
        Screen s;
        // The bare word nan is not valid JSON, so this also shows that one such word does not cost
        // the page the rest of the reply.
        s.stub.body = R"({"sensor":{"cell_count":3,"cell_resistance_1":0.021,"cell_resistance_2":2147483647,
                          "cell_resistance_3":0.019,"max_charge_current":2147483647,"voltage_calibration":nan}})";
        QVERIFY(s.open());
        const ThemeColors c = themeColorsFor(s.page);
        QCOMPARE(s.text("value_max_charge_current"), QString("\u2014"));
        QCOMPARE(s.text("value_voltage_calibration"), QString("\u2014"));
        QCOMPARE(s.text("value_cell_resistance_2"), QString("\u2014"));
        // If the marker counted as a number, cell 2 would be the highest and take the success
        // colour from cell 1. With it left out, 0.021 is the highest and 0.019 the lowest.
        QCOMPARE(shownColour(s.label("value_cell_resistance_2")), c.text);
        QCOMPARE(shownColour(s.label("value_cell_resistance_1")), c.success);
        QCOMPARE(shownColour(s.label("value_cell_resistance_3")), c.error);
    }

    void failedPollKeepsValuesOnScreen() {
        Screen s;
        s.stub.body = R"({"sensor":{"max_charge_current":100.5}})";
        QVERIFY(s.open());
        QCOMPARE(s.text("value_max_charge_current"), QString("100.5"));
        // Without a cell count there are no rows for basic settings or resistances, and a note
        // stands in for the latter.
        QCOMPARE(s.cardTitles(), QStringList{"Advanced Settings"});
        QVERIFY(s.label("cardNote"));
        QCOMPARE(s.text("cardNote"), QString("No resistance data."));
        s.stub.status = 500;
        QVERIFY(s.poll());
        // After the failed poll the poller reports its parameters as not loaded, but the page
        // keeps the old value and does not go back to the spinner.
        QVERIFY(!s.page->poller().parametersLoaded());
        QVERIFY(!s.page->showsSpinner());
        QCOMPARE(s.text("value_max_charge_current"), QString("100.5"));
    }

    void spinnerUntilSomethingArrives() {
        Screen s;
        s.stub.status = 503;
        // open() succeeds despite the 503, since it waits only for the fetch to end.
        QVERIFY(s.open());
        QVERIFY(s.page->showsSpinner());
        QVERIFY(!s.label("value_cell_count"));
    }

    // No board has more than 32 cells: a hostile count builds 32 rows at most.
    void cellCountBeyondABoard_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shownCount");
        QTest::newRow("5000") << QByteArray(R"({"sensor":{"cell_count":5000}})") << "5000";
        QTest::newRow("one below int max")
            << QByteArray(R"({"sensor":{"cell_count":2147483646}})") << "2147483646";
        // The count sent as text must be read as a number too, and be limited in the same way.
        QTest::newRow("text 200000") << QByteArray(R"({"sensor":{"cell_count":"200000"}})") << "200000";
    }
    void cellCountBeyondABoard() {
        QFETCH(QByteArray, body);
        QFETCH(QString, shownCount);
        Screen s;
        s.stub.body = body;
        QVERIFY(s.open());
        // Only the number of rows is limited; the count itself is shown as the module sent it.
        QCOMPARE(s.text("value_cell_count"), shownCount);
        auto* card = s.page->findChild<QWidget*>(QStringLiteral("resistanceCard"));
        QVERIFY(card);
        QRegularExpression cellValue(QStringLiteral("^value_cell_resistance_"));
        QCOMPARE(card->findChildren<QLabel*>(cellValue).size(), 32);
        QCOMPARE(s.text("label_cell_resistance_32"), QString("Cell Resistance 32"));
        QVERIFY(!s.label("value_cell_resistance_33"));
    }

    // A poll that brings the same rows changes texts and colours in place; only a change of the
    // rows builds the list again.
    void pollUpdatesRowsInPlace() {
        Screen s;
        s.stub.body = R"({"sensor":{"cell_count":3,"max_charge_current":100.5,"cell_resistance_1":0.02,
                          "cell_resistance_2":0.03,"cell_resistance_3":0.025}})";
        QVERIFY(s.open());
        // Every widget of the list, watched: a rebuild deletes them.
        QList<QPointer<QWidget>> before;
        // A QPointer turns null when its widget is destroyed, so the list reveals a rebuild even
        // if the new widgets look the same.
        for (QWidget* w : s.page->findChildren<QWidget*>())
            before << w;
        // Both halves are needed: the null check finds deleted widgets, and the size check finds
        // added ones.
        const auto untouched = [&] {
            return std::none_of(before.begin(), before.end(),
                                [](const QPointer<QWidget>& w) { return w.isNull(); }) &&
                   s.page->findChildren<QWidget*>().size() == before.size();
        };
        // Guarded because the rebuild at the end deletes this label; cell1 is a bare pointer and
        // must not be used after that.
        QPointer<QLabel> current = s.label("value_max_charge_current");
        QLabel* cell1 = s.label("value_cell_resistance_1");
        const ThemeColors c = themeColorsFor(s.page);
        QCOMPARE(shownColour(cell1), c.error);

        QVERIFY(s.poll()); // the same reply
        QVERIFY(untouched());

        s.stub.body = R"({"sensor":{"cell_count":3,"max_charge_current":90,"cell_resistance_1":0.04,
                          "cell_resistance_2":0.03,"cell_resistance_3":0.025}})";
        QVERIFY(s.poll()); // new values, the same rows
        QVERIFY(untouched());
        QCOMPARE(current->text(), QString("90"));
        QCOMPARE(cell1->text(), QString("0.040 Ω"));
        // Cell 1 goes from lowest at 0.02 to highest at 0.04, so its colour flips. Cell 3, at
        // 0.025, is now the lowest and takes the error colour though its own value did not change.
        QCOMPARE(shownColour(cell1), c.success);
        QCOMPARE(shownColour(s.label("value_cell_resistance_3")), c.error);

        s.stub.body = R"({"sensor":{"cell_count":4,"max_charge_current":90}})";
        QVERIFY(s.poll()); // one cell more: the rows change
        // Deferred deletions are carried out here explicitly, so that the old label is really gone
        // before the next line checks it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!current);
        QCOMPARE(s.text("value_cell_resistance_4"), QString("-- Ω"));
        QCOMPARE(s.text("value_max_charge_current"), QString("90"));
    }

    void serverWithoutCodeNeverAsks() {
        Screen s;
        // With an empty device code the fetch still reports its end, so open() returns true, but
        // no address can be formed and the stub's counter stays at zero.
        QVERIFY(s.open(QString()));
        QVERIFY(!s.page->poller()._makeUrl());
        QVERIFY(s.page->showsSpinner());
        QCOMPARE(s.stub.requests, 0);
    }
};

QTEST_MAIN(TestParameterPage)
#include "test_parameter_page.moc"

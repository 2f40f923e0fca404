/*
 * Runs the real battery detail page in a navigator against a local HTTP server and checks what it
 * shows, where its buttons lead and when it polls. A Screen builds the server, preferences,
 * services and navigator. A case sets the server's reply and the stored battery, opens the page,
 * waits for a finished poll and reads widgets by object name. That order matters: the poll period
 * is stretched to an hour, so a reply changed later is not fetched by itself. The servers share a
 * fixed port, so one Screen must be gone before the next starts.
 */
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "services/theme_provider.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/detail/detail_bar_items.h"
#include "ui/detail/detail_cell_list.h"
#include "ui/detail/detail_nav_item.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/radial_gauge.h"

#include "support/build_settings_for.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

// Fixed replies of a vendor server and of a module, on one loopback address at the module
// port, so that both connection methods reach it.
struct Stub {
    // The routes capture `this` and read the members at request time. A case can therefore set
    // `status`, `telemetry` or `manifest` after construction, but the object must stay where it
    // is.
    Stub() {
        const auto reply = [this](const QByteArray& body) {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), body,
                                       QHttpServerResponse::StatusCode(status));
        };
        server.route(QStringLiteral("/data.php"), [this, reply] { return reply(telemetry); });
        server.route(QStringLiteral("/data"), [this, reply] { return reply(telemetry); });
        // The manifest does not use `status`: it is answered normally even in a case where
        // telemetry fails with 500.
        server.route(QStringLiteral("/ota/manifest.json"),
                     [this] { return QHttpServerResponse(QByteArrayLiteral("application/json"), manifest); });
        // The port is fixed, so a busy one is avoided by trying up to 39 loopback addresses
        // instead. listen() returns the port on success and 0 on failure; if no address works,
        // `host` stays empty.
        for (int i = 1; i < 40 && host.isEmpty(); ++i) {
            const QString candidate = QStringLiteral("127.58.0.%1").arg(i);
            if (server.listen(QHostAddress(candidate), 7000) == 7000)
                host = candidate;
        }
    }
    QString address() const { return QStringLiteral("http://") + host + QStringLiteral(":7000"); }
    // A reply whose readings are `sensor` plus what the screen needs to show its data view.
    void setReadings(const QByteArray& sensorFields, const QByteArray& topLevel = {}) {
        // The extra fields come after the fixed ones and may repeat a key. unreported() sends
        // "current" and "power" a second time and relies on the later value being used. The comma
        // is added only for a non-empty part, since a stray one would spoil the JSON.
        telemetry =
            QByteArrayLiteral(
                R"({"sensor":{"state_of_charge":64,"total_voltage":52.8,"current":-3.2,"power":-169)") +
            (sensorFields.isEmpty() ? QByteArray() : QByteArrayLiteral(",") + sensorFields) +
            QByteArrayLiteral(R"(},"ts":"2024-05-01 10:11:12","local_ip":"192.168.1.77")") +
            (topLevel.isEmpty() ? QByteArray() : QByteArrayLiteral(",") + topLevel) + QByteArrayLiteral("}");
    }

    QHttpServer server;
    // Empty means that the server is not listening, which initTestCase() turns into a skip.
    QString host;
    // Applies to the two telemetry routes only.
    int status = 200;
    QByteArray telemetry;
    // The default version equals the "1.2.3" that most upgrade-related readings report, so no
    // update is offered unless a case replaces it.
    QByteArray manifest = QByteArrayLiteral(R"({"version":"1.2.3","bin":"fw.bin"})");
};

// One detail screen in a navigator of its own, talking to the stub.
struct Screen {
    Screen() {
        system.setOverride(false);
        // The server's address is known only at run time. It goes into the preferences first, and
        // loadGlobalSettings() then has to read it from there before a page is opened.
        prefs->set(prefkeys::baseUrl, stub.address());
        app->configStore().loadGlobalSettings();
        stack.resize(420, 900);
        // Plain labels stand in for the neighbouring screens. The tests only need routes that
        // exist and can be recognised by name.
        nav.registerRoute(QStringLiteral("/"), [] { return new QLabel(QStringLiteral("home")); });
        nav.registerRoute(QStringLiteral("/settings"), [] { return new QLabel(QStringLiteral("settings")); });
        // BatteryDetailPage::open shows the screen through its route.
        nav.registerRoute(QStringLiteral("/detail"), [this](const RouteArgs& args) {
            return new BatteryDetailPage(ctx, args.position);
        });
    }
    ~Screen() {
        // Screens go before the client, as they do in the application. Several pops in one
        // go also checks that the navigator's waiters for popped screens survive them.
        while (nav.pop()) {
        }
        // pop() stops succeeding once a single screen is left, which may be a detail page.
        // Replacing it with a label removes that one as well.
        nav.replace(new QLabel);
        // Runs the event loop once, so that deletions posted by the pops take place. The wait
        // after it gives open requests up to 5 seconds to end, because `http` is about to be
        // destroyed.
        QTest::qWait(0);
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    // Stores exactly one battery, so index 0 is the only valid one. The address is the bare host
    // without a port, which works because the stub listens at the module port. Code and address
    // are both marked saved. Call it before open().
    void configure(int method, const QString& code = QStringLiteral("OSV1001")) {
        const auto m = method == 0 ? ConnectionMethod::directServer : ConnectionMethod::customDNS;
        const Json c =
            BatteryConfig(QStringLiteral("id-1"), code, QStringLiteral("B1"), true, m, stub.host, true)
                .toJson();
        prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({c})));
    }
    // Called while `app` is being initialised, so it may use only members declared before that
    // one; it needs just `stub`.
    BuildSettings settings() const { return testsupport::settingsFor(stub.address(), QStringLiteral("t0k")); }
    // Opens the screen on top of "/" and waits for its first poll.
    BatteryDetailPage* open(int index = 0, std::chrono::milliseconds connectWait = 1h) {
        // Puts a home screen beneath the page, which gives Home and pop() something to return to.
        nav.pushNamed(QStringLiteral("/"));
        page = new BatteryDetailPage(ctx, index);
        // Both times are set before the push, ahead of the first poll. An hour means that no
        // connect timeout and no repeated poll can disturb a case; bodyStates() passes 100 ms to
        // get the timeout.
        page->poller().connectWait = connectWait;
        page->poller().pollPeriod = 1h;
        nav.push(page);
        // Attached after the push. A poll needs a network reply, and that arrives only when the
        // event loop runs, so the first signal is still to come.
        done = std::make_unique<QSignalSpy>(&page->poller(), &DetailPoller::pollFinished);
        return page;
    }
    // True as soon as one poll has finished since open(). It does not wait for a fresh one, so a
    // case that triggers another poll must compare the count itself.
    bool polled() { return done->count() > 0 || done->wait(10000); }

    // A missing label gives a marker with its name instead of a null access, and the failed
    // comparison then tells which label was absent.
    QString text(const char* name) const {
        auto* l = page->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    QWidget* shownBody() const {
        return page->findChild<QStackedWidget*>(QStringLiteral("detailBody"))->currentWidget();
    }

    // The members depend on their order. `stub` comes first because settings() reads its address;
    // `prefs` and `http` precede `app`, which refers to them, and are destroyed after it. `ctx`
    // follows the services, navigator and theme it refers to.
    Stub stub;
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    HttpClient http;
    std::unique_ptr<AppServices> app = std::make_unique<AppServices>(*prefs, http, settings());
    SystemTheme system;
    ThemeProvider theme{*prefs, system};
    QStackedWidget stack;
    Navigator nav{&stack};
    UiContext ctx{*app, nav, theme};
    // Set by open() and not owned here.
    BatteryDetailPage* page = nullptr;
    std::unique_ptr<QSignalSpy> done;
};

// "Cell 1=3.301 V" for every cell shown, in order.
QStringList shownCells(BatteryDetailPage* page) {
    // Boxes are numbered by shown position from 1 without gaps, so the first missing number ends
    // the list. With no boxes the result is empty.
    QStringList out;
    for (int i = 1;; ++i) {
        auto* box = page->findChild<QWidget*>(QStringLiteral("cell_%1").arg(i));
        if (!box)
            break;
        out << box->findChild<QLabel*>(QStringLiteral("cellLabel"))->text() + QLatin1Char('=') +
                   box->findChild<QLabel*>(QStringLiteral("cellValue"))->text();
    }
    return out;
}

} // namespace

class TestBatteryDetail : public QObject {
    Q_OBJECT

private slots:
    // A skip in initTestCase() skips the whole class. The probe is destroyed on return, which
    // frees the port for the first case.
    void initTestCase() {
        Stub probe;
        if (probe.host.isEmpty())
            QSKIP("no loopback address free at port 7000");
    }

    void cellList_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("cells");
        QTest::addColumn<QStringList>("expected");
        // In text order the keys run 1, 10, 2. Sorted by number, key 10 comes last and is shown as
        // "Cell 3" with 3.310 V: the label is the position and not the key's number.
        const QByteArray three = R"("cell_voltage_1":3.301,"cell_voltage_10":3.31,"cell_voltage_2":3.302)";
        QTest::newRow("sorted by number")
            << 0 << three << QStringList{"Cell 1=3.301 V", "Cell 2=3.302 V", "Cell 3=3.310 V"};
        // Trimming happens after the sort. Of 3.301, 3.302 and 3.31 a count of 2 keeps the first
        // two.
        QTest::newRow("count trims under direct server")
            << 0 << three + R"(,"cell_count":2)" << QStringList{"Cell 1=3.301 V", "Cell 2=3.302 V"};
        QTest::newRow("count ignored under custom DNS")
            << 1 << three + R"(,"cell_count":2)"
            << QStringList{"Cell 1=3.301 V", "Cell 2=3.302 V", "Cell 3=3.310 V"};
        QTest::newRow("count above the keys keeps all")
            << 0 << three + R"(,"cell_count":4)"
            << QStringList{"Cell 1=3.301 V", "Cell 2=3.302 V", "Cell 3=3.310 V"};
        // A null value keeps its row and shows a dash; the cell is not dropped from the list.
        QTest::newRow("null cell is not reported")
            << 0 << QByteArray(R"("cell_voltage_1":null)") << QStringList{"Cell 1=\u2014"};
    }
    void cellList() {
        QFETCH(int, method);
        QFETCH(QByteArray, cells);
        QFETCH(QStringList, expected);
        Screen s;
        s.stub.setReadings(cells);
        s.configure(method);
        s.open();
        QVERIFY(s.polled());
        // Checked first, so that a connection problem shows up as such and not as a wrong cell
        // list.
        QVERIFY(s.page->poller().isOnline());
        auto* list = s.page->findChild<DetailCellList*>();
        QVERIFY(!list->isExpanded()); // closed at first
        list->findChild<QToolButton*>(QStringLiteral("cellListHeader"))->click();
        QVERIFY(list->isExpanded());
        QCOMPARE(shownCells(s.page), expected);
    }

    // The two empty cases have different messages: no count reads as a count of 0, while 16
    // announced cells without any voltage read as missing data.
    void cellListEmpty_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no count") << QByteArray() << "Cell count is 0.";
        QTest::newRow("count without cells")
            << QByteArray(R"("cell_count":16)") << "No cell voltage data available.";
    }
    void cellListEmpty() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, expected);
        Screen s;
        s.stub.setReadings(fields);
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        QVERIFY(shownCells(s.page).isEmpty());
        QCOMPARE(s.text("cellListEmpty"), expected);
    }

    // The lowest cell is dark red, the highest green (bright on the left, darker on the right);
    // when both name the same cell the lowest wins.
    void cellColours_data() {
        QTest::addColumn<int>("minCell");
        QTest::addColumn<int>("maxCell");
        QTest::addColumn<QList<QColor>>("colours");
        const QColor n = DetailCellList::normalColor(), lo = DetailCellList::minColor();
        // The list has two columns with odd cells on the left. Cell 3 therefore gets the left
        // green here, and cell 4 the right one in the next row.
        QTest::newRow("max on the left") << 2 << 3 << QList<QColor>{n, lo, DetailCellList::maxLeftColor(), n};
        QTest::newRow("max on the right")
            << 1 << 4 << QList<QColor>{lo, n, n, DetailCellList::maxRightColor()};
        QTest::newRow("same cell") << 2 << 2 << QList<QColor>{n, lo, n, n};
    }
    void cellColours() {
        QFETCH(int, minCell);
        QFETCH(int, maxCell);
        QFETCH(QList<QColor>, colours);
        Screen s;
        s.stub.setReadings(
            QStringLiteral(R"("cell_voltage_1":3.3,"cell_voltage_2":3.2,"cell_voltage_3":3.4,)"
                           R"("cell_voltage_4":3.35,"min_voltage_cell":%1,"max_voltage_cell":%2)")
                .arg(minCell)
                .arg(maxCell)
                .toUtf8());
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        for (int i = 0; i < colours.size(); ++i) {
            auto* box = s.page->findChild<QWidget*>(QStringLiteral("cell_%1").arg(i + 1));
            QVERIFY(box);
            // Colour and weight are read from properties of the box, which avoids comparing
            // pixels. Bold goes with any colour other than the normal one.
            QCOMPARE(box->property("cellColor").value<QColor>(), colours[i]);
            QCOMPARE(box->property("cellBold").toBool(), colours[i] != DetailCellList::normalColor());
        }
    }

    // The grid current is the battery power divided by the grid voltage: 460 W at 230 V gives 2.00
    // A. Without a usable voltage the label says 0V, and the value is 460.00 A, as if divided by
    // 1.
    void gridCurrent_data() {
        QTest::addColumn<QString>("grid"); // "-" for no preference
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("230 with unit") << "230 V"
                                       << "Current Grid @ 230V"
                                       << "2.00 A";
        QTest::newRow("absent") << "-"
                                << "Current Grid @ 0V"
                                << "460.00 A";
        QTest::newRow("zero") << "0"
                              << "Current Grid @ 0V"
                              << "460.00 A";
        // The label rounds 229.6 to 230. The current is 2.00 A whether 460 is divided by the exact
        // or by the rounded voltage.
        QTest::newRow("fractional") << "229.6"
                                    << "Current Grid @ 230V"
                                    << "2.00 A";
    }
    void gridCurrent() {
        QFETCH(QString, grid);
        QFETCH(QString, label);
        QFETCH(QString, value);
        Screen s;
        // The absent row leaves the preference unset, which is a different state from the stored
        // "0" below it.
        if (grid != QLatin1String("-"))
            s.prefs->set(prefkeys::gridVoltage, grid);
        s.stub.telemetry =
            R"({"sensor":{"state_of_charge":80,"total_voltage":53,"current":8.7,"power":460}})";
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        QCOMPARE(s.text("label_grid"), label);
        QCOMPARE(s.text("value_grid"), value);
    }

    // What the data view shows for one reading, row by row.
    void dataView_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last update") << "lastUpdate"
                                     << "Last update: 10:11:12";
        QTest::newRow("voltage") << "value_total_voltage"
                                 << "52.80 V";
        QTest::newRow("current") << "value_current"
                                 << "-3.20 A";
        QTest::newRow("sentinel cell voltage") << "value_min_cell_voltage"
                                               << "\u2014";
        // An absent voltage reads as zero, while the marker value in the row above reads as a
        // dash.
        QTest::newRow("absent cell voltage") << "value_max_cell_voltage"
                                             << "0.000 V";
        // The module sent 7.9: a cell number is cut to its whole part, not rounded to 8.
        QTest::newRow("cell number") << "value_min_voltage_cell"
                                     << "7";
        QTest::newRow("capacity") << "value_total_battery_capacity_setting"
                                  << "280 Ah";
        // Absent values do not share one text: the remaining capacity shows "--", the cycles below
        // show 0.
        QTest::newRow("remaining") << "value_capacity_remaining"
                                   << "--";
        QTest::newRow("cycles") << "value_charging_cycles"
                                << "0";
        // 90061 seconds are 86400 + 3600 + 60 + 1. The last second is not shown.
        QTest::newRow("runtime") << "value_total_runtime"
                                 << "1 day 1 hour 1 minute";
        // Rounded to one decimal, from 21.49 to 21.5. A text in place of a number, as in the next
        // row, is shown as it came.
        QTest::newRow("temperature") << "value_temperature_sensor_1"
                                     << "21.5 °C";
        QTest::newRow("text temperature") << "value_temperature_sensor_2"
                                          << "n/a";
        QTest::newRow("absent temperature") << "value_power_tube_temperature"
                                            << "--";
        QTest::newRow("errors") << "value_errors_bitmask"
                                << "Error code: 5";
        QTest::newRow("firmware") << "firmwareLabel"
                                  << "Firmware: 1.2.3";
        // The charge is 64 and the current negative, so the estimate is made towards the lower
        // mark of 20%.
        QTest::newRow("estimate heading") << "estimateHeading"
                                          << "Estimation to reach 20%";
        QTest::newRow("estimate") << "estimateText"
                                  << "No Estimation Available";
    }
    // Each row opens a new page on the same reading and checks one label.
    void dataView() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        Screen s;
        s.stub.setReadings(
            R"("min_cell_voltage":2147483647,"min_voltage_cell":7.9,"total_battery_capacity_setting":280,)"
            R"("total_runtime":90061,"temperature_sensor_1":21.49,"temperature_sensor_2":"n/a",)"
            R"("errors_bitmask":5,"firmware_version":"1.2.3")");
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        // The data view must be the one on display. findChild() also finds labels in a body that
        // is not current, so the text alone would not prove it.
        QCOMPARE(s.shownBody()->objectName(), QStringLiteral("detailDataView"));
        QCOMPARE(s.page->title(), QStringLiteral("Battery - B1"));
        QCOMPARE(s.text(qPrintable(name)), expected);
    }

    // Values the battery did not report ("nan" words, the marker whole or as a fraction) read
    // "—" on the real screen, never 2147483647 or 0, and give no estimate time.
    void unreported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QString dash = QStringLiteral("\u2014");
        QTest::newRow("balancing current, fraction") << "value_balancing_current" << dash;
        QTest::newRow("power tube, whole") << "value_power_tube_temperature" << dash;
        QTest::newRow("current, nan") << "value_current" << dash;
        QTest::newRow("power, NaN") << "value_power" << dash;
        // The grid current is computed from the power, so an unreported power must carry through
        // to a dash and not end as 0.00 A.
        QTest::newRow("grid from an unreported power") << "value_grid" << dash;
        QTest::newRow("capacity still shown") << "value_total_battery_capacity_setting"
                                              << "280 Ah";
        // Capacity and a discharging power of 500 are reported, but current and power are not.
        // Those two missing values are enough to withhold a time.
        QTest::newRow("no time without a flow") << "estimateText"
                                                << "No Estimation Available";
    }
    void unreported() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        Screen s;
        // The reply is deliberately not strict JSON: bare `nan` and `NaN` are accepted by the
        // page's parser, and the fields around them, such as the capacity, stay usable.
        s.stub.setReadings(
            R"("balancing_current":2147483647.0,"power_tube_temperature":2147483647,"current":nan,)"
            R"("power":NaN,"total_battery_capacity_setting":280,"capacity_remaining":150,)"
            R"("total_voltage":52.8,"discharging_power":500)");
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        QCOMPARE(s.text(qPrintable(name)), expected);
    }

    void bodyStates_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("telemetry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("note");
        const QString connecting =
            QStringLiteral("Connecting... Please wait while we check your battery and network.");
        const QString unable =
            QStringLiteral("Unable to connect.\nPlease check your internet or battery setup.");
        // One battery is stored, so index 1 is just past the end. The page then has no battery to
        // name, and the title says "Error".
        QTest::newRow("index out of range") << 1 << 200 << QByteArray() << "Battery - Error" << unable << "";
        // The server answers, with charge and voltage but no current. That is not enough for the
        // data view: the page keeps saying "Connecting..." past the connect wait, and the note
        // gives the reply's `last_update`.
        QTest::newRow("no current")
            << 0 << 200
            << QByteArray(
                   R"({"sensor":{"state_of_charge":50,"total_voltage":52},"last_update":"2024-05-01 09:00"})")
            << "Battery - B1" << connecting << "Not connected since 2024-05-01 09:00";
        QTest::newRow("failing") << 0 << 500 << QByteArray(R"({"error":"down"})") << "Battery - B1" << unable
                                 << "";
    }
    void bodyStates() {
        QFETCH(int, index);
        QFETCH(int, status);
        QFETCH(QByteArray, telemetry);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, note);
        Screen s;
        s.stub.status = status;
        s.stub.telemetry = telemetry;
        s.configure(0);
        s.open(index, 100ms);
        // Checked before the event loop runs again, so this is the state the page starts in.
        QCOMPARE(s.page->title(), QStringLiteral("Battery - Loading..."));
        QCOMPARE(s.shownBody()->objectName(), QStringLiteral("detailLoading"));
        QTRY_COMPARE(s.page->title(), title);
        // Without a battery no poll is expected, and polled() would use up its 10 seconds.
        if (index == 0)
            QVERIFY(s.polled());
        QTest::qWait(300); // past the shortened connect wait
        QCOMPARE(s.shownBody()->objectName(), QStringLiteral("detailMessage"));
        QCOMPARE(s.text("detailMessageText"), message);
        auto* noteLabel = s.page->findChild<QLabel*>(QStringLiteral("detailMessageNote"));
        // The note must be hidden when there is nothing to tell, not just be empty.
        QCOMPARE(noteLabel->isVisibleTo(s.page), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(noteLabel->text(), note);
    }

    // "Upgrade" says the firmware is current when nothing newer is offered; an offer marks the
    // item, and once an upgrade screen exists the bell and the button open it.
    void upgrade_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("withRoute");
        QTest::newRow("up to date") << QByteArray(R"({"version":"1.2.3"})") << false;
        QTest::newRow("offer, no upgrade screen") << QByteArray(R"({"version":"1.3.0"})") << false;
        QTest::newRow("offer, upgrade screen") << QByteArray(R"({"version":"1.3.0"})") << true;
    }
    void upgrade() {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, withRoute);
        Screen s;
        QList<UpgradeRequest> requests;
        // Registered before the page opens. Whether the route exists decides if the bell and the
        // button may be shown at all.
        if (withRoute)
            s.nav.registerRoute(route::upgrade, [&requests](const RouteArgs& args) {
                requests << args.upgrade;
                return new QLabel(QStringLiteral("upgrade"));
            });
        s.stub.manifest = manifest;
        s.stub.setReadings(R"("firmware_version":"1.2.3","latest_firmware_file":"fw-130.bin")");
        s.configure(0);
        s.open();
        s.stack.show();
        QVERIFY(s.polled());
        const bool offer = s.page->poller().firmwareUpdateAvailable();
        // Compares the poller's answer with the manifest of the row. If updates were never
        // detected, the checks below would compare false with false and prove little.
        QCOMPARE(offer, manifest.contains("1.3.0"));

        auto* item = s.page->findChild<DetailNavItem*>(QStringLiteral("navUpgrade"));
        QCOMPARE(item->hasBadge(), offer);
        // No routes are registered for these two items, and an item without a route is hidden.
        // "Upgrade" is an exception: it stays usable for its message.
        QVERIFY(!s.page->findChild<DetailNavItem*>(QStringLiteral("navStats"))->isVisibleTo(s.page));
        QVERIFY(!s.page->findChild<DetailNavItem*>(QStringLiteral("navAlerts"))->isVisibleTo(s.page));
        auto* bell = s.page->findChild<QToolButton*>(QStringLiteral("upgradeAction"));
        auto* button = s.page->findChild<QPushButton*>(QStringLiteral("upgradeFirmwareButton"));
        QCOMPARE(bell->isVisibleTo(s.page), offer && withRoute);
        QCOMPARE(button->isVisibleTo(s.page), offer && withRoute);

        // The click has a checked result in two rows: a message when the firmware is current, and
        // a new screen when there is an offer and a route.
        item->click();
        if (!offer) {
            auto* snack = s.stack.findChild<QLabel*>(QStringLiteral("snackBar"));
            QVERIFY(snack);
            QCOMPARE(snack->text(), QStringLiteral("Firmware is up to date"));
        }
        if (withRoute) {
            QTRY_COMPARE(requests.size(), 1);
            // Back to the detail page, so that the button is pressed on the screen on top.
            s.nav.pop();
            button->click();
            QTRY_COMPARE(requests.size(), 2);
            // The two ways in differ. The bar item sends the battery's code and locks the upgrade
            // to that battery; the button sends no code and leaves it unlocked.
            QCOMPARE(requests[0].uniqueCode, QStringLiteral("OSV1001"));
            QVERIFY(requests[0].lockedToBattery);
            QCOMPARE(requests[1].uniqueCode, QString());
            QVERIFY(!requests[1].lockedToBattery);
            for (const auto& r : requests) {
                // The values come from two sources: address and file name from the telemetry
                // reply, the version from the manifest.
                QCOMPARE(r.deviceIp, QStringLiteral("192.168.1.77"));
                QCOMPARE(r.firmwareVersion, QStringLiteral("1.3.0"));
                QCOMPARE(r.firmwareFile, QStringLiteral("fw-130.bin"));
            }
        }
    }

    // The home screen's keys work here too: F5 polls at once, Ctrl+, opens settings.
    void shortcuts() {
        Screen s;
        s.stub.setReadings({});
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        s.stack.show();
        // Qt delivers shortcuts only to the active window, so the test activates the stack and
        // waits for that before sending keys.
        s.stack.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.stack));
        // With a poll period of an hour, any growth beyond this count must come from F5.
        const int before = int(s.done->count());
        QTest::keyClick(&s.stack, Qt::Key_F5);
        QTRY_VERIFY(s.done->count() > before);
        QCOMPARE(s.nav.top(), s.page);
        QTest::keyClick(&s.stack, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(s.nav.routeNameOf(s.nav.top()), QStringLiteral("/settings"));
    }

    // The detail gauge shows the reading as it is, also beyond the scale.
    void gaugeBeyondScale() {
        // At a charge of 104 the text keeps the true number, while the needle stops at 100, the
        // end of the scale.
        Screen s;
        s.stub.telemetry = QByteArrayLiteral(
            R"({"sensor":{"state_of_charge":104,"total_voltage":52.8,"current":1.5,"power":79},"ts":"2024-05-01 10:11:12"})");
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        auto* gauge = s.page->findChild<RadialGauge*>(QStringLiteral("detailGauge"));
        QVERIFY(gauge);
        QCOMPARE(gauge->size(), QSize(250, 250));
        QCOMPARE(gauge->text(), QStringLiteral("104%"));
        QCOMPARE(gauge->needleValue(), 100.0);
    }

    // The battery is deleted in the settings screen opened from here: once that closes, the
    // screen no longer names it or offers its upgrade, and polls no more.
    void batteryDeletedWhileOpen_data() {
        // An empty list and text that cannot be parsed must end the same way: no battery at index
        // 0.
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("list emptied") << "[]";
        QTest::newRow("list unreadable") << "[{";
    }
    void batteryDeletedWhileOpen() {
        QFETCH(QString, storedAfter);
        Screen s;
        // The bell needs this route to appear. Without it the later check that the bell has gone
        // would pass from the start.
        s.nav.registerRoute(route::upgrade,
                            [](const RouteArgs&) { return new QLabel(QStringLiteral("upgrade")); });
        s.stub.manifest = QByteArrayLiteral(R"({"version":"1.3.0"})");
        s.stub.setReadings(R"("firmware_version":"1.2.3")");
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        QCOMPARE(s.page->title(), QStringLiteral("Battery - B1"));
        auto* bell = s.page->findChild<QToolButton*>(QStringLiteral("upgradeAction"));
        QVERIFY(bell);
        QTRY_VERIFY(bell->isVisibleTo(s.page));

        s.page->findChild<QToolButton*>(QStringLiteral("settingsAction"))->click();
        QTRY_COMPARE(s.nav.routeNameOf(s.nav.top()), QStringLiteral("/settings"));
        // The stored list changes while the detail page lies under the settings screen. The pop
        // that follows makes the page read it again.
        s.prefs->set(prefkeys::batteryConfigs, storedAfter);
        s.nav.pop();
        QTRY_COMPARE(s.page->title(), QStringLiteral("Battery - Error"));
        QVERIFY(!bell->isVisibleTo(s.page));
        // The timer has to stop as well; otherwise the page would go on asking for a battery that
        // no longer exists.
        QCOMPARE(s.page->poller().pollTimer()->isActive(), false);
        QCOMPARE(s.shownBody()->objectName(), QStringLiteral("detailMessage"));
    }

    // Settings closed: the screen reloads its battery and the grid voltage. Home goes back to
    // "/" by name; opened in place of the home screen, it builds a new one.
    // Every item of the bottom bar opens its own route for this battery, each with its own
    // arguments (the statistics page the grid voltage, the upgrade screen the module's firmware).
    void barItemsOpenTheirRoutes() {
        Screen s;
        QHash<QString, RouteArgs> opened;
        // Routes are taken from the same table that builds the bar, so an added item is covered
        // too. The lambda copies the route name because it runs long after the loop variable is
        // gone.
        for (const DetailBarItem& entry : detailBarItems())
            s.nav.registerRoute(entry.route, [&opened, route = entry.route](const RouteArgs& args) {
                opened.insert(route, args);
                return new QLabel(route);
            });
        s.prefs->set(prefkeys::gridVoltage, QStringLiteral("230"));
        s.stub.manifest = QByteArrayLiteral(R"({"version":"1.3.0"})");
        s.stub.setReadings(R"("firmware_version":"1.2.3")");
        s.configure(0);
        s.open();
        s.stack.show();
        QVERIFY(s.polled());
        // The upgrade arguments checked below take their version from the offer, so the offer must
        // be known before the items are clicked.
        QTRY_VERIFY(s.page->poller().firmwareUpdateAvailable());
        for (const DetailBarItem& entry : detailBarItems()) {
            auto* item = s.page->findChild<DetailNavItem*>(entry.objectName);
            QVERIFY2(item && item->isVisibleTo(s.page), qPrintable(entry.objectName));
            item->click();
            QTRY_COMPARE(s.nav.routeNameOf(s.nav.top()), entry.route);
            // Each opened screen is closed again, since the next item has to be clicked on the
            // detail page.
            s.nav.pop();
        }
        // The hash is keyed by route, so equal sizes mean that each item has a route of its own
        // and that all of them were opened.
        QCOMPARE(opened.size(), int(detailBarItems().size()));
        for (const RouteArgs& args : opened) {
            QCOMPARE(args.position, 0);
            QCOMPARE(args.uniqueCode, QStringLiteral("OSV1001"));
        }
        QCOMPARE(opened.value(route::statistics).gridVoltage, QStringLiteral("230"));
        QCOMPARE(opened.value(route::upgrade).upgrade.firmwareVersion, QStringLiteral("1.3.0"));
        QCOMPARE(opened.value(route::upgrade).upgrade.deviceIp, QStringLiteral("192.168.1.77"));
        QVERIFY(opened.value(route::upgrade).upgrade.lockedToBattery);
    }

    void navigation() {
        Screen s;
        s.stub.setReadings({});
        s.configure(0);
        s.open();
        QVERIFY(s.polled());
        QCOMPARE(s.text("label_grid"), QStringLiteral("Current Grid @ 0V"));
        s.page->findChild<QToolButton*>(QStringLiteral("settingsAction"))->click();
        QTRY_COMPARE(s.nav.routeNameOf(s.nav.top()), QStringLiteral("/settings"));
        // Changed while settings is on top. The page picks it up when settings closes and relabels
        // the grid row from 0V to 110V.
        s.prefs->set(prefkeys::gridVoltage, QStringLiteral("110"));
        s.nav.pop();
        QTRY_COMPARE(s.text("label_grid"), QStringLiteral("Current Grid @ 110V"));
        QCOMPARE(s.page->poller().pollTimer()->isActive(), true);

        // The bottom widget of the stack is the existing home screen. Home must return to this
        // same widget, not build another.
        QWidget* home = s.stack.widget(0);
        s.page->findChild<QToolButton*>(QStringLiteral("homeAction"))->click();
        QTRY_COMPARE(s.nav.depth(), 1);
        QCOMPARE(s.nav.top(), home);

        // In place of the home screen.
        bool closed = false;
        // The third argument opens the page in place of the current screen, so the depth stays 1.
        // The returned task finishes when the page closes, and `closed` records that.
        QCoro::connect(BatteryDetailPage::open(s.ctx, 0, true), &s.stack, [&closed] { closed = true; });
        QCOMPARE(s.nav.depth(), 1);
        auto* detail = qobject_cast<BatteryDetailPage*>(s.nav.top());
        QVERIFY(detail);
        // No "/" lies beneath this page, so Home has to create one. The last check confirms that
        // it is a different widget from the old home screen.
        detail->findChild<QToolButton*>(QStringLiteral("homeAction"))->click();
        QTRY_VERIFY(closed);
        QCOMPARE(s.nav.routeNameOf(s.nav.top()), QStringLiteral("/"));
        QVERIFY(s.nav.top() != home);
    }
};

// The test class is declared in a .cpp with Q_OBJECT, so its generated .moc has to be included
// after it or the slots would not link.
QTEST_MAIN(TestBatteryDetail)
#include "test_battery_detail.moc"

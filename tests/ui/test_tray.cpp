// The tray of a program that runs all day: the glyph it draws, its menu, and closing the
// window with and without a tray.
#include "app/ostreva_bms_monitor_app.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "services/fleet_poller.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/screen_fixture.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/tray/tray_controller.h"
#include "ui/tray/tray_glyph.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/resource_image.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

// Shared by the simulator's options and the program's seeded settings, so both ends of the
// connection use the same token.
const QString kToken = QStringLiteral("Tr4y_token");

// The simulator, started before the services that poll it.
struct TwoPacks {
    // Two packs, because the seeded batteries in Desktop take their unique codes from
    // deviceCode(0) and deviceCode(1).
    static sim::SimOptions options() {
        sim::SimOptions o;
        o.packs = 2;
        o.modules = false;
        o.token = kToken;
        return o;
    }
    sim::Simulator sim{options()};
    // Must stay below `sim`: members are initialised in declaration order, and this initialiser
    // calls start() on it. A failed start does not throw here, so a test that depends on polling
    // checks `started` itself.
    bool started = sim.start();
};

// The whole program against the simulator. TwoPacks is the first base because bases are built in
// order: the simulator must have been started before its address is read for the fixture's
// settings. Each test makes its own Desktop, so stored preferences and window state begin afresh.
struct Desktop : TwoPacks, testsupport::ServicesFixture {
    explicit Desktop(bool withBatteries = true)
        : ServicesFixture(
              {.settings = testsupport::settingsFor(sim.serverAddress(), kToken),
               .seed =
                   [&](PrefsStore& prefs) {
                       // The array order matters: Garage is position 0 and Shed position 1, and
                       // the tests compare configIndex() and the menu's order with these. Passing
                       // false leaves the key unwritten, which gives the menu without batteries.
                       // The two codes go in through one arg() call, so text inserted for %1 is
                       // not searched again for %2.
                       if (withBatteries)
                           prefs.set(
                               prefkeys::batteryConfigs,
                               QStringLiteral(
                                   R"([{"id":"a","uniqueCode":"%1","batteryId":"Garage","isSaved":true,"connectionMethod":0,"dnsUrl":"","dnsSaved":false},)"
                                   R"({"id":"b","uniqueCode":"%2","batteryId":"Shed","isSaved":true,"connectionMethod":0,"dnsUrl":"","dnsSaved":false}])")
                                   .arg(sim.deviceCode(0), sim.deviceCode(1)));
                   },
               .systemDark = false}) {
        // A short period lets a test see several poll cycles without long waits. The period and
        // the stored configuration are in place before the window is built on these services.
        app->fleetPoller().setPeriod(100ms);
        app->configStore().loadGlobalSettings();
        app->configStore().loadBatteryConfigs();
        // A static member, so the value stays at 0 for the rest of the process, not just for this
        // Desktop.
        OstrevaBMSMonitorApp::themeFadeMs = 0;
        root = std::make_unique<OstrevaBMSMonitorApp>(*app, theme);
    }
    // The window goes first because it was built on a reference to `app`. The wait then runs the
    // event loop for up to 5 seconds so that open requests can finish while the HTTP client and
    // the simulator still exist; the bases are destroyed only after this body. Running out of time
    // is ignored.
    ~Desktop() {
        root.reset();
        app.reset();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    // Matches the visible text exactly and returns the first hit, or null when there is none.
    // Callers trigger the result without a check, so the label must be in the menu at that moment.
    QAction* menuAction(const QString& text) const {
        for (QAction* a : root->tray()->menu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    QString topRoute() const { return root->navigator().routeNameOf(root->navigator().top()); }

    std::unique_ptr<OstrevaBMSMonitorApp> root;
};

// How much of the glyph's body, from the bottom, is painted in `rgb`.
double filledFraction(const QImage& image, QRgb rgb) {
    // Samples a single column of pixels and returns the share of its rows that have exactly the
    // colour `rgb`. Blended edge pixels do not match, and the outermost rows of the body are left
    // out, so the result only approximates the charge. The body is derived from the width alone.
    const QRectF body = tray::glyphBody(image.width());
    const int x = int(body.center().x()) - 2; // beside the charge mark's middle
    int painted = 0, rows = 0;
    for (int y = int(body.top()) + 1; y < int(body.bottom()) - 1; ++y, ++rows)
        painted += image.pixel(x, y) == rgb ? 1 : 0;
    // A body too small to leave any rows gives 0 instead of dividing by zero.
    return rows ? double(painted) / rows : 0;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestTray : public QObject {
    Q_OBJECT
private slots:
    // No row is charging, so the mark cannot disturb the sampled column; glyphMarksCharging covers
    // it. The rows take both fill colours, red at 15 and green at 55 and 100.
    void glyph_data() {
        QTest::addColumn<double>("soc");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<uint>("colour");
        QTest::newRow("15 %, below the reserve") << 15.0 << false << uint(tray::reserveRed);
        QTest::newRow("55 %") << 55.0 << false << uint(tray::chargeGreen);
        QTest::newRow("100 %") << 100.0 << false << uint(tray::chargeGreen);
    }
    void glyph() {
        QFETCH(double, soc);
        QFETCH(bool, charging);
        QFETCH(uint, colour);
        TrayStatus status;
        status.anyConnected = true;
        status.soc = soc;
        status.charging = charging;
        const QImage image = tray::drawGlyph(status, 64);
        QVERIFY(!image.isNull());
        // The tolerance allows for rounding to whole rows and for blended edges: at 55 % any
        // fraction strictly between 0.49 and 0.61 passes.
        QVERIFY2(std::abs(filledFraction(image, colour) - soc / 100.0) < 0.06,
                 qPrintable(QStringLiteral("filled %1").arg(filledFraction(image, colour))));
        // The fill must be one colour only. At 15 % the column may hold no green at all, and at 55
        // % no red.
        const QRgb other = colour == tray::reserveRed ? tray::chargeGreen : tray::reserveRed;
        QCOMPARE(filledFraction(image, other), 0.0);
    }

    void glyphMarksCharging() {
        TrayStatus status;
        status.anyConnected = true;
        status.soc = 55;
        // Counts only fully opaque pixels of exactly this yellow, so softened edges of the mark
        // are not included.
        auto yellow = [](const QImage& image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixel(x, y) == 0xffffd600 ? 1 : 0;
            return n;
        };
        // The same status is drawn twice with only `charging` changed, so the yellow can come from
        // nothing else. More than 40 of the 64 × 64 pixels must have it, which a few stray pixels
        // would not reach.
        QCOMPARE(yellow(tray::drawGlyph(status, 64)), 0);
        status.charging = true;
        QVERIFY(yellow(tray::drawGlyph(status, 64)) > 40);
    }

    void noBatteryConnectedDrawsNoGlyph() {
        TrayStatus status; // nothing connected
        QVERIFY(tray::drawGlyph(status, 64).isNull());
    }

    // The window icon, which the tray also shows while no battery is connected: read from the
    // resources at each size asked for; a missing file gives no icon rather than a blank one.
    void appIconFromResources() {
        const QIcon icon = resourceIcon(QStringLiteral(":/images/app_icon.png"));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
        for (int side : {16, 48, 256}) {
            const QImage image = icon.pixmap(QSize(side, side)).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            int drawn = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            // The right size alone could still be a transparent picture, so over a quarter of the
            // pixels must have some alpha: more than 64 at side 16, and more than 576 at side 48.
            QVERIFY2(drawn > side * side / 4, qPrintable(QString::number(side)));
        }
        QCOMPARE(icon.pixmap(QSize(512, 512)).size(), QSize(256, 256)); // never blown up
        QVERIFY(resourceIcon(QStringLiteral(":/images/no_such_icon.png")).isNull());
    }

    // With a tray, closing hides the window and the fleet loop goes on; the hint is given once.
    void closeWithTrayHides() {
        Desktop d;
        QVERIFY(d.started);
        d.root->show();
        d.root->startTray(true);
        // The tray's status is read only after a full poll cycle, since it depends on answers from
        // the simulator. The generous timeout is a limit, not a delay: wait() returns at the first
        // signal.
        QSignalSpy cycles(&d.app->fleetPoller(), &FleetPoller::cycleFinished);
        QVERIFY(cycles.wait(20000));
        QCOMPARE(d.root->tray()->status().anyConnected, true);
        QVERIFY(d.root->tray()->status().tooltip.contains(QStringLiteral("Garage: ")));

        QVERIFY(!d.app->configStore().trayHintShown());
        // close() returns false when the window refuses the close event, which here means it was
        // hidden instead. The hint flag is read before and after, so this close must be what sets
        // it.
        QVERIFY(!d.root->close());
        QVERIFY(!d.root->isVisible());
        QVERIFY(d.app->configStore().trayHintShown());
        // Counting from after the close proves that polling continues while the window is hidden;
        // cycles finished earlier do not satisfy the check.
        const int before = int(cycles.count());
        QTRY_VERIFY_WITH_TIMEOUT(cycles.count() > before, 20000);

        // "Show" brings it back.
        d.menuAction(QStringLiteral("Show"))->trigger();
        QVERIFY(d.root->isVisible());
    }

    void closeQuits_data() {
        // Each row removes one of the two conditions for hiding: the first has no tray although
        // the setting is on, the second has a tray but the setting is off.
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("keep");
        QTest::newRow("no tray") << false << true;
        QTest::newRow("tray, setting off") << true << false;
    }
    void closeQuits() {
        QFETCH(bool, tray);
        QFETCH(bool, keep);
        Desktop d;
        d.app->configStore().setKeepRunningInTray(keep);
        d.root->show();
        d.root->startTray(tray);
        QVERIFY(d.root->close()); // accepted: the program ends with its last window
        QVERIFY(!d.root->isVisible());
    }

    void menuOpensBatteriesAndSettings() {
        Desktop d;
        d.root->show();
        d.root->startTray(true);
        QStringList texts;
        for (QAction* a : d.root->tray()->menu()->actions())
            if (!a->isSeparator())
                texts << a->text();
        // Separators were skipped, so this fixes the order of the real entries: batteries in
        // configuration order between "Show" and the fixed entries.
        QCOMPARE(texts, (QStringList{"Show", "Garage", "Shed", "Settings", "Quit"}));

        // Starting from a hidden window makes the next trigger prove two things, that the window
        // returns and that the page opens.
        d.root->close(); // to the tray
        d.menuAction(QStringLiteral("Shed"))->trigger();
        QVERIFY(d.root->isVisible());
        QCOMPARE(d.topRoute(), QStringLiteral("/detail"));
        auto* detail = qobject_cast<BatteryDetailPage*>(d.root->navigator().top());
        QVERIFY(detail);
        // The route is the same for both batteries; only the index shows that Shed, the second
        // entry, was opened and not Garage.
        QCOMPARE(detail->poller().configIndex(), 1);

        d.menuAction(QStringLiteral("Settings"))->trigger();
        QCOMPARE(d.topRoute(), QStringLiteral("/settings"));
    }

    // With no battery configured the menu still shows the window and quits: a program started
    // hidden in the tray is never left without a way back.
    void menuWithoutBatteries() {
        // The window is never shown before the menu is used, as in a start straight to the tray.
        Desktop d(false);
        d.root->startTray(true);
        QStringList texts;
        for (QAction* a : d.root->tray()->menu()->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts, (QStringList{"Show", "Settings", "Quit"}));
        d.menuAction(QStringLiteral("Show"))->trigger();
        QVERIFY(d.root->isVisible());
    }

    // A click on an alert shows the window on that battery.
    void alertOpensItsBattery() {
        Desktop d;
        d.root->startTray(true);
        d.root->close();
        // Emitting the signal directly stands in for the click, so no real notification is needed.
        // Position 0 is Garage.
        emit d.app->alertOpened(0);
        QVERIFY(d.root->isVisible());
        auto* detail = qobject_cast<BatteryDetailPage*>(d.root->navigator().top());
        QVERIFY(detail);
        QCOMPARE(detail->poller().configIndex(), 0);
        // A position that no longer exists changes nothing.
        const int depth = d.root->navigator().depth();
        // Only positions 0 and 1 exist, so 7 must be ignored. An unchanged depth shows that no
        // page was pushed on top of Garage's.
        emit d.app->alertOpened(7);
        QCOMPARE(d.root->navigator().depth(), depth);
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestTray)
#include "test_tray.moc"

// The upgrade screen and its ways in (the settings panels "Remote Upgrade Check" and "Upgrade
// Firmware"), driven through their widgets against the stand-in server and modules.
#include "core/battery_config.h"
#include "integration/support/module_stub.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/firmware_uploader.h"
#include "services/fleet_poller.h"
#include "services/network_check.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/stub_server.h"
#include "ui/firmware/upgrade_page.h"
#include "ui/settings/settings_network_checks.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"
#include "unit/support/esp32_image.h"

#include <QComboBox>
#include <QHttpServerResponse>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <algorithm>

using namespace ostreva;

namespace {

// Upper limit in milliseconds for one wait. The waits return as soon as their signal or condition
// comes, so a large value costs time only when a test fails.
constexpr int kWait = 20000;

// Fixes all but what the tests vary. The code and the name may be empty: without a name the lists
// show the code, and without a code there is no module to ask about.
BatteryConfig config(const QString& id, const QString& code, const QString& name) {
    return BatteryConfig(id, code, name, true, ConnectionMethod::directServer, {}, false);
}

// The application's services over an in-memory preference store, a navigator with a stand-in
// home screen, talking to `server`.
struct Fixture : testsupport::ScreenFixture {
    // Static because it runs while the base class is being initialised, before the fixture's own
    // part exists. An empty `server` or `echo` stands for the simulator, so a test replaces just
    // the service it wants to bend; the access token is the simulator's in each case.
    static BuildSettings upgradeSettings(const sim::Simulator& sim, const QString& server,
                                         const QString& echo) {
        BuildSettings s = testsupport::settingsFor(server.isEmpty() ? sim.serverAddress() : server,
                                                   sim.accessToken(), buildSettings());
        s.echoServiceUrl = echo.isEmpty() ? sim.serverAddress() + QStringLiteral("/echo") : echo;
        return s;
    }
    // `echo`: the public-address echo service's address when it is not the simulator's.
    Fixture(sim::Simulator& sim, std::vector<BatteryConfig> configs, const QString& server = {},
            const QString& echo = {})
        : ScreenFixture({.settings = upgradeSettings(sim, server, echo), .systemDark = false}) {
        // The application's fleet loop is taken over and let go: it stops, so that the requests
        // the simulator serves are this screen's alone.
        QObject loop;
        // `loop` is a local object, so the poller has to be released before the constructor
        // returns and the object is gone.
        app->fleetPoller().hold(&loop);
        app->fleetPoller().release(&loop);
        // Without batteries nothing is saved at all, so the store stays as it was created.
        if (!configs.empty())
            app->configStore().saveConfigs(configs);
        stack.resize(520, 1000);
        // The bottom of the stack. The destructor pops down to depth 1 and so leaves this one in
        // place.
        nav.push(new QWidget, QStringLiteral("/"));
        // The settings screen opens the upgrade screen by its route, so without this registration
        // the tests that go through the settings panels would have nowhere to arrive.
        nav.registerRoute(route::upgrade,
                          [this](const RouteArgs& a) { return new UpgradePage(ctx, a.upgrade); });
        stack.show();
    }
    // The screens are popped first so that they start nothing new. Then up to 5 s are given for
    // requests under way to end while the HTTP client still exists, and before the next test
    // counts what the shared simulator serves.
    ~Fixture() {
        while (nav.depth() > 1)
            nav.pop();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    // Pushes the page directly, without the route, so that the caller gets the pointer. Popping
    // deletes the page, after which the pointer must not be used. The message bar is kept for a
    // minute, so that a slow run can still read it through snack().
    UpgradePage* openUpgrade(const UpgradeRequest& r) {
        auto* page = new UpgradePage(ctx, r);
        page->snackMs = 60000;
        nav.push(page, route::upgrade);
        return page;
    }
    // Returns once the page has loaded, since the panels and the home battery depend on the stored
    // batteries.
    SettingsPage* openSettings() {
        auto* page = new SettingsPage(ctx);
        nav.push(page, route::settings);
        (void)QTest::qWaitFor([page] { return page->isLoaded(); }, kWait);
        return page;
    }
    // Opens a settings panel by its title.
    static void expand(SettingsPage* page, const QString& title) {
        settle();
        const auto& shown = page->shownPanels();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i]->title() == title && !shown[i]->isExpanded())
                page->_onPanelHeaderTapped(int(i), true);
        settle();
    }
    // Empty when there is no message bar, so comparing with an empty string checks that no message
    // was shown.
    QString snack() const {
        auto* l = stack.findChild<QLabel*>(QStringLiteral("snackBar"));
        return l ? l->text() : QString();
    }
};

// A vendor server whose "/data.php" reports two different addresses.
struct AddressStub : testsupport::StubServer {
    AddressStub() {
        // The reply is the same for whatever battery is asked about. The upgrade screen takes
        // local_ip as the LAN address and ip_address as the public one, as methodChoosesTheAddress
        // shows.
        server.route(QStringLiteral("/data.php"), [] {
            return QHttpServerResponse(
                QByteArrayLiteral("application/json"),
                QByteArrayLiteral(R"({"local_ip":"192.168.1.40","ip_address":"203.0.113.9"})"));
        });
    }
};

// An echo service whose reply is valid JSON with an "ip" of 3.5 MB.
struct HugeEcho : testsupport::StubServer {
    HugeEcho() {
        // The handler reads `body` through `this`, so the object has to stay where it was built
        // while the server runs.
        server.route(QStringLiteral("/echo"),
                     [this] { return QHttpServerResponse(QByteArrayLiteral("application/json"), body); });
    }
    QString echoUrl() const { return address() + QStringLiteral("/echo"); }
    // 7 bytes in front, 3,500,000 digits and 2 bytes at the end: 3,500,009 bytes that still parse
    // as JSON. The size alone is out of the ordinary, so a parse error cannot hide what the test
    // is after.
    QByteArray body = "{\"ip\":\"" + QByteArray(3500000, '7') + "\"}";
};

// A vendor server that reports no address and serves "/ota/fw.bin" with these bytes.
struct ImageServer : testsupport::StubServer {
    explicit ImageServer(QByteArray image) : bytes(std::move(image)) {
        // An empty object is a valid answer without addresses, so the tests type the module's
        // address into the field themselves.
        server.route(QStringLiteral("/data.php"), [] {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArrayLiteral("{}"));
        });
        server.route(QStringLiteral("/ota/fw.bin"), [this] {
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), bytes);
        });
    }
    QByteArray bytes;
};

// Finds a widget by type and object name at any depth, and gives null when either does not match.
// The callers use the result directly, so a name changed on the page has to change here too.
template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

} // namespace

// One simulator with three packs serves the whole class, since starting it once is enough. What
// could leak from test to test is kept apart: init() clears the faults, and each test builds its
// own Fixture with fresh services and an in-memory store. What the simulator has recorded, such as
// uploads, does carry over.
class TestUpgradePage : public QObject {
    Q_OBJECT
    std::unique_ptr<sim::Simulator> m_sim;

private slots:
    void initTestCase() {
        // The member is static and so holds for each panel in this process. Without animation a
        // panel has its final size at once, and clicks at fixed places on its header hit what they
        // should.
        ExpandablePanel::animationMs = 0;
        sim::SimOptions o;
        // The tests address packs by index up to 2, so three are needed.
        o.packs = 3;
        o.realTime = false;
        m_sim = std::make_unique<sim::Simulator>(o);
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }
    // QtTest calls this before each test and each data row, so a fault set by one row does not
    // reach the next. A test sets its own faults after it.
    void init() { m_sim->clearFaults(); }

    // The whole flow for a battery the caller named: its module's address from the server, the
    // default port from an empty port field, progress while busy, and the module's verdict.
    void upgradeOfANamedBattery() {
        Fixture f(*m_sim, {});
        UpgradeRequest r;
        r.firmwareVersion = m_sim->latestFirmwareVersion();
        r.firmwareFile = m_sim->latestFirmwareFile();
        r.uniqueCode = m_sim->deviceCode(0);
        UpgradePage* page = f.openUpgrade(r);
        QSignalSpy ips(page, &UpgradePage::deviceIpsFetched);
        // wait() returns true only for a signal that arrives during the wait, so one already
        // recorded has to be looked for first. The other tests open the page in the same way.
        QVERIFY(ips.count() > 0 || ips.wait(kWait));
        QCOMPARE(page->addressText(), m_sim->moduleHost(0));
        QCOMPARE(child<QLabel>(page, "upgradeDeviceCode")->text(), m_sim->deviceCode(0));
        QVERIFY(!child<QComboBox>(page, "upgradeBatteryList")->isVisible());
        QCOMPARE(child<QLabel>(page, "upgradeVersion")->text(), QStringLiteral("Version 1.5.0"));
        QCOMPARE(child<QLabel>(page, "upgradeLocalIp")->text(),
                 QStringLiteral("Local IP:   ") + m_sim->moduleHost(0));

        // An empty port is not an error; the upgrade goes to the default port, and the simulator's
        // module has to be listening there for the test to pass.
        child<QLineEdit>(page, "upgradePort")->setText(QString());
        auto* start = child<QPushButton>(page, "startUpgradeButton");
        QSignalSpy finished(page, &UpgradePage::upgradeFinished);
        QTest::mouseClick(start, Qt::LeftButton);
        // Read straight after the click, before the event loop has brought any reply: the page has
        // to lock itself at once, so that a second click cannot start a second upload.
        QVERIFY(page->isBusy());
        QCOMPARE(start->text(), QStringLiteral("Updating…"));
        QVERIFY(!start->isEnabled());
        QVERIFY(child<QWidget>(page, "upgradeProgressBox")->isVisible());
        QCOMPARE(child<QLabel>(page, "upgradeProgressText")->text(), QStringLiteral("Downloading… 0%"));

        QVERIFY(finished.wait(kWait));
        QCOMPARE(page->lastMessage(), QStringLiteral("Upgrade succeeded!"));
        QCOMPARE(f.snack(), QStringLiteral("Upgrade succeeded!"));
        // The progress stays at 100 after the end, while the box that shows it is hidden.
        QCOMPARE(page->progress(), 100.0);
        QVERIFY(!page->isBusy());
        QCOMPARE(start->text(), QStringLiteral("Start Upgrade"));
        QVERIFY(start->isEnabled());
        QVERIFY(!child<QWidget>(page, "upgradeProgressBox")->isVisible());
        // The message is checked against what the module received. The last upload is taken
        // because the shared simulator may hold earlier ones.
        const auto uploads = m_sim->otaUploads(0);
        QVERIFY(!uploads.isEmpty() && uploads.last().complete);
    }

    void moduleRefusalIsShown() {
        Fixture f(*m_sim, {});
        // The fault is set by the battery's code and so concerns this one module; the server still
        // hands out the address and the image as usual.
        m_sim->setFault(m_sim->deviceCode(1), sim::Fault{sim::FaultKind::OtaNot200});
        UpgradeRequest r;
        r.firmwareFile = m_sim->latestFirmwareFile();
        r.uniqueCode = m_sim->deviceCode(1);
        UpgradePage* page = f.openUpgrade(r);
        QSignalSpy ips(page, &UpgradePage::deviceIpsFetched);
        QVERIFY(ips.count() > 0 || ips.wait(kWait));
        QSignalSpy finished(page, &UpgradePage::upgradeFinished);
        QTest::mouseClick(child<QPushButton>(page, "startUpgradeButton"), Qt::LeftButton);
        QVERIFY(finished.wait(kWait));
        // The message is the first line of the module's reply, cut at the line feed, so the
        // carriage return in front of it stays at the end.
        QCOMPARE(page->lastMessage(),
                 QStringLiteral("Module responded: HTTP/1.1 500 Internal Server Error\r"));
    }

    // Switching the method offers the other address; the note names the LAN address.
    void methodChoosesTheAddress() {
        AddressStub stub;
        Fixture f(*m_sim, {}, stub.address());
        UpgradeRequest r;
        // Deliberately not what the server reports, so that the two can be told apart: the radio
        // button names the address the caller gave, while the field takes the server's.
        r.deviceIp = QStringLiteral("10.0.0.7");
        r.uniqueCode = QStringLiteral("OSV1001");
        UpgradePage* page = f.openUpgrade(r);
        QSignalSpy ips(page, &UpgradePage::deviceIpsFetched);
        QVERIFY(ips.count() > 0 || ips.wait(kWait));
        auto* remote = child<QRadioButton>(page, "upgradeRemoteMode");
        auto* local = child<QRadioButton>(page, "upgradeLocalMode");
        QCOMPARE(local->text(), QStringLiteral("Local (same Wi-Fi) — 10.0.0.7"));
        QCOMPARE(page->addressText(), QStringLiteral("192.168.1.40"));
        QCOMPARE(child<QLabel>(page, "upgradePublicIp")->text(), QStringLiteral("Public IP:  203.0.113.9"));
        QVERIFY(!child<QLabel>(page, "upgradeRemoteNote")->isVisible());
        // A radio button reacts only over its circle and text, and a stretched one is wider than
        // that, so its centre may be dead space. The point 8 from the left is on the circle, at
        // half height.
        QTest::mouseClick(remote, Qt::LeftButton, {}, QPoint(8, remote->height() / 2));
        QCOMPARE(page->mode(), UpgradeMode::remote);
        QCOMPARE(page->addressText(), QStringLiteral("203.0.113.9"));
        QVERIFY(child<QLabel>(page, "upgradeRemoteNote")->isVisible());
        // The module is reached from outside through a port forwarded on the router, so the note
        // has to give the LAN address as the target even though the field now holds the public
        // one.
        QVERIFY(child<QLabel>(page, "upgradeRemoteNote")
                    ->text()
                    .contains(QStringLiteral("to 192.168.1.40:7000.")));
        QTest::mouseClick(local, Qt::LeftButton, {}, QPoint(8, local->height() / 2));
        QCOMPARE(page->addressText(), QStringLiteral("192.168.1.40"));
    }

    // Each row has one bad input beside a good one, so the message shows which check refused it.
    // Spaces count as no address, and 70000 is above the highest port, 65535.
    void inputsThatStartNothing_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("spaces only") << "   "
                                     << "7000"
                                     << "Enter a valid host/IP";
        QTest::newRow("port out of range") << "127.0.0.1"
                                           << "70000"
                                           << "Enter a valid port (1–65535)";
    }
    void inputsThatStartNothing() {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, message);
        Fixture f(*m_sim, {});
        UpgradeRequest r;
        r.uniqueCode = m_sim->deviceCode(0);
        UpgradePage* page = f.openUpgrade(r);
        QSignalSpy ips(page, &UpgradePage::deviceIpsFetched);
        QVERIFY(ips.count() > 0 || ips.wait(kWait));
        // Filled in after the addresses have arrived, because the page writes the fetched address
        // into this field and would replace what was typed.
        child<QLineEdit>(page, "upgradeAddress")->setText(address);
        child<QLineEdit>(page, "upgradePort")->setText(port);
        QTest::mouseClick(child<QPushButton>(page, "startUpgradeButton"), Qt::LeftButton);
        // Compared without waiting: bad input is refused within the click, before any request.
        QCOMPARE(page->lastMessage(), message);
        QVERIFY(!page->isBusy());
    }

    // Why an image was refused, and a module's reply line, show as typed: markup in the reply
    // stays text. A refused image never reaches the module.
    void refusalsShowAsTyped_data() {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // The length is given because the data contains zero bytes; without it the array would end
        // at the first of them.
        QByteArray esp8266("\xE9\x01\x02\x20\x04\x00\x10\x40\x00\x00\x10\x40\x2C\x1A\x00\x00", 16);
        // Each part is built from a count, so zero bytes are kept here too. 0x1A2C is 6700, so
        // with the 16 bytes above, three zeros and the last byte the image is 6720 bytes long.
        esp8266 += QByteArray(0x1A2C, '\x11') + QByteArray(3, '\0') + QByteArray(1, '\xEF');
        QTest::newRow("ESP8266 image")
            << esp8266 << QByteArray()
            << "Download failed: the image is for chip id 0x1a2c, not a chip of the ESP32 family";
        // This image has to pass the checks, since otherwise the module would not be contacted and
        // its reply would not be seen.
        QTest::newRow("reply with markup")
            << testsupport::Esp32Image().build()
            << QByteArray("HTTP/1.1 500 <b>Flash</b> <font color=red size=7>error</font>\r\n\r\n")
            << "Module responded: HTTP/1.1 500 <b>Flash</b> <font color=red size=7>error</font>\r";
    }
    void refusalsShowAsTyped() {
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        ImageServer server(image);
        testsupport::ModuleStub module(reply);
        QVERIFY(server.port && module.isListening());
        Fixture f(*m_sim, {}, server.address());
        UpgradeRequest r;
        r.deviceIp = QStringLiteral("127.0.0.1");
        r.firmwareFile = QStringLiteral("fw.bin");
        r.uniqueCode = QStringLiteral("OSV1001");
        UpgradePage* page = f.openUpgrade(r);
        QSignalSpy ips(page, &UpgradePage::deviceIpsFetched);
        QVERIFY(ips.count() > 0 || ips.wait(kWait));
        child<QLineEdit>(page, "upgradeAddress")->setText(QStringLiteral("127.0.0.1"));
        // The stub listens on a port known only at run time, so the default port cannot be used
        // here.
        child<QLineEdit>(page, "upgradePort")->setText(QString::number(module.serverPort()));
        QSignalSpy finished(page, &UpgradePage::upgradeFinished);
        QTest::mouseClick(child<QPushButton>(page, "startUpgradeButton"), Qt::LeftButton);
        QVERIFY(finished.wait(kWait));
        QCOMPARE(page->lastMessage(), message);
        auto* snack = f.stack.findChild<QLabel*>(QStringLiteral("snackBar"));
        QVERIFY(snack);
        QCOMPARE(snack->text(), message);
        // text() gives back the markup in any format; only the plain format makes the bar draw the
        // tags as characters instead of obeying them.
        QCOMPARE(snack->textFormat(), Qt::PlainText);
        // The empty reply marks the row whose image is refused. There the module must see no
        // connection at all, while the good image makes exactly one.
        QCOMPARE(module.connections, reply.isEmpty() ? 0 : 1);
    }

    // Without a code from the caller: the stored batteries to pick from, or a request to pick one.
    void batteryPicker() {
        // The first battery has a name and the second has none, so the list shows both kinds of
        // entry.
        Fixture f(*m_sim, {config(QStringLiteral("a"), m_sim->deviceCode(1), QStringLiteral("Cabin")),
                           config(QStringLiteral("b"), m_sim->deviceCode(2), QString())});
        UpgradeRequest r;
        r.firmwareFile = m_sim->latestFirmwareFile();
        UpgradePage* page = f.openUpgrade(r);
        QSignalSpy ips(page, &UpgradePage::deviceIpsFetched);
        QVERIFY(ips.count() > 0 || ips.wait(kWait));
        auto* list = child<QComboBox>(page, "upgradeBatteryList");
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("Cabin"));
        QCOMPARE(list->itemText(1), m_sim->deviceCode(2)); // no name: the code
        // The first stored battery is chosen without a click, and its module's address is looked
        // up as if the user had picked it.
        QCOMPARE(page->selectedCode(), std::optional<QString>(m_sim->deviceCode(1)));
        QCOMPARE(page->addressText(), m_sim->moduleHost(1));
        page->_selectBattery(m_sim->deviceCode(2));
        // Here a new signal is needed: the count already includes the first lookup, so testing it
        // would pass before the second battery's address is there.
        QVERIFY(ips.wait(kWait));
        QCOMPARE(page->addressText(), m_sim->moduleHost(2));
        QCOMPARE(list->currentIndex(), 1);
    }

    void noBatteryToPick() {
        Fixture f(*m_sim, {});
        UpgradePage* page = f.openUpgrade(UpgradeRequest{QStringLiteral("127.0.0.1"), {}, {}, {}, false});
        // Polls the loading state and not deviceIpsFetched, because without a battery there is no
        // module address to wait for.
        QVERIFY(QTest::qWaitFor([page] { return !page->isLoading(); }, kWait));
        QTest::mouseClick(child<QPushButton>(page, "startUpgradeButton"), Qt::LeftButton);
        // The request carries an address, yet that is not enough: without a battery the upgrade is
        // refused at the click.
        QCOMPARE(page->lastMessage(), QStringLiteral("Select a battery first"));
        QVERIFY(!page->isBusy());
    }

    // A screen closed while the module is silent shows nothing afterwards.
    void closedScreenShowsNothing() {
        Fixture f(*m_sim, {});
        // The module takes the whole image and then gives no verdict, which leaves the page
        // waiting for as long as the test needs.
        m_sim->setFault(m_sim->deviceCode(0), sim::Fault{sim::FaultKind::OtaHang});
        UpgradeRequest r;
        r.firmwareFile = m_sim->latestFirmwareFile();
        r.uniqueCode = m_sim->deviceCode(0);
        // A QPointer, so that the test can see the page being deleted without touching freed
        // memory.
        QPointer<UpgradePage> page = f.openUpgrade(r);
        QSignalSpy ips(page, &UpgradePage::deviceIpsFetched);
        QVERIFY(ips.count() > 0 || ips.wait(kWait));
        QTest::mouseClick(child<QPushButton>(page, "startUpgradeButton"), Qt::LeftButton);
        // At 100 the image has been sent and only the module's answer is outstanding, the state in
        // which the screen is to be closed.
        QVERIFY(QTest::qWaitFor([&] { return page->progress() == 100.0; }, kWait));
        f.nav.pop();
        Fixture::settle();
        // Popping deletes the page through the event loop, so events are processed before this
        // check.
        QVERIFY(!page);
        // Time for a late result to turn up and wrongly show a message on the screen below.
        QTest::qWait(100);
        QVERIFY(f.snack().isEmpty());
    }

    // --- the settings panels ---

    void remoteCheck_data() {
        // HOST0 and HOST1 in the rows below are placeholders; remoteCheck puts the addresses of
        // the first and second module in their place.
        QTest::addColumn<int>("pack"); // -1: a battery without a code
        QTest::addColumn<bool>("echoFails");
        QTest::addColumn<QString>("publicText");
        QTest::addColumn<QString>("moduleText");
        QTest::addColumn<QString>("verdict");
        const QString ok = QStringLiteral("✅ Congratulations – remote firmware upgrade is possible.");
        const QString nat =
            QStringLiteral("⚠️ Your module is behind NAT. Upgrades only work on the same LAN.");
        const QString unknown = QStringLiteral(
            "Could not verify module IP. Ensure the module reported data and you’re on the same network.");
        // The echo service shows the first pack's network.
        QTest::newRow("home module on this network") << 0 << false << "HOST0"
                                                     << "HOST0" << ok;
        QTest::newRow("home module elsewhere") << 1 << false << "HOST0"
                                               << "HOST1" << nat;
        QTest::newRow("no code: no module request") << -1 << false << "HOST0"
                                                    << "" << unknown;
        // The error text takes the place of the public address. It equals no module address, so
        // the verdict is the same as for a module behind NAT.
        QTest::newRow("echo answers 503") << 0 << true << "Error 503"
                                          << "HOST0" << nat;
    }
    void remoteCheck() {
        QFETCH(int, pack);
        QFETCH(bool, echoFails);
        QFETCH(QString, publicText);
        QFETCH(QString, moduleText);
        QFETCH(QString, verdict);
        publicText.replace(QStringLiteral("HOST0"), m_sim->moduleHost(0));
        // A row without a module address has no placeholder, so its text stays empty.
        moduleText.replace(QStringLiteral("HOST0"), m_sim->moduleHost(0))
            .replace(QStringLiteral("HOST1"), m_sim->moduleHost(1));
        if (echoFails) {
            sim::Fault fault{sim::FaultKind::Status};
            fault.status = 503;
            m_sim->setFault(QStringLiteral("/echo"), fault);
        }
        // Exactly one battery: it is the home battery, so the check is available at once.
        Fixture f(*m_sim, {config(QStringLiteral("h"), pack < 0 ? QString() : m_sim->deviceCode(pack),
                                  QStringLiteral("Home"))});
        SettingsPage* page = f.openSettings();
        QCOMPARE(page->homeBatteryId(), QStringLiteral("h"));
        Fixture::expand(page, QStringLiteral("Remote Upgrade Check"));
        QCOMPARE(child<QLabel>(page, "homeBatteryLine")->text(), QStringLiteral("<b>Home battery: </b>Home"));
        auto* button = child<QPushButton>(page, "checkMyIpButton");
        QVERIFY(button->isEnabled());
        auto& checks = SettingsNetworkChecks::of(*page);
        QSignalSpy done(&checks, &SettingsNetworkChecks::checkFinished);
        // Connected after the settings page has loaded, so the page's own start-up requests are
        // not counted.
        QSignalSpy served(m_sim.get(), &sim::Simulator::requestServed);
        QTest::mouseClick(button, Qt::LeftButton);
        // The button has to be locked within the click, so that a second check cannot start while
        // the first one runs.
        QVERIFY(checks.isChecking());
        QVERIFY(!button->isEnabled());
        QVERIFY(done.wait(kWait));
        QCOMPARE(checks.publicAddressText(), publicText);
        QCOMPARE(checks.moduleAddressText(), moduleText);
        QCOMPARE(child<QLabel>(page, "natResult")->text(), verdict);
        // Each entry of the spy holds one signal's arguments, with the path at index 1. The count
        // is reliable because the Fixture has stopped the fleet loop, which would otherwise ask
        // for battery data of its own.
        const auto lookups = std::count_if(served.begin(), served.end(), [](const QList<QVariant>& a) {
            return a.at(1).toString() == "/data.php";
        });
        QCOMPARE(int(lookups), pack < 0 ? 0 : 1); // a battery without a code is not asked about
        QCOMPARE(child<QLabel>(page, "publicIpValue")->text(), publicText);
        // With no module address the value's label is hidden, not shown empty.
        QCOMPARE(child<QLabel>(page, "moduleIpValue")->isVisible(), !moduleText.isEmpty());
        QVERIFY(button->isEnabled());
    }

    // A 3.5 MB address from the echo service shows cut, is logged cut and is not offered to
    // the upgrade screen as the module's address.
    void hugeEchoReplyIsCut() {
        HugeEcho echo;
        Fixture f(*m_sim, {config(QStringLiteral("h"), m_sim->deviceCode(0), QStringLiteral("Home"))}, {},
                  echo.echoUrl());
        SettingsPage* page = f.openSettings();
        Fixture::expand(page, QStringLiteral("Remote Upgrade Check"));
        auto& checks = SettingsNetworkChecks::of(*page);
        QSignalSpy done(&checks, &SettingsNetworkChecks::checkFinished);
        // Started just before the click, so that the lines collected belong to the check.
        auto capture = std::make_unique<LogCapture>();
        QTest::mouseClick(child<QPushButton>(page, "checkMyIpButton"), Qt::LeftButton);
        // The outcome is kept and tested only after the capture has ended. A QVERIFY in between
        // could leave the test while the log is still being diverted; the lines are copied first
        // because they are read further down.
        const bool finished = done.wait(kWait);
        const QStringList log = LogCapture::lines();
        capture.reset();
        QVERIFY(finished);

        // 63 digits and the ellipsis, so 64 characters remain of 3,500,000.
        const QString cut = QString(63, QLatin1Char('7')) + QChar(0x2026);
        QCOMPARE(checks.publicAddressText(), cut);
        auto* shown = child<QLabel>(page, "publicIpValue");
        QCOMPARE(shown->text(), cut);
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        // The cut text equals no module address, so the check ends with the NAT verdict and not
        // with an error.
        QCOMPARE(child<QLabel>(page, "natResult")->text(),
                 QStringLiteral("⚠️ Your module is behind NAT. Upgrades only work on the same LAN."));
        // The line has to be there, with the start of the body in it: a log that left the reply
        // out altogether would also be short, but of no use.
        const auto response = std::find_if(log.begin(), log.end(), [](const QString& l) {
            return l.startsWith(
                QLatin1String("SettingsPage _fetchPublicIP response. Status: 200, Body: {\"ip\":\"777"));
        });
        QVERIFY2(response != log.end(), qPrintable(log.join(u'\n').left(2000)));
        QVERIFY2(response->size() < 400, qPrintable(QString::number(response->size())));
        // The other lines are held to the same limit, so the reply cannot get into the log by
        // another way. The failure text is cut as well, or it would print the megabytes itself.
        for (const QString& line : std::as_const(log))
            QVERIFY2(line.size() < 400, qPrintable(line.left(200)));

        QSignalSpy entered(&checks, &SettingsNetworkChecks::navigationFinished);
        checks._navigateToUpgradePage();
        QVERIFY(entered.wait(kWait));
        auto* upgrade = qobject_cast<UpgradePage*>(f.nav.top());
        QVERIFY(upgrade);
        // The request carries no address rather than the cut one, which would look like something
        // to connect to.
        QCOMPARE(upgrade->request().deviceIp, QString());
    }

    void homeBatteryIsPicked() {
        // With two batteries neither becomes the home battery by itself, unlike in remoteCheck,
        // where the only one does.
        Fixture f(*m_sim, {config(QStringLiteral("a"), m_sim->deviceCode(0), QStringLiteral("Garage")),
                           config(QStringLiteral("b"), m_sim->deviceCode(1), QString())});
        SettingsPage* page = f.openSettings();
        Fixture::expand(page, QStringLiteral("Remote Upgrade Check"));
        auto* list = child<QComboBox>(page, "homeBatteryList");
        QVERIFY(list->isVisible());
        QCOMPARE(list->itemText(1), m_sim->deviceCode(1));
        QVERIFY(!child<QPushButton>(page, "checkMyIpButton")->isEnabled()); // no home battery yet
        page->_setHomeBatteryId(QStringLiteral("b"));
        // The widgets are looked up afresh, so this holds even if choosing a battery rebuilds the
        // panel's content.
        QCOMPARE(child<QComboBox>(page, "homeBatteryList")->currentIndex(), 1);
        QVERIFY(child<QPushButton>(page, "checkMyIpButton")->isEnabled());
    }

    // "Go to Upgrade" and the panel title open the upgrade screen with the manifest's release
    // and no battery; before any check the address is empty.
    void upgradeEntryOpensTheScreen() {
        Fixture f(*m_sim, {config(QStringLiteral("a"), m_sim->deviceCode(0), QStringLiteral("Garage"))});
        SettingsPage* page = f.openSettings();
        auto& checks = SettingsNetworkChecks::of(*page);
        QSignalSpy done(&checks, &SettingsNetworkChecks::navigationFinished);
        ExpandablePanel* panel = page->panelByTitle(QStringLiteral("Upgrade Firmware"));
        QWidget* header = panel->findChild<QWidget*>(QStringLiteral("panelHeader"));
        Fixture::settle();
        // The header has two areas: 80 from the left is on the title, which navigates, while 24
        // from the right edge, used further down, is on the arrow, which expands.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(80, header->height() / 2));
        QVERIFY(done.wait(kWait));
        // A click on the title must not expand the panel as well, or the user would come back to a
        // changed settings page.
        QVERIFY(!panel->isExpanded());
        auto* upgrade = qobject_cast<UpgradePage*>(f.nav.top());
        QVERIFY(upgrade);
        QCOMPARE(upgrade->request().deviceIp, QString());
        // The version and the file come from the manifest, which is fetched before the screen
        // opens; that is why the test waits for navigationFinished.
        QCOMPARE(upgrade->request().firmwareVersion, m_sim->latestFirmwareVersion());
        QCOMPARE(upgrade->request().firmwareFile, m_sim->latestFirmwareFile());
        QCOMPARE(upgrade->request().uniqueCode, QString());
        f.nav.pop();

        // The arrow expands the panel instead.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 24, header->height() / 2));
        QVERIFY(panel->isExpanded());
        QTest::mouseClick(child<QPushButton>(page, "goToUpgradeButton"), Qt::LeftButton);
        // The spy still holds the first navigation, so the test waits for a new signal and does
        // not look at the count.
        QVERIFY(done.wait(kWait));
        QVERIFY(qobject_cast<UpgradePage*>(f.nav.top()));
    }

    // The fault kind travels as an int and is cast back in the test, so the enum needs no metatype
    // declaration here. The empty text of the last row means that a malformed manifest shows no
    // message.
    void upgradeEntryFailures_data() {
        QTest::addColumn<int>("faultKind");
        QTest::addColumn<QString>("snack");
        QTest::newRow("status 500") << int(sim::FaultKind::Status) << "Error 500 fetching manifest";
        QTest::newRow("no reply in time") << int(sim::FaultKind::Late) << "Cannot reach OTA server";
        QTest::newRow("malformed manifest") << int(sim::FaultKind::BrokenJson) << "";
    }
    void upgradeEntryFailures() {
        QFETCH(int, faultKind);
        QFETCH(QString, snack);
        sim::Fault fault{sim::FaultKind(faultKind)};
        m_sim->setFault(QStringLiteral("/ota/manifest.json"), fault);
        Fixture f(*m_sim, {});
        SettingsPage* page = f.openSettings();
        auto& checks = SettingsNetworkChecks::of(*page);
        // Shortens the wait for the manifest, so that the row with the late reply ends after 300
        // ms. It has to be set before the navigation starts.
        checks.networkCheck().manifestDeadline = std::chrono::milliseconds(300);
        QSignalSpy done(&checks, &SettingsNetworkChecks::navigationFinished);
        checks._navigateToUpgradePage();
        // navigationFinished is sent for a failed attempt too, so it says only that the attempt is
        // over; the top of the stack below tells whether a screen was opened.
        QVERIFY(done.wait(kWait));
        QCOMPARE(f.snack(), snack);
        QCOMPARE(f.nav.top(), page);
    }
};

QTEST_MAIN(TestUpgradePage)
#include "test_upgrade_page.moc"

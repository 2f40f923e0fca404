// The Wi-Fi setup screen driven through its real widgets against the simulator's module in
// access-point mode on loopback, with the interface listing replaced.
#include "core/wifi_rules.h"
#include "integration/support/redirecting_server.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/network_info.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "services/wifi_provisioner.h"
#include "simulator.h"
#include "support/screen_fixture.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"
#include "ui/wifi/wifi_setup_page.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace ostreva;

namespace {

// Every host any HTTP client of this test process asked for.
QStringList& contactedHosts() {
    // The list is a function-local static, so it exists from first use to the end of the process.
    // The observer set in initTestCase appends to it across all the tests, and cleanupTestCase
    // reads it once at the end.
    static QStringList hosts;
    return hosts;
}

// An interface listing the test sets.
class FakeNetworkInfo : public NetworkInfo {
public:
    // Returns whatever the public list holds at that moment, so a test can change the listing
    // silently by editing addresses, or with a notification by calling join().
    QList<wifirules::InterfaceAddress> interfaceAddresses() const override { return addresses; }
    // Nothing is really watched here. The only change notices come from join().
    bool watchConnectivity() override { return true; }
    // As the platform reports a change of network.
    void join(const QString& address) {
        // The whole listing is replaced before the signal goes out, so a slot that reads it during
        // the emit already sees the new network. The loopback and fe80:: entries stay beside the
        // joined address, so detection has to find a match among unrelated interfaces.
        addresses = {{QStringLiteral("127.0.0.1"), true, false},
                     {QStringLiteral("fe80::1"), false, true},
                     {address, false, false}};
        emit connectivityChanged();
    }
    // Loopback alone matches no access-point prefix, so a freshly opened screen settles on the
    // not-connected view until a test joins a network.
    QList<wifirules::InterfaceAddress> addresses{{QStringLiteral("127.0.0.1"), true, false}};
};

sim::SimOptions apOnly() {
    sim::SimOptions o;
    o.packs = 1;
    o.modules = false;
    o.accessPoint = true;
    o.accessPointAddress = QHostAddress::LocalHost;
    return o;
}

// The module is the simulator's access point unless a test names another server.
BuildSettings settingsFor(const sim::Simulator& sim, const QString& module = {}) {
    // Starts from the program's own build settings and overrides only where the module is and
    // which address prefix means its network.
    BuildSettings s = buildSettings();
    s.accessPointModule = module.isEmpty() ? sim.accessPointAddress() : module;
    s.accessPointPrefix = QStringLiteral("192.168.4.");
    return s;
}

// The simulated module, started before the screen that talks to it.
struct AccessPointModule {
    // Initialised before started, which calls start() on it. Both are ready once this base is
    // constructed, before anything that reads the simulator's address.
    sim::Simulator sim{apOnly()};
    bool started = sim.start();
};

// A Wi-Fi setup screen on top of a stand-in home screen, talking to the simulated module.
struct Fixture : AccessPointModule, testsupport::ScreenFixture {
    // The order of the base classes matters: AccessPointModule comes first, so the simulator is
    // running when settingsFor() reads its address for ScreenFixture. Destruction goes the other
    // way, so the screen and its HTTP client are gone before the simulator. An empty moduleAddress
    // selects the simulator.
    explicit Fixture(const QString& moduleAddress = {})
        : ScreenFixture({.settings = settingsFor(sim, moduleAddress), .systemDark = false}) {
        auto fake = std::make_unique<FakeNetworkInfo>();
        // The plain pointer is taken before ownership moves to the app services. It lets tests
        // change the network later and must not be deleted here.
        network = fake.get();
        app->setNetworkInfo(std::move(fake));
        nav.registerRoute(route::wifi, [this] { return new WifiSetupPage(ctx); });
        stack.resize(480, 820);
        // The home page gives the navigator a depth of 1, which is where the destructor stops
        // popping, and gives the Wi-Fi screen something to be closed back to.
        nav.push(new QWidget, route::home);
        stack.show();
        connect();
        // The dialog log and the queued answers are static state shared by the whole process.
        // Without a reset here and in the destructor, one test's dialog would satisfy
        // dialogShown() in the next.
        Dialogs::resetForTest();
    }
    // Runs while the app, the client and the simulator still exist: the pages are closed first,
    // then up to 5 seconds are given for their requests to end. The result is dropped on purpose,
    // as a timeout here does not fail the test.
    ~Fixture() {
        Dialogs::resetForTest();
        while (nav.depth() > 1)
            nav.pop();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    void connect() {
        // Entries have the form "GET /" or "POST /wifi_save": method, one space, path. The third
        // signal argument is not recorded.
        QObject::connect(
            &sim, &sim::Simulator::requestServed, &sim,
            [this](const QString& method, const QString& path, int) { served << method + u' ' + path; });
    }
    WifiSetupPage* open() {
        // Sets page, which the helpers below dereference, so this has to come before them. The
        // cast yields null if another page ended up on top, which is why tests wrap the call in
        // QVERIFY.
        nav.pushNamed(route::wifi);
        page = qobject_cast<WifiSetupPage*>(nav.top());
        return page;
    }
    bool detected() {
        // The spy starts counting only now, so a detection that finished earlier is missed. Call
        // this straight after whatever starts the detection, without letting the event loop run in
        // between.
        QSignalSpy spy(page, &WifiSetupPage::detectionFinished);
        return spy.wait(5000);
    }
    QWidget* view() const {
        // The view is identified by the object name of the stack's current page, so tests compare
        // names such as "wifiForm" and need no access to the page's internals.
        return page->findChild<QStackedWidget*>(QStringLiteral("wifiViews"))->currentWidget();
    }
    QString viewName() const { return view()->objectName(); }
    // An unknown object name gives null, and callers use the result directly, so the names must
    // match those the page sets.
    QLineEdit* field(const char* name) const { return page->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* save() const { return page->findChild<QPushButton*>(QStringLiteral("saveButton")); }
    QLabel* ssidError() const { return page->findChild<QLabel*>(QStringLiteral("ssidError")); }
    // Joins the module's network and waits for the form.
    bool showForm() {
        // The address starts with the prefix from settingsFor(), so detection answers yes.
        network->join(QStringLiteral("192.168.4.23"));
        // Polls the visible view instead of waiting for a signal, so it works whether the first
        // detection is still running or has long finished.
        return QTest::qWaitFor([this] { return viewName() == QLatin1String("wifiForm"); }, 5000);
    }
    void type(const QString& ssid, const QString& password) {
        field("ssidField")->setText(ssid);
        field("passwordField")->setText(password);
    }
    bool dialogShown() {
        // Relies on the log having been empty before the action under test. The limit of 10
        // seconds leaves room for a send that has to run into its deadline first.
        return QTest::qWaitFor([] { return !Dialogs::log().isEmpty(); }, 10000);
    }

    // Owned by the app services; see the constructor.
    FakeNetworkInfo* network = nullptr;
    WifiSetupPage* page = nullptr;
    // Collects from construction on and is never cleared, so counts cover the whole life of the
    // fixture.
    QStringList served;
};

} // namespace

// Tests build their own screen and module, but some state belongs to the process: the contacted
// hosts, the dialog log, the application font, the environment and the flag behind
// probedAfterDetect(). Tests that touch the last three depend on order or put the value back.
class TestWifiSetupPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The observer is static and so covers every HttpClient in the process, including the one
        // demoAddressIsABuildSetting() creates by itself.
        HttpClient::setRequestObserver([](const QUrl& url) { contactedHosts() << url.host(); });
    }

    // Every address asked for during this run was on this machine.
    void cleanupTestCase() {
        HttpClient::setRequestObserver({});
        // With no recorded host the loop below would pass without having checked anything.
        QVERIFY(!contactedHosts().isEmpty());
        for (const QString& host : contactedHosts()) {
            const QHostAddress a(host);
            QVERIFY2(!a.isNull() && a.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8),
                     qPrintable(host));
        }
    }

    // Opening probes the module once after the first frame; the first detection of the access
    // point in this process probes once more.
    void probes() {
        // The flag is static and stays set after the first detection of the access point. Qt Test
        // runs slots in the order of declaration, so this test has to stay ahead of the others
        // that show the form.
        QVERIFY(!WifiSetupPage::probedAfterDetect()); // the first test of the process
        Fixture f;
        QVERIFY(f.sim.accessPointAddress().startsWith(QLatin1String("127.0.0.1:")));
        QVERIFY(f.open());
        // The opening probe is awaited before joining, so the second request counted below can be
        // put down to the detection.
        QTRY_VERIFY(f.served.contains(QStringLiteral("GET /")));
        QVERIFY(f.showForm());
        QVERIFY(WifiSetupPage::probedAfterDetect());
        // One request from opening and one from the first detection make two.
        QTRY_COMPARE(f.served.count(QStringLiteral("GET /")), 2);
    }

    // Checking first, then the view the interfaces call for, switching by itself both ways with
    // the typed texts kept.
    void viewsFollowTheNetwork() {
        Fixture f;
        QVERIFY(f.open());
        // Checked before anything waits, while the first detection is still pending.
        QVERIFY(f.page->isChecking());
        QCOMPARE(f.viewName(), QStringLiteral("wifiChecking"));
        QVERIFY(f.detected());
        QVERIFY(!f.page->isChecking());
        QCOMPARE(f.viewName(), QStringLiteral("wifiNotConnected"));

        QVERIFY(f.showForm());
        f.type(QStringLiteral("Home"), QStringLiteral("pw 1"));
        f.network->join(QStringLiteral("192.168.40.5"));
        QTRY_COMPARE(f.viewName(), QStringLiteral("wifiNotConnected"));
        QVERIFY(f.showForm());
        QCOMPARE(f.field("ssidField")->text(), QStringLiteral("Home"));
        QVERIFY2(f.field("passwordField")->text() == QStringLiteral("pw 1"),
                 "the password field lost its text");
    }

    // The demo address is a build setting: a demo build takes this computer to be on the access
    // point (and its credentials still reach the module on loopback); an ordinary build never is,
    // whatever the environment says.
    void demoAddressIsABuildSetting_data() {
        QTest::addColumn<QString>("demoAddress");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<bool>("onAccessPoint");
        // The first row has the setting and no variable, the second the variable and no setting,
        // so each row shows the effect of one source alone.
        QTest::newRow("demo build") << "192.168.4.23" << QByteArray() << true;
        QTest::newRow("ordinary build, variable set") << "" << QByteArray("192.168.4.23") << false;
    }
    void demoAddressIsABuildSetting() {
        QFETCH(QString, demoAddress);
        QFETCH(QByteArray, environment);
        QFETCH(bool, onAccessPoint);
        // The real interface listing is used here. On a computer that truly has such an address
        // the ordinary build would detect the access point too, and the second row could not hold.
        if (wifirules::onAccessPoint(NetworkInfo().interfaceAddresses(), QStringLiteral("192.168.4.")))
            QSKIP("this computer is on a 192.168.4. network");
        if (environment.isEmpty())
            qunsetenv("OSTREVA_DEMO_INTERFACE_ADDRESS");
        else
            qputenv("OSTREVA_DEMO_INTERFACE_ADDRESS", environment);
        // Built by hand because Fixture would replace the interface listing. The order of
        // declaration keeps the simulator, preferences and client alive longer than the services
        // and provisioner that use them.
        sim::Simulator sim{apOnly()};
        QVERIFY(sim.start());
        BuildSettings s = settingsFor(sim);
        s.demoInterfaceAddress = demoAddress;
        std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
        HttpClient http;
        AppServices app(*prefs, http, s); // with the program's own interface listing
        std::unique_ptr<WifiProvisioner> provisioner = app.makeWifiProvisioner();
        // waitFor() runs an event loop until the coroutine finishes, so the test stays sequential.
        const bool detected = QCoro::waitFor(provisioner->detectAccessPoint());
        // Cleared before the comparison, because a failing QCOMPARE returns at once and would
        // leave the variable set for later tests.
        qunsetenv("OSTREVA_DEMO_INTERFACE_ADDRESS");
        QCOMPARE(detected, onAccessPoint);
        if (onAccessPoint) {
            QStringList served;
            QObject::connect(&sim, &sim::Simulator::requestServed, &sim,
                             [&served](const QString& method, const QString& path, int) {
                                 served << method + u' ' + path;
                             });
            const wifirules::SendOutcome outcome =
                QCoro::waitFor(provisioner->send(QStringLiteral("Home"), QStringLiteral("pw")));
            // Checked apart from the status, since an outcome can also mean that no reply came.
            QVERIFY(outcome.replied);
            QCOMPARE(outcome.status, 200);
            QVERIFY(served.contains(QStringLiteral("POST /wifi_save")));
        }
    }

    // The retry button runs a detection.
    void retryDetects() {
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(f.detected());
        // Appended directly, without the signal join() emits, so only the button can cause the
        // detection that finds this address.
        f.network->addresses.append({QStringLiteral("192.168.4.7"), false, false});
        QTest::mouseClick(f.page->findChild<QToolButton*>(QStringLiteral("retryButton")), Qt::LeftButton);
        QVERIFY(f.detected());
        QCOMPARE(f.viewName(), QStringLiteral("wifiForm"));
    }

    void passwordEye() {
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(f.showForm());
        QLineEdit* password = f.field("passwordField");
        auto* eye = password->findChild<QAction*>(QStringLiteral("passwordVisibility"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        eye->trigger();
        // The page's own flag and the field's echo mode have to agree after the toggle.
        QVERIFY(!f.page->isObscured());
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void ssidRequired_data() {
        QTest::addColumn<QString>("ssid");
        // All three rows come down to an empty name once the surrounding white space is trimmed.
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        QTest::newRow("tab and space") << QStringLiteral("\t ");
    }
    void ssidRequired() {
        QFETCH(QString, ssid);
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(f.showForm());
        // The password is filled in, so the missing name is the only reason left to refuse.
        f.type(ssid, QStringLiteral("secret"));
        QTRY_COMPARE(f.http.inFlight(), 0); // the probe after opening
        QTest::mouseClick(f.save(), Qt::LeftButton);
        // isVisibleTo() asks whether the label would show whenever the page does, so the answer
        // does not depend on the window itself being on screen.
        QVERIFY(f.ssidError()->isVisibleTo(f.page));
        QCOMPARE(f.ssidError()->text(), QStringLiteral("Enter SSID"));
        QVERIFY(!f.page->isSending());
        // Means something only because the count was brought to zero before the click: the refused
        // form started no request.
        QCOMPARE(f.http.inFlight(), 0);
        QVERIFY(Dialogs::log().isEmpty());
        // Typing a name takes the message away.
        f.field("ssidField")->setText(QStringLiteral("Net"));
        QVERIFY(!f.ssidError()->isVisibleTo(f.page));
    }

    // What the module decodes is what was typed: the SSID trimmed, the password untouched.
    void credentialsArriveIntact_data() {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("savedSsid");
        QTest::newRow("plain") << "MyHomeWiFi"
                               << "secret"
                               << "MyHomeWiFi";
        // These characters have a meaning in a form-encoded body. Sent unescaped, "a&b=c+d e%f"
        // would end the password at "a" and start a field called b, and a plus would be read as a
        // space. The name loses its outer spaces and keeps the inner one.
        QTest::newRow("form characters") << "  My Net  "
                                         << "a&b=c+d e%f"
                                         << "My Net";
        // Covers characters that take several bytes in UTF-8. The password also begins and ends
        // with a space, which would be lost if it were trimmed like the name.
        QTest::newRow("non-ASCII") << "Café Ünïcode"
                                   << " pässwörd ñ €✓ "
                                   << "Café Ünïcode";
        // An empty password is sent as it is; only the name is required.
        QTest::newRow("empty password") << "Net"
                                        << ""
                                        << "Net";
    }
    void credentialsArriveIntact() {
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(QString, savedSsid);
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(f.showForm());
        f.type(ssid, password);
        // Queued before the click because the dialog comes up while the test is waiting, with
        // nobody there to press its button.
        Dialogs::answerNext(QDialog::Accepted);
        QTest::mouseClick(f.save(), Qt::LeftButton);
        QVERIFY(f.dialogShown());
        // Exactly one save, which also makes the first() calls below valid.
        QCOMPARE(f.sim.wifiSaves().size(), 1);
        QCOMPARE(f.sim.wifiSaves().first().ssid, savedSsid);
        // Compared without printing: a failure names neither value.
        QVERIFY2(f.sim.wifiSaves().first().password == password, "the password arrived changed");
        // The message quotes the trimmed name, not the text in the field.
        QCOMPARE(Dialogs::log().first(),
                 QStringLiteral("✅ Credentials saved: Your network details were accepted.\n"
                                "The module will reboot and try to\njoin “") +
                     savedSsid + QStringLiteral("”."));
        QVERIFY(!f.page->isSending());
        QVERIFY(f.save()->isEnabled());
        // Drawn as "Save & send": a single "&" would turn into a shortcut mark.
        QCOMPARE(f.save()->text(), QStringLiteral("Save && send"));
    }

    // A refusal names its status; no reply in time gives the timeout dialog.
    void failures_data() {
        // The kind travels as an int and is cast back to sim::FaultKind in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("500") << int(sim::FaultKind::Status)
                             << QStringLiteral("⚠️  Error: The ESP32 responded with HTTP 500.\n"
                                               "Please retry. If it persists, reset the module.");
        // The message names the host without its port, although the module's address in the
        // settings carries one.
        QTest::newRow("no answer") << int(sim::FaultKind::Late)
                                   << QStringLiteral("⚠️  Timeout: No reply from 127.0.0.1.\n"
                                                     "Check that you’re still on “ostreva_setup” and retry.");
    }
    void failures() {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        Fixture f;
        sim::Fault fault;
        fault.kind = sim::FaultKind(kind);
        fault.status = 500;
        // A minute is far beyond the 300 ms deadline set below, so a late reply cannot arrive
        // before the timeout.
        fault.delayMs = 60000;
        QVERIFY(f.open());
        QVERIFY(f.showForm());
        f.sim.setFault(QStringLiteral("ap"), fault);
        // Has to be set before the click that starts the send. It keeps the row without an answer
        // short.
        f.page->provisioner().sendDeadline = std::chrono::milliseconds(300);
        f.type(QStringLiteral("Net"), QStringLiteral("pw"));
        Dialogs::answerNext(QDialog::Accepted);
        QTest::mouseClick(f.save(), Qt::LeftButton);
        QVERIFY(f.dialogShown());
        // Comparing the whole log also proves that no second dialog followed.
        QCOMPARE(Dialogs::log(), QStringList{expected});
        QVERIFY(!f.page->isSending());
    }

    // A redirect is the module's answer: its status is named, and the page it points to, which
    // would have answered 200, is never asked for.
    void redirectIsAnError_data() {
        // Followed by a client, a 302 or 303 usually turns the POST into a GET, while a 307
        // repeats the POST. That is why both methods are checked for at the end.
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("303") << 303;
        QTest::newRow("307") << 307;
    }
    void redirectIsAnError() {
        QFETCH(int, status);
        // Declared before the fixture so that it outlives the screen talking to it.
        testsupport::RedirectingServer module;
        QVERIFY(module.isListening());
        module.serve(QStringLiteral("/"), "");
        // A working target, so a client that followed the redirect would report success and the
        // expected error text would not appear.
        module.serve(QStringLiteral("/saved"), "saved");
        module.redirect(QStringLiteral("/wifi_save"), status, QStringLiteral("/saved"));
        Fixture f(module.host());
        QVERIFY(f.open());
        QVERIFY(f.showForm());
        f.type(QStringLiteral("Net"), QStringLiteral("pw"));
        Dialogs::answerNext(QDialog::Accepted);
        QTest::mouseClick(f.save(), Qt::LeftButton);
        QVERIFY(f.dialogShown());
        QCOMPARE(Dialogs::log(),
                 QStringList{QStringLiteral("⚠️  Error: The ESP32 responded with HTTP %1.\n"
                                            "Please retry. If it persists, reset the module.")
                                 .arg(status)});
        // Shows that the form did reach this server, without which the two absences below would
        // prove nothing.
        QVERIFY(module.requests().contains(QStringLiteral("POST /wifi_save")));
        QVERIFY(!module.requests().contains(QStringLiteral("GET /saved")));
        QVERIFY(!module.requests().contains(QStringLiteral("POST /saved")));
    }

    // While the request is under way the button is disabled and turns a spinner; closing the
    // screen then ends the request and shows nothing.
    void closingMidRequestShowsNothing() {
        Fixture f;
        sim::Fault late;
        late.kind = sim::FaultKind::Late;
        // Long enough that the request can end during this test only by being aborted.
        late.delayMs = 60000;
        QVERIFY(f.open());
        QVERIFY(f.showForm());
        f.sim.setFault(QStringLiteral("ap"), late);
        f.type(QStringLiteral("Net"), QStringLiteral("pw"));
        QTest::mouseClick(f.save(), Qt::LeftButton);
        QVERIFY(f.page->isSending());
        QVERIFY(!f.save()->isEnabled());
        QVERIFY(f.save()->text().isEmpty());
        // The spinner is a child of the button, so its visibility is asked relative to the button.
        QVERIFY(f.page->findChild<QWidget*>(QStringLiteral("saveSpinner"))->isVisibleTo(f.save()));
        // Waits until the module has received the form, so the screen is closed while a reply is
        // truly outstanding. The simulator records the save even though its answer is held back.
        QTRY_COMPARE(f.sim.wifiSaves().size(), 1);
        QVERIFY(f.nav.pop());
        // Reaches zero well before the 60 second delay could pass, so the request was ended by
        // closing. The page pointer is not used after the pop.
        QTRY_COMPARE(f.http.inFlight(), 0);
        // Gives queued events a turn, so a dialog posted by the ending request would be in the log
        // by now.
        QCoreApplication::processEvents();
        QVERIFY(Dialogs::log().isEmpty());
    }

    // The settings panel leads to the screen.
    void settingsPanelOpensTheScreen() {
        Fixture f;
        // Created directly, since the fixture registers a route only for the Wi-Fi screen.
        auto* settings = new SettingsPage(f.ctx);
        f.nav.push(settings, route::settings);
        // Lets the pushed page be laid out first, because mouseClick() aims at the centre of the
        // widget.
        QCoreApplication::processEvents();
        ExpandablePanel* panel = settings->panelByTitle(QStringLiteral("Wi-Fi Setup"));
        QVERIFY(panel);
        QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
        QVERIFY(panel->isExpanded());
        QCOMPARE(
            settings->findChild<QLabel*>(QStringLiteral("wifiPanelNote"))->text(),
            QStringLiteral("Connect your device to the 'ostreva_setup' Wi-Fi network before proceeding."));
        auto* go = settings->findChild<QPushButton*>(QStringLiteral("goToWifiSetupButton"));
        QCOMPARE(go->text(), QStringLiteral("Go to Wi-Fi Setup"));
        QTest::mouseClick(go, Qt::LeftButton);
        QVERIFY(qobject_cast<WifiSetupPage*>(f.nav.top()));
        // open() was not used, so page has to be set by hand before detected() reads it.
        f.page = qobject_cast<WifiSetupPage*>(f.nav.top());
        QVERIFY(f.detected());
    }

    // The message under an empty network name follows the system font: 1.5 × larger with it,
    // and still whole under the field.
    void ssidErrorFollowsTheFont() {
        const QFont normal = QApplication::font();
        // The guard puts the font back even when a check returns early, so later tests do not run
        // with the enlarged one.
        auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
        // A failing check inside returns from the lambda only, leaving points at 0. The caller
        // notices: atDefault > 0 fails, or the ratio comes out as 0 instead of 1.5.
        auto shownError = [](double& points) {
            // A new fixture for each call, so the page is built under the application font in
            // force at that moment.
            Fixture f;
            QVERIFY(f.open());
            QVERIFY(f.showForm());
            f.type({}, QStringLiteral("secret"));
            QTRY_COMPARE(f.http.inFlight(), 0);
            QTest::mouseClick(f.save(), Qt::LeftButton);
            QLabel* error = f.ssidError();
            QVERIFY(error->isVisibleTo(f.page));
            QCoreApplication::processEvents();
            // A label smaller than its size hint would have its text cut off.
            QVERIFY2(error->height() >= error->sizeHint().height() &&
                         error->width() >= error->sizeHint().width(),
                     qPrintable(QStringLiteral("needs %1×%2, has %3×%4")
                                    .arg(error->sizeHint().width())
                                    .arg(error->sizeHint().height())
                                    .arg(error->width())
                                    .arg(error->height())));
            // As set: a size in pixels would not follow the font at all.
            const QFont font = error->font();
            // pointSizeF() is -1 for a font set in pixels, so that case is converted: 16 pixels at
            // 96 dpi are 16 × 72 / 96 = 12 points.
            points =
                font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / error->logicalDpiY();
        };
        double atDefault = 0;
        shownError(atDefault);
        QVERIFY(atDefault > 0);
        QFont large = normal;
        large.setPointSizeF(normal.pointSizeF() * 1.5);
        QApplication::setFont(large);
        double atLarge = 0;
        shownError(atLarge);
        // From 10 points the label should reach 15. Ratios between 1.48 and 1.52 pass, which
        // leaves room for rounding.
        QVERIFY2(std::abs(atLarge / atDefault - 1.5) < 0.02,
                 qPrintable(QString::number(atLarge / atDefault)));
    }
};

// Provides main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestWifiSetupPage)
#include "test_wifi_setup_page.moc"

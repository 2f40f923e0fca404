// The statistics and business portal web views: the helper program started, the page loaded
// from the stand-in server (embedded where the platform can place another program's window,
// else in the helper's own window), and every way of failing handing the address to the
// external browser and closing the screen. Runs offscreen and, as a second test, under a
// virtual X display. Set OSTREVA_SHOTS=<folder> to also write a screenshot of the embedded page.
#include "app/routes.h"
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "services/theme_provider.h"
#include "services/web_view_service.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/stub_server.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/detail/detail_nav_item.h"
#include "ui/web/business_portal_page.h"
#include "ui/web/statistics_launch.h"
#include "ui/web/stats_web_view_page.h"
#include "ui/widgets/navigator.h"

#include <QGuiApplication>
#include <QHttpServerRequest>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

// The web engine's first start on a busy machine takes a while; nothing is timed.
constexpr int kLoadWait = 90000;

Json config(int i, const QString& code, const QString& name) {
    return BatteryConfig(QStringLiteral("id-%1").arg(i), code, name, true, ConnectionMethod::directServer, {},
                         false)
        .toJson();
}

sim::SimOptions twoPacks() {
    sim::SimOptions o;
    o.packs = 2;
    o.modules = false;
    return o;
}

// A server that records what the web view asked for.
struct RecordingServer : testsupport::StubServer {
    RecordingServer() {
        server.route(QStringLiteral("/quillar.php"), [this](const QHttpServerRequest& r) {
            agents << QString::fromUtf8(r.value("User-Agent"));
            queries << r.url().query(QUrl::FullyEncoded);
            return QHttpServerResponse(QByteArrayLiteral("text/html"),
                                       QByteArrayLiteral("<html><body><h1>Portal</h1></body></html>"));
        });
        // A page that, once loaded, moves on by itself to an address nobody answers.
        server.route(QStringLiteral("/moves-on"), [this] {
            ++movesOnServed;
            return QHttpServerResponse(
                QByteArrayLiteral("text/html"),
                QByteArrayLiteral(
                    "<html><body><h1>Dashboard</h1><script>window.addEventListener('load', function () {"
                    " setTimeout(function () { location.href = '") +
                    deadAddress.toUtf8() + QByteArrayLiteral("'; }, 300); });</script></body></html>"));
        });
    }
    QStringList agents;
    QStringList queries;
    QString deadAddress;
    int movesOnServed = 0;
};

// An address on loopback where nothing listens.
QString unreachableAddress(const QString& path) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port) + path;
}

// The stand-in server, started before the screens that talk to it.
struct TwoPackServer {
    sim::Simulator sim{twoPacks()};
    bool started = sim.start();
};

// The screens in a navigator of their own over the stand-in server, with the helper from the
// build tree and the external browser replaced by a recorder.
struct Screens : TwoPackServer, testsupport::ScreenFixture {
    explicit Screens(const QString& server = {})
        : ScreenFixture({.settings = settings(sim, server.isEmpty() ? sim.serverAddress() : server),
                         .systemDark = false}) {
        QVERIFY(started);
        prefs->set(prefkeys::batteryConfigs,
                   dumpJson(Json::array({config(0, sim.deviceCode(0), QStringLiteral("Garage")),
                                         config(1, sim.deviceCode(1), QString())})));
        prefs->set(prefkeys::baseUrl, sim.serverAddress());
        prefs->set(prefkeys::gridVoltage, QStringLiteral("230"));
        app->configStore().loadGlobalSettings();
        app->configStore().loadBatteryConfigs();
        app->webViews().setHelperProgram(QStringLiteral(OSTREVA_WEBVIEW_HELPER));
        app->webViews().setExternalOpener([this](const QUrl& url) {
            opened << url.toString(QUrl::FullyEncoded);
            return true;
        });
        registerRoutes(nav, ctx);
        nav.push(new QLabel(QStringLiteral("below")));
        stack.resize(900, 700);
        stack.show();
    }
    ~Screens() {
        while (nav.pop()) {
        }
        // The helpers asked to end are gone before the next test starts.
        (void)QTest::qWaitFor([] { return qApp->findChildren<QProcess*>().isEmpty(); }, 10000);
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    static BuildSettings settings(const sim::Simulator& sim, const QString& server) {
        BuildSettings s = testsupport::settingsFor(server, sim.accessToken());
        s.statisticsOrigin = sim.serverAddress();
        return s;
    }
    StatsWebViewPage* push(StatsWebViewPage* page) {
        nav.push(page);
        return page;
    }
    StatsWebViewPage* top() const { return qobject_cast<StatsWebViewPage*>(nav.top()); }
    QToolButton* button(const char* name) const {
        return nav.top()->findChild<QToolButton*>(QLatin1String(name));
    }
    // Waits until the screen's page has loaded or the screen has gone.
    bool settled(const QPointer<StatsWebViewPage>& page) const {
        return QTest::qWaitFor([&] { return !page || page->isReady(); }, kLoadWait);
    }

    QStringList opened;
};

bool embeddingPlatform() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Whether the screen shows, inside a widget, the dashboard's state-of-charge line (#43a047) and
// its power line (#1e88e5): only the page drawn there has them.
bool dashboardShownIn(QWidget* w) {
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, origin.x(), origin.y(), w->width(), w->height())
                            .toImage();
    const auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) < 24 && std::abs(qGreen(p) - qGreen(q)) < 24 &&
               std::abs(qBlue(p) - qBlue(q)) < 24;
    };
    bool green = false, blue = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            green = green || near(shot.pixel(x, y), qRgb(0x43, 0xa0, 0x47));
            blue = blue || near(shot.pixel(x, y), qRgb(0x1e, 0x88, 0xe5));
        }
    return green && blue;
}

// A stand-in helper program (a shell script) in a temporary folder.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TestStatsWebView : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() {
        // The web engine keeps its profile under the user's data and cache folders.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
    }

    // "Stats" on the detail screen opens the statistics page for that battery, which loads the
    // dashboard from the stand-in server.
    void statisticsFromDetailLoads() {
        Screens s;
        LogCapture log;
        RouteArgs args;
        args.position = 0;
        s.nav.pushNamed(route::detail, args);
        auto* detail = qobject_cast<BatteryDetailPage*>(s.nav.top());
        QVERIFY(detail);
        QVERIFY(QTest::qWaitFor([&] { return !detail->poller().isLoadingConfig(); }, 10000));
        auto* stats = detail->findChild<DetailNavItem*>(QStringLiteral("navStats"));
        QVERIFY(stats->isVisibleTo(detail));
        stats->click();

        QPointer<StatsWebViewPage> page = s.top();
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("Statistics"));
        const QString expected =
            s.sim.serverAddress() +
            "/history/dashboard.php?device_id=OSV1001&grid_voltage=230&from=app&my_devices="
            "OSV1001%2COSV1002&my_device_names=%7B%22OSV1001%22%3A%22Garage%22%2C%22OSV1002%22%3A%22"
            "Device+OSV1002%22%7D";
        QCOMPARE(page->_finalUrl(), expected);
        QVERIFY(log.has("[Stats] URL: " + expected));
        QVERIFY(page->showsSpinner());

        QVERIFY(s.settled(page));
        QVERIFY2(page, qPrintable(log.lines().filter("❌").join('\n')));
        QVERIFY(s.opened.isEmpty());
        QVERIFY(!page->showsSpinner());
        if (embeddingPlatform()) {
            // The helper's window sits in the screen's body, and the page is drawn there.
            QVERIFY(page->isEmbedded());
            auto* container = page->findChild<QWidget*>(QStringLiteral("webViewContainer"));
            QVERIFY(container && container->isVisible());
            QCOMPARE(container->size(), page->findChild<QWidget*>(QStringLiteral("webViewHolder"))->size());
            QVERIFY(QTest::qWaitFor([&] { return dashboardShownIn(container); }, kLoadWait));
            const QString dir = qEnvironmentVariable("OSTREVA_SHOTS");
            if (!dir.isEmpty())
                QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/statistics-embedded.png");
        } else {
            QVERIFY(!page->isEmbedded());
            QVERIFY(page->findChild<QWidget*>(QStringLiteral("webOwnWindowNote"))->isVisible());
        }

        // Back closes the screen and ends the helper.
        s.button("backAction")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page; }, 5000));
        QCOMPARE(s.nav.top(), detail);
        QVERIFY(QTest::qWaitFor([] { return qApp->findChildren<QProcess*>().isEmpty(); }, 10000));
    }

    // The business portal: its title, "from=app" added, the user agent on the request, and
    // reload asking the server again.
    void businessPortal() {
        RecordingServer server;
        Screens s(server.address());
        QPointer<StatsWebViewPage> page = s.push(new BusinessPortalPage(s.ctx));
        QCOMPARE(page->title(), QStringLiteral("Business management"));
        QCOMPARE(page->_finalUrl(), server.address() + "/quillar.php?from=app");
        QVERIFY(s.settled(page));
        QVERIFY(page);
        QCOMPARE(server.queries, QStringList{"from=app"});
        QCOMPARE(
            server.agents,
            QStringList{"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/120.0.0.0 Safari/537.36"});
        s.button("reloadAction")->click();
        QVERIFY(QTest::qWaitFor([&] { return server.queries.size() == 2; }, kLoadWait));
        QVERIFY(page);
        QVERIFY(s.opened.isEmpty());
    }

    // A web view that cannot start or cannot load: the address goes to the external browser,
    // one log line says why, and the screen closes.
    void failureHandsOverToBrowser_data() {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("helper missing")
            << "/nonexistent/ostreva-webview" << false << "the web view helper was not found";
        QTest::newRow("helper ends at once")
            << "exit 3" << false << "the web view helper ended (exit code 3)";
        QTest::newRow("helper crashes")
            << "echo ready; kill -SEGV $$" << false << "the web view helper crashed";
        QTest::newRow("helper never starts")
            << "exec sleep 60" << false << "the web view helper did not start in time";
        QTest::newRow("helper reports a load failure")
            << "echo ready; echo 'failed net::ERR_FAILED (-2)'; exec sleep 60" << false
            << "net::ERR_FAILED (-2)";
        QTest::newRow("page cannot load") << "" << true << "";
    }
    void failureHandsOverToBrowser() {
        QFETCH(QString, helper);
        QFETCH(bool, unreachable);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        Screens s;
        LogCapture log;
        if (helper.startsWith('/'))
            s.app->webViews().setHelperProgram(helper);
        else if (!helper.isEmpty())
            s.app->webViews().setHelperProgram(script(dir, "helper", helper.toUtf8()));
        s.app->webViews().setStartLimit(helper.contains("sleep 60") && !helper.contains("ready") ? 200ms
                                                                                                 : 60s);

        QString address = s.app->endpoints().businessPortal();
        if (unreachable) {
            address = unreachableAddress(QStringLiteral("/history/dashboard.php?device_id=X1"));
            QVERIFY(!address.isEmpty());
        }
        QPointer<StatsWebViewPage> page = s.push(new StatsWebViewPage(s.ctx, address));
        const QString finalUrl = page->_finalUrl();
        QVERIFY(QTest::qWaitFor([&] { return !page; }, kLoadWait));
        QCOMPARE(s.opened, QStringList{finalUrl});
        QCOMPARE(s.nav.depth(), 1);
        const QStringList lines = log.lines().filter(QStringLiteral("❌ Windows WebView init error: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(reason), qPrintable(lines[0]));
    }

    // Once the page has loaded, a navigation that fails (here the page moving on to an address
    // nobody answers) stays in the view: no browser, the screen stays open, one log line.
    void laterNavigationFailureStays_data() {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("reason");
        QTest::newRow("helper reports a failure after the load")
            << "echo ready; echo loaded; echo 'failed net::ERR_CONNECTION_REFUSED (-102)'; exec sleep 60"
            << "net::ERR_CONNECTION_REFUSED (-102)";
        QTest::newRow("page moves on to an unreachable address") << ""
                                                                 << "(-102)";
    }
    void laterNavigationFailureStays() {
        QFETCH(QString, helper);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        RecordingServer server;
        server.deadAddress = unreachableAddress(QStringLiteral("/gone"));
        QVERIFY(!server.deadAddress.isEmpty());
        Screens s(server.address());
        LogCapture log;
        if (!helper.isEmpty())
            s.app->webViews().setHelperProgram(script(dir, "helper", helper.toUtf8()));
        QPointer<StatsWebViewPage> page = s.push(new StatsWebViewPage(s.ctx, server.address() + "/moves-on"));
        QVERIFY(s.settled(page));
        QVERIFY2(page, qPrintable(log.lines().filter("❌").join('\n')));
        if (helper.isEmpty())
            QCOMPARE(server.movesOnServed, 1);
        const QString failedLine = QStringLiteral("⚠️ Web view navigation failed: ");
        QVERIFY(QTest::qWaitFor([&] { return !page || log.hasPrefix(failedLine); }, kLoadWait));
        QTest::qWait(200); // a screen about to close would have gone by now
        QVERIFY2(page, qPrintable(log.lines().filter("❌").join('\n')));
        QCOMPARE(s.top(), page.data());
        QVERIFY(s.opened.isEmpty());
        QVERIFY(page->isReady());
        if (helper.isEmpty()) // the stand-in helper never hands over a window to embed
            QVERIFY(!page->showsSpinner());
        const QStringList lines = log.lines().filter(failedLine);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(reason), qPrintable(lines[0]));
        QVERIFY(log.lines().filter(QStringLiteral("❌ Windows WebView init error: ")).isEmpty());

        // Back still closes it.
        s.button("backAction")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page; }, 5000));
        QVERIFY(s.opened.isEmpty());
    }

    // F5 reloads the page, as the Reload button does (its tool tip says so), from the screen and,
    // on X11, from inside the embedded page, where the helper has the keyboard.
    void f5Reloads() {
        RecordingServer server;
        Screens s(server.address());
        QPointer<StatsWebViewPage> page = s.push(new BusinessPortalPage(s.ctx));
        QVERIFY(s.settled(page));
        QVERIFY(page);
        QCOMPARE(s.button("reloadAction")->toolTip(), QStringLiteral("Reload (F5)"));
        QCOMPARE(server.queries.size(), 1);
        s.stack.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.stack));
        s.button("backAction")->setFocus();
        QTest::keyClick(s.button("backAction"), Qt::Key_F5);
        QVERIFY(QTest::qWaitFor([&] { return server.queries.size() == 2; }, kLoadWait));
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (!embeddingPlatform() || xdotool.isEmpty())
            return;
        QVERIFY(page->isEmbedded());
        QVERIFY(s.settled(page));
        const QString id = QString::number(page->embeddedWindowId());
        QProcess focus;
        focus.start(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        QVERIFY(focus.waitForFinished(10000));
        QProcess press;
        press.start(xdotool, {QStringLiteral("key"), QStringLiteral("F5")});
        QVERIFY(press.waitForFinished(10000));
        QCOMPARE(press.exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { return server.queries.size() == 3; }, kLoadWait));
        QVERIFY(page);
        QVERIFY(s.opened.isEmpty());
    }

    // The embedded page takes every key pressed while it has the focus: Esc and Alt+Left, pressed
    // there as a user presses them (through the X server), still close the screen.
    void closeKeysReachThroughTheEmbeddedPage_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Esc") << "Escape";
        QTest::newRow("Alt+Left") << "alt+Left";
    }
    void closeKeysReachThroughTheEmbeddedPage() {
        QFETCH(QString, keys);
        if (!embeddingPlatform())
            QSKIP("the page is embedded on X11 only");
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            QSKIP("xdotool is not installed");
        RecordingServer server;
        Screens s(server.address());
        QWidget* below = s.nav.top();
        QPointer<StatsWebViewPage> page = s.push(new BusinessPortalPage(s.ctx));
        QVERIFY(s.settled(page));
        QVERIFY(page && page->isEmbedded());
        auto* container = page->findChild<QWidget*>(QStringLiteral("webViewContainer"));
        QVERIFY(container);
        // The helper's window, placed in the screen, takes the X input focus, as a click into the
        // page gives it.
        const quint64 helperWindow = page->embeddedWindowId();
        QVERIFY(helperWindow != 0);
        const QString id = QString::number(helperWindow);
        QProcess focus;
        focus.start(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        QVERIFY(focus.waitForFinished(10000));
        QCOMPARE(focus.exitCode(), 0);
        QProcess asked;
        asked.start(xdotool, {QStringLiteral("getwindowfocus")});
        QVERIFY(asked.waitForFinished(10000));
        QCOMPARE(QString::fromLatin1(asked.readAllStandardOutput()).trimmed(), id);
        QProcess press;
        press.start(xdotool, {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys});
        QVERIFY(press.waitForFinished(10000));
        QCOMPARE(press.exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !page; }, 10000));
        QCOMPARE(s.nav.top(), below);
        QVERIFY(s.opened.isEmpty());
    }
};

QTEST_MAIN(TestStatsWebView)
#include "test_stats_web_view.moc"

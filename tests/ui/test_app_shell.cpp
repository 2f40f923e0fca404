#include "app/ostreva_bms_monitor_app.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_context.h"
#include "services/theme_provider.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace ostreva;

// The application root: its title, the named routes and navigation between them, the themes.
class TestAppShell : public QObject {
    Q_OBJECT

    struct Fixture {
        std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
        HttpClient http;
        AppContext app{*prefs, http, BuildSettings{}};
        SystemTheme system;
        ThemeProvider theme{*prefs, system};
        std::unique_ptr<OstrevaBMSMonitorApp> root;
        Fixture() {
            system.setOverride(false);
            root = std::make_unique<OstrevaBMSMonitorApp>(app, theme);
        }
    };

private slots:
    void titleAndFirstRoute() {
        Fixture f;
        QCOMPARE(f.root->windowTitle(), QStringLiteral("Ostreva-BMS Monitor"));
        QCOMPARE(f.root->navigator().depth(), 1);
        QCOMPARE(f.root->navigator().routeNameOf(f.root->navigator().top()), QStringLiteral("/"));
        QSignalSpy frame(f.root.get(), &OstrevaBMSMonitorApp::firstFrame);
        f.root->show();
        QVERIFY(frame.wait(2000));
    }

    void settingsReachableAndHomeReturns() {
        Fixture f;
        f.root->show();
        Navigator& nav = f.root->navigator();
        QWidget* home = nav.top();
        auto* toSettings = home->findChild<QToolButton*>(QStringLiteral("settingsAction"));
        QVERIFY(toSettings);
        toSettings->click();
        QTRY_COMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/settings"));
        QCOMPARE(nav.depth(), 2);
        auto* back = nav.top()->findChild<QToolButton*>(QStringLiteral("homeAction"));
        QVERIFY(back);
        back->click();
        QTRY_COMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), home);
    }

    void pushAwaitsPopAndReplaceKeepsNames() {
        Fixture f;
        Navigator& nav = f.root->navigator();
        bool closed = false;
        auto* screen = new QLabel(QStringLiteral("pushed"));
        QCoro::connect(nav.push(screen, QStringLiteral("/x")), f.root.get(), [&closed] { closed = true; });
        QCOMPARE(nav.routeNameOf(screen), QStringLiteral("/x"));
        QVERIFY(!closed);
        auto* replacement = new QLabel(QStringLiteral("replacement"));
        nav.replace(replacement); // an unnamed screen replaces the named one
        QTRY_VERIFY(closed);
        QCOMPARE(nav.routeNameOf(replacement), QString());
        QVERIFY(nav.pop());
        QVERIFY(!nav.pop()); // the last screen stays
        QCOMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/"));
        // Going home by name from a stack without "/" builds a fresh home screen.
        nav.replace(new QLabel(QStringLiteral("detail")), QString());
        nav.popUntilNamed(QStringLiteral("/"));
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.routeNameOf(nav.top()), QStringLiteral("/"));
    }

    void darkThemeFollowsTheProvider() {
        Fixture f;
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window).lightness() < 128, false);
        f.theme.toggleTheme(true);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0, 0, 0));
        f.theme.toggleTheme(false);
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 200);
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"

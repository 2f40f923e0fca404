// The scroll arrows of the settings page: when they show, and how far holding one scrolls.
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_scroll_arrows.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include "support/screen_fixture.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

using namespace ostreva;

namespace {

// Builds the stored form of the battery list, one entry per index. For n = 2 the entries are id0,
// OSV1001, "Pack 1" and id1, OSV1002, "Pack 2", so ids and codes stay distinct however many a test
// asks for.
QString configs(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(BatteryConfig(QStringLiteral("id%1").arg(i), QStringLiteral("OSV%1").arg(1001 + i),
                                     QStringLiteral("Pack %1").arg(i + 1), true,
                                     ConnectionMethod::directServer, {}, false)
                           .toJson());
    return dumpJson(list);
}

// Nothing listens at the vendor server's address.
BuildSettings unreachableServer() {
    return testsupport::withServer(QStringLiteral("http://127.0.0.1:9"), buildSettings());
}

// A settings page in a navigator, with `count` batteries seeded into the preferences. The list
// goes in through the seed hook, so a test picks its count on construction, and the constructor
// waits until the page reports that it has loaded.
struct Fixture : testsupport::ScreenFixture {
    Fixture(int count, QSize size)
        : ScreenFixture({.settings = unreachableServer(),
                         .seed = [count](PrefsStore& p) { p.set(prefkeys::batteryConfigs, configs(count)); },
                         .systemDark = false}) {
        stack.resize(size);
        // The empty screen underneath gives closingThePageStopsTheHold something to pop back to.
        nav.push(new QWidget, QStringLiteral("/"));
        page = new SettingsPage(ctx);
        nav.push(page, QStringLiteral("/settings"));
        stack.show();
        QTRY_VERIFY(page->isLoaded());
    }
    // Clicks the header of the panel at `position` among the panels now shown, counted from 0. A
    // click toggles, so a second call with the same position closes the panel again; visibility()
    // relies on that.
    void tapPanel(int position) {
        QTest::mouseClick(
            page->shownPanels()[size_t(position)]->findChild<QWidget*>(QStringLiteral("panelHeader")),
            Qt::LeftButton);
        // Let the layout take the opened panel's height.
        for (int i = 0; i < 3; ++i) {
            // Handling one layout request can post another for the parent widget, hence several
            // rounds instead of one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }
    SettingsScrollArrows& arrows() const { return page->scrollArrows(); }
    QScrollBar* bar() const {
        return page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"))->verticalScrollBar();
    }

    // Turns null when the page is deleted, which is how a test sees that a popped page is really
    // gone.
    QPointer<SettingsPage> page;
};

} // namespace

class TestSettingsScrollArrows : public QObject {
    Q_OBJECT
private slots:
    // With no animation a tapped panel has its full height after the few event rounds in
    // tapPanel(). The value is static and holds for the whole run.
    void initTestCase() { ExpandablePanel::animationMs = 0; }

    // The arrows need a window narrower than 900, at least five configurations and the panel at
    // position 1 open. Each hidden row breaks just one of these: 900 against 899, four against
    // five, or another panel or none open.
    void visibility_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("tapped"); // panel position tapped open, -1 for none
        QTest::addColumn<bool>("shown");
        QTest::newRow("narrow, five, overview setup open") << 820 << 5 << 1 << true;
        QTest::newRow("899 wide") << 899 << 5 << 1 << true;
        QTest::newRow("900 wide") << 900 << 5 << 1 << false;
        QTest::newRow("four configurations") << 820 << 4 << 1 << false;
        QTest::newRow("configurations panel open") << 820 << 8 << 0 << false;
        QTest::newRow("grid voltage open") << 820 << 8 << 2 << false;
        QTest::newRow("nothing open") << 820 << 8 << -1 << false;
    }
    void visibility() {
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(int, tapped);
        QFETCH(bool, shown);
        Fixture f(count, QSize(width, 700));
        if (tapped >= 0)
            f.tapPanel(tapped);
        QCOMPARE(f.arrows().isVisible(), shown);
        if (!shown)
            return;
        // Two 54 px circles, 10 px apart, over the right edge and centred.
        auto* up = f.arrows()._batteryScrollArrowButton(-1);
        auto* down = f.arrows()._batteryScrollArrowButton(+1);
        QCOMPARE(up->size(), QSize(54, 54));
        QCOMPARE(down->size(), QSize(54, 54));
        // With the upper button at y = 0 its bottom is at 54, so the lower one has to start at 64.
        QCOMPARE(down->y() - (up->y() + up->height()), 10);
        QCOMPARE(up->iconSize(), QSize(46, 46));
        QVERIFY(f.arrows().geometry().right() > width - 100);
        // Closing the panel, or widening the window, hides them.
        f.stack.resize(1000, 700);
        QCoreApplication::processEvents();
        QVERIFY(!f.arrows().isVisible());
        // Narrowing again brings the arrows back without a tap, since the panel stayed open
        // meanwhile.
        f.stack.resize(width, 700);
        QCoreApplication::processEvents();
        QVERIFY(f.arrows().isVisible());
        f.tapPanel(1);
        QVERIFY(!f.arrows().isVisible());
    }

    // A press moves the page 80 px immediately, then 40 px per tick until release: 80, 120, 160,
    // 200.
    void holdingScrollsThenStops() {
        Fixture f(20, QSize(820, 600));
        f.tapPanel(1);
        QVERIFY(f.arrows().isVisible());
        // Set before the press so that the ticks come quickly and the test stays short.
        f.arrows().holdInterval = std::chrono::milliseconds(2);
        QScrollBar* bar = f.bar();
        // The page must be long enough that the hold can pass 200 without running into the end.
        QVERIFY2(bar->maximum() > 300, qPrintable(QString::number(bar->maximum())));
        QList<int> values;
        // Records every position, so step sizes can be checked afterwards however many ticks ran.
        // The first entry is the 80 px jump, which is why the comparison starts at index 1.
        connect(bar, &QScrollBar::valueChanged, bar, [&values](int v) { values << v; });

        auto* down = f.arrows()._batteryScrollArrowButton(+1);
        QTest::mousePress(down, Qt::LeftButton);
        QCOMPARE(bar->value(), 80); // at once
        QTRY_VERIFY(bar->value() >= 200);
        QTest::mouseRelease(down, Qt::LeftButton);
        QVERIFY(!f.arrows().isHolding());
        const int stoppedAt = bar->value();
        // 40 px a tick; only the last step before the end of the page is shorter.
        for (int i = 1; i < values.size(); ++i)
            if (values[i] != bar->maximum())
                QCOMPARE(values[i] - values[i - 1], 40);
        // About fifteen tick intervals, enough for a timer that survived the release to move the
        // bar.
        QTest::qWait(30);
        QCOMPARE(bar->value(), stoppedAt);

        // Held to the end: it stops at the page's end and stays there.
        QTest::mousePress(down, Qt::LeftButton);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QTest::mouseRelease(down, Qt::LeftButton);

        auto* up = f.arrows()._batteryScrollArrowButton(-1);
        const int bottom = bar->value();
        QTest::mousePress(up, Qt::LeftButton);
        QCOMPARE(bar->value(), bottom - 80);
        QTest::mouseRelease(up, Qt::LeftButton);
    }

    void scrollPageByIsClampedAndIdleWhenHidden() {
        Fixture f(20, QSize(820, 600));
        f.tapPanel(1);
        QScrollBar* bar = f.bar();
        f.arrows()._scrollPageBy(-500);
        QCOMPARE(bar->value(), 0);
        f.arrows()._scrollPageBy(1 << 20);
        QCOMPARE(bar->value(), bar->maximum());
        f.arrows()._scrollPageBy(-100);
        // 100 px above the end, which leaves room for the upward steps below.
        const int at = bar->value();
        // Another screen on top: the page is not shown, the hold stops and nothing moves.
        f.arrows()._startBatteryHoldScroll(-1);
        QVERIFY(f.arrows().isHolding());
        f.nav.push(new QWidget, QStringLiteral("/other"));
        QVERIFY(!f.arrows().isHolding());
        f.arrows()._scrollPageBy(-40);
        // Only the hold's first 80 px count. Had the call on the covered page worked too, the
        // value would be at - 120.
        QCOMPARE(bar->value(), at - 80);
    }

    void closingThePageStopsTheHold() {
        Fixture f(20, QSize(820, 600));
        f.tapPanel(1);
        f.arrows().holdInterval = std::chrono::milliseconds(1);
        // The button is deliberately never released, so only closing the page can end the hold.
        QTest::mousePress(f.arrows()._batteryScrollArrowButton(+1), Qt::LeftButton);
        QVERIFY(f.arrows().isHolding());
        QVERIFY(f.nav.pop());
        QTRY_VERIFY(!f.page);
        QTest::qWait(10); // a timer left behind would fire into a deleted page here
    }

    // Checks nothing; it writes one picture per theme, and is skipped unless the environment
    // variable names a folder.
    void screenshots() {
        const QString out = qEnvironmentVariable("OSTREVA_SHOTS");
        if (out.isEmpty())
            QSKIP("set OSTREVA_SHOTS to a folder to write pictures");
        for (bool dark : {false, true}) {
            applyTheme(*qApp, dark);
            Fixture f(8, QSize(820, 640));
            f.tapPanel(1);
            f.bar()->setValue(200);
            QTest::qWait(50);
            f.stack.grab().save(out + QStringLiteral("/scroll_arrows_%1.png").arg(dark ? "dark" : "light"));
        }
        // The theme belongs to the application, not the fixture, so it is put back for the test
        // that runs next.
        applyTheme(*qApp, false);
    }

    void keyboardClosingReturnsToTheRememberedOffset() {
        Fixture f(20, QSize(820, 600));
        f.tapPanel(1);
        QScrollBar* bar = f.bar();
        bar->setValue(120);
        f.arrows().onKeyboardVisibilityChanged(true);
        QCOMPARE(f.arrows().rememberedOffset(), 120);
        // Moves away from the remembered offset; otherwise the final comparison would hold even if
        // nothing were restored.
        bar->setValue(400);
        f.arrows().onKeyboardVisibilityChanged(false);
        // Polls, so the return may also happen in a later turn of the event loop.
        QTRY_COMPARE(bar->value(), 120);
    }
};

QTEST_MAIN(TestSettingsScrollArrows)
#include "test_settings_scroll_arrows.moc"

// Switching between the light and the dark theme with every screen of the navigation stack
// alive: the switch must never bring the program down, and every screen in the stack must take
// the new theme, in both directions.
#include "app/ostreva_bms_monitor_app.h"
#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/screen_fixture.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/detail/detail_cell_list.h"
#include "ui/home/battery_card.h"
#include "ui/home/main_screen.h"
#include "ui/home/main_screen_state.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("Th_t0ken");

Json config(int i, const QString& code, const QString& name) {
    return BatteryConfig(QStringLiteral("id-%1").arg(i), code, name, true, ConnectionMethod::directServer, {},
                         false)
        .toJson();
}

// The real application root over an in-memory store, polling the stand-in server.
struct App : testsupport::ServicesFixture {
    explicit App(const QString& baseUrl, const std::vector<Json>& configs)
        : ServicesFixture({.settings = testsupport::settingsFor(baseUrl, kToken),
                           .seed = testsupport::seedBatteries(configs, baseUrl),
                           .systemDark = false}) {
        root = std::make_unique<OstrevaBMSMonitorApp>(*app, theme);
        root->resize(1100, 760);
        root->show();
    }
    ~App() {
        root.reset();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    Navigator& nav() const { return root->navigator(); }
    template <typename T> T* child(QWidget* in, const QString& name) const { return in->findChild<T*>(name); }

    std::unique_ptr<OstrevaBMSMonitorApp> root;
};

// The stand-in server with two packs, Garage and Shed, and the real window polling it.
struct TwoPackWindow {
    static sim::SimOptions twoPacks() {
        sim::SimOptions o;
        o.packs = 2;
        o.token = kToken;
        return o;
    }
    bool start() {
        if (!sim.start())
            return false;
        app = std::make_unique<App>(sim.serverAddress(),
                                    std::vector<Json>{config(0, sim.deviceCode(0), QStringLiteral("Garage")),
                                                      config(1, sim.deviceCode(1), QStringLiteral("Shed"))});
        return true;
    }
    sim::Simulator sim{twoPacks()};
    std::unique_ptr<App> app; // goes before the server
};

// The colour drawn in the middle of a widget's top band, above its text and inside its
// rounded corners.
QColor drawnBackground(QWidget* w) {
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() / 2, 4);
}

QString describe(const QColor& c) {
    return c.name();
}

// The contrast of a widget's text with the background it is drawn on: that of the pixel that
// stands out most from it.
double textContrast(QWidget* w, const QColor& bg) {
    const QImage img = w->grab().toImage();
    double most = 1.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            most = std::max(most, contrastRatio(img.pixelColor(x, y), bg));
    return most;
}

// Empty when a widget's text stands out from the background it is drawn on (4.5:1, whatever its
// colour: the highest cell is green); otherwise what is wrong, for the failure message.
QByteArray contrastProblem(QWidget* text, const QColor& bg, bool dark) {
    const double ratio = textContrast(text, bg);
    if (ratio >= 4.5)
        return {};
    return QByteArray(dark ? "dark" : "light") + " theme: text contrast " +
           QByteArray::number(ratio, 'f', 2) + ":1";
}

// Every themed part of every screen in the stack, drawn in the theme: its background dark in
// the dark theme and light in the light one, and the text on it far from the background.
void checkStack(OstrevaBMSMonitorApp& root, bool dark, const char* where) {
    struct Part {
        const char* name; // object name
        const char* text; // object name of a label on it, or nullptr
    };
    static const Part parts[] = {
        {"titleBar", "titleBarTitle"},
        {"expandablePanel", "panelTitle"},
        {"cell_1", "cellLabel"},
        {"batteryCard0", nullptr},
    };
    int seen = 0;
    for (const Part& part : parts) {
        for (QWidget* w : root.findChildren<QWidget*>(QLatin1String(part.name))) {
            ++seen;
            const QColor bg = drawnBackground(w);
            const QByteArray what = QByteArray(where) + " " + part.name + " drawn " +
                                    describe(bg).toLatin1() +
                                    (dark ? " in the dark theme" : " in the light theme");
            QVERIFY2(dark ? bg.lightness() < 90 : bg.lightness() > 190, what.constData());
            if (!part.text)
                continue;
            auto* label = w->findChild<QLabel*>(QLatin1String(part.text));
            QVERIFY2(label, what.constData());
            const QByteArray problem = contrastProblem(label, bg, dark);
            QVERIFY2(problem.isEmpty(), QByteArray(what + ": " + problem).constData());
        }
    }
    QVERIFY2(seen > 0, where);
}

} // namespace

class TestThemeSwitch : public QObject {
    Q_OBJECT
private slots:
    void init() { Dialogs::resetForTest(); }
    void switchOnEveryScreenOfTheStack();
    void dialogGoneWithItsParent_data();
    void dialogGoneWithItsParent();
    void dialogsTakeTheTheme_data();
    void dialogsTakeTheTheme();
    void indicatorsStandOut_data();
    void indicatorsStandOut();
    void cardEstimateFollowsTheTheme();
    void connectedCardsAfterSwitchInSettings();
    void darkModeSwitchInSecondaryColour();
    void focusMarksOnlyFromKeyboard();
    void uncoveredScreenTakesTheFocus();
    void snackBarAboveTheBottomBar();
    void snackBarFollowsTheScreenShown();
};

// The transient message stands above a screen's bottom bar, not over it.
void TestThemeSwitch::snackBarAboveTheBottomBar() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QLabel(QStringLiteral("content"), &window);
    layout->addWidget(content, 1);
    auto* bar = new QWidget(&window);
    bar->setObjectName(QStringLiteral("detailBottomBar"));
    bar->setFixedHeight(64);
    layout->addWidget(bar);
    window.resize(500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    showSnackBar(content, QStringLiteral("Firmware is up to date"), 60000);
    auto* snack = window.findChild<QLabel*>(QStringLiteral("snackBar"));
    QVERIFY(snack);
    QVERIFY(snack->isVisible());
    QVERIFY2(snack->geometry().bottom() < bar->geometry().top(),
             qPrintable(QStringLiteral("snack ends at %1, bar starts at %2")
                            .arg(snack->geometry().bottom())
                            .arg(bar->geometry().top())));
    // Without a bar it keeps to the window's bottom edge.
    bar->hide();
    showSnackBar(content, QStringLiteral("again"), 60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    snack = window.findChild<QLabel*>(QStringLiteral("snackBar"));
    QVERIFY(snack);
    QVERIFY(snack->geometry().bottom() > window.height() - 40);
}

// A screen that closes with a message (settings after a deletion) leaves it standing above the
// bottom bar of the screen that is shown next, and the message follows a resized window.
void TestThemeSwitch::snackBarFollowsTheScreenShown() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(new QLabel(QStringLiteral("detail")), 1);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("detailBottomBar"));
    bar->setFixedHeight(64);
    detailLayout->addWidget(bar);
    auto* settings = new QLabel(QStringLiteral("settings"));
    stack->addWidget(detail);
    stack->addWidget(settings);
    stack->setCurrentWidget(settings);
    window.resize(500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    showSnackBar(settings, QStringLiteral("Battery config removed."), 60000);
    auto* snack = window.findChild<QLabel*>(QStringLiteral("snackBar"));
    QVERIFY(snack);
    QVERIFY(snack->geometry().bottom() > window.height() - 40);
    stack->setCurrentWidget(detail);
    delete settings;
    QTRY_VERIFY2(snack->geometry().bottom() < bar->mapTo(&window, QPoint(0, 0)).y(),
                 qPrintable(QStringLiteral("snack ends at %1, bar starts at %2")
                                .arg(snack->geometry().bottom())
                                .arg(bar->mapTo(&window, QPoint(0, 0)).y())));
    window.resize(700, 600);
    QTRY_VERIFY(qAbs(snack->geometry().center().x() - window.width() / 2) <= 1);
    QTRY_VERIFY(snack->geometry().bottom() < bar->mapTo(&window, QPoint(0, 0)).y());
    QVERIFY(snack->geometry().bottom() > window.height() - 64 - 40);
}

// In the dark theme the switch's knob is the theme's secondary colour and its track the same
// at half opacity.
void TestThemeSwitch::darkModeSwitchInSecondaryColour() {
    applyTheme(*qApp, true);
    const ThemeColors c = themeColors(true);
    QWidget back;
    back.setObjectName(QStringLiteral("back"));
    back.setAttribute(Qt::WA_StyledBackground);
    back.setStyleSheet(QStringLiteral("QWidget#back { background: #000000; }"));
    auto* sw = new SettingsSwitch(&back, 1.0);
    sw->setChecked(true);
    back.resize(sw->sizeHint());
    sw->resize(sw->sizeHint());
    back.show();
    const QImage img = back.grab().toImage();
    // Track 46 x 26 at (2, 2); the knob sits at its right end.
    const QColor knob = img.pixelColor(2 + 46 - 13, 15);
    QCOMPARE(knob.rgb(), c.secondary.rgb());
    const QColor track = img.pixelColor(2 + 5, 15);
    QVERIFY2(std::abs(track.red() - c.secondary.red() / 2) <= 2 &&
                 std::abs(track.green() - c.secondary.green() / 2) <= 2 &&
                 std::abs(track.blue() - c.secondary.blue() / 2) <= 2,
             qPrintable(track.name()));
    applyTheme(*qApp, false);
}

// A click leaves no focus mark (a grey header, a grey circle); the keyboard still reaches them.
void TestThemeSwitch::focusMarksOnlyFromKeyboard() {
    applyTheme(*qApp, false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new TitleBar(QStringLiteral("Settings"), &window);
    QToolButton* house = bar->setLeading(icons::home, QStringLiteral("Home"), QStringLiteral("homeAction"));
    layout->addWidget(bar);
    ExpandablePanel::animationMs = 0;
    auto* panel = new ExpandablePanel(QStringLiteral("Grid Voltage"), icons::home, Qt::blue, &window);
    panel->setBody(new QLabel(QStringLiteral("body")));
    connect(panel, &ExpandablePanel::headerActivated, panel,
            [panel](bool open) { panel->setExpanded(open, false); });
    layout->addWidget(panel);
    auto* sw = new SettingsSwitch(&window, 1.0);
    layout->addWidget(sw);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* header = panel->findChild<QWidget*>(QStringLiteral("panelHeader"));
    window.setFocus(); // as a screen takes the focus when it is shown

    const auto sample = [](QWidget* w) {
        const QImage img = w->grab().toImage();
        return img.pixelColor(5, img.height() / 2).rgb();
    };
    // As drawn before anything was touched.
    const QRgb houseBg = sample(house), headerBg = sample(header);
    const auto unmarked = [&sample](QWidget* w, QRgb bg) { return sample(w) == bg; };
    QTest::mouseClick(house, Qt::LeftButton);
    QTest::mouseClick(header, Qt::LeftButton); // open
    QTest::mouseClick(header, Qt::LeftButton); // and closed again
    QTest::mouseClick(sw, Qt::LeftButton);
    QVERIFY(!house->hasFocus() && !header->hasFocus() && !sw->hasFocus());
    QVERIFY(!panel->isExpanded());
    QVERIFY2(unmarked(house, houseBg), "house keeps a mark after a click");
    QVERIFY2(unmarked(header, headerBg), "header keeps a mark after a click");
    // The keyboard still gets there, and shows where it is.
    house->setFocus(Qt::TabFocusReason);
    QVERIFY(house->hasFocus());
    QVERIFY2(!unmarked(house, houseBg), "no focus mark from the keyboard");
    QTest::keyClick(&window, Qt::Key_Tab);
    QVERIFY(header->hasFocus());
    QVERIFY2(!unmarked(header, headerBg), "no focus mark on the header from the keyboard");
    QTest::keyClick(header, Qt::Key_Space);
    QVERIFY(panel->isExpanded());
}

// A screen that goes away (popped, popped to a route, replaced) leaves the focus with the
// screen now on top, not with that screen's first button, which would show a focus mark
// although the user clicked.
void TestThemeSwitch::uncoveredScreenTakesTheFocus() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    Navigator nav{stack};
    const auto screen = [] {
        auto* s = new QWidget;
        auto* bar = new TitleBar(QStringLiteral("Screen"), s);
        bar->setLeading(icons::home, QStringLiteral("Home"), QStringLiteral("homeAction"));
        (new QVBoxLayout(s))->addWidget(bar);
        return s;
    };
    QWidget* home = screen();
    nav.push(home, QStringLiteral("/"));
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* homeButton = home->findChild<QToolButton*>(QStringLiteral("homeAction"));

    const auto check = [&](const char* how) {
        QVERIFY2(!homeButton->hasFocus(), how);
        QVERIFY2(nav.top()->hasFocus(), how);
    };
    nav.push(screen(), QStringLiteral("/a"));
    QVERIFY(nav.top()->hasFocus());
    nav.pop();
    check("pop");
    nav.push(screen(), QStringLiteral("/a"));
    nav.push(screen(), QStringLiteral("/b"));
    nav.popUntilNamed(QStringLiteral("/"));
    check("popUntilNamed");
    nav.push(screen(), QStringLiteral("/a"));
    nav.replace(screen(), QStringLiteral("/b"));
    QVERIFY2(nav.top()->hasFocus(), "replace");
}

// Radio buttons and check boxes on a panel: their rings stand out from the panel in both themes.
void TestThemeSwitch::indicatorsStandOut_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("checked");
    for (const bool dark : {false, true})
        for (const bool radio : {true, false})
            for (const bool checked : {false, true})
                QTest::addRow("%s %s %s", dark ? "dark" : "light", radio ? "radio" : "check box",
                              checked ? "checked" : "unchecked")
                    << dark << radio << checked;
}

void TestThemeSwitch::indicatorsStandOut() {
    QFETCH(bool, dark);
    QFETCH(bool, radio);
    QFETCH(bool, checked);
    applyTheme(*qApp, dark);
    const ThemeColors c = themeColors(dark);
    QWidget panel;
    panel.setObjectName(QStringLiteral("panel"));
    panel.setAttribute(Qt::WA_StyledBackground);
    panel.setStyleSheet(QStringLiteral("QWidget#panel { background: %1; }").arg(c.surface.name()));
    QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(&panel))
                                    : static_cast<QAbstractButton*>(new QCheckBox(&panel));
    button->setChecked(checked);
    button->move(10, 10);
    panel.resize(60, 40);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage img = panel.grab().toImage();
    int furthest = 0;
    for (int y = 10; y < 10 + button->height(); ++y)
        for (int x = 10; x < 10 + 20; ++x)
            furthest = std::max(furthest, std::abs(img.pixelColor(x, y).lightness() - c.surface.lightness()));
    QVERIFY2(furthest > 50, qPrintable(QStringLiteral("ring only %1 from the panel").arg(furthest)));
    applyTheme(*qApp, false);
}

// A card's estimate is red while its battery is not connected. Once the battery is connected it
// is drawn in the theme's text colour, in the theme of the moment and after every later switch.
void TestThemeSwitch::cardEstimateFollowsTheTheme() {
    applyTheme(*qApp, false);
    QWidget host;
    auto* card = new BatteryCard(0, &host, BatteryCard::Content::Now);
    host.resize(520, card->height());
    card->resize(520, card->height());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    BatteryCardView v;
    v.name = QStringLiteral("Garage");
    v.estimate = QStringLiteral("Not Connected");
    card->setView(v, false);
    // The theme changes while the battery is still not connected; it connects after.
    applyTheme(*qApp, true);
    QCoreApplication::processEvents();
    v.connected = true;
    v.estimate = QStringLiteral("CHARGING:\n~2H 57M to 100%");
    card->setView(v, false);
    auto* estimate = card->findChild<QLabel*>(QStringLiteral("cardEstimate"));
    QVERIFY(estimate);
    for (const bool dark : {true, false, true}) {
        applyTheme(*qApp, dark);
        QCoreApplication::processEvents();
        const QByteArray problem = contrastProblem(estimate, drawnBackground(card), dark);
        QVERIFY2(problem.isEmpty(), problem.constData());
    }
    applyTheme(*qApp, false);
}

// The real window: the batteries connect, the user switches the theme on the settings screen and
// comes back; every card's estimate is drawn in the new theme's text colour. Several rounds, in
// both directions.
void TestThemeSwitch::connectedCardsAfterSwitchInSettings() {
    TwoPackWindow w;
    QVERIFY(w.start());
    App& a = *w.app;
    auto* home = qobject_cast<MainScreen*>(a.nav().top());
    QVERIFY(home);
    const auto estimate = [home](int i) {
        auto* card = home->findChild<BatteryCard*>(QStringLiteral("batteryCard%1").arg(i));
        return card ? card->findChild<QLabel*>(QStringLiteral("cardEstimate")) : nullptr;
    };
    for (int i = 0; i < 2; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(estimate(i) && estimate(i)->text() != QStringLiteral("Not Connected"),
                                 10000);
    for (int round = 0; round < 2; ++round) {
        for (const bool dark : {true, false}) {
            a.nav().pushNamed(route::settings);
            QTRY_VERIFY(qobject_cast<SettingsPage*>(a.nav().top()));
            auto* sw = a.nav().top()->findChild<SettingsSwitch*>(QStringLiteral("darkModeSwitch"));
            QVERIFY(sw);
            QTest::mouseClick(sw, Qt::LeftButton);
            QCOMPARE(a.theme.isDarkMode(), dark);
            QVERIFY(a.nav().pop());
            QTRY_COMPARE(a.nav().top(), static_cast<QWidget*>(home));
            QCoreApplication::processEvents();
            for (int i = 0; i < 2; ++i) {
                QLabel* label = estimate(i);
                const QByteArray problem =
                    contrastProblem(label, drawnBackground(label->parentWidget()), dark);
                const QByteArray where =
                    "card " + QByteArray::number(i) + ", round " + QByteArray::number(round);
                QVERIFY2(problem.isEmpty(), QByteArray(where + ", " + problem).constData());
            }
        }
    }
}

// A dialog whose parent is destroyed before it is answered lets its awaiting code go on with
// "no answer" instead of leaving it suspended for ever.
void TestThemeSwitch::dialogGoneWithItsParent_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("run") << false;
    QTest::newRow("confirm") << true;
}

void TestThemeSwitch::dialogGoneWithItsParent() {
    QFETCH(bool, confirm);
    auto* parent = new QWidget;
    parent->show();
    std::optional<int> result;
    QObject context;
    if (confirm) {
        QCoro::connect(Dialogs::confirm(parent, QStringLiteral("Delete Battery"), QStringLiteral("Sure?"),
                                        QStringLiteral("Delete"), QStringLiteral("Cancel"), true),
                       &context, [&result](bool yes) { result = yes ? 1 : 0; });
    } else {
        auto* dialog = new QDialog(parent);
        QCoro::connect(Dialogs::run(dialog), &context, [&result](int r) { result = r; });
    }
    QTRY_VERIFY(QApplication::activeModalWidget());
    QVERIFY(!result);
    delete parent;
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, confirm ? 0 : int(Dialogs::NoAnswer));
}

// Dialogs are drawn by the application in its theme: a frameless rounded panel of the theme's
// colour, a drawn icon in the theme's colours and the theme's buttons.
void TestThemeSwitch::dialogsTakeTheTheme_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("destructive");
    QTest::newRow("light question") << false << false;
    QTest::newRow("light delete") << false << true;
    QTest::newRow("dark question") << true << false;
    QTest::newRow("dark delete") << true << true;
}

void TestThemeSwitch::dialogsTakeTheTheme() {
    QFETCH(bool, dark);
    QFETCH(bool, destructive);
    applyTheme(*qApp, dark);
    const ThemeColors c = themeColors(dark);
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    QObject context;
    bool done = false;
    QCoro::connect(Dialogs::confirm(&parent, QStringLiteral("Delete Battery"),
                                    QStringLiteral("Delete this battery?"), QStringLiteral("Delete"),
                                    QStringLiteral("Cancel"), destructive),
                   &context, [&done](bool) { done = true; });
    QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QImage shot = box->grab().toImage();
    if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/dialog_%1.png")
                            .arg(QString::fromLatin1(QTest::currentDataTag())
                                     .replace(QLatin1Char(' '), QLatin1Char('_'))));
    // Rounded: the very corner is left transparent, the panel inside is the theme's.
    QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
    const QColor panel = shot.pixelColor(shot.width() / 2, 3);
    QVERIFY2(dark ? panel.lightness() < 60 : panel.lightness() > 230, qPrintable(panel.name()));
    // The icon is drawn in the theme's colour: the error colour for a deletion, the primary one
    // for a question.
    const QImage icon = box->iconPixmap().toImage();
    QVERIFY(!icon.isNull());
    const QColor want = destructive ? c.error : c.primary;
    bool found = false;
    for (int y = 0; y < icon.height() && !found; ++y)
        for (int x = 0; x < icon.width() && !found; ++x) {
            const QColor px = icon.pixelColor(x, y);
            found = px.alpha() == 255 && px.rgb() == want.rgb();
        }
    QVERIFY2(found, "icon not drawn in the theme's colour");
    // The accepting button is filled: red for a deletion, the primary colour otherwise.
    auto* accept = box->findChild<QPushButton*>(QStringLiteral("dialogAccept"));
    QVERIFY(accept);
    const QImage button = accept->grab().toImage();
    const QColor fill = button.pixelColor(button.width() / 2, 2);
    QCOMPARE(fill.rgb(), (destructive ? c.error : c.primary).rgb());
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("dialogReject")), Qt::LeftButton);
    QTRY_VERIFY(done);
    applyTheme(*qApp, false);
}

void TestThemeSwitch::switchOnEveryScreenOfTheStack() {
    TwoPackWindow w;
    QVERIFY(w.start());
    App& a = *w.app;
    auto* home = qobject_cast<MainScreen*>(a.nav().top());
    QVERIFY(home);
    QTRY_VERIFY_WITH_TIMEOUT(home->findChild<BatteryCard*>(QStringLiteral("batteryCard0")), 10000);

    // home -> detail -> settings, switching both ways on each screen as it comes on top.
    const auto switchBothWays = [&a](const char* where) {
        for (int round = 0; round < 3; ++round) {
            for (const bool dark : {true, false}) {
                auto* settings = qobject_cast<SettingsPage*>(a.nav().top());
                if (settings) {
                    auto* sw = settings->findChild<SettingsSwitch*>(QStringLiteral("darkModeSwitch"));
                    QVERIFY(sw);
                    QCOMPARE(sw->isChecked(), !dark);
                    QTest::mouseClick(sw, Qt::LeftButton);
                    QCOMPARE(sw->isChecked(), dark);
                } else {
                    a.theme.toggleTheme(dark);
                }
                QCOMPARE(a.theme.isDarkMode(), dark);
                QCoreApplication::processEvents();
                QVERIFY2(a.root->isVisible(), where);
                checkStack(*a.root, dark, where);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    };

    switchBothWays("home");
    if (QTest::currentTestFailed())
        return;
    home->findChild<BatteryCard*>(QStringLiteral("batteryCard0"))->setFocus();
    QTest::mouseClick(home->findChild<BatteryCard*>(QStringLiteral("batteryCard0")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<BatteryDetailPage*>(a.nav().top()));
    auto* detail = a.nav().top();
    QTRY_VERIFY_WITH_TIMEOUT(detail->findChild<QWidget*>(QStringLiteral("cell_1")), 10000);
    detail->findChild<DetailCellList*>()->setExpanded(true);
    switchBothWays("detail");
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(detail->findChild<QToolButton*>(QStringLiteral("settingsAction")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<SettingsPage*>(a.nav().top()));
    // Open every panel of the settings screen, so that what they hold is drawn too.
    for (auto* panel : a.nav().top()->findChildren<ExpandablePanel*>())
        panel->setExpanded(true, false);
    switchBothWays("settings");
    if (QTest::currentTestFailed())
        return;
    // Back down the stack: the screens below took every switch while hidden.
    QVERIFY(a.nav().pop());
    QTRY_COMPARE(a.nav().top(), detail);
    switchBothWays("detail, back from settings");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(a.nav().pop());
    QTRY_COMPARE(a.nav().top(), static_cast<QWidget*>(home));
    switchBothWays("home, back from detail");
}

QTEST_MAIN(TestThemeSwitch)
#include "test_theme_switch.moc"

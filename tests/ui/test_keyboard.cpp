// The program used from the keyboard alone, on its real screens in the real window: Tab and
// Shift+Tab walk every control in reading order and come back, and nothing traps the focus.
#include "app/ostreva_bms_monitor_app.h"
#include "core/battery_config.h"
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/desktop_session.h"
#include "services/theme_provider.h"
#include "services/web_view_service.h"
#include "support/screen_fixture.h"
#include "ui/alerts/sensor_search_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCoroTask>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ostreva;

namespace {

Json batteryJson(int i) {
    return BatteryConfig(QStringLiteral("id-%1").arg(i), QStringLiteral("OSV100%1").arg(i + 1),
                         QStringLiteral("Pack %1").arg(i + 1), true, ConnectionMethod::directServer, {},
                         false)
        .toJson();
}

// The real window over stored batteries that no server answers for.
struct Window : testsupport::ServicesFixture {
    explicit Window(int batteries, bool dark = false)
        : ServicesFixture({.seed =
                               [batteries](PrefsStore& prefs) {
                                   Json list = Json::array();
                                   for (int i = 0; i < batteries; ++i)
                                       list.push_back(batteryJson(i));
                                   prefs.set(prefkeys::batteryConfigs, dumpJson(list));
                               },
                           .systemDark = dark}) {
        // Nothing leaves the test: a web view that cannot show hands its address to this.
        app->webViews().setExternalOpener([](const QUrl&) { return true; });
        // A web view helper that starts and waits: the statistics screen stays on its spinner.
        const QString helper = dir.filePath(QStringLiteral("helper"));
        QFile script(helper);
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\necho ready\nexec cat >/dev/null\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        app->webViews().setHelperProgram(helper);
        root = std::make_unique<OstrevaBMSMonitorApp>(*app, theme);
        root->resize(1000, 900);
        root->show();
        root->activateWindow();
    }
    ~Window() {
        root.reset();
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    Navigator& nav() const { return root->navigator(); }

    std::unique_ptr<OstrevaBMSMonitorApp> root;
};

RouteArgs batteryArgs() {
    RouteArgs args;
    args.position = 0;
    args.uniqueCode = QStringLiteral("OSV1001");
    args.batteryConfig = batteryJson(0);
    args.upgrade.deviceIp = QStringLiteral("127.0.0.1");
    args.upgrade.firmwareVersion = QStringLiteral("1.5.0");
    args.upgrade.firmwareFile = QStringLiteral("http://127.0.0.1:9/fw.bin");
    args.upgrade.uniqueCode = QStringLiteral("OSV1001");
    return args;
}

QString describe(const QWidget* w) {
    if (!w)
        return QStringLiteral("<none>");
    QString name = w->objectName();
    if (name.isEmpty() && !w->accessibleName().isEmpty())
        name = w->accessibleName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && name.isEmpty())
        name = b->text();
    return name + QLatin1Char('(') + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(')');
}

// The widgets a Tab can land on inside `scope`: enabled, shown, taking focus by Tab.
QList<QWidget*> tabStops(QWidget* scope) {
    QList<QWidget*> stops;
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (w->isVisibleTo(w->window()) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
            (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    }
    return stops;
}

// A widget's place in `scope`, as the user sees it before anything scrolls.
QRect placeIn(const QWidget* w, const QWidget* scope) {
    return QRect(w->mapTo(scope, QPoint(0, 0)), w->size());
}

// Whether `b` comes after `a` in reading order: a later row, or the same row further right.
// A stop that holds the next one (a list and its rows) comes before it.
bool readsAfter(const QRect& a, const QRect& b) {
    if (a.contains(b))
        return true;
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    const bool sameRow = overlap > std::min(a.height(), b.height()) / 2;
    if (sameRow)
        return b.left() >= a.left();
    return b.center().y() > a.center().y();
}

// Presses `key` on the focused widget and gives back where the focus went.
QWidget* press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at ? at : QApplication::activeWindow(), key, modifiers);
    return QApplication::focusWidget();
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    // Opens the screen a row names; gives back the widget whose controls the walk must reach.
    static QWidget* open(Window& w, const QString& screen) {
        Navigator& nav = w.nav();
        if (screen == QLatin1String("home 1") || screen == QLatin1String("home 3")) {
            // With one battery the home screen opens its detail screen in its place.
            QTest::qWait(100);
            return nav.top();
        }
        if (screen == QLatin1String("sensor picker")) {
            nav.pushNamed(route::alerts, batteryArgs());
            auto* box = nav.top()->findChild<QPushButton*>(QStringLiteral("sensorBox"));
            if (!box)
                return nullptr;
            QTest::mouseClick(box, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return nav.top()->findChild<SensorSearchPage*>() != nullptr; }))
                return nullptr;
            QTest::qWait(400); // the sheet slides in
            return nav.top()->findChild<SensorSearchPage*>();
        }
        // "settings: <panel>" is the settings screen with that panel open (one is open at a time).
        const bool panel = screen.startsWith(QLatin1String("settings: "));
        nav.pushNamed(panel ? route::settings : screen, batteryArgs());
        QWidget* top = nav.top();
        if (panel) {
            const QString title = screen.mid(10);
            for (auto* header : top->findChildren<QWidget*>(QStringLiteral("panelHeader"))) {
                // Pressed as assistive technology presses it: a click would land on what covers
                // a header below the fold.
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(header);
                if (header->accessibleName() == title && iface->state().collapsed)
                    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
            QTest::qWait(400); // the panel opens with a short animation
        }
        QTest::qWait(100);
        return top;
    }

private slots:
    // Tab from the first control visits every control of the screen once, in reading order,
    // and comes back to the first; Shift+Tab walks the same way backwards.
    void tabWalksEveryScreenInReadingOrder_data() {
        QTest::addColumn<int>("batteries");
        QTest::addColumn<QString>("screen");
        QTest::newRow("home, one battery") << 1 << "home 1";
        QTest::newRow("home, three batteries") << 3 << "home 3";
        const QString routes[] = {route::detail, route::parameters, route::history,
                                  route::health, route::alerts,     route::upgrade,
                                  route::wifi,   route::settings,   route::statistics};
        for (const QString& r : routes)
            QTest::newRow(qPrintable(r)) << 2 << r;
        for (const char* panel :
             {"Battery Configurations", "Summary Panel Setup", "Grid Voltage", "Remote Upgrade Check",
              "Wi-Fi Setup", "Upgrade Firmware", "Business", "Desktop", "MQTT", "About Us"})
            QTest::newRow(qPrintable(QStringLiteral("settings: ") + QLatin1String(panel)))
                << 2 << QStringLiteral("settings: ") + QLatin1String(panel);
        QTest::newRow("sensor picker") << 2 << "sensor picker";
    }
    void tabWalksEveryScreenInReadingOrder() {
        QFETCH(int, batteries);
        QFETCH(QString, screen);
        Window w(batteries);
        QVERIFY(QTest::qWaitForWindowActive(w.root.get()));
        QWidget* scope = open(w, screen);
        QVERIFY(scope);
        const QList<QWidget*> stops = tabStops(scope);
        QVERIFY2(!stops.isEmpty(), qPrintable(screen));
        QHash<const QWidget*, QRect> places;
        for (QWidget* s : stops)
            places.insert(s, placeIn(s, scope));

        // From the screen itself, the first Tab lands on its first control.
        scope->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> forward;
        QStringList faults;
        for (int i = 0; i <= stops.size() + 2; ++i) {
            QWidget* at = press(Qt::Key_Tab);
            if (!forward.isEmpty() && at == forward.first())
                break;
            if (!at || (!forward.isEmpty() && at == forward.last())) {
                faults << QStringLiteral("the focus stays on ") + describe(at);
                break;
            }
            if (forward.contains(at)) {
                faults << QStringLiteral("a loop that leaves out the first control, at ") + describe(at);
                break;
            }
            forward << at;
            if (FocusRing::markedWidget() != at)
                faults << QStringLiteral("no focus mark around ") + describe(at) + QStringLiteral(" but ") +
                              describe(FocusRing::markedWidget());
        }
        QString walk;
        for (QWidget* s : forward)
            walk += QStringLiteral("\n  ") + describe(s) + QStringLiteral(" at ") +
                    QStringLiteral("%1,%2 %3x%4")
                        .arg(places.value(s).x())
                        .arg(places.value(s).y())
                        .arg(places.value(s).width())
                        .arg(places.value(s).height());
        for (QWidget* s : forward) {
            if (!places.contains(s))
                faults << QStringLiteral("leaves the screen for ") + describe(s);
        }
        for (QWidget* s : stops) {
            // Of a set of choices only one takes a Tab (the arrows move within it): the one chosen.
            auto* b = qobject_cast<QAbstractButton*>(s);
            if (b && b->group() && b->group()->exclusive() && b->group()->checkedButton() &&
                b != b->group()->checkedButton())
                continue;
            if (b && b->autoExclusive() && !b->isChecked() && b->parentWidget()) {
                const auto mates =
                    b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
                if (std::any_of(mates.cbegin(), mates.cend(),
                                [](QAbstractButton* m) { return m->autoExclusive() && m->isChecked(); }))
                    continue;
            }
            if (!forward.contains(s))
                faults << QStringLiteral("never reaches ") + describe(s);
        }
        for (int i = 1; i < forward.size(); ++i) {
            if (places.contains(forward[i - 1]) && places.contains(forward[i]) &&
                !readsAfter(places.value(forward[i - 1]), places.value(forward[i])))
                faults << describe(forward[i]) + QStringLiteral(" comes after ") + describe(forward[i - 1]);
        }
        if (!faults.isEmpty())
            qWarning().noquote() << "walk:" << walk;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        // Shift+Tab from the first control goes the same way back.
        forward.first()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> backward{forward.first()};
        for (int i = 1; i < forward.size(); ++i)
            backward << press(Qt::Key_Backtab);
        QList<QWidget*> expected{forward.first()};
        for (int i = forward.size() - 1; i >= 1; --i)
            expected << forward[i];
        QCOMPARE(backward, expected);
        QCOMPARE(press(Qt::Key_Backtab), forward.first());
    }

    // The focus mark around a control focused from the keyboard stands out 3:1 or more from
    // what it is drawn on, all around the control, in both themes.
    void focusMarkStandsOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("control");
        const std::pair<const char*, const char*> cases[] = {{"home 3", "settingsAction"},
                                                             {"home 3", "batteryCard1"},
                                                             {"/detail", "navAlerts"},
                                                             {"settings: Desktop", "startWithSessionSwitch"},
                                                             {"settings: Desktop", "panelHeader"},
                                                             {"/alerts", "sensorBox"},
                                                             {"/alerts", "recurrenceDaily"},
                                                             {"/alerts", "thresholdField"},
                                                             {"/history", "range1"},
                                                             {"sensor picker", "sensorRow_min_cell"},
                                                             {"sensor picker", "sensorRow_state"}};
        for (bool dark : {false, true})
            for (const auto& [screen, control] : cases)
                QTest::newRow(qPrintable(QString::fromLatin1(dark ? "dark " : "light ") +
                                         QLatin1String(screen) + QLatin1Char(' ') + QLatin1String(control)))
                    << dark << QString::fromLatin1(screen) << QString::fromLatin1(control);
    }
    void focusMarkStandsOut() {
        QFETCH(bool, dark);
        QFETCH(QString, screen);
        QFETCH(QString, control);
        Window w(screen == QLatin1String("home 3") ? 3 : 2, dark);
        QVERIFY(QTest::qWaitForWindowActive(w.root.get()));
        QWidget* scope = open(w, screen);
        QVERIFY(scope);
        QWidget* target = nullptr;
        for (QWidget* c : tabStops(scope))
            if (c->objectName().startsWith(control) && !target)
                target = c;
        QVERIFY2(target, qPrintable(control));
        QWidget* root = w.root.get();
        // Unfocused, then focused from the keyboard (a key press first, as a user's Tab is).
        target->clearFocus();
        QTest::keyClick(root, Qt::Key_F13);
        QCoreApplication::processEvents();
        const int band = FocusRing::gap + FocusRing::width + 3;
        const QRect area =
            QRect(target->mapTo(root, QPoint(0, 0)), target->size()).adjusted(-band, -band, band, band);
        const QImage before = root->grab(area).toImage();
        target->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(FocusRing::markedWidget(), target);
        const QImage after = root->grab(area).toImage();
        // OSTREVA_SHOTS=<folder> keeps a picture of the window with the mark, to look at.
        if (const QString shots = qEnvironmentVariable("OSTREVA_SHOTS"); !shots.isEmpty())
            root->grab().save(shots + QLatin1Char('/') +
                              QString::fromLatin1(QTest::currentDataTag())
                                  .replace(QLatin1Char(' '), QLatin1Char('-'))
                                  .replace(QLatin1Char('/'), QString()) +
                              QStringLiteral(".png"));
        QCOMPARE(after.size(), before.size());
        QVERIFY(after.size() == area.size());

        // On each side, the line along the control's edge (just outside it, or just inside where
        // a list's edge leaves no room) along which the most pixels changed by 3:1 or more: it
        // must run nearly the whole side.
        const QRect inner(band, band, target->width(), target->height());
        const auto strongShare = [&](bool horizontal, int fixed, int from, int to) {
            int strong = 0;
            for (int i = from; i <= to; ++i) {
                const QPoint at = horizontal ? QPoint(i, fixed) : QPoint(fixed, i);
                if (contrastRatio(before.pixelColor(at), after.pixelColor(at)) >= 3.0)
                    ++strong;
            }
            return double(strong) / (to - from + 1);
        };
        const struct {
            const char* name;
            bool horizontal;
            int edge, step;
        } sides[] = {{"top", true, inner.top(), -1},
                     {"bottom", true, inner.bottom(), 1},
                     {"left", false, inner.left(), -1},
                     {"right", false, inner.right(), 1}};
        for (const auto& side : sides) {
            double best = 0;
            for (int d = -FocusRing::width; d < band; ++d) {
                const int line = side.edge + side.step * d;
                best =
                    std::max(best, side.horizontal ? strongShare(true, line, inner.left(), inner.right())
                                                   : strongShare(false, line, inner.top(), inner.bottom()));
            }
            QVERIFY2(best >= 0.9, qPrintable(QStringLiteral("%1 side: %2 of it stands out 3:1")
                                                 .arg(QLatin1String(side.name))
                                                 .arg(best)));
        }
        // A click takes the mark away.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(!FocusRing::markedWidget());
    }

    // Enter, keypad Enter and Space press the focused control of every kind, with its effect.
    void enterAndSpacePressEveryKindOfControl_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        const std::pair<const char*, int> keys[] = {
            {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const char* kind :
             {"push button", "bar item", "switch", "panel header", "choice tile", "list row"})
            for (const auto& [name, key] : keys)
                QTest::newRow(qPrintable(QString::fromLatin1(kind) + QLatin1Char(' ') + QLatin1String(name)))
                    << QString::fromLatin1(kind) << key;
    }
    void enterAndSpacePressEveryKindOfControl() {
        QFETCH(QString, kind);
        QFETCH(int, key);
        Window w(2);
        QVERIFY(QTest::qWaitForWindowActive(w.root.get()));
        Navigator& nav = w.nav();
        QWidget* control = nullptr;
        std::function<bool()> done;
        if (kind == QLatin1String("push button")) {
            // The alert editor's sensor box opens the sensor picker.
            nav.pushNamed(route::alerts, batteryArgs());
            control = nav.top()->findChild<QPushButton*>(QStringLiteral("sensorBox"));
            QWidget* editor = nav.top();
            done = [editor] { return editor->findChild<SensorSearchPage*>() != nullptr; };
        } else if (kind == QLatin1String("bar item")) {
            nav.pushNamed(route::detail, batteryArgs());
            control = nav.top()->findChild<QWidget*>(QStringLiteral("navAlerts"));
            done = [&nav] { return nav.routeNameOf(nav.top()) == route::alerts; };
        } else if (kind == QLatin1String("switch")) {
            nav.pushNamed(route::settings);
            // Its autostart entry goes to the test's own folder.
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(w.dir.filePath(QStringLiteral("config"))));
            for (auto* h : nav.top()->findChildren<QWidget*>(QStringLiteral("panelHeader")))
                if (h->accessibleName() == QLatin1String("Desktop"))
                    QAccessible::queryAccessibleInterface(h)->actionInterface()->doAction(
                        QAccessibleActionInterface::pressAction());
            QTest::qWait(400);
            control = nav.top()->findChild<QWidget*>(QStringLiteral("startWithSessionSwitch"));
            const bool before = w.app->desktopSession().startsWithSession();
            done = [&w, before] { return w.app->desktopSession().startsWithSession() != before; };
        } else if (kind == QLatin1String("panel header")) {
            nav.pushNamed(route::settings);
            for (auto* h : nav.top()->findChildren<QWidget*>(QStringLiteral("panelHeader")))
                if (h->accessibleName() == QLatin1String("Grid Voltage"))
                    control = h;
            done = [control] { return QAccessible::queryAccessibleInterface(control)->state().expanded; };
        } else if (kind == QLatin1String("choice tile")) {
            nav.pushNamed(route::alerts, batteryArgs());
            auto* tile = nav.top()->findChild<QPushButton*>(QStringLiteral("recurrenceDaily"));
            control = tile;
            done = [tile] { return tile->isChecked(); };
        } else if (kind == QLatin1String("list row")) {
            QWidget* picker = open(w, QStringLiteral("sensor picker"));
            QVERIFY(picker);
            QWidget* editor = nav.top();
            control = picker->findChildren<QAbstractButton*>().value(0);
            for (auto* b : picker->findChildren<QAbstractButton*>())
                if (b->objectName().startsWith(QLatin1String("sensorRow_")) && b->isVisible()) {
                    control = b;
                    break;
                }
            auto* text = editor->findChild<QLabel*>(QStringLiteral("sensorBoxText"));
            QVERIFY(text);
            const QString label = control ? control->accessibleName() : QString();
            // The picked sensor shows in the editor's box, and the sheet has gone.
            done = [editor, text, label] {
                return !editor->findChild<SensorSearchPage*>() && text->text().contains(label);
            };
        }
        QVERIFY2(control, qPrintable(kind));
        QTest::qWait(50);
        QVERIFY(control->isVisible());
        QVERIFY(!done());
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(control->hasFocus());
        QTest::keyClick(control, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY2(done(), qPrintable(kind));
    }

    // The arrow keys move within a set of choices (and choose) and within a list of rows.
    void arrowsMoveWithinGroups_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("history range right")
            << route::history << "range1" << int(Qt::Key_Right) << "range2" << true;
        QTest::newRow("history range left")
            << route::history << "range1" << int(Qt::Key_Left) << "range0" << true;
        QTest::newRow("history range stops at the end")
            << route::history << "range3" << int(Qt::Key_Right) << "range3" << true;
        QTest::newRow("health range down") << route::health << "" << int(Qt::Key_Down) << "+1" << true;
        QTest::newRow("alert tiles right")
            << route::alerts << "recurrenceAlways" << int(Qt::Key_Right) << "recurrenceDaily" << true;
        QTest::newRow("alert tiles up")
            << route::alerts << "triggerCharge" << int(Qt::Key_Up) << "triggerAny" << true;
        QTest::newRow("sensor rows down") << "sensor picker"
                                          << "" << int(Qt::Key_Down) << "+1" << false;
        QTest::newRow("sensor rows up from the first") << "sensor picker"
                                                       << "" << int(Qt::Key_Up) << "+0" << false;
        QTest::newRow("battery list down") << "settings: Battery Configurations"
                                           << "" << int(Qt::Key_Down) << "+1" << false;
        QTest::newRow("battery list up from the first") << "settings: Battery Configurations"
                                                        << "" << int(Qt::Key_Up) << "+0" << false;
    }
    void arrowsMoveWithinGroups() {
        QFETCH(QString, screen);
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        QFETCH(bool, chosen);
        Window w(2);
        QVERIFY(QTest::qWaitForWindowActive(w.root.get()));
        QWidget* scope = open(w, screen);
        QVERIFY(scope);
        // The group's members in reading order: range buttons, tiles, or the picker's rows.
        QList<QWidget*> members;
        for (auto* b : scope->findChildren<QWidget*>()) {
            const QString n = b->objectName();
            if (b->isVisible() &&
                (n.startsWith(QLatin1String("range")) || n.startsWith(QLatin1String("healthRange")) ||
                 n.startsWith(QLatin1String("sensorRow_")) || n == QLatin1String("cardHeader")))
                members << b;
        }
        std::sort(members.begin(), members.end(), [scope](QWidget* a, QWidget* b) {
            return placeIn(a, scope).y() != placeIn(b, scope).y()
                       ? placeIn(a, scope).y() < placeIn(b, scope).y()
                       : placeIn(a, scope).x() < placeIn(b, scope).x();
        });
        const auto named = [&](const QString& n) -> QWidget* {
            if (n.startsWith(QLatin1Char('+')))
                return members.value(n.mid(1).toInt());
            return scope->findChild<QWidget*>(n);
        };
        QWidget* start = from.isEmpty() ? members.value(0) : named(from);
        QWidget* target = named(to);
        QVERIFY(start && target);
        auto* startButton = qobject_cast<QAbstractButton*>(start);
        if (startButton && startButton->isCheckable() && !startButton->isChecked())
            startButton->click();
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(start, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), target);
        if (chosen) {
            QVERIFY(qobject_cast<QAbstractButton*>(target)->isChecked());
            if (target != start)
                QVERIFY(!startButton->isChecked());
        }
    }

    // A file dialog is a window of its own: once it closes, the keys reach the window it stood
    // over again, also where no window manager hands the keyboard back (a real X display, the
    // keys pressed through the X server).
    void keysComeBackAfterAFileDialog() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X display (the x11 run of this test)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed (scripts/setup installs it)");
        const auto press = [](const char* key) {
            return QProcess::execute(QStringLiteral("xdotool"),
                                     {QStringLiteral("key"), QLatin1String(key)}) == 0;
        };
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Stay"), &window);
        QSignalSpy pressed(button, &QPushButton::clicked);
        window.resize(400, 300);
        window.show();
        window.activateWindow(); // as the program does for its window: no window manager here
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTemporaryDir dir;
        auto task =
            Dialogs::openFileName(&window, QStringLiteral("Open"), dir.path(), QStringLiteral("*.csv"));
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) != nullptr && dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::qWait(200);
        QVERIFY(press("Escape"));
        QCOMPARE(QCoro::waitFor(task), QString());
        QTest::qWait(200);
        QVERIFY(press("space"));
        QTRY_COMPARE(pressed.count(), 1);
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"

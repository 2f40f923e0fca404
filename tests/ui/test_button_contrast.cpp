// Text on the filled buttons is readable in both themes: measured on the drawn pixels of the real
// settings screen and of the update notices, the contrast ratio of each button's text against its
// fill is at least 4.5:1 (the level body text needs), at rest and under the pointer. Set
// OSTREVA_SHOTS=<folder> to also write screenshots of what was measured.
#include "app/ostreva_bms_monitor_app.h"
#include "core/battery_config.h"
#include "core/notification_rule.h"
#include "core/pref_keys.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/screen_fixture.h"
#include "ui/alerts/notification_automation_page.h"
#include "ui/settings/battery_config_item_widget.h"
#include "ui/settings/settings_page.h"
#include "ui/update/changelog_dialog.h"
#include "ui/update/progress_card.h"
#include "ui/update/update_card.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/theme.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QTest>

using namespace ostreva;

namespace {

constexpr double kBodyText = 4.5;

struct Measure {
    QColor fill;
    QColor text;
    double ratio = 1.0;
};

// The button as drawn: its fill is the colour most of its inner pixels have (away from the
// rounded ends and the focus ring), its text the inner pixel that stands out most from it.
Measure measure(QWidget* b) {
    // Taken from the window, so that what shows through a transparent button is what is behind it.
    QWidget* w = b->window();
    const QImage img =
        w->grab(QRect(b->mapTo(w, QPoint(0, 0)), b->size())).toImage().convertToFormat(QImage::Format_RGB32);
    const int dpr = qRound(img.devicePixelRatio());
    const QRect inner = QRect(QPoint(0, 0), img.size()).adjusted(12 * dpr, 4 * dpr, -12 * dpr, -4 * dpr);
    QHash<QRgb, int> count;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++count[img.pixel(x, y)];
    Measure m;
    int most = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            m.fill = QColor(it.key());
        }
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        const double r = contrastRatio(QColor(it.key()), m.fill);
        if (r > m.ratio) {
            m.ratio = r;
            m.text = QColor(it.key());
        }
    }
    return m;
}

// Puts the pointer on the button (or takes it away), as the style and the button see it.
void hover(QWidget* b, bool on) {
    if (on)
        QTest::mouseMove(b, b->rect().center());
    else
        QTest::mouseMove(b->window(), QPoint(1, 1));
    QCoreApplication::processEvents();
}

void shoot(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// "name (light, under the pointer): 2.65 for #ffffff on #42a5f5" for every button below 4.5:1.
QStringList unreadable(const QList<QWidget*>& buttons, bool dark) {
    QStringList problems;
    for (QWidget* b : buttons) {
        for (QWidget* up = b->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                // Brought into the scroll area's view (after the layout has settled).
                const auto inView = [scroll, b] {
                    const QRect r(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
                    return scroll->viewport()->rect().contains(r);
                };
                (void)QTest::qWaitFor(
                    [&] {
                        scroll->ensureWidgetVisible(
                            b, 0, std::max(0, (scroll->viewport()->height() - b->height()) / 2));
                        return inView();
                    },
                    2000);
                if (!inView())
                    problems << b->objectName() + QStringLiteral(": not brought into view");
                break;
            }
        for (const bool pointer : {false, true}) {
            hover(b, pointer);
            if (pointer && !b->underMouse()) {
                problems << b->objectName() + QStringLiteral(": the pointer did not reach it");
                continue;
            }
            const Measure m = measure(b);
            if (m.ratio < kBodyText)
                problems << QStringLiteral("%1 (%2%3): %4 for %5 on %6")
                                .arg(b->objectName(), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     pointer ? QStringLiteral(", under the pointer") : QString())
                                .arg(m.ratio, 0, 'f', 2)
                                .arg(m.text.name(), m.fill.name());
        }
        hover(b, false);
    }
    return problems;
}

} // namespace

class TestButtonContrast : public QObject {
    Q_OBJECT

private slots:
    void themes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The ratio itself, against the values WCAG gives.
    void ratio() {
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(QColor(0x42, 0xa5, 0xf5), QColor(0x42, 0xa5, 0xf5)), 1.0);
        QCOMPARE(qRound(contrastRatio(Qt::white, QColor(0x42, 0xa5, 0xf5)) * 100), 265);
        QCOMPARE(qRound(contrastRatio(QColor(0x19, 0x76, 0xd2), Qt::white) * 100), 460);
        for (const bool dark : {false, true}) {
            const ThemeColors c = themeColors(dark);
            QVERIFY(contrastRatio(c.onPrimary, c.primary) >= kBodyText);
            QVERIFY(contrastRatio(c.onPrimary, c.primaryHover) >= kBodyText);
        }
    }

    // Every filled button of the settings screen, every panel open, one battery being edited.
    void settingsButtons_data() { themes_data(); }
    void settingsButtons() {
        QFETCH(bool, dark);
        sim::SimOptions o;
        o.packs = 1;
        o.modules = false;
        sim::Simulator sim(o);
        QVERIFY(sim.start());
        const BatteryConfig cfg(QStringLiteral("id-0"), sim.deviceCode(0), QStringLiteral("Garage"), true,
                                ConnectionMethod::directServer, {}, false);
        testsupport::ScreenFixture f(
            {.settings = testsupport::settingsFor(sim.serverAddress(), sim.accessToken()),
             .seed =
                 [&](PrefsStore& prefs) {
                     prefs.set(prefkeys::batteryConfigs, dumpJson(Json::array({cfg.toJson()})));
                     prefs.set(prefkeys::baseUrl, sim.serverAddress());
                 },
             .systemDark = false});
        ThemeProvider& theme = f.theme;
        OstrevaBMSMonitorApp root(*f.app, theme);
        root.resize(1100, 3200); // the whole screen in view: nothing scrolls under the pointer
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        theme.toggleTheme(dark);
        root.navigator().pushNamed(route::settings);
        QTRY_VERIFY(qobject_cast<SettingsPage*>(root.navigator().top()));
        QWidget* page = root.navigator().top();
        for (auto* panel : page->findChildren<ExpandablePanel*>())
            panel->setExpanded(true, false);
        QTRY_VERIFY(page->findChild<BatteryConfigItemWidget*>());
        auto* card = page->findChild<BatteryConfigItemWidget*>();
        QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("cardHeader")), Qt::LeftButton);
        // Every panel and the card have finished opening.
        const auto settled = [&root] {
            const auto animations = root.findChildren<QAbstractAnimation*>();
            return std::none_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation* a) {
                return a->state() == QAbstractAnimation::Running;
            });
        };
        QTRY_VERIFY(settled());

        const QStringList names = {QStringLiteral("goToUpgradeButton"),
                                   QStringLiteral("goToWifiSetupButton"),
                                   QStringLiteral("checkMyIpButton"),
                                   QStringLiteral("saveGridVoltageButton"),
                                   QStringLiteral("openBusinessPortalButton"),
                                   QStringLiteral("importDevicesButton"),
                                   QStringLiteral("codeButton"),
                                   QStringLiteral("batteryIdButton")};
        QList<QWidget*> buttons;
        for (const QString& name : names) {
            auto* b = page->findChild<QAbstractButton*>(name);
            QVERIFY2(b, qPrintable(name));
            // Disabled buttons are drawn greyed on purpose and are not measured here.
            if (!b->isVisibleTo(page) || !b->isEnabled())
                continue;
            buttons << b;
        }
        QVERIFY2(buttons.size() >= 6, qPrintable(QString::number(buttons.size())));
        QCOMPARE(appliedThemeIsDark(), dark);
        // The screen has come in (its fade over): its buttons are drawn.
        QTRY_VERIFY(measure(buttons.first()).ratio > 1.0);
        shoot(&root, QStringLiteral("contrast-settings-") + QTest::currentDataTag());
        const QStringList problems = unreadable(buttons, dark);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
    }

    // The update notice's buttons, and the message and "Close" of a card that failed.
    void updateNoticeButtons_data() { themes_data(); }
    void updateNoticeButtons() {
        QFETCH(bool, dark);
        applyTheme(*qApp, dark);
        QWidget window;
        window.resize(1100, 760);
        auto* notice = new UpdateCard(QStringLiteral("2.0.0"), &window);
        notice->move(20, 20);
        auto* failed = new ProgressCard(&window);
        failed->showError(
            QStringLiteral("Install error: the server answered HTTP 404 instead of the installer"));
        failed->adjustSize();
        failed->move(20, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QWidget*> buttons;
        for (const char* name : {"updateButton", "downloadButton", "changelogButton", "cancelButton"})
            buttons << notice->findChild<QAbstractButton*>(QLatin1String(name));
        buttons << failed->findChild<QAbstractButton*>(QStringLiteral("noticeCloseButton"));
        buttons << failed->findChild<QWidget*>(QStringLiteral("noticeError")); // the message itself
        QVERIFY(!buttons.contains(nullptr));
        shoot(&window, QStringLiteral("contrast-update-") + QTest::currentDataTag());
        const QStringList problems = unreadable(buttons, dark);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
    }

    // The alert editor's save button and, while a rule is on the form, its "Cancel Editing".
    void alertEditorButtons_data() { themes_data(); }
    void alertEditorButtons() {
        QFETCH(bool, dark);
        applyTheme(*qApp, dark);
        const BatteryConfig cfg(QStringLiteral("id-0"), QStringLiteral("AAA"), QStringLiteral("Garage"), true,
                                ConnectionMethod::directServer, {}, false);
        NotificationRule rule;
        rule.batteryUniqueCode = QStringLiteral("AAA");
        rule.sensorType = QStringLiteral("state_of_charge");
        testsupport::ScreenFixture f(
            {.seed =
                 [&](PrefsStore& prefs) {
                     prefs.set(prefkeys::batteryConfigs, dumpJson(Json::array({cfg.toJson()})));
                     prefs.set(prefkeys::notificationRules, dumpJson(Json::array({rule.toJson()})));
                 },
             .systemDark = dark});
        NotificationAutomationPage page(f.ctx, QStringLiteral("AAA"));
        page.resize(520, 1400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page._editRule(0);
        QList<QWidget*> buttons;
        for (const char* name : {"saveRuleButton", "cancelEditButton"})
            buttons << page.findChild<QAbstractButton*>(QLatin1String(name));
        QVERIFY(!buttons.contains(nullptr));
        QTRY_VERIFY(buttons[1]->isVisible());
        QCOMPARE(appliedThemeIsDark(), dark);
        QTRY_VERIFY(measure(buttons.first()).ratio > 1.0);
        shoot(&page, QStringLiteral("contrast-alert-editor-") + QTest::currentDataTag());
        const QStringList problems = unreadable(buttons, dark);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
    }
};

QTEST_MAIN(TestButtonContrast)
#include "test_button_contrast.moc"

// Text from a server, a module, a file or the user shows as typed on every screen that shows it:
// markup in a battery's name, a device code, a parameter value, the import's message, a rule's
// message and the update manifest's version and notes is never drawn as formatting.
#include "core/battery_config.h"
#include "core/desktop_update_rules.h"
#include "core/json.h"
#include "core/notification_rule.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/detail_poller.h"
#include "services/parameter_poller.h"
#include "services/theme_provider.h"
#include "ui/alerts/notification_automation_page.h"
#include "ui/detail/battery_detail_page.h"
#include "ui/home/home_selection_dialog.h"
#include "ui/params/parameter_page.h"
#include "ui/settings/business_login_dialog.h"
#include "ui/settings/settings_business_flow.h"
#include "ui/settings/settings_page.h"
#include "ui/update/changelog_dialog.h"
#include "ui/update/update_card.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"

#include "support/build_settings_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextDocument>
#include <QtTest>

using namespace ostreva;

namespace {

// Its first tag, <h1 style='color:red'>, is the part a cut label must still show. The attributes
// use single quotes, so the string can be pasted between the double quotes of a JSON reply without
// escaping.
const QString kHacked = QStringLiteral("<h1 style='color:red'>HACKED</h1><a href='x'>link</a>");
const QString kBold = QStringLiteral("<b>bold</b>");
// Contains kBold after a plain prefix, so a scan for kBold also finds labels that show this device
// code.
const QString kCode = QStringLiteral("OSV<b>bold</b>");

// What a label shows of the markup: found is how many visible labels show it as typed (in full,
// or the start of it where the label cuts it); a label that would draw it as formatting is a fault.
struct Shown {
    // Counts every matching label that reaches the end of the scan, even one that has just added a
    // "renders without the markup" fault. Check faults before trusting this count.
    int found = 0;
    QStringList faults;
};

// Checks root and its descendants; root is added by hand because findChildren() returns
// descendants only. The typed string must contain a '>': without one, indexOf() gives -1, head
// becomes left(0), and an empty head matches every label.
Shown shownAsTyped(const QWidget* root, const QString& typed) {
    Shown out;
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(const_cast<QWidget*>(root)))
        labels.prepend(self);
    // A cut label shows the start of the markup: at least its first tag.
    const QString head = typed.left(typed.indexOf(QLatin1Char('>')) + 1);
    for (QLabel* l : std::as_const(labels)) {
        // A label counts as visible only when its window and all its parents are shown, so a test
        // must show the page and open the panels before it scans.
        if (!l->isVisible())
            continue;
        // This is the label's source string, not what the user sees. For kBold the raw search is
        // for "<b>" and the escaped one for "&lt;b&gt;".
        const QString t = l->text();
        const bool raw = t.contains(head);
        const bool escaped = t.contains(head.toHtmlEscaped());
        if (!raw && !escaped)
            continue;
        // Follows QLabel's own choice: RichText is always parsed as HTML, while AutoText is parsed
        // only when the string looks like HTML. Two AutoText labels can therefore behave
        // differently depending on their content.
        const bool rich =
            l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t));
        // Stricter than what is drawn now: raw markup in an AutoText label is a fault even if Qt
        // would not take this string for rich text, because other content in the same label could
        // tip the guess.
        if (raw && l->textFormat() != Qt::PlainText) {
            out.faults << l->objectName() + QStringLiteral(" draws as formatting: ") + t;
        } else if (escaped && !raw && !rich) {
            // Escaping suits only a label that parses HTML; a plain one would show the user the
            // literal characters "&lt;b&gt;".
            out.faults << l->objectName() + QStringLiteral(" shows the escaped form: ") + t;
        } else {
            // Drawn as typed: a rich label holds the escaped form, and its rendered text is the markup.
            if (rich) {
                QTextDocument doc;
                // Rendering undoes the escaping once: "&lt;b&gt;" comes back as "<b>" and passes,
                // while text escaped twice comes back as "&lt;b&gt;" and is a fault.
                doc.setHtml(t);
                if (!doc.toPlainText().contains(head))
                    out.faults << l->objectName() + QStringLiteral(" renders without the markup: ") +
                                      doc.toPlainText();
            }
            ++out.found;
        }
    }
    return out;
}

// A macro and not a function, so that a failing QVERIFY2 returns from the test itself and reports
// the caller's line. The do/while makes it one statement, usable after an if without braces. The
// last argument must be a string literal, as it is joined to others at compile time.
#define VERIFY_SHOWN_AS_TYPED(root, typed, where)                                                            \
    do {                                                                                                     \
        const Shown s_ = shownAsTyped(root, typed);                                                          \
        QVERIFY2(s_.faults.isEmpty(),                                                                        \
                 qPrintable(QStringLiteral(where ": ") + s_.faults.join(QStringLiteral("; "))));             \
        QVERIFY2(s_.found > 0, where ": the text is not shown");                                             \
    } while (0)

// A vendor server and a module on one loopback address at the module port, answering with
// markup wherever a reply carries text.
struct Stub {
    // The handlers capture by value because json and telemetry are locals of this constructor,
    // while the handlers run later from the event loop. All routes are in place before the server
    // starts to listen.
    Stub() {
        const auto json = [](const QByteArray& body) {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), body);
        };
        const QByteArray telemetry =
            R"({"sensor":{"state_of_charge":64,"total_voltage":52.8,"current":-3.2,"power":-169},)"
            R"("ts":"2024-05-01 10:11:12","local_ip":"192.168.1.77"})";
        server.route(QStringLiteral("/data.php"), [=] { return json(telemetry); });
        server.route(QStringLiteral("/data"), [=] { return json(telemetry); });
        server.route(QStringLiteral("/ota/manifest.json"),
                     [=] { return json(R"({"version":"1.2.3","bin":"fw.bin"})"); });
        // The markup is pasted into the JSON by hand, which works only while kBold and kHacked
        // hold no double quote or backslash. The two values differ so that each can be looked for
        // separately.
        server.route(QStringLiteral("/para.php"), [=] {
            return json(QByteArrayLiteral(R"({"sensor":{"cell_count":4,"max_charge_current":")") +
                        kBold.toUtf8() + QByteArrayLiteral(R"(","charge_overtemperature_protection":")") +
                        kHacked.toUtf8() + QByteArrayLiteral(R"("}})"));
        });
        server.route(QStringLiteral("/app_import_devices.php"), [=] {
            return json(dumpJson(Json{{"success", false}, {"message", toStd(kHacked)}}).toUtf8());
        });
        for (int i = 1; i < 40 && host.isEmpty(); ++i) {
            const QString candidate = QStringLiteral("127.59.0.%1").arg(i);
            if (server.listen(QHostAddress(candidate), 7000) == 7000)
                host = candidate;
        }
    }
    QString address() const { return QStringLiteral("http://") + host + QStringLiteral(":7000"); }
    QHttpServer server;
    QString host;
};

// The application's services over the stub, with one battery whose name and code are markup.
struct Rig {
    // app is built by its member initialiser, before this body stores the address and the battery,
    // so the global settings are loaded only after both are in the preferences.
    Rig() {
        system.setOverride(false);
        prefs->set(prefkeys::baseUrl, stub.address());
        prefs->set(prefkeys::batteryConfigs, dumpJson(Json::array({config().toJson()})));
        app->configStore().loadGlobalSettings();
        stack.resize(480, 900);
        // The base route is an empty widget, so a page pushed over it is the only one whose labels
        // matter to a scan.
        nav.registerRoute(QStringLiteral("/"), [] { return new QWidget; });
        // The dialog state is static and outlives a Rig, so it is reset here and again in the
        // destructor to keep one test's dialogs out of the next.
        Dialogs::resetForTest();
    }
    // Takes the pages down while the services they refer to still exist: pop() runs until it
    // reports nothing left to pop, then the remaining page is replaced by an empty one. Without
    // this, pages could outlive ctx, because members are destroyed only after this body.
    ~Rig() {
        while (nav.pop()) {
        }
        nav.replace(new QWidget);
        // Gives deferred deletions a turn of the event loop, then waits up to five seconds for
        // open requests to end while http and the stub are still alive. A timeout is ignored and
        // does not fail the test.
        QTest::qWait(0);
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
        Dialogs::resetForTest();
    }
    // Static, so a test that needs only a battery and no services can use it without building a
    // Rig. The device code carries kCode and the name kHacked, which lets a scan tell the two
    // apart.
    static BatteryConfig config() {
        return BatteryConfig(QStringLiteral("id-1"), kCode, kHacked, true, ConnectionMethod::directServer, {},
                             false);
    }
    BuildSettings settings() const { return testsupport::settingsFor(stub.address(), QStringLiteral("t0k")); }

    // The declaration order matters. settings(), called while app is initialised, reads the stub's
    // address, so stub must come first; app needs prefs and http, and ctx refers to app, nav and
    // theme. Destruction runs in reverse, so the stub goes last.
    Stub stub;
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    HttpClient http;
    std::unique_ptr<AppServices> app = std::make_unique<AppServices>(*prefs, http, settings());
    SystemTheme system;
    ThemeProvider theme{*prefs, system};
    QStackedWidget stack;
    Navigator nav{&stack};
    UiContext ctx{*app, nav, theme};
};

} // namespace

// Each test opens one surface, waits until its outside text has arrived, and only then scans it.
// Scanning earlier would fail with "the text is not shown".
class TestOutsideTextPlain : public QObject {
    Q_OBJECT

private slots:
    // The settings screen: the battery's card is titled by its name, and the import's refusal
    // (the server's own message) shows in the transient message at the bottom as typed.
    void settingsNameAndImportMessage() {
        Rig r;
        // Pins the import's clock to a constant, so nothing it derives from the time changes
        // between runs.
        r.app->businessImport().nowMs = [] { return qint64(1'800'000'000'000); };
        r.nav.pushNamed(QStringLiteral("/"));
        auto* page = new SettingsPage(r.ctx);
        r.nav.push(page, QStringLiteral("/settings"));
        r.stack.show();
        // The panels are looked up by title below, so the page must have finished loading first.
        QTRY_VERIFY(page->isLoaded());
        // Clicks the header only when the panel is closed, then waits for the open state, since
        // the scan skips labels that are not visible.
        const auto expand = [page](const QString& title) {
            ExpandablePanel* panel = page->panelByTitle(title);
            QVERIFY(panel);
            if (!panel->isExpanded())
                QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
            QTRY_VERIFY(panel->isExpanded());
        };
        expand(QStringLiteral("Battery Configurations"));
        VERIFY_SHOWN_AS_TYPED(page, kHacked, "settings card");
        expand(QStringLiteral("Remote Upgrade Check"));
        // Scans this panel alone: the battery card opened above also shows the name, and a scan of
        // the whole page would pass even if this line were missing.
        VERIFY_SHOWN_AS_TYPED(page->panelByTitle(QStringLiteral("Remote Upgrade Check")), kHacked,
                              "home battery line");

        expand(QStringLiteral("Business"));
        // The spy is attached before the click so that it cannot miss the end of the import.
        QSignalSpy done(&page->businessFlow(), &SettingsBusinessFlow::importFinished);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("importDevicesButton")),
                          Qt::LeftButton);
        BusinessLoginDialog* login = nullptr;
        // The dialog may appear only after some turns of the event loop, so the lookup is repeated
        // until it finds one.
        QTRY_VERIFY((login = page->findChild<BusinessLoginDialog*>()) != nullptr);
        QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("businessUsernameField")),
                         QStringLiteral("demo"));
        QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("businessPasswordField")),
                         QStringLiteral("pw"));
        login->findChild<QCheckBox*>(QStringLiteral("rememberMeCheck"))->setChecked(false);
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("dialogAccept")), Qt::LeftButton);
        // wait() sees only signals emitted after it is called, so the count is tested first in
        // case the import has already finished.
        QVERIFY(done.count() == 1 || done.wait(10000));
        // The message is a direct child of the stack, not of the settings page, so it would not be
        // found by searching page.
        auto* snack = r.stack.findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
        QVERIFY(snack);
        // The exact comparison shows that the server's message arrives whole and with nothing
        // added; the scan after it checks the label's text format. Here the label itself is the
        // root of the scan.
        QCOMPARE(snack->text(), kHacked);
        VERIFY_SHOWN_AS_TYPED(snack, kHacked, "import message");
    }

    // The parameter view shows the module's values as the characters they are.
    void parameterValues() {
        Rig r;
        auto* page = new ParameterPage(r.ctx, Rig::config().toJson());
        QSignalSpy fetched(&page->poller(), &ParameterPoller::fetchFinished);
        // With an hour between polls, only the first fetch runs during the test, and no later one
        // can change the rows in the middle of a scan.
        page->poller().pollPeriod = std::chrono::hours(1);
        r.nav.push(page);
        r.stack.show();
        QVERIFY(fetched.count() > 0 || fetched.wait(10000));
        QTRY_VERIFY(page->findChild<QLabel*>(QStringLiteral("value_max_charge_current")));
        // "<b>" does not occur in kHacked, so the two scans cannot be satisfied by the same value:
        // kBold comes from max_charge_current and kHacked from charge_overtemperature_protection.
        VERIFY_SHOWN_AS_TYPED(page, kBold, "parameter value");
        VERIFY_SHOWN_AS_TYPED(page, kHacked, "parameter value");
    }

    // The detail screen is titled by the battery's name.
    void detailTitle() {
        Rig r;
        r.nav.pushNamed(QStringLiteral("/"));
        // Index 0 is the one battery that Rig stored in the preferences.
        auto* page = new BatteryDetailPage(r.ctx, 0);
        // Both delays are far longer than the test's own waits, so neither timer can act while the
        // title is being checked.
        page->poller().connectWait = std::chrono::hours(1);
        page->poller().pollPeriod = std::chrono::hours(1);
        QSignalSpy polled(&page->poller(), &DetailPoller::pollFinished);
        r.nav.push(page);
        r.stack.resize(1200, 900); // wide enough for the whole name
        r.stack.show();
        QVERIFY(polled.count() > 0 || polled.wait(10000));
        VERIFY_SHOWN_AS_TYPED(page, kHacked, "detail title");
        auto* title = page->findChild<QLabel*>(QStringLiteral("titleBarTitle"));
        QVERIFY(title);
        // Its tool tip, which Qt would read as rich text, holds the name escaped.
        QTextDocument tip;
        // Reads the tool tip the way Qt would. An unescaped name would lose its tags here, leaving
        // only words such as "HACKED", and the comparison would fail.
        tip.setHtml(title->toolTip());
        QCOMPARE(tip.toPlainText(), QStringLiteral("Battery - ") + kHacked);
    }

    // The rule editor: a stored rule's message on its card.
    void ruleMessage() {
        Rig r;
        NotificationRule rule;
        rule.batteryUniqueCode = kCode;
        rule.stateTrigger = BatteryStateTrigger::discharge;
        rule.sensorType = QStringLiteral("state_of_charge");
        rule.thresholdValue = 20;
        rule.customMessage = kBold;
        rule.recurrence = NotificationRecurrence::daily;
        // The rule is stored before the page is built, and its battery code equals the one handed
        // to the page, so the rule belongs to the battery shown.
        r.prefs->set(prefkeys::notificationRules, dumpJson(Json::array({rule.toJson()})));
        auto* page = new NotificationAutomationPage(r.ctx, kCode);
        r.nav.push(page);
        r.stack.show();
        // The scan for kBold would also accept a label showing kCode, so this makes sure first
        // that the message's own label exists.
        QTRY_VERIFY(page->findChild<QLabel*>(QStringLiteral("ruleMessage")));
        VERIFY_SHOWN_AS_TYPED(page, kBold, "rule message");
    }

    // The System Overview's selection names each battery and its device code.
    void selectionDialog() {
        QWidget parent;
        parent.resize(600, 800);
        parent.show();
        HomeSelectionDialog dialog({Rig::config().toJson()}, {}, &parent);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Searching for kBold finds the device code, since kCode contains it.
        VERIFY_SHOWN_AS_TYPED(&dialog, kBold, "device code");
        auto* row = dialog.findChild<QCheckBox*>(QStringLiteral("selectRow0"));
        QVERIFY(row);
        // A check box is not a QLabel, so the scan cannot see its text and it is compared
        // directly. An escaped name would differ here, as it would hold "&lt;" in place of "<".
        QCOMPARE(row->text(), kHacked);
    }

    // The update notice and its changelog: the manifest's version and notes.
    void updateNoticeAndNotes() {
        QWidget window;
        window.resize(1100, 760);
        window.show();
        auto* card = new UpdateCard(kHacked, &window);
        card->show();
        VERIFY_SHOWN_AS_TYPED(card, kHacked, "update notice");
        // The title and the notes get different markup: kBold is the version, while kHacked and
        // kBold are one note each.
        ChangelogDialog dialog(kBold, desktopupdate::releaseNotesJson({kHacked}, {kBold}), &window);
        dialog.show();
        VERIFY_SHOWN_AS_TYPED(&dialog, kBold, "changelog title");
        // The notes sit in a text edit, which the label scan does not cover. If they had been
        // inserted as HTML, toPlainText() would have lost the tags.
        const auto* notes = dialog.findChild<QPlainTextEdit*>(QStringLiteral("changelogScroll"));
        QVERIFY(notes);
        QVERIFY(notes->toPlainText().contains(kHacked));
    }

    // A confirmation quotes outside names in its text, and its title wraps instead of being cut:
    // every line of the panel fits inside it.
    void dialogTextAndLongTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Here a line break comes before the markup. Qt's guess looks mainly for a tag before the
        // first line break, so an AutoText label could take this text for plain.
        QTest::newRow("import replacement")
            << QStringLiteral("Replace devices with Control Panel selection?")
            << QStringLiteral("These devices exist in your app but are not in the current Control Panel "
                              "selection:\n\n• ") +
                   kHacked +
                   QStringLiteral("\n\nIf you proceed, they will be removed from the app and replaced with "
                                  "the saved list.");
        // The tag stands on the first line, which is the case where an AutoText label would switch
        // to rich text.
        QTest::newRow("short text") << QStringLiteral("Replace devices with Control Panel selection?")
                                    << kHacked;
        // The same long message with a harmless name, so this row tests the layout alone; the
        // markup scan is skipped for it.
        QTest::newRow("no markup")
            << QStringLiteral("Replace devices with Control Panel selection?")
            << QStringLiteral("These devices exist in your app but are not in the current Control "
                              "Panel selection:\n\n• Shed\n\nIf you proceed, they will be removed "
                              "from the app and replaced with the saved list.");
        // Puts the markup in the title, which must then be both unformatted and wrapped within the
        // panel.
        QTest::newRow("name in the title") << QStringLiteral("Delete ") + kHacked + QStringLiteral("?")
                                           << QStringLiteral("Delete this battery?");
    }
    void dialogTextAndLongTitle() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The function runs once for each row, and the last check reads entry 0 of the shared log,
        // so earlier entries must be gone.
        Dialogs::resetForTest();
        QWidget parent;
        parent.resize(800, 600);
        parent.show();
        QObject context;
        bool done = false;
        // The confirmation is a coroutine that ends only when the user answers. Connecting to it
        // instead of waiting leaves the test free to find the box and click it. Once context is
        // destroyed, the callback can no longer write to done.
        QCoro::connect(
            Dialogs::confirm(&parent, title, text, QStringLiteral("Proceed"), QStringLiteral("Cancel")),
            &context, [&done](bool) { done = true; });
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QApplication::processEvents();
        // Saves a picture only when OSTREVA_SHOTS names a directory; the row "short text" becomes
        // confirm_short_text.png. The result of saving is not checked.
        if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty())
            box->grab().save(dir +
                             QStringLiteral("/confirm_%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        if (title.contains(kHacked) || text.contains(kHacked))
            VERIFY_SHOWN_AS_TYPED(box, kHacked, "dialog");
        // Every text of the panel is laid out inside its label: nothing is cut at the right or
        // the bottom.
        bool titleSeen = false;
        // Empty labels and those holding a picture, such as an icon, have no text to measure.
        for (QLabel* l : box->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            // A text document has a margin of its own by default, which would be added to the size
            // and make a fitting label look too small.
            doc.setDocumentMargin(0);
            const bool rich = l->textFormat() == Qt::RichText ||
                              (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
            if (rich)
                doc.setHtml(l->text());
            else
                doc.setPlainText(l->text());
            const QRect room = l->contentsRect();
            // A wrapping label is measured at its real width, so extra lines show up as height.
            // Without wrapping no width is set, and idealWidth() is that of the longest unbroken
            // line.
            if (l->wordWrap())
                doc.setTextWidth(room.width());
            // Compares the rendered text, so an escaped title still matches but a shortened one
            // does not. Without this flag the loop would pass for a box that shows no title at
            // all.
            titleSeen = titleSeen || doc.toPlainText().contains(title);
            // The document measures in fractions and the label in whole pixels, hence the slack:
            // in a room of 300 px, a width of 300.6 passes and 301.5 fails.
            QVERIFY2(doc.idealWidth() <= room.width() + 1, qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                                                          .arg(doc.toPlainText())
                                                                          .arg(doc.idealWidth())
                                                                          .arg(room.width())));
            QVERIFY2(doc.size().height() <= room.height() + 2,
                     qPrintable(QStringLiteral("%1 needs %2 px high, has %3")
                                    .arg(doc.toPlainText())
                                    .arg(doc.size().height())
                                    .arg(room.height())));
        }
        QVERIFY(titleSeen);
        // Answering the box lets the coroutine finish, which is what sets done.
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("dialogReject")), Qt::LeftButton);
        QTRY_VERIFY(done);
        // The log of dialogs keeps the caller's own words.
        QCOMPARE(Dialogs::log().value(0), title + QStringLiteral(": ") + text);
    }
};

QTEST_MAIN(TestOutsideTextPlain)
#include "test_outside_text_plain.moc"

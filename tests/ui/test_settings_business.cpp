// The "Business" panel of the settings screen: the device import with its login dialog and the
// remembered login in the real keyring of the test's private session bus (run through
// scripts/test), against the stand-in server.
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/business_import.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "ui/settings/business_login_dialog.h"
#include "ui/settings/settings_business_flow.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ostreva;

// Qt Test keeps each table cell in a QVariant, so both enum types must be registered before they
// can be columns in failures_data(). The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ostreva::sim::FaultKind)
Q_DECLARE_METATYPE(ostreva::sim::ImportReplyShape)

namespace {

// cleanup() searches the captured log lines for this exact text and
// rememberedPasswordIsInTheKeyringOnly() searches files for it, so it must be a string that turns
// up nowhere else by chance.
const QString kPassword = QStringLiteral("demo-pass");
// One day in milliseconds, 86,400,000, the unit of nowMs and of businessImportUntilMs.
constexpr qint64 kDay = 24 * 3600 * 1000;

// Builds one stored entry with the application's own serializer. That lets failures() and
// replacementNeedsProceed() compare the preference text character for character after an import
// that must change nothing. The third argument is what batteryId() later returns.
QString cfg(const QString& id, const QString& code, const QString& name, bool saved) {
    return dumpJson(BatteryConfig(id, code, name, saved, ConnectionMethod::directServer, {}, false).toJson());
}

// One settings screen on a preference file of its own. The simulator comes from outside and must
// outlive the fixture. The keyring and the records in Dialogs are shared with other fixtures, so
// they are reset here.
struct Fixture : testsupport::ScreenFixture {
    // The seed goes to the base class, so the preferences it writes are in place before the page
    // below is created and reads them.
    explicit Fixture(sim::Simulator& sim, const std::function<void(PrefsStore&)>& seed = {})
        : ScreenFixture(
              {.settings = testsupport::settingsFor(sim.serverAddress(), sim.accessToken(), buildSettings()),
               .preferenceFile = true,
               .seed = seed,
               .systemDark = false}) {
        // Replaces the service's clock by the member now, read anew at each call. Expiry can then
        // be checked to the millisecond, however long the test takes.
        app->businessImport().nowMs = [this] { return now; };
        // The keyring outlives each test: start without a remembered password.
        QCoro::waitFor(app->businessImport().forgetRememberedLogin());
        stack.resize(820, 1000);
        nav.push(new QWidget, QStringLiteral("/"));
        page = new SettingsPage(ctx);
        nav.push(page, QStringLiteral("/settings"));
        stack.show();
        // Dialogs holds its log and its prepared answers statically. Without this a test could see
        // the entries of the one before.
        Dialogs::resetForTest();
        // The page loads its configurations asynchronously. A test that pressed a button before
        // this point would work on a list that is not there yet.
        QTRY_VERIFY(page->isLoaded());
    }
    ~Fixture() { Dialogs::resetForTest(); }

    // Opens the file afresh at each call, so the checks see what has really been written to it and
    // not what the running application holds in memory.
    std::unique_ptr<PrefsStore> stored() const { return PrefsStore::openFile(path); }
    QString storedConfigs() const { return stored()->get(prefkeys::batteryConfigs).value_or(QString()); }
    void openBusinessPanel() {
        ExpandablePanel* p = page->panelByTitle(QStringLiteral("Business"));
        QVERIFY(p);
        // A click on the header toggles the panel. importAndWait() comes through here again for a
        // second import, and a click without this condition would then close the panel.
        if (!p->isExpanded())
            QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
        QVERIFY(p->isExpanded());
    }
    // findChild also finds hidden widgets, so a result does not mean that the button can be seen;
    // portalButtonFollowsTheRoute() checks isVisible() for that reason.
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }
    // Presses "Import Devices" and waits until the import has ended.
    void importAndWait(const std::function<void()>& whileRunning = {}) {
        // The spy must exist before the click, or an import that ends very quickly would go
        // uncounted.
        QSignalSpy done(&page->businessFlow(), &SettingsBusinessFlow::importFinished);
        openBusinessPanel();
        QTest::mouseClick(button("importDevicesButton"), Qt::LeftButton);
        // Runs while the import is still waiting for its login dialog. The callback must close
        // that dialog, by accepting or rejecting it, or the import does not end and the wait below
        // runs out.
        if (whileRunning)
            whileRunning();
        // The signal may already have come while the callback ran. wait() reacts only to a new
        // signal, so the count is looked at first; otherwise a finished import would cost ten
        // seconds and then fail.
        QVERIFY(done.count() == 1 || done.wait(10000));
    }
    // Polls for at most 200 times 10 ms, about two seconds, and returns null if no dialog has
    // come. qWait keeps the event loop running, which the import needs to reach the point where it
    // opens the dialog.
    BusinessLoginDialog* waitForDialog() const {
        for (int i = 0; i < 200 && !page->findChild<BusinessLoginDialog*>(); ++i)
            QTest::qWait(10);
        return page->findChild<BusinessLoginDialog*>();
    }
    static void fillAndImport(BusinessLoginDialog* d, const QString& user, const QString& password,
                              bool remember) {
        auto* u = d->findChild<QLineEdit*>(QStringLiteral("businessUsernameField"));
        // The dialog may open with a remembered name, and typed keys would be added to it. The
        // password field is not cleared, so callers must come with it empty.
        u->clear();
        QTest::keyClicks(u, user);
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("businessPasswordField")), password);
        d->findChild<QCheckBox*>(QStringLiteral("rememberMeCheck"))->setChecked(remember);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("dialogAccept")), Qt::LeftButton);
    }
    // Puts a login into the keyring and the preferences as if the user had ticked the box earlier.
    // The end of the period is written last, so that the caller's value stands whatever
    // applyLoginChoice() has stored.
    void remember(const QString& user, const QString& password, qint64 until) {
        QVERIFY(QCoro::waitFor(app->businessImport().applyLoginChoice({user, password, true})));
        prefs->set(prefkeys::businessImportUntilMs, until);
    }
    // Asks through the service, by the same call that tests use to read the password back, and
    // waits for the answer.
    bool keyringHasPassword() {
        return !QCoro::waitFor(app->businessImport().loadRememberedLogin()).password.isEmpty();
    }

    // A fixed time in milliseconds. A login remembered until now + kDay, 1'800'086'400'000, is
    // current; one remembered until now itself has expired.
    qint64 now = 1'800'000'000'000;
    // A QPointer becomes null by itself when the page is deleted.
    QPointer<SettingsPage> page;
};

} // namespace

// The simulator and the log capture live for the whole run, while each test builds its own
// Fixture. init() therefore puts the shared simulator back to normal before each test.
class TestSettingsBusiness : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void currentRememberedLoginImportsWithoutDialog();
    void expiredLoginIsRemovedAndDialogOpensEmpty();
    void loginWithoutRememberRemovesRememberedLogin();
    void rememberedPasswordIsInTheKeyringOnly();
    void wrongPasswordIsNotRemembered();
    void importKeepsAtMostTwenty();
    void dialogRefusesEmptyFieldsAndTogglesPassword();
    // Qt Test finds this table by the suffix _data and runs failures() once for each of its six
    // rows, with init() and cleanup() around each.
    void failures_data();
    void failures();
    void replacementNeedsProceed();
    void clearImportLogin();
    void portalButtonFollowsTheRoute();
    void desktopSelectionPathsOnlyLog();
    void screenshots();

private:
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<LogCapture> m_log;
};

void TestSettingsBusiness::initTestCase() {
    // A skip in initTestCase() skips the whole class, not just this function.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus with a keyring: run through scripts/test");
    // Without animation a clicked panel is open at once, so its buttons can be clicked straight
    // away.
    ExpandablePanel::animationMs = 0;
    sim::SimOptions o;
    o.packs = 3;
    o.modules = false;
    m_sim = std::make_unique<sim::Simulator>(o);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    m_log = std::make_unique<LogCapture>();
}

// Runs before each table row too. A fault or reply shape set by one row of failures() would
// otherwise reach the next, and log checks would find lines of earlier tests.
void TestSettingsBusiness::init() {
    LogCapture::clear();
    m_sim->clearFaults();
    m_sim->setImportReplyShape(sim::ImportReplyShape::Devices);
}

// Applies to each test in the class, whatever it is about: a log line that contains the password
// fails the test that has just run and is printed with the failure.
void TestSettingsBusiness::cleanup() {
    for (const QString& line : LogCapture::lines())
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
}

void TestSettingsBusiness::currentRememberedLoginImportsWithoutDialog() {
    Fixture f(*m_sim);
    f.remember(QStringLiteral("demo"), kPassword, f.now + kDay);
    f.importAndWait();
    QVERIFY(Dialogs::log().isEmpty()); // no login dialog, no question (the list held one blank)
    QCOMPARE(f.snack(), QStringLiteral("Business devices imported successfully."));
    // With no seed the page starts with a single blank configuration, so two imported devices make
    // three entries.
    const auto& configs = f.page->configs();
    QCOMPARE(configs.size(), size_t(3));
    QVERIFY(configs[0].uniqueCode().isEmpty()); // the blank configuration stays
    QCOMPARE(configs[1].uniqueCode(), QStringLiteral("OSV1001"));
    QCOMPARE(configs[1].batteryId(), QStringLiteral("Garage Pack"));
    QVERIFY(configs[1].isSaved());
    QCOMPARE(configs[2].uniqueCode(), QStringLiteral("OSV1002"));
    const Json stored = parseJson(f.storedConfigs());
    QCOMPARE(stored.size(), size_t(2)); // the blank one is not worth saving
    QCOMPARE(f.page->homeBatteryId(), configs[0].id());
    // The period is not extended by using it.
    QCOMPARE(f.stored()->get(prefkeys::businessImportUntilMs), std::optional<qint64>(f.now + kDay));
}

void TestSettingsBusiness::expiredLoginIsRemovedAndDialogOpensEmpty() {
    Fixture f(*m_sim);
    // The end equals the present time exactly. This is the boundary case: a period is over at its
    // last millisecond, not one later.
    f.remember(QStringLiteral("demo"), kPassword, f.now);
    const QString before = f.storedConfigs();
    BusinessLoginDialog* dialog = nullptr;
    f.importAndWait([&] {
        dialog = f.waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Import devices"));
        QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("businessUsernameField"))->text().isEmpty());
        QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("businessPasswordField"))->text().isEmpty());
        QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("rememberMeCheck"))->isChecked());
        // Cancelling ends the import, which lets importAndWait() return.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogReject")), Qt::LeftButton);
    });
    // The dialog was cancelled, so the removal comes from the expiry alone and does not need a new
    // login.
    QVERIFY(!f.stored()->contains(prefkeys::businessImportUsername.qname()));
    QVERIFY(!f.stored()->contains(prefkeys::businessImportUntilMs.qname()));
    QVERIFY(!f.keyringHasPassword());
    QCOMPARE(f.storedConfigs(), before);
    QCOMPARE(f.page->configs().size(), size_t(1));
}

void TestSettingsBusiness::loginWithoutRememberRemovesRememberedLogin() {
    Fixture f(*m_sim);
    // A user name remembered, its password not: the dialog opens with the name, remember ticked.
    f.remember(QStringLiteral("demo"), kPassword, f.now + kDay);
    // Takes away the password together with the preferences. The two lines below write back only
    // the name and the end of the period, which leaves a name without a password.
    QCoro::waitFor(f.app->businessImport().forgetRememberedLogin());
    f.prefs->set(prefkeys::businessImportUsername, QStringLiteral("demo"));
    f.prefs->set(prefkeys::businessImportUntilMs, f.now + kDay);
    // A left-over value under the other import key. It has to go with this login as well, and
    // wrongPasswordIsNotRemembered() expects the same after a refused one.
    f.prefs->set(prefkeys::quillarImportUsername, QStringLiteral("old"));
    f.importAndWait([&] {
        BusinessLoginDialog* d = f.waitForDialog();
        QVERIFY(d);
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("businessUsernameField"))->text(),
                 QStringLiteral("demo"));
        QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("rememberMeCheck"))->isChecked());
        // The blanks around the name are deliberate: the login must still succeed with them.
        Fixture::fillAndImport(d, QStringLiteral("  demo "), kPassword, false);
    });
    QCOMPARE(f.snack(), QStringLiteral("Business devices imported successfully."));
    auto stored = f.stored();
    QVERIFY(!stored->contains(prefkeys::businessImportUsername.qname()));
    QVERIFY(!stored->contains(prefkeys::businessImportUntilMs.qname()));
    QVERIFY(!stored->contains(prefkeys::quillarImportUsername.qname()));
    QVERIFY(!f.keyringHasPassword());
}

void TestSettingsBusiness::rememberedPasswordIsInTheKeyringOnly() {
    Fixture f(*m_sim);
    f.importAndWait([&] {
        BusinessLoginDialog* d = f.waitForDialog();
        QVERIFY(d);
        Fixture::fillAndImport(d, QStringLiteral("demo"), kPassword, true);
    });
    QCOMPARE(f.snack(), QStringLiteral("Business devices imported successfully."));
    // A login remembered through the dialog lasts seven days from the moment of the import,
    // 604,800,000 ms after now.
    QCOMPARE(f.stored()->get(prefkeys::businessImportUntilMs), std::optional<qint64>(f.now + 7 * kDay));
    QCOMPARE(QCoro::waitFor(f.app->businessImport().loadRememberedLogin()).password, kPassword);
    // Covers the fixture's whole folder. Hidden files and subfolders must be asked for explicitly,
    // or QDirIterator passes over them.
    QDirIterator it(f.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!QString::fromUtf8(file.readAll()).contains(kPassword), qPrintable(file.fileName()));
    }
    // The next import uses it without asking.
    Dialogs::resetForTest();
    f.importAndWait();
    QVERIFY(Dialogs::log().isEmpty());
}

void TestSettingsBusiness::wrongPasswordIsNotRemembered() {
    Fixture f(*m_sim);
    f.prefs->set(prefkeys::quillarImportUsername, QStringLiteral("old"));
    f.importAndWait([&] {
        BusinessLoginDialog* d = f.waitForDialog();
        QVERIFY(d);
        // The box is ticked although the password is wrong. A login that was stored before the
        // server had accepted it would show up in the checks below.
        Fixture::fillAndImport(d, QStringLiteral("demo"), QStringLiteral("wrong-pass"), true);
    });
    QCOMPARE(f.snack(), QStringLiteral("Invalid username or password."));
    {
        // The block closes this store before the second import writes to the same file.
        auto stored = f.stored();
        QVERIFY(!stored->contains(prefkeys::businessImportUsername.qname()));
        QVERIFY(!stored->contains(prefkeys::businessImportUntilMs.qname()));
        QVERIFY(!stored->contains(prefkeys::quillarImportUsername.qname()));
    }
    QVERIFY(!f.keyringHasPassword());

    // The next import asks again; the right password is remembered once the import has worked.
    Dialogs::resetForTest();
    // Set only after the dialog was found. A failed QVERIFY inside the callback leaves just the
    // callback, so the flag shows that it got that far.
    bool asked = false;
    f.importAndWait([&] {
        BusinessLoginDialog* d = f.waitForDialog();
        QVERIFY(d);
        asked = true;
        Fixture::fillAndImport(d, QStringLiteral("demo"), kPassword, true);
    });
    QVERIFY(asked);
    QCOMPARE(f.snack(), QStringLiteral("Business devices imported successfully."));
    QCOMPARE(f.stored()->get(prefkeys::businessImportUsername),
             std::optional<QString>(QStringLiteral("demo")));
    QCOMPARE(f.stored()->get(prefkeys::businessImportUntilMs), std::optional<qint64>(f.now + 7 * kDay));
    const RememberedLogin login = QCoro::waitFor(f.app->businessImport().loadRememberedLogin());
    QVERIFY(login.current);
    QCOMPARE(login.password, kPassword);
    Dialogs::resetForTest();
    f.importAndWait();
    QVERIFY(Dialogs::log().isEmpty());
    QVERIFY(!f.page->findChild<BusinessLoginDialog*>());
}

void TestSettingsBusiness::importKeepsAtMostTwenty() {
    // An account with 19 saved devices (the stand-in's most packs, all but the last saved)
    // imported into three configurations without a code: 22 for 20 places.
    sim::SimOptions o;
    o.packs = 20;
    o.modules = false;
    // A separate server, because the shared one has only three packs. It is declared before the
    // fixture and so outlives it.
    sim::Simulator big(o);
    QString error;
    QVERIFY2(big.start(&error), qPrintable(error));
    // These entries have a name and an address but no code, so no imported device can match them
    // and the import adds to them without asking.
    const auto named = [](const QString& id, const QString& name) {
        return dumpJson(
            BatteryConfig(id, {}, name, false, ConnectionMethod::customDNS, QStringLiteral("10.0.0.9"), true)
                .toJson());
    };
    const QString existing = QStringLiteral("[") +
                             QStringList{named(QStringLiteral("a"), QStringLiteral("Kitchen")),
                                         named(QStringLiteral("b"), QStringLiteral("Shed")),
                                         named(QStringLiteral("c"), QStringLiteral("Boat"))}
                                 .join(u',') +
                             QStringLiteral("]");
    Fixture f(big, [&](PrefsStore& p) { p.set(prefkeys::batteryConfigs, existing); });
    f.remember(QStringLiteral("demo"), kPassword, f.now + kDay);
    f.importAndWait();
    QCOMPARE(f.snack(),
             QStringLiteral("Business devices imported successfully.\n2 devices were left out. You can "
                            "configure up to 20 batteries."));
    const auto& configs = f.page->configs();
    QCOMPARE(configs.size(), size_t(20));
    QCOMPARE(configs[0].batteryId(), QStringLiteral("Kitchen"));
    // The three existing entries keep their places and the devices follow in order. Device 0 lands
    // at index 3 and device 16 at index 3 + 16 = 19, the last place; devices 17 and 18 are the two
    // left out.
    QCOMPARE(configs[3].uniqueCode(), big.deviceCode(0));
    QCOMPARE(configs[19].uniqueCode(), big.deviceCode(16));
    // Unlike a blank configuration, the three entries without a code are stored, because they
    // carry a name and an address.
    QCOMPARE(parseJson(f.storedConfigs()).size(), size_t(20));
}

void TestSettingsBusiness::dialogRefusesEmptyFieldsAndTogglesPassword() {
    Fixture f(*m_sim);
    f.importAndWait([&] {
        BusinessLoginDialog* d = f.waitForDialog();
        QVERIFY(d);
        auto* password = d->findChild<QLineEdit*>(QStringLiteral("businessPasswordField"));
        // Enter in the user name field moves on to the password and asks nothing yet.
        d->activateWindow();
        auto* user = d->findChild<QLineEdit*>(QStringLiteral("businessUsernameField"));
        user->setFocus();
        QTest::keyClicks(user, QStringLiteral("demo"));
        QTest::keyClick(user, Qt::Key_Return);
        // Only the widget in the active window can have the focus, which is why the dialog is
        // activated first.
        QVERIFY(password->hasFocus());
        QVERIFY(f.snack().isEmpty());
        QVERIFY(d->isVisible());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        d->findChild<QAction*>(QStringLiteral("togglePasswordVisibility"))->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        d->findChild<QAction*>(QStringLiteral("togglePasswordVisibility"))->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // Three blanks count as an empty user name. The password is filled in, so the refusal is
        // due to the name alone.
        Fixture::fillAndImport(d, QStringLiteral("   "), QStringLiteral("x"), false);
        QCOMPARE(f.snack(), QStringLiteral("Please enter username and password."));
        QVERIFY(d->isVisible());
        // A refused input leaves the dialog open and the import waiting. The test must cancel it,
        // or importFinished would not come.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("dialogReject")), Qt::LeftButton);
    });
    QCOMPARE(f.page->configs().size(), size_t(1));
}

void TestSettingsBusiness::failures_data() {
    // The values in each row follow the order of these columns, and QFETCH in failures() uses the
    // same names and types. A new column needs changes in all three places.
    QTest::addColumn<QString>("password");
    QTest::addColumn<sim::ImportReplyShape>("shape");
    QTest::addColumn<sim::FaultKind>("fault");
    QTest::addColumn<QString>("message");
    using S = sim::ImportReplyShape;
    using F = sim::FaultKind;
    // The wrong password is stored as a remembered login, so this row is refused without a dialog,
    // unlike wrongPasswordIsNotRemembered().
    QTest::newRow("wrong password") << "wrong" << S::Devices << F::None << "Invalid username or password.";
    QTest::newRow("status 500") << kPassword << S::Devices << F::Status
                                << "Error 500 loading Control Panel devices.";
    QTest::newRow("not an object") << kPassword << S::Devices << F::JsonArray
                                   << "Invalid response from Control Panel.";
    QTest::newRow("empty list")
        << kPassword << S::Empty << F::None
        << "No saved devices found for your Business account. Save them first in the Control "
           "Panel.";
    QTest::newRow("malformed body") << kPassword << S::Devices << F::BrokenJson
                                    << "Import error: the reply is not valid JSON";
    QTest::newRow("late reply") << kPassword << S::Devices << F::Late
                                << "Import error: no answer within 0.3 seconds";
}

void TestSettingsBusiness::failures() {
    QFETCH(QString, password);
    QFETCH(sim::ImportReplyShape, shape);
    QFETCH(sim::FaultKind, fault);
    QFETCH(QString, message);
    // OSV1003 is not in the server's list. An import that got as far as comparing the lists would
    // ask about replacing it, so the empty dialog log below shows that each failure stops before
    // that.
    const QString existing =
        QStringLiteral("[") +
        cfg(QStringLiteral("a"), QStringLiteral("OSV1003"), QStringLiteral("Mine"), true) +
        QStringLiteral("]");
    Fixture f(*m_sim, [&](PrefsStore& p) { p.set(prefkeys::batteryConfigs, existing); });
    // Short, so that the late row ends quickly. The 0.3 seconds in its message are these 300 ms.
    f.app->businessImport().deadline = std::chrono::milliseconds(300);
    f.remember(QStringLiteral("demo"), password, f.now + kDay);
    m_sim->setImportReplyShape(shape);
    if (fault != sim::FaultKind::None) {
        sim::Fault fl;
        fl.kind = fault;
        // Ten times the deadline, so the late reply cannot arrive in time even on a slow machine.
        fl.delayMs = 3000;
        // The fault is set for the import path only; other requests to the simulator are answered
        // as usual.
        m_sim->setFault(QStringLiteral("/app_import_devices.php"), fl);
    }
    f.importAndWait();
    QCOMPARE(f.snack(), message);
    QCOMPARE(f.storedConfigs(), existing);
    QCOMPARE(f.page->configs().size(), size_t(1));
    QCOMPARE(f.page->configs()[0].uniqueCode(), QStringLiteral("OSV1003"));
    QVERIFY(Dialogs::log().isEmpty());
    // A refused remembered login stays remembered.
    QVERIFY(f.stored()->contains(prefkeys::businessImportUntilMs.qname()));
}

void TestSettingsBusiness::replacementNeedsProceed() {
    // The server offers OSV1001 and OSV1002. Entry b matches by its code; a and c do not, so the
    // question must name those two. Entry c has no name and is therefore listed by its code,
    // OSV1009.
    const QString existing =
        QStringLiteral("[") +
        QStringList{cfg(QStringLiteral("a"), QStringLiteral("OSV1003"), QStringLiteral("Mine"), true),
                    cfg(QStringLiteral("b"), QStringLiteral("OSV1001"), QStringLiteral("Old name"), false),
                    cfg(QStringLiteral("c"), QStringLiteral("OSV1009"), QString(), true)}
            .join(u',') +
        QStringLiteral("]");
    Fixture f(*m_sim, [&](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs, existing);
        p.set(prefkeys::summaryBatteryIds, QStringList{QStringLiteral("a"), QStringLiteral("b")});
    });
    f.remember(QStringLiteral("demo"), kPassword, f.now + kDay);
    // The answer must be prepared before the import starts, since the question is asked and
    // answered while it runs.
    Dialogs::answerNext(QDialog::Rejected);
    f.importAndWait();
    QCOMPARE(Dialogs::log().size(), 1);
    QCOMPARE(Dialogs::log().first(),
             QStringLiteral(
                 "Replace devices with Control Panel selection?: These devices exist in your app but are not "
                 "in the current Control Panel selection:\n\n• Mine\n• OSV1009\n\nIf you proceed, they will "
                 "be removed from the app and replaced with the saved list."));
    // After a refusal nothing is taken over, not even the new name for the matching entry b.
    QCOMPARE(f.storedConfigs(), existing);
    QCOMPARE(f.page->configs().size(), size_t(3));

    Dialogs::resetForTest();
    Dialogs::answerNext(QDialog::Accepted);
    f.importAndWait();
    const auto& configs = f.page->configs();
    QCOMPARE(configs.size(), size_t(2));
    // The matching entry keeps its own id and takes the server's name and saved mark. The id must
    // survive, because the summary selection and the home battery refer to it.
    QCOMPARE(configs[0].id(), QStringLiteral("b"));
    QCOMPARE(configs[0].batteryId(), QStringLiteral("Garage Pack"));
    QVERIFY(configs[0].isSaved());
    QCOMPARE(configs[1].uniqueCode(), QStringLiteral("OSV1002"));
    // The selection was a and b. The import removed a, so its id has to leave the selection too,
    // on the page and in the file.
    QCOMPARE(f.page->summarySelection(), QStringList{QStringLiteral("b")});
    QCOMPARE(f.stored()->get(prefkeys::summaryBatteryIds),
             std::optional<QStringList>(QStringList{QStringLiteral("b")}));
    QCOMPARE(f.page->homeBatteryId(), QStringLiteral("b"));
    QVERIFY(!f.page->isEditMode());
}

void TestSettingsBusiness::clearImportLogin() {
    Fixture f(*m_sim);
    f.remember(QStringLiteral("demo"), kPassword, f.now + kDay);
    // Fills the remaining keys with any text, so that a key the button forgets is still there
    // afterwards. The user name and the end of the period were already written by remember().
    for (const auto& key : {prefkeys::quillarSessionCookie, prefkeys::quillarSavedUsername,
                            prefkeys::quillarSavedPassword, prefkeys::quillarSessionExpiryMs,
                            prefkeys::quillarImportUsername, prefkeys::businessImportPassword})
        f.prefs->set(key, QStringLiteral("v"));
    f.openBusinessPanel();
    QTest::mouseClick(f.button("clearImportLoginButton"), Qt::LeftButton);
    // Clearing runs asynchronously, so the message is waited for; the file and the keyring are
    // checked only after it.
    QTRY_COMPARE(f.snack(), QStringLiteral("Import login cleared on this device."));
    auto stored = f.stored();
    // The names are written out instead of taken from prefkeys, so the test also notices when a
    // constant no longer matches the name used in existing files. The eight are the six set above
    // and the two from remember().
    for (const char* key : {"business_import_username", "business_import_password",
                            "business_import_until_ms", "quillar_session_cookie", "quillar_saved_username",
                            "quillar_saved_password", "quillar_session_expiry_ms", "quillar_import_username"})
        QVERIFY2(!stored->contains(QLatin1String(key)), key);
    QVERIFY(!f.keyringHasPassword());
}

void TestSettingsBusiness::portalButtonFollowsTheRoute() {
    {
        // No route is registered here, so the portal button must stay hidden. The block ends this
        // fixture before the next one starts.
        Fixture f(*m_sim);
        f.openBusinessPanel();
        QVERIFY(!f.button("openBusinessPortalButton")->isVisible());
        QVERIFY(f.button("importDevicesButton")->isVisible());
        QVERIFY(f.button("clearImportLoginButton")->isVisible());
    }
    Fixture f(*m_sim);
    QPointer<QWidget> portal;
    f.nav.registerRoute(route::businessPortal, [&portal] { return portal = new QWidget; });
    // The page was drawn before the route existed. Only a redraw makes it look again and show the
    // button.
    f.page->redraw();
    f.openBusinessPanel();
    QVERIFY(f.button("openBusinessPortalButton")->isVisible());
    QTest::mouseClick(f.button("openBusinessPortalButton"), Qt::LeftButton);
    QVERIFY(portal);
    QCOMPARE(f.nav.top(), portal.data());
    QCOMPARE(f.nav.routeNameOf(portal), route::businessPortal);
}

void TestSettingsBusiness::desktopSelectionPathsOnlyLog() {
    Fixture f(*m_sim);
    // Both lines are written while the fixture loads the page. init() has emptied the log before
    // that, so they belong to this page.
    QVERIFY(LogCapture::has(QStringLiteral("SettingsPage: no Control Panel selection found to sync.")));
    QVERIFY(LogCapture::has(
        QStringLiteral("SettingsPage _applyQuillarSelectionFromUrl: not web, skipping for now.")));
    // Loading has already dealt with the address once. A second call must do nothing but log that
    // it skips, and that line has to be the latest.
    f.page->_applyQuillarSelectionFromUrl();
    QCOMPARE(LogCapture::lines().last(),
             QStringLiteral("SettingsPage _applyQuillarSelectionFromUrl: already handled, skipping."));
    QVERIFY(f.page->businessFlow().selectionFromUrlHandled());
}

void TestSettingsBusiness::screenshots() {
    const QString out = qEnvironmentVariable("OSTREVA_SHOTS");
    if (out.isEmpty())
        QSKIP("set OSTREVA_SHOTS to a folder to write pictures");
    for (bool dark : {false, true}) {
        const QString tag = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The theme is set before the fixture, so the page is built in the right colours from the
        // start.
        applyTheme(*qApp, dark);
        Fixture f(*m_sim);
        f.nav.registerRoute(route::businessPortal, [] { return new QWidget; });
        f.page->redraw();
        f.openBusinessPanel();
        QTest::qWait(50);
        f.stack.grab().save(out + QStringLiteral("/business_panel_%1.png").arg(tag));
        f.importAndWait([&] {
            BusinessLoginDialog* d = f.waitForDialog();
            QVERIFY(d);
            // Typed here and not through fillAndImport(), which would accept the dialog before the
            // pictures could be taken.
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("businessUsernameField")),
                             QStringLiteral("demo"));
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("businessPasswordField")), kPassword);
            QTest::qWait(50);
            d->grab().save(out + QStringLiteral("/login_dialog_%1.png").arg(tag));
            d->findChild<QAction*>(QStringLiteral("togglePasswordVisibility"))->trigger();
            d->grab().save(out + QStringLiteral("/login_dialog_shown_%1.png").arg(tag));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("dialogAccept")), Qt::LeftButton);
        });
        QTest::qWait(50);
        f.stack.grab().save(out + QStringLiteral("/business_imported_%1.png").arg(tag));
        ExpandablePanel* about = f.page->panelByTitle(QStringLiteral("About Us"));
        QTest::mouseClick(about->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
        QTest::qWait(50);
        auto* scroll = f.page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        // Scrolls the panel to the top with 10 pixels left above it: at y = 600 in the scrolled
        // content the bar goes to 590. The scroll bar limits values beyond its range by itself.
        scroll->verticalScrollBar()->setValue(about->mapTo(scroll->widget(), QPoint(0, 0)).y() - 10);
        QTest::qWait(50);
        f.stack.grab().save(out + QStringLiteral("/about_%1.png").arg(tag));
    }
    // The theme belongs to the whole application, so it is put back to light for whatever runs
    // after this.
    applyTheme(*qApp, false);
}

// Creates main() with a QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsBusiness)
#include "test_settings_business.moc"

// The settings screen driven through its real widgets against the stand-in server, with the
// preference file read back after each step.
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/code_validation.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "ui/settings/battery_config_item_widget.h"
#include "ui/settings/settings_battery_panel.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ostreva;

// Drives the settings page with clicks and key presses and compares the page's state, the messages
// it shows and the preference file read back from disk. A test slot builds a Fixture, which can
// seed the file before the page loads it. One simulator, started in initTestCase(), serves all
// slots; a fault set on it stays until clearFaults(), so a slot that sets one has to clear it. The
// dialog log and the queued dialog answers are shared as well, and Fixture resets them at both
// ends of its life. FaultKind is declared as a metatype so that test data rows can carry it.
Q_DECLARE_METATYPE(ostreva::sim::FaultKind)

namespace {

// Gives the stored JSON text of one battery by way of BatteryConfig::toJson(), so a seed has the
// form the program itself uses. `saved` is the flag that tells whether the code was validated.
// `method` is the number of a ConnectionMethod: 0 is directServer and 1 is customDNS.
QString cfg(const QString& id, const QString& code, const QString& name, bool saved, int method = 0,
            const QString& dns = {}, bool dnsSaved = false) {
    Json j = BatteryConfig(id, code, name, saved, ConnectionMethod(method), dns, dnsSaved).toJson();
    return dumpJson(j);
}

// Joins finished JSON texts without parsing them, so each item must be valid JSON by itself. An
// empty list gives "[]".
QString list(const QStringList& items) {
    return QStringLiteral("[") + items.join(u',') + QStringLiteral("]");
}

// One settings screen on top of a stand-in home screen, over a preference file.
struct Fixture : testsupport::ScreenFixture {
    // `server`: the vendor server's address when it is not the simulator's.
    explicit Fixture(sim::Simulator& sim, const std::function<void(PrefsStore&)>& seed = {},
                     const QString& server = {})
        : ScreenFixture({.settings = testsupport::settingsFor(server.isEmpty() ? sim.serverAddress() : server,
                                                              sim.accessToken(), buildSettings()),
                         .preferenceFile = true,
                         .seed = seed,
                         .systemDark = false}) {
        stack.resize(820, 1100);
        // An empty page below the settings page, which makes the navigator's depth 2.
        // deleteOnlyBattery() relies on this when it tells a closed page (depth 1) from one still
        // open.
        nav.push(new QWidget, QStringLiteral("/"));
        page = new SettingsPage(ctx);
        nav.push(page, QStringLiteral("/settings"));
        stack.show();
        // An answer left in the queue would be given to this test's first dialog, and the tests
        // that read log entry 0 need it to be their own.
        Dialogs::resetForTest();
    }
    // Runs as well when a failed check returns early from the slot, so the next test starts with
    // an empty queue and log.
    ~Fixture() { Dialogs::resetForTest(); }

    // What the preference file holds now.
    std::unique_ptr<PrefsStore> stored() const { return PrefsStore::openFile(path); }
    // Reads the file again at each call, so call it after the step that saves; a result kept from
    // before does not change.
    Json storedConfigs() const {
        return parseJson(stored()->get(prefkeys::batteryConfigs).value_or(QString()));
    }

    SettingsBatteryPanel* batteryPanel() const { return page->findChild<SettingsBatteryPanel*>(); }
    // Finds the card anew at each call, because the panel replaces its card widgets when edit mode
    // changes and a kept pointer would then name a deleted card. Gives null past the end of the
    // list; `i` must not be negative.
    BatteryConfigItemWidget* card(int i) const {
        const auto& cards = batteryPanel()->cards();
        return i < int(cards.size()) ? cards[size_t(i)] : nullptr;
    }
    // The search begins at `w` because the cards all use the same object names for their fields;
    // from the page it would find the first card's.
    template <typename T> T* in(QWidget* w, const char* name) const {
        return w->findChild<T*>(QLatin1String(name));
    }
    // Lets pending layout and deferred deletions run, so widgets have their real geometry.
    void openPanel(const QString& title) {
        settle();
        ExpandablePanel* p = page->panelByTitle(title);
        // A click on the header toggles the panel, so one that is already open must not be
        // clicked.
        if (!p->isExpanded())
            QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
        // A failure here ends the helper but not the slot that called it, which goes on with the
        // panel still closed.
        QVERIFY(p->isExpanded());
        settle();
    }
    void openCard(int i) {
        settle();
        // The title row toggles too, and a blank card is open from the start, so the state is
        // looked at first.
        if (!card(i)->isEditorOpen())
            QTest::mouseClick(card(i)->header(), Qt::LeftButton, {}, QPoint(60, 20));
        QVERIFY(card(i)->isEditorOpen());
        settle();
    }
    // Clicks a radio button or check box on its label (a click beyond the label misses).
    static void clickLabel(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }

    // Becomes null when the navigator deletes the page, which validationAfterCloseChangesNothing()
    // waits for.
    QPointer<SettingsPage> page;
};

} // namespace

// A slot with a matching _data slot runs once for each row, and each run builds its own Fixture,
// so rows share no stored settings.
class TestSettingsPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nothingStored();
    void invalidIdsAreReplacedAndSelectionFiltered();
    void unreadableListIsKeptBeforeItIsReplaced();
    void validateCodeThenSaveName();
    void badCodeIsRefusedWithServerMessage();
    void slowAnswerShowsNoConnection();
    void validationOutcomes_data();
    void validationOutcomes();
    void customDnsAddress();
    void globalSettingsFollowFirstValidated();
    void reorderByDragAndKeyboard();
    void longPressAnywhereReorders_data();
    void longPressAnywhereReorders();
    void cardsAreRecreatedWhenEditModeChanges();
    void editedCardStaysInViewAndOpen_data();
    void editedCardStaysInViewAndOpen();
    void deleteOnlyBattery_data();
    void deleteOnlyBattery();
    void batteryLimit_data();
    void batteryLimit();
    void storedListBeyondLimit();
    void gridVoltage_data();
    void gridVoltage();
    void hugeStoredGridVoltageIsCut();
    void summarySelection();
    void validationAfterCloseChangesNothing();
    void darkModeSwitch();
    void lifecycleNotificationsAreLogged_data();
    void lifecycleNotificationsAreLogged();
    void screenshots();

private:
    // Owned by the test object and not by a slot, because each Fixture takes the server address
    // and access token from it.
    std::unique_ptr<sim::Simulator> m_sim;
};

// Runs before the other slots. If the simulator does not start, Qt Test skips them, so they can
// use m_sim without a check.
void TestSettingsPage::initTestCase() {
    // The member is static, so this one assignment holds for the panels of every page built later.
    ExpandablePanel::animationMs = 0;
    sim::SimOptions o;
    o.packs = 3;
    o.modules = false;
    m_sim = std::make_unique<sim::Simulator>(o);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
}

void TestSettingsPage::nothingStored() {
    Fixture f(*m_sim);
    QVERIFY(f.page->isLoaded());
    QCOMPARE(f.page->configs().size(), size_t(1));
    // This default is held by the page alone: the file does not exist until the save below writes
    // the value.
    QCOMPARE(f.page->gridVoltageText(), QStringLiteral("220"));
    QCOMPARE(f.page->panelByTitle(QStringLiteral("Grid Voltage"))->subtitle(),
             QStringLiteral("Saved: 220 V"));
    // With no battery to choose from, the summary panel is hidden.
    QVERIFY(!f.page->panelByTitle(QStringLiteral("Summary Panel Setup"))->isVisible());
    QVERIFY(!QFile::exists(f.path)); // nothing written until the first save
    QCoro::waitFor(f.page->_saveSettings());
    auto stored = f.stored();
    // The page holds one blank configuration, but a blank one is left out when saving, so the
    // stored list is empty.
    QCOMPARE(stored->get(prefkeys::batteryConfigs), std::optional<QString>(QStringLiteral("[]")));
    QCOMPARE(stored->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("220")));
    QCOMPARE(stored->get(prefkeys::connectionMethod), std::optional<QString>(QStringLiteral("directServer")));
}

// An empty id and one beginning with "[#" are replaced by new, different ids, while "keep" stays.
// The stored selection names "[#2]", "keep" and "gone"; after the replacement only "keep" still
// belongs to a battery, so only that one is left.
void TestSettingsPage::invalidIdsAreReplacedAndSelectionFiltered() {
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs,
              list({cfg(QString(), QStringLiteral("OSV1001"), {}, true),
                    cfg(QStringLiteral("[#2]"), QStringLiteral("OSV1002"), {}, true),
                    cfg(QStringLiteral("keep"), QStringLiteral("OSV1003"), {}, true)}));
        p.set(prefkeys::summaryBatteryIds,
              QStringList{QStringLiteral("[#2]"), QStringLiteral("keep"), QStringLiteral("gone")});
    });
    const auto& configs = f.page->configs();
    QVERIFY(!configs[0].id().isEmpty() && !configs[1].id().startsWith(QLatin1String("[#")));
    QVERIFY(configs[0].id() != configs[1].id());
    QCOMPARE(configs[2].id(), QStringLiteral("keep"));
    // Only the id was replaced; the code stays with its entry.
    QCOMPARE(configs[1].uniqueCode(), QStringLiteral("OSV1002"));
    // The filtered selection is written back at once.
    QCOMPARE(f.stored()->get(prefkeys::summaryBatteryIds),
             std::optional<QStringList>(QStringList{QStringLiteral("keep")}));
    QVERIFY(f.page->panelByTitle(QStringLiteral("Summary Panel Setup"))->isVisibleTo(f.page));
}

void TestSettingsPage::unreadableListIsKeptBeforeItIsReplaced() {
    // One value of the wrong type makes the whole stored list unreadable.
    const QString unreadable = QStringLiteral(R"([{"id":"a","uniqueCode":"OSV1001","batteryId":7}])");
    Fixture f(*m_sim, [&](PrefsStore& p) { p.set(prefkeys::batteryConfigs, unreadable); });
    // The page falls back to a single blank configuration, the same as with nothing stored.
    QCOMPARE(f.page->configs().size(), size_t(1));
    QVERIFY(f.page->configs()[0].uniqueCode().isEmpty());
    // Saving the blank fallback writes "[]" over the old text, so the text has to be copied to a
    // file of its own before that.
    QCoro::waitFor(f.page->_saveSettings());
    QCOMPARE(f.stored()->get(prefkeys::batteryConfigs), std::optional<QString>(QStringLiteral("[]")));
    // The end of the copy's name varies, so it is found by pattern in the preference file's
    // folder.
    const QStringList kept = QDir(f.dir.path()).entryList({QStringLiteral("battery_configs.unreadable-*")});
    QCOMPARE(kept.size(), 1);
    QFile copy(f.dir.filePath(kept.first()));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy must hold the old text character for character, not a repaired or newly formatted
    // list.
    QCOMPARE(QString::fromUtf8(copy.readAll()), unreadable);
}

void TestSettingsPage::validateCodeThenSaveName() {
    Fixture f(*m_sim);
    f.openPanel(QStringLiteral("Battery Configurations"));
    QVERIFY(f.card(0)->isEditorOpen()); // a blank card starts open
    // The blanks around the code are deliberate: the stored code below must be "OSV1002" without
    // them.
    QTest::keyClicks(f.in<QLineEdit>(f.card(0), "codeField"), QStringLiteral("  OSV1002 "));
    // Queued before the click, because the click is what leads to the dialog.
    Dialogs::answerNext(QDialog::Accepted);
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "codeButton"), Qt::LeftButton);
    // The answer arrives later. Edit mode shows that the card has reported its result, so the
    // dialog log and the file are read only after it.
    QTRY_VERIFY(f.page->isEditMode());
    QCOMPARE(Dialogs::log().last(), QStringLiteral("Code validation: Code is correct."));
    Json stored = f.storedConfigs();
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored[0]["uniqueCode"], Json("OSV1002"));
    QCOMPARE(stored[0]["isSaved"], Json(true));
    QCOMPARE(f.stored()->get(prefkeys::connectionMethod),
             std::optional<QString>(QStringLiteral("directServer")));

    // The report put the list into edit mode: the card was re-created and, being the one edited,
    // stays open.
    QVERIFY(f.card(0)->isEditorOpen());
    QTest::keyClicks(f.in<QLineEdit>(f.card(0), "batteryIdField"), QStringLiteral("Garage"));
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "batteryIdButton"), Qt::LeftButton);
    QCOMPARE(f.snack(), QStringLiteral("Battery ID saved."));
    QCOMPARE(f.storedConfigs()[0]["batteryId"], Json("Garage"));
    QCOMPARE(f.card(0)->titleText(), QStringLiteral("Battery 1 - Garage"));

    // Saving the name can change the layout, so the list is settled before the button's position
    // is used for a click.
    f.settle();
    QTest::mouseClick(f.in<QPushButton>(f.batteryPanel(), "doneButton"), Qt::LeftButton);
    QVERIFY(!f.page->isEditMode());
    // Leaving edit mode must not lose the name that was stored during it.
    QCOMPARE(f.storedConfigs()[0]["batteryId"], Json("Garage"));
}

// Starts with a battery whose code is already validated, to show that a refused new code takes
// that state away while the name stays.
void TestSettingsPage::badCodeIsRefusedWithServerMessage() {
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs,
              list({cfg(QStringLiteral("a"), QStringLiteral("OSV1001"), QStringLiteral("Shed"), true)}));
    });
    f.openPanel(QStringLiteral("Battery Configurations"));
    f.openCard(0);
    auto* code = f.in<QLineEdit>(f.card(0), "codeField");
    // The same button first unlocks the field and later sends the code. Unlocking does not
    // re-create the card, so `code` still points to the live field for the typing.
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "codeButton"), Qt::LeftButton); // "Edit"
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("BOGUS"));
    Dialogs::answerNext(QDialog::Accepted);
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "codeButton"), Qt::LeftButton);
    // value(0) gives an empty string while the log is still empty, so this can be polled where
    // first() could not.
    QTRY_COMPARE(Dialogs::log().value(0),
                 QStringLiteral("Code validation: Code is wrong, please consult supplier."));
    QTRY_VERIFY(f.page->isEditMode());
    // The dialog puts the result in general words; the snack bar gives the reason for the refusal.
    QCOMPARE(f.snack(), QStringLiteral("Device code not found. Check the code on the module's label."));
    // The card's report stores the typed code as not validated.
    const Json stored = f.storedConfigs();
    QCOMPARE(stored[0]["uniqueCode"], Json("BOGUS"));
    QCOMPARE(stored[0]["isSaved"], Json(false));
    QCOMPARE(stored[0]["batteryId"], Json("Shed"));
}

// Two time limits are at work: 100 ms in the card and 1500 ms for the request. The card's runs out
// first, so the user gets the "No connection" dialog while the request is still open.
void TestSettingsPage::slowAnswerShowsNoConnection() {
    Fixture f(*m_sim);
    m_sim->setFault(QStringLiteral("OSV1003"), sim::Fault{sim::FaultKind::Late, 500, 2000});
    f.page->cardValidateLimit = std::chrono::milliseconds(100); // the card gives up before the request
    f.page->codeValidation().deadline = std::chrono::milliseconds(1500);
    f.page->redraw();
    // Re-create the card so that it takes the shorter limit.
    f.openPanel(QStringLiteral("Battery Configurations"));
    // Set on the card now on show as well, so the short limit holds whether or not redraw() built
    // this card anew.
    f.batteryPanel()->cards()[0]->validateLimit = std::chrono::milliseconds(100);
    QTest::keyClicks(f.in<QLineEdit>(f.card(0), "codeField"), QStringLiteral("OSV1003"));
    Dialogs::answerNext(QDialog::Accepted);
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "codeButton"), Qt::LeftButton);
    // Either sign will do, because the queued answer may already have closed the dialog by the
    // time this looks.
    QTRY_VERIFY(QApplication::activeModalWidget() || !Dialogs::log().isEmpty());
    QTRY_COMPARE(Dialogs::log().value(0),
                 QStringLiteral("Code validation: No connection to server. Check internet or code."));
    // The progress dialog may be deleted or merely hidden; both count as gone. The window contains
    // the page, so the second search finds a dialog whenever the first one does.
    QTRY_VERIFY(
        !f.page->findChild<QDialog*>(QStringLiteral("validationProgressDialog")) ||
        !f.page->window()->findChild<QDialog*>(QStringLiteral("validationProgressDialog"))->isVisible());
    m_sim->clearFaults();
}

// `dialog` is the verdict put to the user and `snack` the reason behind it. Several rows share one
// dialog text, so the snack bar is what tells their causes apart.
void TestSettingsPage::validationOutcomes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<sim::FaultKind>("fault");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("snack");
    const QString wrong = QStringLiteral("Code validation: Code is wrong, please consult supplier.");
    const QString noConnection =
        QStringLiteral("Code validation: No connection to server. Check internet or code.");
    const QString network = QStringLiteral("Network error: please check your internet connection.");
    // The empty snack text means that the test does not look at the snack bar for this row.
    QTest::newRow("valid") << "OSV1001" << sim::FaultKind::None << false
                           << "Code validation: Code is correct."
                           << "";
    // Only the server's own "not valid" blames the code.
    QTest::newRow("server says not valid") << "BOGUS" << sim::FaultKind::None << false << wrong
                                           << "Device code not found. Check the code on the module's label.";
    // Every failure to get that answer says there is no connection.
    QTest::newRow("server unreachable")
        << "OSV1001" << sim::FaultKind::None << true << noConnection << network;
    QTest::newRow("connection dropped")
        << "OSV1001" << sim::FaultKind::DropMidBody << false << noConnection << network;
    QTest::newRow("time limit") << "OSV1001" << sim::FaultKind::Late << false << noConnection
                                << "Server error 500";
    QTest::newRow("server error") << "OSV1001" << sim::FaultKind::Status << false << noConnection
                                  << "Server error 500";
    QTest::newRow("not json") << "OSV1001" << sim::FaultKind::BrokenJson << false << noConnection
                              << "Unexpected error: FormatException: the reply is not valid JSON";
    // The reply parses as JSON but has the wrong shape. That is no verdict about the code either,
    // so it counts as no connection.
    QTest::newRow("not an object") << "OSV1001" << sim::FaultKind::JsonArray << false << noConnection
                                   << "Unexpected error: FormatException: expected a JSON object, got array";
}

void TestSettingsPage::validationOutcomes() {
    QFETCH(QString, code);
    QFETCH(sim::FaultKind, fault);
    QFETCH(bool, unreachable);
    QFETCH(QString, dialog);
    QFETCH(QString, snack);
    QString server;
    // The discard port, never handed out to a listener by the system (a port just closed again
    // could be taken by another test program's server meanwhile): the connection is refused.
    if (unreachable)
        server = QStringLiteral("http://127.0.0.1:9");
    // The fault applies to this code. Rows with FaultKind::None go through the same call and get
    // the simulator's normal answer.
    m_sim->setFault(code, sim::Fault{fault, 500, 2000});
    // An empty `server` makes the Fixture use the simulator's address, so only the unreachable row
    // goes elsewhere.
    Fixture f(*m_sim, {}, server);
    // Keeps the "time limit" row short: the request is given up after 300 ms.
    f.page->codeValidation().deadline = std::chrono::milliseconds(300);
    f.openPanel(QStringLiteral("Battery Configurations"));
    QTest::keyClicks(f.in<QLineEdit>(f.card(0), "codeField"), code);
    Dialogs::answerNext(QDialog::Accepted);
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "codeButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs::log().value(0), dialog, 15000);
    QTRY_VERIFY(f.page->isEditMode()); // the card's report
    if (!snack.isEmpty())
        QCOMPARE(f.snack(), snack);
    // Only the "valid" row has this dialog text, so the expected flag is derived from it and needs
    // no column of its own.
    const bool valid = dialog.endsWith(QLatin1String("Code is correct."));
    QCOMPARE(f.card(0)->isCodeValidated(), valid);
    QCOMPARE(f.storedConfigs()[0]["isSaved"], Json(valid));
    // The typed code is stored whatever the outcome; isSaved alone tells whether the server
    // confirmed it.
    QCOMPARE(f.storedConfigs()[0]["uniqueCode"], Json(toStd(code)));
    m_sim->clearFaults();
}

void TestSettingsPage::customDnsAddress() {
    Fixture f(*m_sim);
    f.openPanel(QStringLiteral("Battery Configurations"));
    // Choosing another method counts as a change, so the list enters edit mode and the card is
    // built again. That is why the fields are looked up after settle().
    f.clickLabel(f.in<QRadioButton>(f.card(0), "customDnsRadio"));
    f.settle();
    // Still blank: the re-created card is open again, now with the address field.
    QVERIFY(f.card(0)->isEditorOpen());
    QCOMPARE(f.card(0)->selectedMethod(), ConnectionMethod::customDNS);
    QVERIFY(!f.in<QLineEdit>(f.card(0), "batteryIdField")->isEnabled());
    auto* dns = f.in<QLineEdit>(f.card(0), "dnsField");
    QTest::keyClicks(dns, QStringLiteral("mybox.ddns.net"));
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "dnsButton"), Qt::LeftButton);
    QCOMPARE(f.snack(), QStringLiteral("Please include http:// or https:// in your DNS URL"));
    // A refused address must not reach the shared setting either.
    QVERIFY(!f.stored()->contains(prefkeys::customDns.qname()));

    dns->clear();
    QTest::keyClicks(dns, QStringLiteral(" http://mybox.ddns.net// "));
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "dnsButton"), Qt::LeftButton);
    QCOMPARE(f.snack(), QStringLiteral("DNS URL saved!"));
    const Json stored = f.storedConfigs();
    QCOMPARE(stored[0]["dnsUrl"], Json("http://mybox.ddns.net/"));
    QCOMPARE(stored[0]["dnsSaved"], Json(true));
    // The list stores the method as a number, 1 for customDNS, while the shared setting below
    // stores it as the word "custom".
    QCOMPARE(stored[0]["connectionMethod"], Json(1));
    auto prefs = f.stored();
    QCOMPARE(prefs->get(prefkeys::connectionMethod), std::optional<QString>(QStringLiteral("custom")));
    QCOMPARE(prefs->get(prefkeys::customDns),
             std::optional<QString>(QStringLiteral("http://mybox.ddns.net/")));
}

void TestSettingsPage::globalSettingsFollowFirstValidated() {
    // A (custom DNS, not validated) before B (validated, direct) and a blank one that is not stored.
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs, list({cfg(QStringLiteral("a"), {}, QStringLiteral("A"), false, 1,
                                                  QStringLiteral("http://a.example"), true),
                                              cfg(QStringLiteral("b"), QStringLiteral("OSV1001"), {}, true),
                                              cfg(QStringLiteral("c"), QStringLiteral("  "), {}, false)}));
    });
    QCoro::waitFor(f.page->_saveSettings());
    auto prefs = f.stored();
    // Battery "a" comes first and has a saved address, but it is not validated, so "b" decides:
    // the direct server, and no custom address stored.
    QCOMPARE(prefs->get(prefkeys::connectionMethod), std::optional<QString>(QStringLiteral("directServer")));
    QVERIFY(!prefs->contains(prefkeys::customDns.qname()));
    // Two of the three are stored. A code made of blanks does not count as filled in, so "c" is
    // left out, while "a" has a name and an address and is kept.
    QCOMPARE(f.storedConfigs().size(), size_t(2));
}

void TestSettingsPage::reorderByDragAndKeyboard() {
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs,
              list({cfg(QStringLiteral("a"), QStringLiteral("OSV1001"), {}, true),
                    cfg(QStringLiteral("b"), QStringLiteral("OSV1002"), {}, true),
                    cfg(QStringLiteral("c"), QStringLiteral("OSV1003"), {}, true)}));
    });
    f.openPanel(QStringLiteral("Battery Configurations"));
    // Reads the order from the file, so each check also shows that the move was saved at once.
    auto ids = [&] {
        QStringList out;
        for (const Json& j : f.storedConfigs())
            out << jsonString(j["id"]);
        return out;
    };
    QWidget* handle = f.card(0)->dragHandle();
    QVERIFY(handle && handle->isVisible());
    QWidget* target = f.card(2);
    // A point 4 pixels above the lower edge of the last card, taken in window coordinates because
    // the handle and the card have different origins.
    const QPoint below = target->mapTo(handle->window(), QPoint(20, target->height() - 4));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    // Built by hand so that it carries the held button: a move has no button of its own
    // (NoButton), but the left one is still down, and without it this would be no drag.
    QMouseEvent move(QEvent::MouseMove, handle->mapFrom(handle->window(), below),
                     handle->mapToGlobal(handle->mapFrom(handle->window(), below)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(handle->window(), below));
    // Dropping the first card at the end turns a, b, c into b, c, a.
    QCOMPARE(ids(), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));

    // Ctrl+Up on the last card's title row moves it up by one.
    f.card(2)->header()->setFocus();
    // From b, c, a the card at index 2, which is "a", changes places with "c" and gives b, a, c.
    QTest::keyClick(f.card(2)->header(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(ids(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    QVERIFY(!f.page->isEditMode());
}

void TestSettingsPage::longPressAnywhereReorders_data() {
    QTest::addColumn<QString>("part"); // object name inside the first card; empty: the card itself
    QTest::newRow("title row") << "cardHeader";
    QTest::newRow("card edge") << "";
    QTest::newRow("code field") << "codeField";
    QTest::newRow("radio button") << "customDnsRadio";
    QTest::newRow("delete button") << "deleteBottomButton";
}

// A long press anywhere on an open card, then a drag, moves the card; whatever was pressed is
// not also clicked.
void TestSettingsPage::longPressAnywhereReorders() {
    QFETCH(QString, part);
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs,
              list({cfg(QStringLiteral("a"), QStringLiteral("OSV1001"), {}, true),
                    cfg(QStringLiteral("b"), QStringLiteral("OSV1002"), {}, true),
                    cfg(QStringLiteral("c"), QStringLiteral("OSV1003"), {}, true)}));
    });
    f.openPanel(QStringLiteral("Battery Configurations"));
    f.openCard(0);
    // Shortens the hold time, which is set on the panel, so each row becomes a drag quickly.
    f.batteryPanel()->longPressMs = 20;
    BatteryConfigItemWidget* card = f.card(0);
    QWidget* pressed = part.isEmpty() ? card : card->findChild<QWidget*>(part);
    QVERIFY(pressed && pressed->isVisible());
    // The card itself is pressed 3 pixels inside its left edge, a part of it 8 pixels inside, both
    // at half height.
    const QPoint at = part.isEmpty() ? QPoint(3, card->height() / 2) : QPoint(8, pressed->height() / 2);
    QTest::mousePress(pressed, Qt::LeftButton, {}, at);
    QTRY_COMPARE(card->cursor().shape(), Qt::ClosedHandCursor); // the long press became a drag
    QWidget* target = f.card(2);
    // The widget that was pressed receives the move and the release, so the drop point is
    // converted through screen coordinates into its own.
    const QPoint below = pressed->mapFromGlobal(target->mapToGlobal(QPoint(20, target->height() - 4)));
    QMouseEvent move(QEvent::MouseMove, below, pressed->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pressed, &move);
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, below);
    QStringList ids;
    for (const Json& j : f.storedConfigs())
        ids << jsonString(j["id"]);
    QCOMPARE(ids, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    f.settle();
    QVERIFY(!f.page->isEditMode()); // no card reported a change
    // In the "delete button" row a release that also counted as a click would have asked for
    // confirmation and left an entry here.
    QCOMPARE(Dialogs::log(), QStringList());
    // In the "radio button" row the same mistake would have changed the method. Battery "a" is at
    // index 2 after the move.
    QCOMPARE(f.page->configs()[2].connectionMethod(), ConnectionMethod::directServer);
}

void TestSettingsPage::cardsAreRecreatedWhenEditModeChanges() {
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs,
              list({cfg(QStringLiteral("a"), QStringLiteral("OSV1001"), {}, true),
                    cfg(QStringLiteral("b"), QStringLiteral("OSV1002"), {}, true),
                    cfg(QStringLiteral("c"), QStringLiteral("OSV1003"), {}, true)}));
    });
    f.openPanel(QStringLiteral("Battery Configurations"));
    // The lambda returns by value, so `before` and `during` keep the old pointers when the panel's
    // own list changes. Old pointers are compared and not followed, as their cards may be deleted.
    auto cards = [&] { return f.batteryPanel()->cards(); };
    const auto before = cards();
    f.openCard(1);
    f.clickLabel(f.in<QRadioButton>(f.card(1), "customDnsRadio"));
    f.settle();
    // Entering edit mode re-creates every card; the edited one shows the last index.
    auto during = cards();
    for (int i = 0; i < 3; ++i)
        QVERIFY(during[size_t(i)] != before[size_t(i)]);
    QCOMPARE(f.page->editingConfigId(), QStringLiteral("b"));
    QCOMPARE(f.card(1)->titleText(), QStringLiteral("Battery 3"));
    QVERIFY(f.card(1)->isEditorOpen()); // the edited card stays open
    // Cards have no drag handle while the list is being edited, so they cannot be dragged by it
    // then.
    QVERIFY(!f.card(0)->dragHandle());

    // A change from another card moves edit mode there: only the two cards whose identity changed
    // are new; the one edited before comes back closed, the one edited now stays open.
    f.openCard(0);
    f.clickLabel(f.in<QRadioButton>(f.card(0), "customDnsRadio"));
    f.settle();
    const auto after = cards();
    // Card "c" was not the edited one before or after, so its widget is kept.
    QCOMPARE(after[2], during[2]);
    QVERIFY(after[0] != during[0] && after[1] != during[1]);
    QCOMPARE(f.page->editingConfigId(), QStringLiteral("a"));
    QVERIFY(f.card(0)->isEditorOpen());
    QVERIFY(!f.card(1)->isEditorOpen());

    // "Done" leaves edit mode (re-creating every card); the validated edited card moves to the end.
    f.settle();
    QTest::mouseClick(f.in<QPushButton>(f.batteryPanel(), "doneButton"), Qt::LeftButton);
    QCOMPARE(f.page->editingConfigId(), QString());
    QVERIFY(f.card(0)->dragHandle());
    // "a" was edited last and stood first; after "Done" it is at index 2, the end of the list.
    QCOMPARE(f.storedConfigs()[2]["id"], Json("a"));
}

// Twenty batteries: a change made in a card in the middle of the list (the first one puts the
// list into edit mode and re-creates every card) leaves that card where the user sees it, open,
// with the focus still in it; the page does not jump to another place.
void TestSettingsPage::editedCardStaysInViewAndOpen_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("battery ID saved") << "batteryId";
    QTest::newRow("connection method chosen") << "method";
    QTest::newRow("second change, another card") << "twoCards";
}

void TestSettingsPage::editedCardStaysInViewAndOpen() {
    QFETCH(QString, change);
    Fixture f(*m_sim, [](PrefsStore& p) {
        QStringList items;
        // Twenty cards are the most the page shows, and all are validated, so the list is much
        // taller than the window and has to be scrolled.
        for (int i = 0; i < 20; ++i)
            items << cfg(QStringLiteral("id%1").arg(i), QStringLiteral("C%1").arg(i),
                         QStringLiteral("Pack %1").arg(i), true);
        p.set(prefkeys::batteryConfigs, list(items));
    });
    f.stack.resize(820, 700);
    f.openPanel(QStringLiteral("Battery Configurations"));
    auto* area = f.page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    QVERIFY(area);
    // Where a card stands in the visible part of the page.
    const auto topInView = [&](QWidget* w) { return w->mapTo(area->viewport(), QPoint(0, 0)).y(); };
    // Scrolls until the top of the card is about 120 pixels below the top of the view, then opens
    // it. The settling before and after matters because the scroll position is worked out from the
    // current layout.
    const auto bringIntoView = [&](int i) {
        f.settle();
        area->verticalScrollBar()->setValue(f.card(i)->mapTo(area->widget(), QPoint(0, 0)).y() - 120);
        f.settle();
        f.openCard(i);
    };

    // One button serves as "Edit" and then as "Save". The card is looked up anew for each step,
    // because a save can replace it.
    const auto saveName = [&](int i, const QString& name) {
        QTest::mouseClick(f.in<QPushButton>(f.card(i), "batteryIdButton"), Qt::LeftButton); // "Edit"
        QLineEdit* field = f.in<QLineEdit>(f.card(i), "batteryIdField");
        field->selectAll();
        QTest::keyClicks(field, name);
        QTest::mouseClick(f.in<QPushButton>(f.card(i), "batteryIdButton"), Qt::LeftButton); // "Save"
    };

    int edited = 9;
    bringIntoView(edited);
    // The first save puts the list into edit mode with card 9. The change measured below is then
    // made in card 11, which moves edit mode from one card to the other.
    if (change == QLatin1String("twoCards")) {
        saveName(edited, QStringLiteral("First"));
        f.settle();
        edited = 11;
        bringIntoView(edited);
    }
    // Measured once the card is open and the layout is at rest, so a later difference comes from
    // the change alone.
    const int before = topInView(f.card(edited));
    // The card has to be in view at the start, or an unchanged position would say nothing about
    // what the user sees.
    QVERIFY(before >= 0 && before < area->viewport()->height());

    if (change == QLatin1String("method"))
        f.clickLabel(f.in<QRadioButton>(f.card(edited), "customDnsRadio"));
    else
        saveName(edited, QStringLiteral("Roof"));
    f.settle();
    // Gives work that runs on timers a chance to move the page, so a late jump is caught too.
    QTest::qWait(50);
    f.settle();

    if (const QString out = qEnvironmentVariable("OSTREVA_SHOTS"); !out.isEmpty())
        f.stack.grab().save(out + QStringLiteral("/settings_after_change_%1.png").arg(change));
    QCOMPARE(f.page->editingConfigId(), QStringLiteral("id%1").arg(edited));
    BatteryConfigItemWidget* card = f.card(edited);
    QVERIFY(card->isEditorOpen());
    QCOMPARE(topInView(card), before);
    // Replacing a card deletes the widget that had the focus, so the focus has to be set again
    // inside the new card. Otherwise the user's next key press would go elsewhere.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus && card->isAncestorOf(focus), focus ? qPrintable(focus->objectName()) : "no focus");
    // The "method" row saves no name, so there is no message or stored name to compare.
    if (change != QLatin1String("method")) {
        QCOMPARE(f.snack(), QStringLiteral("Battery ID saved."));
        // The edited battery keeps its place in the stored list during editing, so `edited` is
        // still its index.
        QCOMPARE(f.storedConfigs()[size_t(edited)]["batteryId"], Json("Roof"));
    }

    // The card's own "Done" still closes it, and the page stays where it is.
    QTest::mouseClick(f.in<QPushButton>(card, "cardDoneButton"), Qt::LeftButton);
    f.settle();
    QTest::qWait(50); // the page's new height
    f.settle();
    QVERIFY(!f.card(edited)->isEditorOpen());
    QCOMPARE(topInView(f.card(edited)), before);
}

// `closes` tells whether the page goes away. Deleting the one blank battery closes it, while
// deleting one with contents resets it and leaves the page open.
void TestSettingsPage::deleteOnlyBattery_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closes");
    QTest::newRow("blank") << QString() << "Battery config removed." << true;
    QTest::newRow("with a code") << list({cfg(QStringLiteral("a"), QStringLiteral("OSV1001"),
                                              QStringLiteral("X"), true, 1,
                                              QStringLiteral("http://x.example"), true)})
                                 << "Battery config reset." << false;
}

void TestSettingsPage::deleteOnlyBattery() {
    QFETCH(QString, stored);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    Fixture f(*m_sim, [&](PrefsStore& p) {
        // With nothing stored the page makes its own blank battery, which is the one deleted in
        // the "blank" row.
        if (!stored.isEmpty())
            p.set(prefkeys::batteryConfigs, stored);
        // Both rows start with a custom address in the shared settings, so the checks below show
        // that deleting the battery takes it away even where no battery was stored.
        p.set(prefkeys::connectionMethod, QStringLiteral("custom"));
        p.set(prefkeys::customDns, QStringLiteral("http://x.example"));
    });
    f.openPanel(QStringLiteral("Battery Configurations"));
    f.openCard(0);
    const QString oldId = f.page->configs()[0].id();
    Dialogs::answerNext(QDialog::Accepted);
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "deleteBottomButton"), Qt::LeftButton);
    QTRY_COMPARE(f.snack(), message);
    QCOMPARE(
        Dialogs::log().value(0),
        QStringLiteral("Delete Battery: Delete this battery configuration?\nThis action cannot be undone."));
    // Depth 2 is the home page with settings on top, and depth 1 the home page alone.
    QTRY_COMPARE(f.nav.depth(), closes ? 1 : 2);
    QTRY_COMPARE(f.storedConfigs(), Json::array());
    auto prefs = f.stored();
    QCOMPARE(prefs->get(prefkeys::connectionMethod), std::optional<QString>(QStringLiteral("directServer")));
    QVERIFY(!prefs->contains(prefkeys::customDns.qname()));
    if (!closes) {
        QCOMPARE(f.page->configs().size(), size_t(1));
        // The battery is replaced by a blank one with a new id and not just emptied, so anything
        // that still holds the old id no longer matches.
        QVERIFY(f.page->configs()[0].id() != oldId);
        QVERIFY(f.page->configs()[0].uniqueCode().isEmpty());
    }
}

// Tests both sides of the limit: with 19 present one more fits, and with 20 the number stays as it
// was.
void TestSettingsPage::batteryLimit_data() {
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("after");
    QTest::newRow("20th accepted") << 19 << 20;
    QTest::newRow("21st refused") << 20 << 20;
}

void TestSettingsPage::batteryLimit() {
    QFETCH(int, present);
    QFETCH(int, after);
    Fixture f(*m_sim, [&](PrefsStore& p) {
        QStringList items;
        for (int i = 0; i < present; ++i)
            items << cfg(QStringLiteral("id%1").arg(i), QStringLiteral("C%1").arg(i), {}, false);
        p.set(prefkeys::batteryConfigs, list(items));
    });
    f.openPanel(QStringLiteral("Battery Configurations"));
    QTest::mouseClick(f.in<QPushButton>(f.batteryPanel(), "addBatteryButton"), Qt::LeftButton);
    QCOMPARE(int(f.page->configs().size()), after);
    // Equal numbers mark the row in which the new battery is refused. Nothing may change there,
    // edit mode included.
    if (after == present) {
        QCOMPARE(f.snack(), QStringLiteral("You can configure up to 20 batteries."));
        QVERIFY(!f.page->isEditMode());
    } else {
        // The new blank card stands at the top, open and being edited; it is not stored.
        QCOMPARE(f.page->editingConfigId(), f.page->configs()[0].id());
        QVERIFY(f.card(0)->isEditorOpen());
        // The new card stands first but is numbered as the last: with 19 others it is "Battery
        // 20".
        QCOMPARE(f.card(0)->titleText(), QStringLiteral("Battery 20"));
        QTRY_VERIFY(f.card(0)->didScrollIntoView());
        // The page now holds 20 batteries and the file still 19, because the new one is blank.
        QCOMPARE(f.storedConfigs().size(), size_t(present));
    }
}

// A stored list longer than 20 (written by hand or by another program) is not the screen's to
// shorten: it shows the first 20 and says so, and every save writes the 20 it shows followed by
// the others exactly as they were stored, even those it could not read as configurations.
void TestSettingsPage::storedListBeyondLimit() {
    Json stored = Json::array();
    for (int i = 0; i < 2000; ++i)
        stored.push_back(
            parseJson(cfg(QStringLiteral("id%1").arg(i), QStringLiteral("C%1").arg(i), {}, true)));
    // The four odd entries start at index 20, the first one not shown: no id, a bare number, an
    // unknown method with extra data, and a flag of the wrong type. A wrong type among the shown
    // entries could make the list unreadable, as unreadableListIsKeptBeforeItIsReplaced() shows.
    stored[20] = parseJson(QStringLiteral(R"({"uniqueCode":"NOID","batteryId":"no id"})"));
    stored[21] = 5;
    stored[22] = parseJson(QStringLiteral(R"({"extra":{"k":[1,2.0]},"id":"odd","connectionMethod":7})"));
    stored[23] = parseJson(QStringLiteral(R"({"id":"wrongType","isSaved":"yes"})"));
    Fixture f(*m_sim, [&](PrefsStore& p) { p.set(prefkeys::batteryConfigs, dumpJson(stored)); });

    f.openPanel(QStringLiteral("Battery Configurations"));
    QCOMPARE(f.page->configs().size(), size_t(20));
    QCOMPARE(f.batteryPanel()->cards().size(), size_t(20));
    QCOMPARE(f.page->configs()[19].uniqueCode(), QStringLiteral("C19"));
    auto* notice = f.in<QLabel>(f.batteryPanel(), "batteryLimitNotice");
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Showing the first 20 of 2000 stored batteries."));
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    // The hidden entries open no room for another battery: the page already shows 20, so adding is
    // refused.
    QTest::mouseClick(f.in<QPushButton>(f.batteryPanel(), "addBatteryButton"), Qt::LeftButton);
    QCOMPARE(f.snack(), QStringLiteral("You can configure up to 20 batteries."));

    // A save by moving the first card down one place.
    f.card(0)->header()->setFocus();
    QTest::keyClick(f.card(0)->header(), Qt::Key_Down, Qt::ControlModifier);
    QTRY_COMPARE(f.page->configs()[1].id(), QStringLiteral("id0"));
    // The expected list is the seed with its first two entries exchanged; the other 1998 must be
    // the same as before.
    Json expected = stored;
    std::swap(expected[0], expected[1]);
    QTRY_COMPARE(f.storedConfigs().size(), size_t(2000));
    const Json written = f.storedConfigs();
    // Comparing the text catches a change of form as well as of value, such as 2.0 written back as
    // 2.
    QCOMPARE(dumpJson(written), dumpJson(expected));
    // Nothing was taken for unreadable and set aside.
    QVERIFY(QDir(f.dir.path())
                .entryList({QStringLiteral("battery_configs.unreadable-*")}, QDir::Files)
                .isEmpty());
}

void TestSettingsPage::gridVoltage_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // "-" absent
    QTest::newRow("saved") << "230"
                           << "230"
                           << "Grid voltage saved."
                           << "230";
    // The letter and the second point are dropped as they are typed, so "23a0.5.1" becomes
    // "230.51".
    QTest::newRow("filtered while typing") << "23a0.5.1"
                                           << "230.51"
                                           << "Grid voltage saved."
                                           << "230.51";
    // An empty field is a valid wish: the key is removed from the file and not stored as an empty
    // text.
    QTest::newRow("cleared") << ""
                             << ""
                             << "Grid voltage cleared."
                             << "-";
    QTest::newRow("zero refused") << "0"
                                  << "0"
                                  << "Please enter a valid positive number for voltage."
                                  << "240";
    // A point passes the filter for typing, because it can begin or divide a number, so the
    // refusal has to come when saving.
    QTest::newRow("lone point refused") << "."
                                        << "."
                                        << "Please enter a valid positive number for voltage."
                                        << "240";
}

void TestSettingsPage::gridVoltage() {
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    // A stored 240 differs from every typed value, so a refused entry can be seen to have left the
    // old voltage in place.
    Fixture f(*m_sim, [](PrefsStore& p) { p.set(prefkeys::gridVoltage, QStringLiteral("240")); });
    f.openPanel(QStringLiteral("Grid Voltage"));
    auto* edit = f.page->findChild<QLineEdit*>(QStringLiteral("gridVoltageField"));
    QCOMPARE(edit->text(), QStringLiteral("240"));
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), field);
    QTest::mouseClick(f.page->findChild<QPushButton*>(QStringLiteral("saveGridVoltageButton")),
                      Qt::LeftButton);
    QCOMPARE(f.snack(), message);
    const auto value = f.stored()->get(prefkeys::gridVoltage);
    // A missing key is turned into "-", the mark the data rows use for it.
    QCOMPARE(value.value_or(QStringLiteral("-")), stored);
    const QString subtitle = f.page->panelByTitle(QStringLiteral("Grid Voltage"))->subtitle();
    // The subtitle follows what is stored and not what is typed: after a refused "0" it still says
    // "Saved: 240 V".
    QCOMPARE(subtitle, stored == QLatin1String("-")
                           ? QStringLiteral("Not set")
                           : QStringLiteral("Saved: ") + stored + QStringLiteral(" V"));
}

void TestSettingsPage::summarySelection() {
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs,
              list({cfg(QStringLiteral("a"), QStringLiteral("OSV1001"), QStringLiteral("Roof"), true),
                    cfg(QStringLiteral("b"), {}, QStringLiteral("NoCode"), false),
                    cfg(QStringLiteral("c"), QStringLiteral("OSV1003"), {}, true)}));
    });
    f.openPanel(QStringLiteral("Summary Panel Setup"));
    QCOMPARE(f.page->expandedPanelIndex(), std::optional<int>(1));
    const auto boxes = f.page->findChildren<QCheckBox*>();
    QStringList titles;
    // The search covers the whole page, so boxes that are hidden are passed over.
    for (auto* b : boxes)
        if (!b->isHidden())
            titles << b->text();
    // Battery "b" has no validated code and is not offered, but the numbers still count it: "c" is
    // "Battery 3", as in the full list.
    QCOMPARE(titles, (QStringList{QStringLiteral("Battery 1: Roof"), QStringLiteral("Battery 3")}));
    f.clickLabel(f.page->findChild<QCheckBox*>(QStringLiteral("summaryCheck_c")));
    f.settle();
    f.clickLabel(f.page->findChild<QCheckBox*>(QStringLiteral("summaryCheck_a")));
    f.settle();
    QTest::mouseClick(f.page->findChild<QWidget*>(QStringLiteral("openOverviewSwitch")), Qt::LeftButton);
    auto prefs = f.stored();
    // The ids are stored in the order they were ticked, "c" before "a", and not in the order of
    // the list.
    QCOMPARE(prefs->get(prefkeys::summaryBatteryIds),
             std::optional<QStringList>(QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    QCOMPARE(prefs->get(prefkeys::openOverviewOnStartup), std::optional<bool>(true));
}

void TestSettingsPage::validationAfterCloseChangesNothing() {
    Fixture f(*m_sim, [](PrefsStore& p) {
        p.set(prefkeys::batteryConfigs, list({cfg(QStringLiteral("a"), QStringLiteral("OLD"), {}, false)}));
    });
    m_sim->setFault(QStringLiteral("OSV1001"), sim::Fault{sim::FaultKind::Late, 500, 1000});
    // The page's method is called directly, without a dialog. The returned task is kept, so the
    // result can still be fetched after the page is gone.
    auto task = f.page->_onValidateCode(QStringLiteral("a"), QStringLiteral("OSV1001"));
    // Read after the validation has begun, so a write made at its start would not be taken for one
    // made after closing.
    const QString before = f.stored()->get(prefkeys::batteryConfigs).value_or(QString());
    f.nav.pop();
    // Waits for the page to be really deleted, so the answer comes back to a task whose page no
    // longer exists.
    QTRY_VERIFY(!f.page);
    // The task has to finish before the file is compared, or a write at its end would be missed.
    // Without a page the verdict is noAnswer, and the code is not judged.
    QCOMPARE(QCoro::waitFor(std::move(task)), CodeVerdict::noAnswer);
    QCOMPARE(f.stored()->get(prefkeys::batteryConfigs).value_or(QString()), before);
    m_sim->clearFaults();
}

void TestSettingsPage::darkModeSwitch() {
    Fixture f(*m_sim);
    auto* sw = f.page->findChild<QAbstractButton*>(QStringLiteral("darkModeSwitch"));
    QVERIFY(!sw->isChecked());
    QTest::mouseClick(sw, Qt::LeftButton);
    QVERIFY(f.theme.isDarkMode());
    QCOMPARE(f.stored()->get(prefkeys::isDarkMode), std::optional<bool>(true));
    // Choosing a theme by hand also ends following the system, or the system's light theme could
    // take the choice back.
    QCOMPARE(f.stored()->get(prefkeys::useSystemTheme), std::optional<bool>(false));
}

// `what` picks the case in the test's switch, and `line` is the text the log must then contain.
// The back button and the back key take different ways to the same line.
void TestSettingsPage::lifecycleNotificationsAreLogged_data() {
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("line");
    QTest::newRow("platform theme") << 0 << "SettingsPage didChangePlatformBrightness";
    QTest::newRow("application font") << 1 << "SettingsPage didChangeTextScaleFactor";
    QTest::newRow("assistive technology") << 2 << "SettingsPage didChangeAccessibilityFeatures";
    QTest::newRow("system locale") << 3 << "SettingsPage didChangeLocales";
    QTest::newRow("back button") << 4 << "SettingsPage didPopRoute";
    QTest::newRow("back key") << 5 << "SettingsPage didPopRoute";
    QTest::newRow("window minimised")
        << 6 << "SettingsPage didChangeAppLifecycleState: AppLifecycleState.hidden";
}

// The toolkit's notifications reach the settings screen's log under their names.
void TestSettingsPage::lifecycleNotificationsAreLogged() {
    QFETCH(int, what);
    QFETCH(QString, line);
    Fixture f(*m_sim);
    // Starts after the page is built, so lines from loading it are not part of the capture.
    auto log = std::make_unique<LogCapture>();
    QWidget* page = f.page;
    switch (what) {
    case 0: {
        QEvent e(QEvent::ThemeChange);
        QCoreApplication::sendEvent(f.stack.window(), &e); // the platform sends it to windows
        break;
    }
    case 1: {
        QEvent e(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(page, &e);
        break;
    }
    case 2:
        // Switched on and off again: one of the two calls is a change whatever the state was, and
        // the test leaves it off.
        QAccessible::setActive(true);
        QAccessible::setActive(false);
        break;
    case 3: {
        QEvent e(QEvent::LocaleChange);
        QCoreApplication::sendEvent(page, &e);
        break;
    }
    case 4: {
        // On a label, which leaves the press to its parents.
        auto* label = page->findChild<QLabel*>(QStringLiteral("darkModeLabel"));
        QTest::mousePress(label, Qt::BackButton, {}, QPoint(2, 2));
        break;
    }
    case 5:
        QTest::keyClick(page, Qt::Key_Back);
        break;
    case 6:
        // The page is a child widget, so the top-level stack is what can be minimised.
        f.stack.showMinimized();
        QTRY_VERIFY(f.stack.isMinimized());
        break;
    }
    // The capture ends here, but the lines stay available through the static functions.
    log.reset();
    QVERIFY2(LogCapture::has(line), qPrintable(LogCapture::lines().join(u'\n')));
}

// A stored grid voltage of 10 MB shows cut in the field and the subtitle and is logged cut; it
// stays stored as it is until the user types a voltage.
void TestSettingsPage::hugeStoredGridVoltageIsCut() {
    // 10 << 20 is 10,485,760 characters, all digits, so the value is a well-formed number and only
    // its length is unusual.
    const QString huge(10 << 20, QLatin1Char('2'));
    // Starts before the Fixture, because the voltage is logged while the page loads.
    auto log = std::make_unique<LogCapture>();
    Fixture f(*m_sim, [&](PrefsStore& p) { p.set(prefkeys::gridVoltage, huge); });
    f.openPanel(QStringLiteral("Grid Voltage"));
    log.reset();
    QVERIFY(f.page->isLoaded());

    // Fifteen digits and an ellipsis, 16 characters in all. The subtitle and the log show both;
    // the field shows the digits alone, since an ellipsis is no part of a number.
    const QString cut = QString(15, QLatin1Char('2')) + QChar(0x2026);
    QCOMPARE(f.page->panelByTitle(QStringLiteral("Grid Voltage"))->subtitle(),
             QStringLiteral("Saved: ") + cut + QStringLiteral(" V"));
    auto* edit = f.page->findChild<QLineEdit*>(QStringLiteral("gridVoltageField"));
    QCOMPARE(edit->text(), QString(15, QLatin1Char('2')));
    QVERIFY2(LogCapture::has(QStringLiteral("SettingsPage loaded grid voltage: ") + cut),
             qPrintable(LogCapture::lines().join(u'\n').left(3000)));
    // Checks all the captured lines and not just the one about loading, because any of them could
    // have carried the whole value.
    for (const QString& line : LogCapture::lines())
        QVERIFY2(line.size() < 400, qPrintable(line.left(200)));
    QCOMPARE(f.page->gridVoltageText().size(), huge.size()); // kept, not replaced by what is shown
    // Loading and showing the value must not write the shortened form back.
    QCOMPARE(f.stored()->get(prefkeys::gridVoltage), std::optional<QString>(huge));

    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("230"));
    QTest::mouseClick(f.page->findChild<QPushButton*>(QStringLiteral("saveGridVoltageButton")),
                      Qt::LeftButton);
    QCOMPARE(f.snack(), QStringLiteral("Grid voltage saved."));
    QCOMPARE(f.stored()->get(prefkeys::gridVoltage), std::optional<QString>(QStringLiteral("230")));
    QCOMPARE(edit->maxLength(), 16); // typing or pasting more is refused
}

// Pictures of the screen for a person to look at: OSTREVA_SHOTS=<folder>.
void TestSettingsPage::screenshots() {
    const QString out = qEnvironmentVariable("OSTREVA_SHOTS");
    if (out.isEmpty())
        QSKIP("set OSTREVA_SHOTS to a folder to write pictures");
    // Each theme gets a new page and file, so panels opened for one set of pictures are closed
    // again for the next.
    for (bool dark : {false, true}) {
        Fixture f(*m_sim, [](PrefsStore& p) {
            p.set(prefkeys::batteryConfigs,
                  list({cfg(QStringLiteral("a"), QStringLiteral("OSV1001"), QStringLiteral("Garage wall"),
                            true),
                        cfg(QStringLiteral("b"), QStringLiteral("OSV1002"), {}, true),
                        cfg(QStringLiteral("c"), {}, QStringLiteral("Cabin"), false, 1,
                            QStringLiteral("http://cabin.ddns.net"), true)}));
        });
        // Applied after the Fixture is built, because the theme belongs to the application and the
        // Fixture starts out light.
        applyTheme(*qApp, dark);
        const QString tag = dark ? QStringLiteral("dark") : QStringLiteral("light");
        f.stack.grab().save(out + QStringLiteral("/settings_closed_%1.png").arg(tag));
        f.openPanel(QStringLiteral("Battery Configurations"));
        f.openCard(2);
        f.openCard(1);
        QTest::qWait(50);
        f.stack.grab().save(out + QStringLiteral("/settings_batteries_%1.png").arg(tag));
        f.openPanel(QStringLiteral("Summary Panel Setup"));
        f.stack.grab().save(out + QStringLiteral("/settings_summary_%1.png").arg(tag));
        f.openPanel(QStringLiteral("Grid Voltage"));
        f.stack.grab().save(out + QStringLiteral("/settings_grid_%1.png").arg(tag));
    }
    // The theme outlives the Fixture, so light is restored for the dialogs below and for whatever
    // runs later.
    applyTheme(*qApp, false);

    // The validation dialogs: progress while the server is slow, then the verdict.
    Fixture f(*m_sim);
    m_sim->setFault(QStringLiteral("OSV1003"), sim::Fault{sim::FaultKind::Late, 500, 400});
    f.page->codeValidation().deadline = std::chrono::milliseconds(200);
    f.openPanel(QStringLiteral("Battery Configurations"));
    QTest::keyClicks(f.in<QLineEdit>(f.card(0), "codeField"), QStringLiteral("OSV1003"));
    // No answer is queued this time, so the dialogs stay on the screen to be pictured and the last
    // one is closed with its own button.
    QTest::mouseClick(f.in<QPushButton>(f.card(0), "codeButton"), Qt::LeftButton);
    QTRY_VERIFY(QApplication::activeModalWidget());
    QApplication::activeModalWidget()->grab().save(out + QStringLiteral("/validation_progress.png"));
    // Between the two dialogs there may be no modal widget at all, so null is read as an empty
    // name and the polling goes on.
    QTRY_COMPARE(QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName()
                                                   : QString(),
                 QStringLiteral("validationResultDialog"));
    QWidget* result = QApplication::activeModalWidget();
    result->grab().save(out + QStringLiteral("/validation_result.png"));
    QTest::mouseClick(result->findChild<QPushButton*>(QStringLiteral("dialogAccept")), Qt::LeftButton);
    // The card reports only after the result dialog has been closed, so the last picture waits for
    // edit mode.
    QTRY_VERIFY(f.page->isEditMode());
    f.stack.grab().save(out + QStringLiteral("/validation_after.png"));
    m_sim->clearFaults();
}

QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"

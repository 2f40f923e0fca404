// The battery configuration card on its own: its flags, refusals and reports.
#include "ui/settings/battery_config_item_widget.h"
#include "ui/widgets/dialogs.h"

#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace ostreva;

// QFETCH takes its values out of a QVariant, which needs the type known to Qt's meta-type system.
// The validation table passes a CodeVerdict that way.
Q_DECLARE_METATYPE(ostreva::ConnectionMethod)
Q_DECLARE_METATYPE(ostreva::CodeVerdict)

namespace {

// A card in a window, with every report recorded.
struct Card {
    // `answerAfter`: the verdict comes after this long (from a timer that never fires early,
    // as the request's deadline); zero: at once.
    explicit Card(const BatteryConfig& config, CodeVerdict validateAnswer = CodeVerdict::valid,
                  std::chrono::milliseconds answerAfter = {}) {
        // The card sits in no layout, so window and card get the same size by hand. Clicks and
        // keys are then sent to widgets with a real geometry.
        window.resize(700, 900);
        // The arguments are the config, the position (0 gives the title "Battery 1"), the report
        // callback, the validator and the delete callback, then null, a false isEditing flag and
        // the parent.
        card = new BatteryConfigItemWidget(
            config, 0, [this](const BatteryConfig& c) { reports.push_back(c); },
            [this, validateAnswer, answerAfter](QString code) -> QCoro::Task<CodeVerdict> {
                // Recorded before any wait, so a test sees what the card sent even if the answer
                // comes late.
                asked << code;
                if (answerAfter.count() > 0) {
                    // The timer lives in the coroutine frame and survives the suspension. The
                    // captured values do not: they stay in the lambda object, which must still
                    // exist when the timer fires and the verdict is read.
                    QTimer timer;
                    timer.setSingleShot(true);
                    // Qt's default coarse timer may be off by about 5 percent either way. A 310 ms
                    // answer could then come some 15 ms early and would no longer land on the
                    // limit under test.
                    timer.setTimerType(Qt::PreciseTimer);
                    timer.start(answerAfter);
                    co_await qCoro(&timer, &QTimer::timeout);
                }
                co_return validateAnswer;
            },
            [this] { ++deletes; }, nullptr, false, &window);
        card->setGeometry(0, 0, 700, 900);
        // Showing the window makes isVisible() meaningful for the card's rows and lets QTest
        // deliver mouse and key events to them.
        window.show();
        // A card that already has a code or a name starts closed, as the rows of initialState
        // show. Opening it here gives the tests the same reachable fields for any config.
        card->setEditorOpen(true);
        // The dialog log and the prepared answers are static and outlive a card. Tests read log
        // entry 0 as their own first dialog, so the state is reset on both construction and
        // destruction.
        Dialogs::resetForTest();
    }
    ~Card() { Dialogs::resetForTest(); }
    // Matches by object name and by type, where a base class works too: click() asks for
    // QAbstractButton and gets push buttons and radio buttons alike. Gives null if nothing
    // matches.
    template <typename T> T* w(const char* name) const { return card->findChild<T*>(QLatin1String(name)); }
    // Replaces the field's content with real key events, which raise textEdited, unlike setText().
    // An empty text has no keys to send, so Backspace removes the selection instead.
    void type(const char* field, const QString& text) {
        auto* e = w<QLineEdit>(field);
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
    }
    // QVERIFY2 leaves only this helper. After a missing or disabled button the failure is
    // recorded, but the calling test goes on with its next line.
    void click(const char* button) {
        auto* b = w<QAbstractButton>(button);
        QVERIFY2(b && b->isEnabled(), button);
        // A radio button reacts only on its indicator and label, not across its whole width. A
        // point 8 pixels from the left edge hits it however wide it is, and works for push buttons
        // too.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    // A new message is appended to the window's children, so the last match is the latest message.
    // An empty string means that none was shown.
    QString snack() const {
        const auto all = window.findChildren<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
        return all.isEmpty() ? QString() : all.last()->text();
    }

    // Parent of the card, which is therefore deleted with the window and not by the destructor
    // above.
    QWidget window;
    BatteryConfigItemWidget* card;
    // Configs in the order the card reported them. They are recorded and not handed back, so the
    // card keeps the config it was built with.
    std::vector<BatteryConfig> reports;
    // Codes that reached the validator. An empty list proves that the card refused the input by
    // itself.
    QStringList asked;
    int deletes = 0;
};

// `saved` is the validated flag of the code and `dnsSaved` the matching flag of the address. The
// id is fixed, which lets a test check that a report still carries it.
BatteryConfig make(const QString& code, const QString& name, bool saved,
                   ConnectionMethod m = ConnectionMethod::directServer, const QString& dns = {},
                   bool dnsSaved = false) {
    return BatteryConfig(QStringLiteral("id-1"), code, name, saved, m, dns, dnsSaved);
}

} // namespace

class TestBatteryConfigItem : public QObject {
    Q_OBJECT
private slots:
    void initialState_data();
    void initialState();
    void saveBatteryId_data();
    void saveBatteryId();
    void saveDnsAddress_data();
    void saveDnsAddress();
    void reportsCarryTypedFields();
    void choosingTheChosenMethodChangesNothing_data();
    void choosingTheChosenMethodChangesNothing();
    void emptyingValidatedCodeWithdrawsIt();
    void clearCode_data();
    void clearCode();
    void validation_data();
    void validation();
    void answerAtTheLimitWins_data();
    void answerAtTheLimitWins();
    void deleteAsksFirst();
};

// The values in a row must follow the order of the columns. They cover two independent rules:
// whether the card starts open, and whether the ID field is usable.
void TestBatteryConfigItem::initialState_data() {
    QTest::addColumn<BatteryConfig>("config");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("idEnabled");
    QTest::addColumn<QString>("idHint");
    QTest::addColumn<bool>("editingDns");
    QTest::newRow("blank") << make({}, {}, false) << true << "Battery 1" << true << "e.g., My Home Battery"
                           << true;
    // A code and a name are both present, so the card starts closed. The address still counts as
    // being edited, since none is saved.
    QTest::newRow("named and validated")
        << make(QStringLiteral("OSV1001"), QStringLiteral("Roof"), true) << false << "Battery 1 - Roof"
        << true << "e.g., My Home Battery" << true;
    // Under custom DNS the ID field is locked until a code is validated or an address is saved,
    // and the hint says so. The blank card above, under direct server, has the field enabled.
    QTest::newRow("custom dns, nothing saved")
        << make({}, {}, false, ConnectionMethod::customDNS) << true << "Battery 1" << false
        << "Validate Code or Save DNS to enable" << true;
    // Only a code or a name closes a new card; an address alone does not.
    QTest::newRow("custom dns saved")
        << make({}, {}, false, ConnectionMethod::customDNS, QStringLiteral("http://a.b"), true) << true
        << "Battery 1" << true << "e.g., My Home Battery" << false;
}

void TestBatteryConfigItem::initialState() {
    QFETCH(BatteryConfig, config);
    QFETCH(bool, open);
    QFETCH(QString, title);
    QFETCH(bool, idEnabled);
    QFETCH(QString, idHint);
    QFETCH(bool, editingDns);
    QWidget window;
    // The callbacks can stay empty because nothing is clicked here. isEditing is passed as true on
    // purpose: one row still expects a closed card.
    BatteryConfigItemWidget card(config, 0, {}, {}, {}, nullptr, true, &window);
    QCOMPARE(card.isEditorOpen(), open); // the isEditing input does not decide it
    QCOMPARE(card.titleText(), title);
    auto* id = card.findChild<QLineEdit*>(QStringLiteral("batteryIdField"));
    QCOMPARE(id->isEnabled(), idEnabled);
    QCOMPARE(id->placeholderText(), idHint);
    // The window is never shown, so isVisible() would be false for all widgets. isVisibleTo() asks
    // whether the note would appear if the card did, which needs a locked field and an open
    // editor.
    QCOMPARE(card.findChild<QWidget*>(QStringLiteral("batteryIdNote"))->isVisibleTo(&card),
             !idEnabled && open);
    QCOMPARE(card.isEditingDns(), editingDns);
}

void TestBatteryConfigItem::saveBatteryId_data() {
    QTest::addColumn<BatteryConfig>("config");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reported"); // "-" nothing reported
    QTest::newRow("code not validated") << make(QStringLiteral("X"), {}, false) << "Shed"
                                        << "Please validate the Battery Code or save a Custom DNS URL first."
                                        << "-";
    // The code counts as validated here, so the refusal can come only from the blank name and not
    // from the check for a validated code.
    QTest::newRow("only spaces") << make(QStringLiteral("X"), {}, true) << "   "
                                 << "Battery ID cannot be empty."
                                 << "-";
    QTest::newRow("validated") << make(QStringLiteral("X"), {}, true) << "  Shed "
                               << "Battery ID saved."
                               << "Shed";
    // There is no code at all in this row. A saved address alone is enough to allow a battery ID.
    QTest::newRow("dns saved") << make({}, {}, false, ConnectionMethod::customDNS,
                                       QStringLiteral("http://a.b"), true)
                               << "Cabin"
                               << "Battery ID saved."
                               << "Cabin";
}

// A refusal must leave no trace but the message: no report and no saved flag. A success reports
// the trimmed name, "  Shed " becoming "Shed", and turns the button into "Edit".
void TestBatteryConfigItem::saveBatteryId() {
    QFETCH(BatteryConfig, config);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, reported);
    Card c(config);
    c.type("batteryIdField", typed);
    if (typed.trimmed().isEmpty()) // the button stays disabled; Enter in the field does nothing either
        c.card->_handleSaveBatteryId();
    else
        c.click("batteryIdButton");
    QCOMPARE(c.snack(), message);
    if (reported == QLatin1String("-")) {
        QVERIFY(c.reports.empty());
        QVERIFY(!c.card->isBatteryIdSaved());
    } else {
        QCOMPARE(c.reports.back().batteryId(), reported);
        QVERIFY(c.card->isBatteryIdSaved());
        QCOMPARE(c.w<QPushButton>("batteryIdButton")->text(), QStringLiteral("Edit"));
    }
}

void TestBatteryConfigItem::saveDnsAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // "-" refused
    QTest::newRow("no scheme") << "box.ddns.net"
                               << "Please include http:// or https:// in your DNS URL"
                               << "-";
    QTest::newRow("upper-case scheme") << "HTTP://box.ddns.net"
                                       << "Please include http:// or https:// in your DNS URL"
                                       << "-";
    QTest::newRow("https") << " https://box.ddns.net "
                           << "DNS URL saved!"
                           << "https://box.ddns.net";
    // Exactly one trailing slash is removed, not all of them.
    QTest::newRow("two slashes lose one") << "http://box.ddns.net//"
                                          << "DNS URL saved!"
                                          << "http://box.ddns.net/";
}

void TestBatteryConfigItem::saveDnsAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    Card c(make({}, {}, false, ConnectionMethod::customDNS));
    c.type("dnsField", typed);
    c.click("dnsButton");
    QCOMPARE(c.snack(), message);
    if (stored == QLatin1String("-")) {
        QVERIFY(c.reports.empty());
        QVERIFY(c.card->isEditingDns());
        return;
    }
    QCOMPARE(c.reports.back().dnsUrl(), stored);
    QVERIFY(c.reports.back().dnsSaved());
    // Saving has three effects at once: the address counts as saved, its field becomes read-only,
    // and the battery ID field is unlocked without any validated code.
    QVERIFY(c.card->_isDnsConfigSaved());
    QVERIFY(c.w<QLineEdit>("dnsField")->isReadOnly());
    QVERIFY(c.w<QLineEdit>("batteryIdField")->isEnabled());
    // Edit, type, cancel: the stored address comes back and nothing is reported.
    c.click("dnsButton");
    c.type("dnsField", QStringLiteral("http://other"));
    // Saving has already produced a report, so cancelling is checked against the count at this
    // point and not against zero.
    const size_t before = c.reports.size();
    c.click("dnsCancelButton");
    QCOMPARE(c.w<QLineEdit>("dnsField")->text(), QString()); // the card's config had no address
    QCOMPARE(c.reports.size(), before);
}

// A report describes the whole card. Text typed but not yet saved is included, trimmed, while the
// saved flags stay false.
void TestBatteryConfigItem::reportsCarryTypedFields() {
    Card c(make({}, {}, false));
    c.type("codeField", QStringLiteral(" typed-code "));
    c.type("batteryIdField", QStringLiteral(" unsaved name "));
    c.click("customDnsRadio");
    // Exactly one report after two typed fields and a click: typing alone reports nothing, and
    // choosing another method does.
    QCOMPARE(c.reports.size(), size_t(1));
    // This reference points into the vector. The next click adds a report and may move the
    // elements, so the reference is read only before it.
    const BatteryConfig& r = c.reports.back();
    QCOMPARE(r.id(), QStringLiteral("id-1"));
    QCOMPARE(r.uniqueCode(), QStringLiteral("typed-code"));
    QCOMPARE(r.batteryId(), QStringLiteral("unsaved name"));
    QCOMPARE(r.connectionMethod(), ConnectionMethod::customDNS);
    QVERIFY(!r.isSaved() && !r.dnsSaved());
    // Done reports once more, even though nothing changed since the last report, and closes the
    // editor.
    c.click("cardDoneButton");
    QCOMPARE(c.reports.size(), size_t(2));
    QVERIFY(!c.card->isEditorOpen());
}

void TestBatteryConfigItem::choosingTheChosenMethodChangesNothing_data() {
    QTest::addColumn<BatteryConfig>("config");
    QTest::addColumn<QString>("radio");
    QTest::newRow("custom dns with a saved address")
        << make(QStringLiteral("OSV1001"), QStringLiteral("Roof"), true, ConnectionMethod::customDNS,
                QStringLiteral("http://a.b"), true)
        << "customDnsRadio";
    QTest::newRow("direct server") << make(QStringLiteral("OSV1001"), QStringLiteral("Roof"), true)
                                   << "directServerRadio";
}

// A checked radio button still reports its click; clicking it again must not reopen (and
// un-save) the address or report anything.
void TestBatteryConfigItem::choosingTheChosenMethodChangesNothing() {
    QFETCH(BatteryConfig, config);
    QFETCH(QString, radio);
    Card c(config);
    // The rows start from opposite states: the saved address is not being edited, while the direct
    // server card counts as editing. An unwanted reset to either state would show in one of them.
    const bool dnsSavedBefore = c.card->_isDnsConfigSaved();
    const bool editingDnsBefore = c.card->isEditingDns();
    // Without this check a click might be a real change of method, and the test would no longer
    // cover a repeated choice.
    QVERIFY(c.w<QRadioButton>(qPrintable(radio))->isChecked());
    c.click(qPrintable(radio));
    c.click(qPrintable(radio));
    QVERIFY(c.reports.empty());
    QCOMPARE(c.card->selectedMethod(), config.connectionMethod());
    QCOMPARE(c.card->_isDnsConfigSaved(), dnsSavedBefore);
    QCOMPARE(c.card->isEditingDns(), editingDnsBefore);
    QCOMPARE(c.w<QWidget>("dnsSavedRow")->isVisibleTo(c.card), dnsSavedBefore);
}

// A validated code still accepts keys in its field. Deleting the text drops the validation and
// returns the card to editing, with "Validate" on the button again.
void TestBatteryConfigItem::emptyingValidatedCodeWithdrawsIt() {
    Card c(make(QStringLiteral("OSV1001"), {}, true));
    QVERIFY(c.w<QWidget>("codeValidatedRow")->isVisible());
    c.type("codeField", QString());
    QVERIFY(!c.card->isCodeValidated());
    QVERIFY(c.card->isEditingCode());
    QCOMPARE(c.w<QPushButton>("codeButton")->text(), QStringLiteral("Validate"));
    QVERIFY(c.reports.empty()); // the page learns of it with the next report
}

// The name needs a validated code or a saved address behind it. Clearing the code removes that
// basis in the first row, while the saved address keeps it in the second.
void TestBatteryConfigItem::clearCode_data() {
    QTest::addColumn<BatteryConfig>("config");
    QTest::addColumn<QString>("nameAfter");
    QTest::newRow("direct: name cleared too")
        << make(QStringLiteral("OSV1001"), QStringLiteral("Roof"), true) << "";
    QTest::newRow("dns saved: name kept")
        << make(QStringLiteral("OSV1001"), QStringLiteral("Roof"), true, ConnectionMethod::customDNS,
                QStringLiteral("http://a.b"), true)
        << "Roof";
}

// The same button is pressed twice: a refused dialog must change nothing, and an accepted one
// clears the code. The log keeps both dialogs, so entry 0 is the refused one.
void TestBatteryConfigItem::clearCode() {
    QFETCH(BatteryConfig, config);
    QFETCH(QString, nameAfter);
    Card c(config);
    Dialogs::answerNext(QDialog::Rejected);
    c.click("clearCodeButton");
    // The dialog is answered from the event loop, so the test waits until it is logged before
    // checking that nothing was reported.
    QTRY_COMPARE(Dialogs::log().size(), 1);
    QVERIFY(c.reports.empty());
    Dialogs::answerNext(QDialog::Accepted);
    c.click("clearCodeButton");
    QTRY_COMPARE(c.reports.size(), size_t(1));
    QVERIFY(Dialogs::log().value(0).startsWith(
        QStringLiteral("Clear Battery Code: Clearing battery code will stop saving data")));
    QCOMPARE(c.reports.back().uniqueCode(), QString());
    QCOMPARE(c.reports.back().isSaved(), false);
    QCOMPARE(c.reports.back().batteryId(), nameAfter);
    QCOMPARE(c.snack(), QStringLiteral("Battery code cleared."));
}

void TestBatteryConfigItem::validation_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<CodeVerdict>("verdict");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("valid") << " OSV1001 " << CodeVerdict::valid << "Code validation: Code is correct.";
    QTest::newRow("invalid") << "NOPE" << CodeVerdict::invalid
                             << "Code validation: Code is wrong, please consult supplier.";
    // No verdict (network, time limit, server error, malformed reply) does not blame the code.
    QTest::newRow("no answer") << "OSV1001" << CodeVerdict::noAnswer
                               << "Code validation: No connection to server. Check internet or code.";
    // An empty dialog text marks the row that is refused before any question is sent. Its verdict
    // is therefore never used.
    QTest::newRow("empty") << "  " << CodeVerdict::invalid << "";
}

void TestBatteryConfigItem::validation() {
    QFETCH(QString, typed);
    QFETCH(CodeVerdict, verdict);
    QFETCH(QString, dialog);
    const bool answer = verdict == CodeVerdict::valid;
    Card c(make({}, {}, false), verdict);
    c.type("codeField", typed);
    if (dialog.isEmpty()) {
        c.click("codeButton");
        QCOMPARE(c.snack(), QStringLiteral("Battery code is required."));
        QVERIFY(c.asked.isEmpty());
        return;
    }
    Dialogs::answerNext(QDialog::Accepted);
    c.click("codeButton");
    // A report follows each of the three verdicts, also the failed ones. What differs is the flag
    // in it and whether the card stays in editing.
    QTRY_COMPARE(c.reports.size(), size_t(1));
    // One question only, with the spaces removed: " OSV1001 " is asked as "OSV1001".
    QCOMPARE(c.asked, QStringList{typed.trimmed()});
    QCOMPARE(Dialogs::log().value(0), dialog);
    QCOMPARE(c.reports.back().isSaved(), answer);
    QCOMPARE(c.card->isCodeValidated(), answer);
    QCOMPARE(c.card->isEditingCode(), !answer);
    QCOMPARE(c.w<QPushButton>("codeButton")->text(),
             answer ? QStringLiteral("Edit") : QStringLiteral("Validate"));
}

void TestBatteryConfigItem::answerAtTheLimitWins_data() {
    QTest::addColumn<int>("limitMs");
    // Several lengths, because how a timer rounds can depend on its interval.
    for (int ms : {40, 75, 110, 150, 190, 230, 270, 310})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
}

// The request's own limit starts first and equals the card's: the request's outcome must
// reach the card before the card gives up, however the timers round.
void TestBatteryConfigItem::answerAtTheLimitWins() {
    QFETCH(int, limitMs);
    const std::chrono::milliseconds limit(limitMs);
    // The verdict is `invalid` because its dialog text differs from the one for a missing answer.
    // A card that gave up first would show "No connection to server" and fail the comparison.
    Card c(make({}, {}, false), CodeVerdict::invalid, limit);
    // Must be set before the click, which starts the validation that uses it.
    c.card->validateLimit = limit;
    c.type("codeField", QStringLiteral("NOPE"));
    Dialogs::answerNext(QDialog::Accepted);
    c.click("codeButton");
    QTRY_COMPARE(c.reports.size(), size_t(1));
    QCOMPARE(Dialogs::log().value(0),
             QStringLiteral("Code validation: Code is wrong, please consult supplier."));
}

// Both delete buttons are covered, one with a refusal and one with consent. Waiting for the log
// entry first makes the zero count meaningful: the question was asked and answered.
void TestBatteryConfigItem::deleteAsksFirst() {
    Card c(make(QStringLiteral("X"), {}, false));
    Dialogs::answerNext(QDialog::Rejected);
    c.click("deleteTopButton");
    QTRY_COMPARE(Dialogs::log().size(), 1);
    QCOMPARE(c.deletes, 0);
    Dialogs::answerNext(QDialog::Accepted);
    c.click("deleteBottomButton");
    QTRY_COMPARE(c.deletes, 1);
}

QTEST_MAIN(TestBatteryConfigItem)
#include "test_battery_config_item.moc"

// The alert rule editor and its sensor picker as a user drives them: the threshold line, the
// picker's filter and choices, saving, editing, switching and deleting rules, and the battery
// the form is locked to.
#include "core/alert_editor_rules.h"
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/alerts/notification_rule_store.h"
#include "services/alerts/rule_server_copy.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "support/small_tmpfs.h"
#include "ui/alerts/notification_automation_page.h"
#include "ui/alerts/rule_card.h"
#include "ui/alerts/sensor_search_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/settings_switch.h"

#include "support/build_settings_for.h"
#include "support/screen_fixture.h"
#include "support/stub_server.h"
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ostreva;

namespace {

// Drives the rule editor with simulated clicks and keys, then checks the labels, the stored JSON
// text and the requests that reach a local HTTP server. Each test builds its own Screen, which
// joins that server, the preferences and the page; preferences are filled first, and open() must
// run before the helpers that look things up on the page. Results are mostly read back through
// stored(), snack() and cardTitles(). The sample list below holds two saved batteries, one of them
// without a name and so shown by its code, and one unsaved entry that the page must leave out.
const QString kBatteries = QStringLiteral(
    R"([{"id":"a","uniqueCode":"AAA","batteryId":"Shed","isSaved":true,"connectionMethod":0,"dnsUrl":"","dnsSaved":false},)"
    R"({"id":"b","uniqueCode":"BBB","batteryId":"","isSaved":true,"connectionMethod":0,"dnsUrl":"","dnsSaved":false},)"
    R"({"id":"c","uniqueCode":"CCC","batteryId":"Draft","isSaved":false,"connectionMethod":0,"dnsUrl":"","dnsSaved":false}])");

// A vendor server that counts the rule requests it is sent; with `hangDeletes` it takes a
// delete and never answers it.
struct Stub : testsupport::StubServer {
    // Both routes are set up in the constructor, so the server can answer from the moment the
    // object exists.
    Stub() {
        // The handler takes the responder instead of returning a response, because only this form
        // lets the reply be held back.
        server.route(QStringLiteral("/api/delete_rule.php"), [this](const QHttpServerRequest& r,
                                                                    QHttpServerResponder&& responder) {
            // The body is recorded before the hang check, so a test that withholds the reply can
            // still compare what was sent.
            deletes << QString::fromUtf8(r.body());
            if (hangDeletes) {
                // The responder is a parameter and would end with this call. Moving it to the heap
                // and keeping it in `held` leaves the request open and unanswered for as long as
                // the stub lives.
                held.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                return;
            }
            responder.write(QByteArrayLiteral(R"({"success":true})"), QByteArrayLiteral("application/json"));
        });
        // Counts uploads and accepts each with the same identifier. The tests that read the
        // counter expect it to stay at 0, so a stray upload shows up as a wrong count and not as a
        // network error.
        server.route(QStringLiteral("/api/notification_rules.php"), [this] {
            ++uploads;
            return QHttpServerResponse(QByteArrayLiteral("application/json"),
                                       QByteArrayLiteral(R"({"success":true,"ruleId":9})"));
        });
    }
    QStringList deletes;
    int uploads = 0;
    bool hangDeletes = false;
    std::vector<std::unique_ptr<QHttpServerResponder>> held;
};

// Exists for the order of construction. Bases are built in the order they are listed, so the stub
// is running before ScreenFixture is given its address; as a plain member of Screen it would be
// built too late. Destruction runs the other way round, so the fixture goes before its server.
struct WithStub {
    Stub stub;
};

struct Screen : WithStub, testsupport::ScreenFixture {
    // An empty text for batteries or rules leaves that key unset. Tests that pass in a store they
    // have already seeded rely on this: they hand over two empty strings so that nothing in the
    // file is written again.
    explicit Screen(const QString& batteries = kBatteries, const QString& rules = {},
                    std::unique_ptr<PrefsStore> store = PrefsStore::inMemory())
        : ScreenFixture({.settings = testsupport::settingsFor(stub.address(), QStringLiteral("t0k")),
                         .prefs = std::move(store)}) {
        system.setOverride(false);
        // Written before open() creates the page, so that the page finds the values when it first
        // reads the preferences.
        if (!batteries.isEmpty())
            prefs->set(prefkeys::batteryConfigs, batteries);
        if (!rules.isEmpty())
            prefs->set(prefkeys::notificationRules, rules);
    }
    // The page goes first, while the fixture's services it was built with still exist; deleting
    // null is fine if open() was not called. Then up to 5 seconds are allowed for running requests
    // to finish while the stub can still answer. The result is ignored, so a timeout here does not
    // fail a test.
    ~Screen() {
        delete page;
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }
    // The page has no parent, so Screen owns it through `page`. Call this once per Screen, because
    // the destructor deletes just the one page the pointer holds. The page is really shown, since
    // focus and visibility are checked later.
    NotificationAutomationPage* open(const QString& code = QStringLiteral("AAA")) {
        page = new NotificationAutomationPage(ctx, code);
        page->resize(480, 900);
        page->show();
        (void)QTest::qWaitForWindowExposed(page);
        return page;
    }
    // Searches all descendants by object name and gives null when nothing matches. Callers that
    // use the result directly depend on the widget being there.
    template <typename T> T* find(const QString& name) const { return page->findChild<T*>(name); }
    // A missing label yields a text that names it, so a failed comparison says which label was
    // absent instead of crashing on a null pointer.
    QString text(const QString& name) const {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
    }
    // Gives an empty string when no rules were ever stored, which differs from "[]", the text left
    // after the last rule is deleted. Tests use the difference to prove that nothing was written.
    QString stored() const { return prefs->get(prefkeys::notificationRules).value_or(QString()); }
    // The latest transient message (an earlier one may still be on its way out).
    QString snack() const {
        // New children are appended to a widget's child list, so the last match is taken as the
        // newest message.
        const auto all = page->findChildren<QLabel*>(QStringLiteral("snackBar"));
        return all.isEmpty() ? QString() : all.last()->text();
    }
    // Opens the picker from the sensor box and gives it.
    SensorSearchPage* openPicker() {
        // The picker is polled for up to 2 seconds, as it need not exist when the click returns.
        // The result is null after a timeout, so callers check it first.
        QTest::mouseClick(find<QPushButton>(QStringLiteral("sensorBox")), Qt::LeftButton);
        SensorSearchPage* picker = nullptr;
        (void)QTest::qWaitFor([&] { return (picker = page->findChild<SensorSearchPage*>()) != nullptr; },
                              2000);
        return picker;
    }
    // Chooses a sensor by the user's path: open the picker, press the row, wait for the page to
    // take the key. It returns false if the picker does not open, the row is not found, or the
    // page still holds another sensor after 2 seconds.
    bool pick(const QString& key) {
        SensorSearchPage* picker = openPicker();
        if (!picker)
            return false;
        // Cell rows join the list only once their section is opened, so a key such as
        // cell_voltage_7 needs the header pressed first.
        if (key.startsWith(QLatin1String("cell_voltage_")))
            QTest::mouseClick(picker->findChild<QAbstractButton*>(QStringLiteral("cellVoltageHeader")),
                              Qt::LeftButton);
        auto* row = picker->findChild<QAbstractButton*>(QStringLiteral("sensorRow_") + key);
        if (!row)
            return false;
        // click() needs no position on screen, so a row far down the list can be chosen without
        // scrolling to it.
        row->click();
        return QTest::qWaitFor([&] { return page->selectedSensor() == key; }, 2000);
    }
    // Walks ruleCard_0, ruleCard_1 and so on, and stops at the first number that is missing or
    // hidden. It therefore counts on the cards being numbered without gaps.
    QStringList cardTitles() const {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* card = page->findChild<QWidget*>(QStringLiteral("ruleCard_%1").arg(i));
            if (!card || !card->isVisibleTo(page))
                return out;
            out << card->findChild<QLabel*>(QStringLiteral("ruleTitle"))->text();
        }
    }
    // The index is the card's place on the screen, not in the stored list; the two differ when an
    // unreadable element lies between rules. Null when no such card is built.
    QWidget* card(int i) const { return page->findChild<QWidget*>(QStringLiteral("ruleCard_%1").arg(i)); }
    // Presses the card's delete button, with the question it asks answered in advance.
    void deleteRule(int i, bool confirm = true) {
        // The answer has to be queued before the click. Without one, the press opens the real
        // question, which deleteAsksFirst makes use of.
        Dialogs::answerNext(confirm ? QDialog::Accepted : QDialog::Rejected);
        QTest::mouseClick(card(i)->findChild<QToolButton*>(QStringLiteral("ruleDelete")), Qt::LeftButton);
    }
    // Counts cards by name whether or not they are visible, unlike cardTitles(). That is how the
    // paging test can tell cards that were not built from cards that are merely hidden.
    int cardsBuilt() const {
        int n = 0;
        for (RuleCard* c : page->findChildren<RuleCard*>())
            n += c->objectName().startsWith(QLatin1String("ruleCard_")) ? 1 : 0;
        return n;
    }
    // Gives an empty string both when the note does not exist and when it is hidden, so a stale
    // text in a hidden label does not count.
    QString note() const {
        auto* l = find<QLabel>(QStringLiteral("unreadableRulesNote"));
        return l && l->isVisibleTo(page) ? l->text() : QString();
    }
    // Fills in a rule for the current sensor and presses Save.
    void saveCurrentRule(const QString& threshold = QStringLiteral("-20")) {
        // The sensor is set directly on the page, without the picker. The threshold field is not
        // cleared before typing, so call this with an empty field: "-20" typed after "50.0" would
        // not give -20.
        page->_selectSensor(QStringLiteral("current"));
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("thresholdField")), threshold);
        QTest::mouseClick(find<QPushButton>(QStringLiteral("saveRuleButton")), Qt::LeftButton);
    }

    // Null until open() is called; the helpers that search the page use it without a check.
    NotificationAutomationPage* page = nullptr;
};

// Builds a daily discharge rule on the state of charge; tests change single fields where they need
// something else. An empty id stands for a rule without a server copy, whose deletion sends no
// request.
NotificationRule ruleWith(std::optional<qint64> id, const QString& code, double threshold) {
    NotificationRule r;
    r.ruleId = id;
    r.batteryUniqueCode = code;
    r.stateTrigger = BatteryStateTrigger::discharge;
    r.sensorType = QStringLiteral("state_of_charge");
    r.thresholdValue = threshold;
    r.customMessage = QStringLiteral("Low");
    r.recurrence = NotificationRecurrence::daily;
    return r;
}

// Builds the text the preferences should hold. Comparing it with stored() checks the order, the
// identifiers and every written field at once. An empty vector gives "[]".
QString storedList(const std::vector<NotificationRule>& rules) {
    Json a = Json::array();
    for (const auto& r : rules)
        a.push_back(r.toJson());
    return dumpJson(a);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no members of its own, so a test leaves nothing behind here
// for the next one.
class TestNotificationAutomationPage : public QObject {
    Q_OBJECT

private slots:
    // The queued answers and the log of Dialogs are static and outlive a Screen. This runs before
    // every test and every data row, so a leftover answer cannot confirm a later question, and a
    // log can be compared as a whole.
    void init() { Dialogs::resetForTest(); }

    void thresholdLine_data() {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("tone");
        // The tone travels as an int because the label exposes it as a property, which the test
        // reads with toInt().
        const int hint = int(alertrules::LineTone::hint), error = int(alertrules::LineTone::error),
                  valid = int(alertrules::LineTone::valid);
        QTest::newRow("empty") << "state_of_charge"
                               << ""
                               << "Expected range: 0.0 – 100.0 %" << hint;
        // A comma counts as the decimal sign: "1,5" is read as 1.5, which lies between 0 and 100.
        QTest::newRow("comma") << "state_of_charge"
                               << "1,5"
                               << "✅ Valid input (0.0 – 100.0 %)." << valid;
        // The field refuses letters, so it stays empty and the line shows the hint, not the error
        // for a text that is no number.
        QTest::newRow("letters filtered") << "state_of_charge"
                                          << "ab"
                                          << "Expected range: 0.0 – 100.0 %" << hint;
        // A minus sign gets past the field's filter, as negative limits need it, but alone it is
        // not a number.
        QTest::newRow("lone minus") << "state_of_charge"
                                    << "-"
                                    << "Invalid input — numeric value expected." << error;
        QTest::newRow("two points") << "total_voltage"
                                    << "1.2.3"
                                    << "Invalid input — numeric value expected." << error;
        QTest::newRow("out of range") << "current"
                                      << "-600"
                                      << "⚠️ Out of range! Expected -500.0 – 500.0 A." << error;
        // 3.65 is exactly the upper limit, so the row also proves that the limit itself is
        // accepted.
        QTest::newRow("cell") << "cell_voltage_3"
                              << "3,65"
                              << "✅ Valid input (2.5 – 3.65 V)." << valid;
        // Without a sensor there is no range to compare 5 with, so the line is empty and hidden.
        QTest::newRow("no sensor") << ""
                                   << "5"
                                   << "" << int(alertrules::LineTone::none);
    }
    void thresholdLine() {
        QFETCH(QString, sensor);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(int, tone);
        Screen s;
        s.open();
        if (!sensor.isEmpty())
            s.page->_selectSensor(sensor);
        QTest::keyClicks(s.find<QLineEdit>("thresholdField"), typed);
        auto* label = s.find<QLabel>("thresholdLine");
        QCOMPARE(label->text(), line);
        QCOMPARE(label->property("tone").toInt(), tone);
        // The label must be visible exactly when it has something to say, so an empty line takes
        // no part in the form.
        QCOMPARE(label->isVisibleTo(s.page), !line.isEmpty());
    }

    void unitPerSensor_data() {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<QString>("line");
        QTest::newRow("power tube") << "power_tube_temperature"
                                    << "Expected range: 20.0 – 120.0 °C";
        QTest::newRow("charging power") << "charging_power"
                                        << "Expected range: 0.0 – 15000.0 W";
        QTest::newRow("state of charge") << "state_of_charge"
                                         << "Expected range: 0.0 – 100.0 %";
        QTest::newRow("delta") << "delta_cell_voltage"
                               << "Expected range: 0.0 – 0.3 V";
    }
    // Nothing is typed, so the line shows the hint with the range and unit of the sensor just
    // picked. Going through pick() also proves that each of these sensors has a row in the picker.
    void unitPerSensor() {
        QFETCH(QString, sensor);
        QFETCH(QString, line);
        Screen s;
        s.open();
        QVERIFY(s.pick(sensor));
        QCOMPARE(s.text("thresholdLine"), line);
        QCOMPARE(s.text("sensorBoxText"), sensorLabel(sensor));
        QVERIFY(s.find<QLabel>("explanationText")->isVisibleTo(s.page));
    }

    void pickerFilter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("volt") << "volt"
                              << QStringList{"delta_cell_voltage", "min_cell_voltage", "max_cell_voltage",
                                             "total_voltage"};
        // Shows that case is ignored. "charge" is found in state_of_charge but not in
        // charging_power, where an "i" follows "charg".
        QTest::newRow("capitals") << "CHARGE" << QStringList{"state_of_charge"};
        QTest::newRow("nothing") << "xyz" << QStringList{};
        // The blank in front is part of the query, so even the existing sensor "current" is not
        // found.
        QTest::newRow("untrimmed") << " current" << QStringList{};
    }
    void pickerFilter() {
        QFETCH(QString, query);
        QFETCH(QStringList, keys);
        Screen s;
        s.open();
        SensorSearchPage* picker = s.openPicker();
        QVERIFY(picker);
        // The closed cell section adds nothing to the list; these are the general sensors alone.
        QCOMPARE(picker->listedKeys().size(), 12);
        auto* field = picker->findChild<QLineEdit*>("sensorSearchField");
        // The search field must hold the focus from the start, so that the user can type without a
        // click.
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, query);
        QCOMPARE(picker->listedKeys(), keys);
        QVERIFY(picker->findChild<QAbstractButton*>("cellVoltageHeader"));
        // The cell section ignores the query.
        QTest::mouseClick(picker->findChild<QAbstractButton*>("cellVoltageHeader"), Qt::LeftButton);
        // All 24 cells are added whatever was typed: "volt" gives 4 + 24 = 28 rows, and "xyz"
        // gives 0 + 24.
        QCOMPARE(picker->listedKeys().size(), keys.size() + 24);
        QVERIFY(picker->cellSectionOpen());
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!s.page->findChild<SensorSearchPage*>());
        // Escape closes the picker without a choice, so a form that had no sensor still has none.
        QCOMPARE(s.page->selectedSensor(), QString());
    }

    void pickSeventhCell() {
        Screen s;
        s.open();
        QVERIFY(s.pick("cell_voltage_7"));
        QCOMPARE(s.text("sensorBoxText"), QString("Cell Voltage 7"));
        QCOMPARE(s.text("explanationName"), QString("Cell Voltage 7"));
        // pick() returns as soon as the page has the key, which may be before the picker is gone,
        // hence the wait.
        QTRY_VERIFY(!s.page->findChild<SensorSearchPage*>());
    }

    // Picks a sensor first, because on an empty form a picker that cleared the choice on closing
    // would go unnoticed.
    void pickerClosedKeepsSensor() {
        Screen s;
        s.open();
        QVERIFY(s.pick("current"));
        SensorSearchPage* picker = s.openPicker();
        QVERIFY(picker);
        QTest::mouseClick(picker->findChild<QToolButton*>("sensorSearchClose"), Qt::LeftButton);
        QTRY_VERIFY(!s.page->findChild<SensorSearchPage*>());
        QCOMPARE(s.page->selectedSensor(), QString("current"));
    }

    void pickerScrollButtons() {
        Screen s;
        s.open();
        SensorSearchPage* picker = s.openPicker();
        QVERIFY(picker);
        QTest::mouseClick(picker->findChild<QAbstractButton*>("cellVoltageHeader"), Qt::LeftButton);
        QScrollBar* bar = picker->list()->verticalScrollBar();
        // The range grows only after the opened section is laid out, hence the wait. A maximum
        // above 400 leaves room for a step of 200 from the top that does not reach the end, so the
        // middle and end cases stay distinct.
        QTRY_VERIFY(bar->maximum() > 400);
        picker->_scrollUp(); // at the top: stays at 0
        QTRY_COMPARE(bar->value(), 0);
        picker->_scrollDown();
        QTRY_COMPARE(bar->value(), 200);
        QVERIFY(picker->scrollButtonsShown());
        bar->setValue(bar->maximum()); // the user scrolls: the buttons step aside, then return
        QVERIFY(!picker->scrollButtonsShown());
        QTRY_VERIFY(picker->scrollButtonsShown());
        picker->_scrollDown(); // at the end: stays there
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void saveStoresRule() {
        Screen s;
        s.open(QStringLiteral("BBB"));
        // This battery has an empty name, so the locked field falls back to its code.
        QCOMPARE(s.find<QLineEdit>("lockedBattery")->text(), QString("BBB"));
        QTest::mouseClick(s.find<QPushButton>("triggerDischarge"), Qt::LeftButton);
        QVERIFY(s.pick("state_of_charge"));
        QTest::keyClicks(s.find<QLineEdit>("thresholdField"), "20,5");
        QTest::mouseClick(s.find<QPushButton>("recurrenceOnce"), Qt::LeftButton);
        QTest::keyClicks(s.find<QPlainTextEdit>("messageField"), "Switch to grid");
        s.find<QAbstractButton>("sendEmailCheck")->click();
        QTest::keyClicks(s.find<QLineEdit>("emailField"), "me@example.org");
        QTest::keyClick(s.find<QLineEdit>("thresholdField"), Qt::Key_Return); // Enter saves
        // ruleWith() already gives the trigger and sensor chosen above; just the fields that
        // differ are set. The typed "20,5" must be stored as the number 20.5.
        NotificationRule expected = ruleWith(std::nullopt, "BBB", 20.5);
        expected.customMessage = "Switch to grid";
        expected.recurrence = NotificationRecurrence::once;
        expected.sendEmail = true;
        expected.emailAddress = "me@example.org";
        QCOMPARE(s.stored(), storedList({expected}));
        QCOMPARE(s.snack(), QString("Rule saved."));
        // The form is new again; the battery stays.
        QCOMPARE(s.page->selectedSensor(), QString());
        // The form is emptied after the save, so pressing Enter again cannot store the same rule
        // twice.
        QCOMPARE(s.find<QLineEdit>("thresholdField")->text(), QString());
        QCOMPARE(s.page->selectedBattery()->uniqueCode(), QString("BBB"));
        QCOMPARE(s.cardTitles(), QStringList{"Discharging • BBB"});
        QCOMPARE(s.card(0)->findChild<QLabel*>("ruleSensorLine")->text(), QString("State Of Charge: 20.5"));
        QCOMPARE(s.card(0)->findChild<QLabel*>("ruleRecurrence")->text(), QString("Recurrence: Once"));
        QVERIFY(s.card(0)->findChild<QLabel*>("ruleEmailIcon"));
        QCOMPARE(s.stub.uploads, 0); // no push subscription on the desktop
    }

    void saveNamesWhatIsMissing_data() {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("message");
        QTest::newRow("no sensor") << ""
                                   << "5"
                                   << "Please choose a sensor before saving.";
        // A lone minus is in the field but counts as no threshold, so the message asks for a
        // numeric one.
        QTest::newRow("no number") << "current"
                                   << "-"
                                   << "Please choose a numeric threshold before saving.";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "Please choose a sensor and a numeric threshold before saving.";
    }
    void saveNamesWhatIsMissing() {
        QFETCH(QString, sensor);
        QFETCH(QString, threshold);
        QFETCH(QString, message);
        Screen s;
        s.open();
        if (!sensor.isEmpty())
            s.page->_selectSensor(sensor);
        QTest::keyClicks(s.find<QLineEdit>("thresholdField"), threshold);
        auto* save = s.find<QPushButton>("saveRuleButton");
        // The button stays enabled on an incomplete form; pressing it is how the user learns what
        // is missing.
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(s.snack(), message);
        // Empty, not "[]": a refused save must not write the key at all.
        QCOMPARE(s.stored(), QString());
        QCOMPARE(s.find<QLineEdit>("thresholdField")->text(), threshold);
    }

    // An edit replaces the rule at its place in the list and carries over the identifier 42, which
    // ties it to its server copy. The rule after it must come out unchanged.
    void editKeepsRuleId() {
        Screen s(kBatteries, storedList({ruleWith(42, "AAA", 50), ruleWith(std::nullopt, "BBB", 10)}));
        s.open();
        QCOMPARE(s.card(0)->findChild<QLabel*>("ruleSensorLine")->text(), QString("State Of Charge: 50.0"));
        QTest::mouseClick(s.card(0)->findChild<QToolButton*>("ruleEdit"), Qt::LeftButton);
        QCOMPARE(s.find<QPushButton>("saveRuleButton")->text(), QString("Update Rule"));
        QVERIFY(s.find<QPushButton>("cancelEditButton")->isVisibleTo(s.page));
        auto* field = s.find<QLineEdit>("thresholdField");
        QCOMPARE(field->text(), QString("50.0"));
        QCOMPARE(s.page->trigger(), BatteryStateTrigger::discharge);
        QCOMPARE(s.page->recurrence(), NotificationRecurrence::daily);
        // Cleared first, since typed keys are added to the text already there: "45" would
        // otherwise join "50.0".
        field->clear();
        QTest::keyClicks(field, "45");
        // Key_Enter is the key on the number pad; saveStoresRule covers Key_Return, so both are
        // known to save.
        QTest::keyClick(field, Qt::Key_Enter);
        QCOMPARE(s.stored(), storedList({ruleWith(42, "AAA", 45), ruleWith(std::nullopt, "BBB", 10)}));
        QCOMPARE(s.snack(), QString("Rule updated."));
        QVERIFY(!s.page->editingIndex());
        QCOMPARE(s.find<QPushButton>("saveRuleButton")->text(), QString("Save Rule"));
        QVERIFY(!s.find<QPushButton>("cancelEditButton")->isVisibleTo(s.page));
    }

    void deleteRules() {
        Screen s(kBatteries, storedList({ruleWith(std::nullopt, "AAA", 50), ruleWith(7, "BBB", 10)}));
        s.open();
        // While the second rule is on the form, the first one goes: the form follows its rule.
        QTest::mouseClick(s.card(1)->findChild<QToolButton*>("ruleEdit"), Qt::LeftButton);
        s.deleteRule(0);
        QCOMPARE(s.snack(), QString("Rule deleted."));
        QVERIFY(s.stub.deletes.isEmpty()); // no identifier, no server call
        QCOMPARE(s.stored(), storedList({ruleWith(7, "BBB", 10)}));
        // The edited rule moved from index 1 to 0 when the one before it went. With the old index
        // kept, the next save would have no such rule to replace.
        QCOMPARE(s.page->editingIndex(), std::optional<int>(0));
        s.deleteRule(0);
        // This rule has an identifier, so it leaves the list only after the server has replied,
        // and the check has to wait. The rule without one was gone as soon as the click returned.
        QTRY_COMPARE(s.stored(), QString("[]"));
        QCOMPARE(s.stub.deletes, QStringList{R"({"ruleId":7})"});
        // The rule on the form no longer exists, so editing must end; an update would otherwise
        // write to a deleted place.
        QVERIFY(!s.page->editingIndex());
        QTRY_VERIFY(s.find<QLabel>("noRulesText"));
        QCOMPARE(s.text("noRulesText"), QString("No rules saved."));
    }

    void switchOffSavesAndSkipsServer() {
        Screen s(kBatteries, storedList({ruleWith(42, "AAA", 50)}));
        s.open();
        // Must be registered before the click; the test also fails if the message does not come.
        // The rule has the identifier 42, so what is missing here is the device's user id.
        QTest::ignoreMessage(QtInfoMsg, "⚠️ Skipped update: missing deviceUserId or ruleId");
        s.card(0)->findChild<SettingsSwitch*>("ruleSwitch")->click();
        NotificationRule off = ruleWith(42, "AAA", 50);
        off.isActive = false;
        QCOMPARE(s.stored(), storedList({off}));
        QCOMPARE(s.stub.uploads, 0);
    }

    // A code that matches no saved battery falls back to the first saved one and still locks the
    // form to it, so the combo box stays hidden.
    void unknownCodeLocksFirstSaved() {
        Screen s;
        s.open(QStringLiteral("ZZZ"));
        QCOMPARE(s.page->batteries().size(), size_t(2)); // the unsaved one is left out
        QCOMPARE(s.text("formCaption"), QString("Battery (locked):"));
        QCOMPARE(s.find<QLineEdit>("lockedBattery")->text(), QString("Shed"));
        QVERIFY(!s.find<QComboBox>("batteryCombo")->isVisibleTo(s.page));
    }

    // With no batteries stored, the rules are still listed, but their codes match nothing and the
    // titles say so. The sensor and threshold are filled in before saving, so the battery is the
    // one thing left to name.
    void noSavedBattery() {
        Screen s(QString(), storedList({ruleWith(std::nullopt, "AAA", 50), ruleWith(3, "BBB", 10)}));
        s.open(QStringLiteral("AAA"));
        auto* combo = s.find<QComboBox>("batteryCombo");
        QVERIFY(combo->isVisibleTo(s.page));
        QCOMPARE(combo->count(), 0);
        QCOMPARE(combo->placeholderText(), QString("No saved batteries"));
        QCOMPARE(s.text("formCaption"), QString("Select Battery:"));
        QCOMPARE(s.cardTitles(),
                 (QStringList{"Discharging • Unknown Battery", "Discharging • Unknown Battery"}));
        // Saving without a battery names it.
        s.page->_selectSensor("current");
        QTest::keyClicks(s.find<QLineEdit>("thresholdField"), "5");
        QTest::mouseClick(s.find<QPushButton>("saveRuleButton"), Qt::LeftButton);
        QCOMPARE(s.snack(), QString("Please choose a battery before saving."));
    }

    // Stored elements that do not read as rules are shown as a note, never dropped: every
    // rewrite (save, delete, switch) puts them back unchanged and in their places.
    void unreadableRulesAreKept_data() {
        QTest::addColumn<QString>("bad");
        QTest::newRow("number as message")
            << R"({"batteryUniqueCode":"AAA","customMessage":5,"thresholdValue":7.50})";
        QTest::newRow("number as code") << R"({"batteryUniqueCode":5})";
        QTest::newRow("no object") << R"([1,{"a":null}])";
    }
    void unreadableRulesAreKept() {
        QFETCH(QString, bad);
        const NotificationRule a = ruleWith(std::nullopt, "AAA", 50), b = ruleWith(3, "BBB", 10);
        // The bad element sits between two readable ones, at index 1, which the expected warning
        // counts as element 2 of 3.
        const QString stored = "[" + dumpJson(a.toJson()) + "," + bad + "," + dumpJson(b.toJson()) + "]";
        // Passed through the same parse and dump as the stored result, so differences of spelling,
        // such as 7.50, do not count as a change.
        const QString badOut = dumpJson(parseJson(bad));
        Screen s(kBatteries, stored);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("^Error decoding notification_rules: element 2 of 3: .+; 1 of 3 stored "
                               "rules could not be read and are kept as stored$"));
        s.open();
        QCOMPARE(s.cardTitles(), (QStringList{"Discharging • Shed", "Discharging • BBB"}));
        QCOMPARE(s.note(),
                 QString("1 stored rule could not be read. It is kept as it is, but raises no alerts."));

        s.saveCurrentRule();
        QCOMPARE(s.snack(), QString("Rule saved."));
        Json after = parseJson(s.stored());
        // Three old elements plus the new rule, which goes to the end. The unreadable one counts
        // as an element although it has no card.
        QCOMPARE(int(after.size()), 4);
        QCOMPARE(dumpJson(after[0]), dumpJson(a.toJson()));
        QCOMPARE(dumpJson(after[1]), badOut);
        QCOMPARE(dumpJson(after[2]), dumpJson(b.toJson()));
        QVERIFY(after[3]["sensorType"] == Json("current"));

        // The rule before it goes, the one after it is switched off: it stays where it was.
        s.deleteRule(0);
        QCOMPARE(s.snack(), QString("Rule deleted."));
        // The stored list is now the bad element, BBB and the new rule, while the cards show BBB
        // and the new rule. Card 0 is therefore stored element 1, and the page has to translate
        // between the two when it writes.
        s.card(0)->findChild<SettingsSwitch*>("ruleSwitch")->click();
        after = parseJson(s.stored());
        QCOMPARE(int(after.size()), 3);
        QCOMPARE(dumpJson(after[0]), badOut);
        QVERIFY(after[1]["batteryUniqueCode"] == Json("BBB") && after[1]["isActive"] == Json(false));
        QVERIFY(after[2]["sensorType"] == Json("current"));
    }

    // A stored text that is no readable list at all (a number out of range makes the whole text
    // unreadable) is never replaced without a copy: the first save copies it to a file beside
    // the preferences, word for word, and says where.
    void unreadableTextIsCopiedAsideOnSave() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // 1e309 is beyond the largest double, about 1.8e308. The second element is well formed,
        // but it is lost to the page with the rest, because the text fails to parse as a whole.
        const QString text =
            R"([{"batteryUniqueCode":"AAA","thresholdValue":1e309},{"batteryUniqueCode":"BBB"}])";
        Screen s(kBatteries, text, PrefsStore::openFile(dir.filePath("preferences.json")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Error decoding notification_rules: FormatException.+"
                                                "; the stored text is kept as it is$"));
        s.open();
        QVERIFY(s.page->rules().empty());
        QVERIFY(s.note().startsWith("The stored rules could not be read, so no alerts are raised."));
        // Opening the page just reads; the stored text must stay untouched until the user saves
        // something.
        QCOMPARE(s.stored(), text);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Kept the unreadable notification_rules in .+"));
        s.saveCurrentRule();
        QCOMPARE(s.snack(), QString("Rule saved."));
        const QStringList copies =
            QDir(dir.path()).entryList({"notification_rules.unreadable-*"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies[0]));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(copy.readAll()), text);
        // The new list starts afresh with the one saved rule, as nothing could be read from the
        // old text. That is why the copy has to exist before the replacement.
        QCOMPARE(int(parseJson(s.stored()).size()), 1);
        QVERIFY(s.note().contains(copies[0]));
        // The store on disk holds the new list too.
        QCOMPARE(PrefsStore::openFile(dir.filePath("preferences.json"))->get(prefkeys::notificationRules),
                 s.stored());
    }

    // Where no copy can be made (a full disk), nothing is saved: the stored text and the form
    // stay as they were, and the user is told.
    void unreadableTextIsNeverReplacedWithoutACopy() {
        testsupport::SmallTmpfs fs;
        if (!fs.isMounted())
            QSKIP("cannot mount a tmpfs here");
        const QString text = R"([{"batteryUniqueCode":"AAA","thresholdValue":1e309}])";
        const QString prefsPath = fs.filePath("preferences.json");
        {
            // The block closes the seeding store before the disk is filled and the file is opened
            // again, so the test starts from what is really on disk.
            auto seed = PrefsStore::openFile(prefsPath);
            seed->set(prefkeys::batteryConfigs, kBatteries);
            seed->set(prefkeys::notificationRules, text);
        }
        // Filled after seeding and before the page opens, so the first thing that needs space is
        // the attempt to make the copy.
        fs.fill();
        QFile before(prefsPath);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // The raw bytes are kept, so the later comparison notices any rewrite of the file, even
        // one that holds equal values.
        const QByteArray onDisk = before.readAll();

        Screen s(QString(), QString(), PrefsStore::openFile(prefsPath));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error decoding notification_rules: .+"));
        s.open();
        QTest::ignoreMessage(
            QtWarningMsg, "The unreadable notification_rules could not be copied aside; nothing was saved");
        s.saveCurrentRule("-20");
        QCOMPARE(s.snack(),
                 QString("The stored rules could not be read or copied aside, so nothing was saved."));
        QCOMPARE(s.stored(), text);
        QVERIFY(s.page->rules().empty());
        QCOMPARE(s.find<QLineEdit>("thresholdField")->text(), QString("-20"));
        QFile after(prefsPath);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), onDisk);
        QVERIFY(QDir(fs.path()).entryList({"notification_rules.unreadable-*"}, QDir::Files).isEmpty());
    }

    // A long stored list builds one page of cards and says how many are not shown; each press
    // of the button adds the next page, and the stored list stays whole.
    void longListBuildsCardsPageByPage() {
        std::vector<NotificationRule> many;
        // The threshold equals the rule's position, so a card's text tells which rule it shows.
        for (int i = 0; i < 120; ++i)
            many.push_back(ruleWith(std::nullopt, "AAA", i));
        Screen s(kBatteries, storedList(many));
        s.open();
        QCOMPARE(s.page->rules().size(), size_t(120));
        QCOMPARE(s.cardsBuilt(), NotificationAutomationPage::rulePage);
        QCOMPARE(s.text("moreRulesText"), QString("Showing 50 of 120 rules."));
        auto* more = s.find<QPushButton>("moreRulesButton");
        QCOMPARE(more->text(), QString("Show 50 more"));
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(s.cardsBuilt(), 100);
        QCOMPARE(s.text("moreRulesText"), QString("Showing 100 of 120 rules."));
        // The button offers what is left when that is less than a full page: 120 - 100 = 20.
        QCOMPARE(more->text(), QString("Show 20 more"));
        s.deleteRule(99);
        many.erase(many.begin() + 99);
        QCOMPARE(s.stored(), storedList(many));
        QCOMPARE(s.cardsBuilt(), 100);
        // With rule 99 gone, the rule with threshold 100 moves up into card 99. The number of
        // cards stays at 100 because there are still 119 rules to fill them.
        QCOMPARE(s.card(99)->findChild<QLabel*>("ruleSensorLine")->text(), QString("State Of Charge: 100.0"));
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(s.cardsBuilt(), 119);
        // All 119 rules now have cards, so the count and its button are hidden.
        QVERIFY(!s.find<QWidget>("moreRules")->isVisibleTo(s.page));
    }

    // A delete whose reply never ends fails at its deadline: the rule goes here, and the user
    // reads that the server did not confirm it. Meanwhile the card cannot be pressed again.
    void deleteWithoutReplyEndsAtItsDeadline() {
        Screen s(kBatteries, storedList({ruleWith(7, "AAA", 50), ruleWith(std::nullopt, "BBB", 10)}));
        s.stub.hangDeletes = true;
        s.open();
        // Shortened so that the test need not sit out the normal deadline. It is set before the
        // delete, as it is meant for the request that the press starts.
        s.page->serverCopy().deleteDeadline = std::chrono::milliseconds(300);
        QTest::ignoreMessage(QtWarningMsg, "[Rule Delete Error] Timed out");
        QTest::ignoreMessage(QtWarningMsg, "❌ Failed to delete rule from server");
        s.deleteRule(0);
        QCOMPARE(s.snack(), QString("Deleting rule…"));
        // A disabled card is what prevents a second request for the same rule while the first is
        // waiting.
        QVERIFY(!s.card(0)->isEnabled());
        QTRY_COMPARE(s.snack(), QString("Rule deleted. The server did not confirm deleting its copy."));
        // Exactly one request went out, and it did reach the server; just the reply was missing.
        QCOMPARE(s.stub.deletes, QStringList{R"({"ruleId":7})"});
        QCOMPARE(s.stored(), storedList({ruleWith(std::nullopt, "BBB", 10)}));
        QCOMPARE(s.cardTitles(), QStringList{"Discharging • BBB"});
    }

    // Deleting asks first; "Cancel" keeps the rule and its card, "Delete" removes it. The question
    // is the real dialog over the screen.
    void deleteAsksFirst() {
        Screen s(kBatteries,
                 storedList({ruleWith(std::nullopt, "AAA", 50), ruleWith(std::nullopt, "BBB", 10)}));
        s.open();
        const QString before = s.stored();
        s.deleteRule(0, false);
        // The log is compared as a whole, so this also proves that the question was asked once.
        QCOMPARE(Dialogs::log(), QStringList{"Delete Rule: Delete this rule?"});
        QCOMPARE(s.stored(), before);
        QCOMPARE(s.cardTitles(), (QStringList{"Discharging • Shed", "Discharging • BBB"}));
        QVERIFY(s.snack().isEmpty());

        // No answer is queued this time, so the real dialog opens. The press has to return while
        // it is open: a dialog that ran its own event loop inside the click would keep the test
        // from reaching the next line.
        QTest::mouseClick(s.card(0)->findChild<QToolButton*>("ruleDelete"), Qt::LeftButton);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr);
        QVERIFY2(box->text().contains("Delete this rule?"), qPrintable(box->text()));
        QCOMPARE(s.stored(), before); // nothing goes while the question is open
        // Pictures are saved only when the environment variable names a directory; the checks are
        // the same with or without it.
        if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty()) {
            QTest::qWait(200);
            s.page->window()->grab().save(QDir(dir).filePath("editor-delete-question.png"));
            box->grab().save(QDir(dir).filePath("editor-delete-question-box.png"));
        }
        QTest::mouseClick(box->findChild<QPushButton*>("dialogAccept"), Qt::LeftButton);
        QTRY_COMPARE(s.stored(), storedList({ruleWith(std::nullopt, "BBB", 10)}));
        QCOMPARE(s.snack(), QString("Rule deleted."));
    }

    // The day a daily rule last fired survives every rewrite that leaves it the same rule, and
    // goes when what it watches changes (then it may fire again today).
    void lastFiredDayAcrossEdits_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another rule edited") << "other threshold" << true;
        QTest::newRow("another rule deleted") << "delete other" << true;
        QTest::newRow("a new rule saved") << "new rule" << true;
        QTest::newRow("switched off") << "switch" << true;
        QTest::newRow("own message") << "message" << true;
        QTest::newRow("own e-mail") << "email" << true;
        QTest::newRow("own threshold") << "threshold" << false;
        QTest::newRow("own sensor") << "sensor" << false;
        QTest::newRow("own trigger") << "trigger" << false;
        QTest::newRow("own recurrence") << "recurrence" << false;
    }
    void lastFiredDayAcrossEdits() {
        QFETCH(QString, edit);
        QFETCH(bool, kept);
        // The day is put into the JSON by hand, as if the rule had already fired, and the test
        // then follows that key through the page's rewrite.
        Json fired = ruleWith(std::nullopt, "AAA", 50).toJson();
        fired["lastTriggeredDate"] = "2025-06-01";
        const QString stored =
            "[" + dumpJson(fired) + "," + dumpJson(ruleWith(std::nullopt, "BBB", 10).toJson()) + "]";
        Screen s(kBatteries, stored);
        s.open();
        auto* field = s.find<QLineEdit>("thresholdField");
        const auto editRule = [&](int i) {
            QTest::mouseClick(s.card(i)->findChild<QToolButton*>("ruleEdit"), Qt::LeftButton);
        };
        const auto save = [&] { QTest::mouseClick(s.find<QPushButton>("saveRuleButton"), Qt::LeftButton); };
        // The first four branches leave rule 0 off the form. The last one puts it there, changes a
        // single thing and saves. A name in the data that matches no branch would end up there too
        // and save the rule unchanged, so keep the names in step with the rows.
        if (edit == "other threshold") {
            editRule(1);
            field->clear();
            QTest::keyClicks(field, "15");
            save();
        } else if (edit == "delete other") {
            s.deleteRule(1);
        } else if (edit == "new rule") {
            s.saveCurrentRule();
        } else if (edit == "switch") {
            s.card(0)->findChild<SettingsSwitch*>("ruleSwitch")->click();
        } else {
            editRule(0);
            if (edit == "message") {
                s.find<QPlainTextEdit>("messageField")->setPlainText("Lower now");
            } else if (edit == "email") {
                s.find<QAbstractButton>("sendEmailCheck")->click();
                QTest::keyClicks(s.find<QLineEdit>("emailField"), "me@example.org");
            } else if (edit == "threshold") {
                field->clear();
                QTest::keyClicks(field, "40");
            } else if (edit == "sensor") {
                QVERIFY(s.pick("current"));
            } else if (edit == "trigger") {
                QTest::mouseClick(s.find<QPushButton>("triggerAny"), Qt::LeftButton);
            } else if (edit == "recurrence") {
                QTest::mouseClick(s.find<QPushButton>("recurrenceAlways"), Qt::LeftButton);
            }
            save();
        }
        const Json after = parseJson(s.stored());
        // A switch is checked by its stored state. The other edits must end in "Rule saved.",
        // "Rule updated." or "Rule deleted.", so a refused save cannot pass as a kept date.
        if (edit == "switch")
            QVERIFY(after[0]["isActive"] == Json(false));
        else
            QVERIFY2(s.snack().startsWith("Rule"), qPrintable(s.snack()));
        QVERIFY(after[0]["batteryUniqueCode"] == Json("AAA"));
        // When the day is dropped, the key must be gone altogether, not stored as null.
        QCOMPARE(after[0].contains("lastTriggeredDate"), kept);
        if (kept)
            QVERIFY(after[0]["lastTriggeredDate"] == Json("2025-06-01"));
        // After the other rule is deleted a single element remains. Where there is a second one,
        // the day must not have slipped over to it.
        if (after.size() > 1)
            QVERIFY(!after[1].contains("lastTriggeredDate"));
    }

    // A change the evaluator stores while the screen is open (a once rule switched off) shows at
    // once, and the form's next save keeps it, also for the rule being edited.
    void followsTheStoreWhileOpen() {
        Screen s(kBatteries,
                 storedList({ruleWith(std::nullopt, "AAA", 50), ruleWith(std::nullopt, "BBB", 10)}));
        s.open();
        QTest::mouseClick(s.card(0)->findChild<QToolButton*>("ruleEdit"), Qt::LeftButton);
        Json now = parseJson(s.stored());
        // One change falls on the rule being edited and one on the other, since the form could
        // overwrite either with what it read earlier.
        now[0]["isActive"] = false;
        now[1]["lastTriggeredDate"] = "2025-06-01";
        s.app->ruleStore().write(now); // as the evaluator writes at the end of a pass
        QCOMPARE(s.stored(), dumpJson(now));
        QVERIFY(!s.card(0)->findChild<SettingsSwitch*>("ruleSwitch")->isChecked());
        QCOMPARE(s.page->editingIndex(), std::optional<int>(0));
        s.find<QPlainTextEdit>("messageField")->setPlainText("Lower now");
        QTest::mouseClick(s.find<QPushButton>("saveRuleButton"), Qt::LeftButton);
        QCOMPARE(s.snack(), QString("Rule updated."));
        const Json after = parseJson(s.stored());
        // The save takes the message from the form but the on/off state from the store. Were the
        // rule written back as it was when editing began, it would be switched on again.
        QVERIFY(after[0]["isActive"] == Json(false));
        QVERIFY(after[0]["customMessage"] == Json("Lower now"));
        QVERIFY(after[1]["lastTriggeredDate"] == Json("2025-06-01"));
    }

    // Nothing sends e-mail from the desktop, and the form says so beside the box; an address that
    // is filled in must be one, or nothing is saved.
    void emailAddressIsChecked_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saves");
        QTest::newRow("address") << "me@example.org" << true;
        // An empty address is allowed even with the box ticked; the check applies to what is
        // filled in.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks around") << "  me@mail.example.org " << true;
        QTest::newRow("no at") << "me.example.org" << false;
        QTest::newRow("no domain dot") << "me@localhost" << false;
        QTest::newRow("blank inside") << "me @example.org" << false;
        QTest::newRow("two ats") << "me@you@example.org" << false;
        QTest::newRow("empty label") << "me@example..org" << false;
    }
    void emailAddressIsChecked() {
        QFETCH(QString, typed);
        QFETCH(bool, saves);
        Screen s;
        s.open();
        auto* note = s.find<QLabel>("emailNote");
        QVERIFY(note && note->isVisibleTo(s.page));
        QCOMPARE(note->text(),
                 QString("E-mail is not sent from the desktop app; the address is kept with the rule."));
        s.find<QAbstractButton>("sendEmailCheck")->click();
        QTest::keyClicks(s.find<QLineEdit>("emailField"), typed);
        const QString wrong =
            "This is not an e-mail address. Enter one like name@example.org, or leave it empty.";
        auto* error = s.find<QLabel>("emailError");
        // The error shows while typing, before Save has been pressed.
        QCOMPARE(error->isVisibleTo(s.page), !saves);
        if (!saves)
            QCOMPARE(error->text(), wrong);
        if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty() && !saves) {
            QTest::qWait(200); // the layout settles before the picture
            s.page->grab().save(QDir(dir).filePath(
                "editor-email-" + QString(QTest::currentDataTag()).replace(' ', '-') + ".png"));
        }
        s.saveCurrentRule();
        if (saves) {
            QCOMPARE(s.snack(), QString("Rule saved."));
            QVERIFY(parseJson(s.stored())[0]["emailAddress"] == Json(toStd(typed.trimmed())));
        } else {
            QCOMPARE(s.snack(), wrong);
            QCOMPARE(s.stored(), QString());
            QCOMPARE(s.find<QLineEdit>("emailField")->text(), typed); // kept to be mended
        }
    }

    // A write that fails (the preferences on a full filesystem) is reported with its reason and
    // claims nothing: the form stays as typed, a switch goes back, a deleted rule stays.
    void failedWriteIsReported() {
        testsupport::SmallTmpfs fs;
        OSTREVA_REQUIRE_TMPFS(fs);
        const QString prefsPath = fs.filePath("preferences.json");
        const QString rules = storedList({ruleWith(std::nullopt, "AAA", 50)});
        {
            auto seed = PrefsStore::openFile(prefsPath);
            seed->set(prefkeys::batteryConfigs, kBatteries);
            seed->set(prefkeys::notificationRules, rules);
        }
        Screen s(QString(), QString(), PrefsStore::openFile(prefsPath));
        s.open();
        // Filled after the page has loaded the rule, so reading works and the writes that follow
        // fail. The result is checked, because with space left the saves would succeed.
        QVERIFY(fs.fill());
        const QString failed = "Could not save the rule: disk full";

        // Each call covers one message, so both warnings are announced again before each of the
        // three failing attempts.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QTest::ignoreMessage(QtWarningMsg, "Could not save notification_rules: disk full");
        s.saveCurrentRule("-20");
        QCOMPARE(s.snack(), failed);
        // The preferences must give the old text again, not the one they failed to write;
        // otherwise the screen and the file would disagree.
        QCOMPARE(s.stored(), rules);
        QCOMPARE(s.page->rules().size(), size_t(1));
        QCOMPARE(s.find<QLineEdit>("thresholdField")->text(), QString("-20"));
        QCOMPARE(s.page->selectedSensor(), QString("current"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QTest::ignoreMessage(QtWarningMsg, "Could not save notification_rules: disk full");
        s.card(0)->findChild<SettingsSwitch*>("ruleSwitch")->click();
        QCOMPARE(s.snack(), failed);
        // The click has already flipped the switch on the screen, so the page must set it back to
        // match the stored rule.
        QVERIFY(s.card(0)->findChild<SettingsSwitch*>("ruleSwitch")->isChecked());
        QVERIFY(s.page->rules()[0].isActive);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QTest::ignoreMessage(QtWarningMsg, "Could not save notification_rules: disk full");
        s.deleteRule(0);
        QCOMPARE(s.snack(), failed);
        QCOMPARE(s.cardTitles(), QStringList{"Discharging • Shed"});
        QCOMPARE(s.stored(), rules);
        // On disk too, nothing changed.
        QCOMPARE(PrefsStore::openFile(prefsPath)->get(prefkeys::notificationRules),
                 std::optional<QString>(rules));

        // With room again the same form saves.
        fs.makeRoom();
        // Nothing is typed again: the sensor and threshold survived all three failures, so one
        // press of Save is enough. The old rule and the new one make 2.
        QTest::mouseClick(s.find<QPushButton>("saveRuleButton"), Qt::LeftButton);
        QCOMPARE(s.snack(), QString("Rule saved."));
        QCOMPARE(int(parseJson(s.stored()).size()), 2);
    }

    void tabFollowsTheForm() {
        Screen s;
        s.open();
        // Keyboard focus belongs to the active window, so the page's window is activated before
        // the focus is set and followed.
        s.page->activateWindow();
        s.find<QPushButton>("sensorBox")->setFocus();
        // keyClick sends the key to the widget it is given, so the current focus widget is looked
        // up anew before each Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.find<QLineEdit>("thresholdField"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.find<QPushButton>("recurrenceAlways"));
    }
};

// The page and its dialogs are widgets and need a QApplication, which this macro creates before it
// runs the tests.
QTEST_MAIN(TestNotificationAutomationPage)
#include "test_notification_automation_page.moc"

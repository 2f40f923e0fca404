/*
 * Holds the rule being written and turns it into a NotificationRule on request. Battery, trigger,
 * sensor, recurrence and the e-mail switch live in members, while threshold, message and address
 * live in their input widgets. A change to a member is followed by refresh(), which brings the
 * widgets in line with it; typing updates just the line under the field concerned. Saving,
 * cancelling and picking a sensor leave as signals, and the owner answers through checkedRule(),
 * clear() or setSensor(). setBatteries() is the exception that does not refresh, so a call that
 * does must follow it.
 */
#include "ui/alerts/rule_form.h"

#include "core/alert_editor_rules.h"
#include "core/log.h"
#include "core/sensor_catalogue.h"
#include "ui/alerts/alert_page_parts.h"
#include "ui/alerts/choice_tiles.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace ostreva {

namespace ar = alertrules;

namespace {

// The tiles' order.
const BatteryStateTrigger kTriggers[] = {BatteryStateTrigger::any, BatteryStateTrigger::charge,
                                         BatteryStateTrigger::discharge};
// A picked tile's index looks up its value in these tables, while refresh() goes the other way by
// casting the enum to int. Both agree only while the enum's values, these tables and the tile
// labels keep the same order; a new choice has to be added to all three.
const NotificationRecurrence kRecurrences[] = {NotificationRecurrence::always, NotificationRecurrence::daily,
                                               NotificationRecurrence::once};

} // namespace

// Builds the widgets and connections without calling refresh(), so the sensor text, the locked box
// and the hidden lines are not right until the owner makes a first call that refreshes, such as
// clear() or applyColours().
RuleForm::RuleForm(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ruleFormCard"));
    m_frame = buildCardFrame(this, QStringLiteral("Create / Edit Rule"));
    QVBoxLayout* v = m_frame.layout;
    v->setSpacing(8);
    auto caption = [this, v](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("formCaption"));
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        v->addSpacing(4);
        v->addWidget(l);
        // Kept so that applyColours() can recolour every caption.
        m_captions << l;
        return l;
    };

    // Battery: a drop-down list until one is chosen, then a locked box.
    m_batteryLabel = caption(QStringLiteral("Select Battery:"));
    m_batteryCombo = new QComboBox(this);
    m_batteryCombo->setObjectName(QStringLiteral("batteryCombo"));
    m_batteryCombo->setPlaceholderText(QStringLiteral("No saved batteries"));
    m_batteryCombo->setMinimumHeight(38);
    v->addWidget(m_batteryCombo);
    // activated comes from a user's choice and not from changes made in code, so refilling the
    // list in refresh() does not choose a battery. Entries are added in the order of m_batteries,
    // which lets the index serve for both.
    connect(m_batteryCombo, &QComboBox::activated, this, [this](int i) {
        if (i < 0 || size_t(i) >= m_batteries.size())
            return;
        m_battery = m_batteries[size_t(i)];
        // Now that m_battery is set, this hides the list and shows the locked box. The locked
        // branch does not clear the list, so it is not emptied from within its own signal.
        refresh();
    });
    m_batteryLocked = new QLineEdit(this);
    m_batteryLocked->setObjectName(QStringLiteral("lockedBattery"));
    m_batteryLocked->setAccessibleName(QStringLiteral("Battery"));
    m_batteryLocked->setReadOnly(true);
    m_batteryLocked->setMinimumHeight(38);
    v->addWidget(m_batteryLocked);

    caption(QStringLiteral("Trigger when battery is:"));
    m_triggerTiles = new ChoiceTiles(
        {QStringLiteral("Any"), QStringLiteral("Charging"), QStringLiteral("Discharging")},
        {QStringLiteral("triggerAny"), QStringLiteral("triggerCharge"), QStringLiteral("triggerDischarge")},
        this);
    v->addWidget(m_triggerTiles);
    connect(m_triggerTiles, &ChoiceTiles::picked, this, [this](int i) {
        m_trigger = kTriggers[i];
        refresh();
    });

    // Sensor: a box that opens the sensor picker.
    caption(QStringLiteral("Sensor to watch:"));
    // The button has no text of its own: a layout inside it holds a label and a chevron, which
    // lets the two be coloured and aligned separately.
    m_sensorBox = new QPushButton(this);
    m_sensorBox->setObjectName(QStringLiteral("sensorBox"));
    m_sensorBox->setAccessibleName(QStringLiteral("Sensor to watch"));
    m_sensorBox->setCursor(Qt::PointingHandCursor);
    m_sensorBox->setMinimumHeight(44);
    auto* sb = new QHBoxLayout(m_sensorBox);
    sb->setContentsMargins(12, 0, 8, 0);
    m_sensorText = new QLabel(m_sensorBox);
    m_sensorText->setObjectName(QStringLiteral("sensorBoxText"));
    m_sensorText->setTextFormat(Qt::PlainText);
    m_sensorChevron = new QLabel(m_sensorBox);
    m_sensorChevron->setFixedSize(22, 22);
    // Without this on both labels, they would receive the mouse events and clicks on them might
    // not press the button.
    m_sensorText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sensorChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    sb->addWidget(m_sensorText, 1);
    sb->addWidget(m_sensorChevron);
    v->addWidget(m_sensorBox);
    connect(m_sensorBox, &QPushButton::clicked, this, [this] { emit sensorPickRequested(); });
    m_explainName = new QLabel(this);
    m_explainName->setObjectName(QStringLiteral("explanationName"));
    m_explainName->setTextFormat(Qt::PlainText);
    QFont bf = m_explainName->font();
    bf.setBold(true);
    m_explainName->setFont(bf);
    m_explainText = new QLabel(this);
    m_explainText->setObjectName(QStringLiteral("explanationText"));
    m_explainText->setTextFormat(Qt::PlainText);
    m_explainText->setWordWrap(true);
    QFont itf = m_explainText->font();
    itf.setItalic(true);
    m_explainText->setFont(itf);
    v->addWidget(m_explainName);
    v->addWidget(m_explainText);

    // Threshold: digits, point, comma and minus only; the line under it says what it reads as.
    caption(QStringLiteral("Trigger threshold value:"));
    m_threshold = new QLineEdit(this);
    m_threshold->setObjectName(QStringLiteral("thresholdField"));
    m_threshold->setAccessibleName(QStringLiteral("Threshold"));
    m_threshold->setToolTip(QStringLiteral("Threshold"));
    m_threshold->setPlaceholderText(QStringLiteral("Enter value (range will appear below)"));
    m_threshold->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // This limits the characters, not their order: "1-2,,3" can be typed. Whether the text is a
    // number is decided by readThreshold() when saving. The pattern also accepts an empty field,
    // so Return there still asks for a save.
    m_threshold->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,\\-]*")), m_threshold));
    m_threshold->setMinimumHeight(38);
    v->addWidget(m_threshold);
    // Also fires when load() or clear() sets the text, so the line is judged against m_sensor as
    // it is at that moment.
    connect(m_threshold, &QLineEdit::textChanged, this, [this] { refreshThresholdLine(); });
    connect(m_threshold, &QLineEdit::returnPressed, this, [this] { emit saveRequested(); });
    m_thresholdLine = new QLabel(this);
    m_thresholdLine->setObjectName(QStringLiteral("thresholdLine"));
    m_thresholdLine->setTextFormat(Qt::PlainText);
    m_thresholdLine->setWordWrap(true);
    v->addWidget(m_thresholdLine);

    caption(QStringLiteral("Rule recurrence:"));
    m_recurrenceTiles =
        new ChoiceTiles({QStringLiteral("Always"), QStringLiteral("Daily"), QStringLiteral("Once")},
                        {QStringLiteral("recurrenceAlways"), QStringLiteral("recurrenceDaily"),
                         QStringLiteral("recurrenceOnce")},
                        this);
    v->addWidget(m_recurrenceTiles);
    connect(m_recurrenceTiles, &ChoiceTiles::picked, this, [this](int i) {
        m_recurrence = kRecurrences[i];
        refresh();
    });

    caption(QStringLiteral("Notification message:"));
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setAccessibleName(QStringLiteral("Message"));
    m_message->setPlaceholderText(QStringLiteral("e.g. Battery low, switch to grid!"));
    // Tab moves on to the next field instead of typing a tab into the message.
    m_message->setTabChangesFocus(true);
    // Room for two lines plus a fixed allowance for the edges: a line spacing of 17 gives 17 * 2 +
    // 26 = 60 pixels. Longer messages scroll.
    m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * 2 + 26);
    v->addWidget(m_message);

    m_emailCheck = new QCheckBox(QStringLiteral("Send e-mail too"), this);
    m_emailCheck->setObjectName(QStringLiteral("sendEmailCheck"));
    v->addSpacing(4);
    v->addWidget(m_emailCheck);
    m_emailNote = new QLabel(ar::emailNote(), this);
    m_emailNote->setObjectName(QStringLiteral("emailNote"));
    m_emailNote->setTextFormat(Qt::PlainText);
    m_emailNote->setWordWrap(true);
    v->addWidget(m_emailNote);
    // Runs for a user's click and also when refresh() sets the box. In the second case m_sendEmail
    // already has this value, and the nested refresh() finds box and member equal, so it goes no
    // deeper.
    connect(m_emailCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_sendEmail = on;
        refresh();
    });
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setAccessibleName(QStringLiteral("Recipient e-mail"));
    m_email->setPlaceholderText(QStringLiteral("Recipient e-mail"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setMinimumHeight(38);
    v->addWidget(m_email);
    connect(m_email, &QLineEdit::textChanged, this, [this] { refreshEmailLines(); });
    m_emailError = new QLabel(this);
    m_emailError->setObjectName(QStringLiteral("emailError"));
    m_emailError->setTextFormat(Qt::PlainText);
    m_emailError->setWordWrap(true);
    v->addWidget(m_emailError);

    m_save = new QPushButton(QStringLiteral("Save Rule"), this);
    m_save->setObjectName(QStringLiteral("saveRuleButton"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(42);
    v->addSpacing(6);
    v->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { emit saveRequested(); });
    m_cancel = new QPushButton(QStringLiteral("Cancel Editing"), this);
    m_cancel->setObjectName(QStringLiteral("cancelEditButton"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setFlat(true);
    v->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit cancelRequested(); });

    // Tab goes through the form from top to bottom.
    QList<QWidget*> order{m_batteryCombo, m_batteryLocked};
    // Both battery widgets are in the list although one is hidden at a time; Tab passes over the
    // hidden one. The tile loops count to 3, the number of tiles given to each ChoiceTiles.
    for (int i = 0; i < 3; ++i)
        order << m_triggerTiles->tile(i);
    order << m_sensorBox << m_threshold;
    for (int i = 0; i < 3; ++i)
        order << m_recurrenceTiles->tile(i);
    order << m_message << m_emailCheck << m_email << m_save << m_cancel;
    // Links neighbours from first to last, so that each pair continues the chain made by the one
    // before.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Replaces the list and the choice together. An empty choice unlocks the form and brings the
// drop-down list back at the next refresh().
void RuleForm::setBatteries(std::vector<BatteryConfig> batteries, std::optional<BatteryConfig> chosen) {
    m_batteries = std::move(batteries);
    m_battery = std::move(chosen);
}

// The refresh also judges the threshold already typed against the new sensor.
void RuleForm::setSensor(const QString& key) {
    m_sensor = key;
    refresh();
}

// Takes the battery as given without looking for it in m_batteries, so a rule can be edited even
// when its battery is not in the list. The sensor is set before the threshold text, because
// setText() updates the threshold line at once and that line depends on the sensor.
void RuleForm::load(const NotificationRule& rule, const BatteryConfig& battery) {
    m_editing = true;
    m_battery = battery;
    m_trigger = rule.stateTrigger;
    m_sensor = rule.sensorType;
    m_recurrence = rule.recurrence;
    m_threshold->setText(ar::shortestNumber(rule.thresholdValue));
    m_message->setPlainText(rule.customMessage);
    m_sendEmail = rule.sendEmail;
    m_email->setText(rule.emailAddress);
    refresh();
}

// Empties the fields and leaves editing mode, but keeps m_battery: the form stays locked to the
// battery it had, including one that load() put there. setBatteries() is the way to change or drop
// it.
void RuleForm::clear() {
    m_editing = false;
    m_trigger = BatteryStateTrigger::any;
    m_sensor.clear();
    m_recurrence = NotificationRecurrence::always;
    m_threshold->clear();
    m_email->clear();
    m_message->clear();
    m_sendEmail = false;
    refresh();
}

// Switches the save button's text and the cancel button; what has been entered stays.
void RuleForm::setEditing(bool editing) {
    m_editing = editing;
    refresh();
}

// Gives the rule, or nothing with the reason in *problem. The pointer is written on failure alone
// and must not be null then. Missing parts are reported before a wrong address, so the user hears
// of one problem at a time.
std::optional<NotificationRule> RuleForm::checkedRule(QString* problem) {
    const std::optional<double> threshold = ar::readThreshold(m_threshold->text());
    // The guard for what follows: *threshold and m_battery are read below without another check,
    // so missingForSave() must return a text whenever one of its three arguments is false.
    if (const QString missing =
            ar::missingForSave(m_battery.has_value(), !m_sensor.isEmpty(), threshold.has_value());
        !missing.isEmpty()) {
        *problem = missing;
        return std::nullopt;
    }
    // A wrong address does not matter while e-mail is off, so it cannot block the save.
    if (const QString wrong = ar::emailError(m_email->text()); m_sendEmail && !wrong.isEmpty()) {
        *problem = wrong;
        m_email->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    // Only what the form edits is filled in. Anything else in a NotificationRule keeps its
    // default, so a caller that updates a stored rule has to carry the rest over itself.
    NotificationRule rule;
    rule.batteryUniqueCode = m_battery->uniqueCode();
    rule.stateTrigger = m_trigger;
    rule.sensorType = m_sensor;
    rule.thresholdValue = *threshold;
    rule.customMessage = m_message->toPlainText();
    rule.recurrence = m_recurrence;
    rule.sendEmail = m_sendEmail;
    // With e-mail off, the rule stores no address even if one is still in the hidden field. Spaces
    // around an address are dropped.
    rule.emailAddress = m_sendEmail ? m_email->text().trimmed() : QString();
    return rule;
}

void RuleForm::focusSensorBox() {
    m_sensorBox->setFocus(Qt::OtherFocusReason);
}

// Covers what depends on the theme alone; the closing refresh() recolours the lines whose colour
// also depends on the form's state, such as the sensor text and the threshold line.
void RuleForm::applyColours() {
    const ThemeColors c = themeColorsFor(this);
    for (QLabel* l : std::as_const(m_captions))
        l->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    m_explainText->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_explainName->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    setStyleSheet(alertparts::formSheet(c));
    m_sensorChevron->setPixmap(icons::chevronRight(c.subtleText).pixmap(22, 22));
    m_triggerTiles->applyColours();
    m_recurrenceTiles->applyColours();
    refresh();
}

// The card frame goes first, so that whatever QFrame draws comes on top of it.
void RuleForm::paintEvent(QPaintEvent* e) {
    paintCardFrame(this, m_frame);
    QFrame::paintEvent(e);
}

// Can be called at any time, as it works from the members and leaves the typed threshold, message
// and address alone; the cursor and a half-typed text survive it.
void RuleForm::refresh() {
    const ThemeColors c = themeColorsFor(this);
    const bool locked = m_battery.has_value();
    m_batteryLabel->setText(locked ? QStringLiteral("Battery (locked):") : QStringLiteral("Select Battery:"));
    m_batteryCombo->setVisible(!locked);
    m_batteryLocked->setVisible(locked);
    if (locked) {
        m_batteryLocked->setText(alertparts::batteryName(*m_battery));
    } else {
        m_batteryCombo->clear();
        for (const BatteryConfig& b : m_batteries)
            m_batteryCombo->addItem(alertparts::batteryName(b));
        // With no current entry the box shows its placeholder, and nothing looks chosen while
        // m_battery is empty.
        m_batteryCombo->setCurrentIndex(-1);
    }
    m_triggerTiles->setCurrent(int(m_trigger));
    m_recurrenceTiles->setCurrent(int(m_recurrence));

    const bool hasSensor = !m_sensor.isEmpty();
    m_sensorText->setText(hasSensor ? sensorLabel(m_sensor) : QStringLiteral("Tap to select sensor"));
    m_sensorText->setStyleSheet(QStringLiteral("color: %1;").arg((hasSensor ? c.text : c.subtleText).name()));
    const QString explanation = ar::sensorExplanation(m_sensor);
    // Logged at each refresh, so the same key appears again after a change of tile or check box,
    // not just after a new choice of sensor.
    qCInfo(lcAlerts).noquote() << QStringLiteral("🟢 Selected sensor key: ") + m_sensor;
    qCInfo(lcAlerts).noquote() << QStringLiteral("🧩 Explanation found: ") + (explanation.isEmpty()
                                                                                    ? QStringLiteral("false")
                                                                                    : QStringLiteral("true"));
    m_explainName->setText(explanation.isEmpty() ? QString() : ar::explanationName(m_sensor));
    m_explainText->setText(explanation);
    // A sensor without an explanation hides both lines, so no gap is left under the box.
    m_explainName->setVisible(!explanation.isEmpty());
    m_explainText->setVisible(!explanation.isEmpty());
    refreshThresholdLine();

    // setChecked() sends toggled, whose handler calls refresh() again. Loading a rule with e-mail
    // on while the box is clear gives one nested run, which finds both equal and ends; then this
    // run goes on.
    if (m_emailCheck->isChecked() != m_sendEmail)
        m_emailCheck->setChecked(m_sendEmail);
    m_email->setVisible(m_sendEmail);
    m_emailNote->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    refreshEmailLines();
    m_save->setText(m_editing ? QStringLiteral("Update Rule") : QStringLiteral("Save Rule"));
    m_cancel->setVisible(m_editing);
}

// With e-mail off the error text is empty and its line hidden, whatever the address field holds.
// With it on, the line follows each keystroke.
void RuleForm::refreshEmailLines() {
    const ThemeColors c = themeColorsFor(this);
    const QString wrong = m_sendEmail ? ar::emailError(m_email->text()) : QString();
    m_emailError->setText(wrong);
    m_emailError->setVisible(!wrong.isEmpty());
    m_emailError->setStyleSheet(QStringLiteral("color: %1;").arg(c.error.name()));
}

void RuleForm::refreshThresholdLine() {
    const ThemeColors c = themeColorsFor(this);
    const ar::ThresholdLine line = ar::thresholdLine(m_sensor, m_threshold->text());
    m_thresholdLine->setText(line.text);
    m_thresholdLine->setVisible(!line.text.isEmpty());
    // Any tone other than error or valid gets the subtle colour, as for a neutral hint.
    const QColor colour = line.tone == ar::LineTone::error   ? c.error
                          : line.tone == ar::LineTone::valid ? c.success
                                                             : c.subtleText;
    // Keeps the tone readable on the label itself, apart from the colour, which changes with the
    // theme.
    m_thresholdLine->setProperty("tone", int(line.tone));
    m_thresholdLine->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

} // namespace ostreva

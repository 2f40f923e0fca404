// The rule form of the alert editor: its fields, tiles and buttons, and what each one does
// to the form's state. The page's operations on rules are in notification_automation_page.cpp.
#include "ui/alerts/notification_automation_page.h"

#include "core/alert_editor_rules.h"
#include "core/log.h"
#include "core/sensor_catalogue.h"
#include "services/alerts/notification_rule_store.h"
#include "services/alerts/rule_server_copy.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "ui/alerts/alert_page_parts.h"
#include "ui/alerts/choice_tiles.h"
#include "ui/alerts/rule_card.h"
#include "ui/alerts/sensor_search_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostreva {

namespace ar = alertrules;

namespace {

// The tiles' order.
const BatteryStateTrigger kTriggers[] = {BatteryStateTrigger::any, BatteryStateTrigger::charge,
                                         BatteryStateTrigger::discharge};
// Indexed by tile number like kTriggers, so the order must match the texts given to the recurrence
// tiles: 0 is Always, 1 Daily, 2 Once.
const NotificationRecurrence kRecurrences[] = {NotificationRecurrence::always, NotificationRecurrence::daily,
                                               NotificationRecurrence::once};

} // namespace

// Builds the card from top to bottom and returns it; the widgets are children of m_formCard, which
// belongs to `parent`. The handlers follow one pattern: store the choice in a member, then call
// refreshForm(), or refresh just the line under a text field. The fields are created empty here,
// without reading a rule.
QWidget* NotificationAutomationPage::buildForm(QWidget* parent) {
    m_formCard = new QFrame(parent);
    m_formCard->setObjectName(QStringLiteral("ruleFormCard"));
    m_formFrame = buildCardFrame(m_formCard, QStringLiteral("Create / Edit Rule"));
    alertparts::installCardPainter(m_formCard, m_formFrame);
    QVBoxLayout* v = m_formFrame.layout;
    v->setSpacing(8);
    // Adds a bold heading to the column and records it in m_captions. The label is returned
    // because the battery heading is needed again later, while the other callers ignore it.
    auto caption = [this, v](const QString& text) {
        auto* l = new QLabel(text, m_formCard);
        l->setObjectName(QStringLiteral("formCaption"));
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        v->addSpacing(4);
        v->addWidget(l);
        m_captions << l;
        return l;
    };

    // Battery: a drop-down list until one is chosen, then a locked box.
    m_batteryLabel = caption(QStringLiteral("Select Battery:"));
    m_batteryCombo = new QComboBox(m_formCard);
    m_batteryCombo->setObjectName(QStringLiteral("batteryCombo"));
    // A combo box shows its placeholder while no row is current, which is the case for an empty
    // list.
    m_batteryCombo->setPlaceholderText(QStringLiteral("No saved batteries"));
    m_batteryCombo->setMinimumHeight(38);
    v->addWidget(m_batteryCombo);
    // activated reports a choice by the user, not a change of index made by code, so filling the
    // list does not select a battery through this handler.
    connect(m_batteryCombo, &QComboBox::activated, this, [this](int i) {
        // The row number is used as an index into m_batteries, so the list must be filled in the
        // same order. A row without a battery behind it is ignored.
        if (i < 0 || size_t(i) >= m_batteries.size())
            return;
        m_selectedBattery = m_batteries[size_t(i)];
        refreshForm();
    });
    m_batteryLocked = new QLineEdit(m_formCard);
    m_batteryLocked->setObjectName(QStringLiteral("lockedBattery"));
    m_batteryLocked->setReadOnly(true);
    m_batteryLocked->setMinimumHeight(38);
    v->addWidget(m_batteryLocked);

    caption(QStringLiteral("Trigger when battery is:"));
    m_triggerTiles = new ChoiceTiles(
        {QStringLiteral("Any"), QStringLiteral("Charging"), QStringLiteral("Discharging")},
        {QStringLiteral("triggerAny"), QStringLiteral("triggerCharge"), QStringLiteral("triggerDischarge")},
        m_formCard);
    v->addWidget(m_triggerTiles);
    // A tile does not highlight itself on a click. The choice is stored before refreshForm() so
    // that the refresh already sees the new trigger.
    connect(m_triggerTiles, &ChoiceTiles::picked, this, [this](int i) {
        m_trigger = kTriggers[i];
        refreshForm();
    });

    // Sensor: a box that opens the sensor picker.
    caption(QStringLiteral("Sensor to watch:"));
    m_sensorBox = new QPushButton(m_formCard);
    m_sensorBox->setObjectName(QStringLiteral("sensorBox"));
    // The button has no text of its own, as its words sit in a child label, so assistive tools
    // need this name.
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
    // The two labels cover the button. Without this they would be the ones under the pointer, and
    // presses on the text or the arrow would have to find their way to the button.
    m_sensorText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sensorChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    sb->addWidget(m_sensorText, 1);
    sb->addWidget(m_sensorChevron);
    v->addWidget(m_sensorBox);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_sensorBox, &QPushButton::clicked, this, [this] { _openSensorPicker(); });
    m_explainName = new QLabel(m_formCard);
    m_explainName->setObjectName(QStringLiteral("explanationName"));
    m_explainName->setTextFormat(Qt::PlainText);
    QFont bf = m_explainName->font();
    bf.setBold(true);
    m_explainName->setFont(bf);
    m_explainText = new QLabel(m_formCard);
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
    m_threshold = new QLineEdit(m_formCard);
    m_threshold->setObjectName(QStringLiteral("thresholdField"));
    m_threshold->setAccessibleName(QStringLiteral("Threshold"));
    m_threshold->setToolTip(QStringLiteral("Threshold"));
    m_threshold->setPlaceholderText(QStringLiteral("Enter value (range will appear below)"));
    m_threshold->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The pattern limits the characters, not their order: "1-2" and an empty field pass too, so
    // the text still has to be checked as a number when it is used.
    m_threshold->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,\\-]*")), m_threshold));
    m_threshold->setMinimumHeight(38);
    v->addWidget(m_threshold);
    // textChanged also fires when code sets the text, so the line below the field follows a rule
    // being loaded as well as typing.
    connect(m_threshold, &QLineEdit::textChanged, this, [this] { refreshThresholdLine(); });
    // With a validator set, Enter is reported only for acceptable input. This pattern accepts an
    // empty field, so Enter there reaches _saveRule() too.
    connect(m_threshold, &QLineEdit::returnPressed, this, [this] { _saveRule(); });
    m_thresholdLine = new QLabel(m_formCard);
    m_thresholdLine->setObjectName(QStringLiteral("thresholdLine"));
    m_thresholdLine->setTextFormat(Qt::PlainText);
    m_thresholdLine->setWordWrap(true);
    v->addWidget(m_thresholdLine);

    caption(QStringLiteral("Rule recurrence:"));
    m_recurrenceTiles =
        new ChoiceTiles({QStringLiteral("Always"), QStringLiteral("Daily"), QStringLiteral("Once")},
                        {QStringLiteral("recurrenceAlways"), QStringLiteral("recurrenceDaily"),
                         QStringLiteral("recurrenceOnce")},
                        m_formCard);
    v->addWidget(m_recurrenceTiles);
    connect(m_recurrenceTiles, &ChoiceTiles::picked, this, [this](int i) {
        m_recurrence = kRecurrences[i];
        refreshForm();
    });

    caption(QStringLiteral("Notification message:"));
    m_message = new QPlainTextEdit(m_formCard);
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setAccessibleName(QStringLiteral("Message"));
    m_message->setPlaceholderText(QStringLiteral("e.g. Battery low, switch to grid!"));
    // A plain text edit would otherwise insert a tab character, and the keyboard could not leave
    // the field with Tab.
    m_message->setTabChangesFocus(true);
    // Room for two lines of text plus 26 pixels for padding and frame: a line spacing of 17 gives
    // 60.
    m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * 2 + 26);
    v->addWidget(m_message);

    m_emailCheck = new QCheckBox(QStringLiteral("Send e-mail too"), m_formCard);
    m_emailCheck->setObjectName(QStringLiteral("sendEmailCheck"));
    v->addSpacing(4);
    v->addWidget(m_emailCheck);
    m_emailNote = new QLabel(ar::emailNote(), m_formCard);
    m_emailNote->setObjectName(QStringLiteral("emailNote"));
    m_emailNote->setTextFormat(Qt::PlainText);
    m_emailNote->setWordWrap(true);
    v->addWidget(m_emailNote);
    // toggled also fires when code changes the box, so m_sendEmail follows in that case too.
    // Setting the box to the state it already has emits nothing, which ends the round trip through
    // refreshForm().
    connect(m_emailCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_sendEmail = on;
        refreshForm();
    });
    m_email = new QLineEdit(m_formCard);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setAccessibleName(QStringLiteral("Recipient e-mail"));
    m_email->setPlaceholderText(QStringLiteral("Recipient e-mail"));
    // A hint for on-screen keyboards; it does not restrict what can be typed.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setMinimumHeight(38);
    v->addWidget(m_email);
    connect(m_email, &QLineEdit::textChanged, this, [this] { refreshEmailLines(); });
    m_emailError = new QLabel(m_formCard);
    m_emailError->setObjectName(QStringLiteral("emailError"));
    m_emailError->setTextFormat(Qt::PlainText);
    m_emailError->setWordWrap(true);
    v->addWidget(m_emailError);

    m_save = new QPushButton(QStringLiteral("Save Rule"), m_formCard);
    m_save->setObjectName(QStringLiteral("saveRuleButton"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(42);
    v->addSpacing(6);
    v->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { _saveRule(); });
    m_cancel = new QPushButton(QStringLiteral("Cancel Editing"), m_formCard);
    m_cancel->setObjectName(QStringLiteral("cancelEditButton"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setFlat(true);
    v->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // Leaving an edit and clearing the form are the same step, so nothing typed survives this
    // button.
    connect(m_cancel, &QPushButton::clicked, this, [this] { _resetForm(); });

    // Tab goes through the form from top to bottom.
    QList<QWidget*> order{m_batteryCombo, m_batteryLocked};
    // Both tile rows have three tiles. tile() uses at(), which throws past the end, so this count
    // must change together with the texts above.
    for (int i = 0; i < 3; ++i)
        order << m_triggerTiles->tile(i);
    order << m_sensorBox << m_threshold;
    for (int i = 0; i < 3; ++i)
        order << m_recurrenceTiles->tile(i);
    order << m_message << m_emailCheck << m_email << m_save << m_cancel;
    // setTabOrder links two widgets at a time, so the pairs must be chained in order: first to
    // second, second to third, and so on. Hidden widgets can stay in the chain, as Tab passes over
    // them.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    return m_formCard;
}

} // namespace ostreva

/*
 * Runs the alert page: it loads the stored rules, shows them as cards under the form, and writes
 * edits, switches and deletions back to the local store. m_rules, m_lastTriggered and m_kept
 * together make up the stored list; they change after a successful write or a readable load.
 * Changes to them go through writeRules(), which records the expected text in m_shownText so that
 * followStore() can tell this page's own write from someone else's. The server copy comes second
 * and does not decide whether a local change stands. After a co_await, check that the page still
 * exists and look the rule up again.
 */
#include "ui/alerts/notification_automation_page.h"

#include "core/alert_editor_rules.h"
#include "core/log.h"
#include "services/alerts/notification_rule_store.h"
#include "services/alerts/rule_server_copy.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "ui/alerts/alert_page_parts.h"
#include "ui/alerts/rule_card.h"
#include "ui/alerts/rule_form.h"
#include "ui/alerts/sensor_search_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ostreva {

namespace ar = alertrules;

NotificationAutomationPage::NotificationAutomationPage(UiContext& ctx, const QString& uniqueCode,
                                                       QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_uniqueCode(uniqueCode), m_server(ctx.app.makeRuleServerCopy()) {
    setObjectName(QStringLiteral("notificationAutomationPage"));
    m_server->owner = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleBar = new TitleBar(QStringLiteral("Notification Automation"), this);
    titleBar->setBack([this] { m_ctx.nav.pop(); });
    titleBar->setTitleAlignment(TitleBar::TitleAlignment::BarCentre);
    layout->addWidget(titleBar);

    m_banner = new QLabel(
        QStringLiteral("🔔 Alerts appear as desktop notifications while Ostreva-BMS Monitor is running."),
        this);
    m_banner->setObjectName(QStringLiteral("alertBanner"));
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setWordWrap(true);
    layout->addWidget(m_banner);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("alertScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const ReadableColumn column = makeReadableColumn(QStringLiteral("alertContent"));
    // The form, the heading and the list share this parent, so they scroll together as one column.
    QWidget* content = column.layout->parentWidget();
    m_form = new RuleForm(content);
    column.layout->addWidget(m_form);
    connect(m_form, &RuleForm::saveRequested, this, [this] { _saveRule(); });
    connect(m_form, &RuleForm::cancelRequested, this, [this] { _resetForm(); });
    connect(m_form, &RuleForm::sensorPickRequested, this, [this] { _openSensorPicker(); });

    m_rulesHeading = new QLabel(QStringLiteral("Saved Rules"), content);
    m_rulesHeading->setObjectName(QStringLiteral("savedRulesHeading"));
    QFont hf = m_rulesHeading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.15);
    m_rulesHeading->setFont(hf);
    column.layout->addWidget(m_rulesHeading);
    m_unreadableLine = new QLabel(content);
    m_unreadableLine->setObjectName(QStringLiteral("unreadableRulesNote"));
    m_unreadableLine->setTextFormat(Qt::PlainText);
    m_unreadableLine->setWordWrap(true);
    m_unreadableLine->hide();
    column.layout->addWidget(m_unreadableLine);
    m_rulesBox = new QWidget(content);
    m_rulesBox->setObjectName(QStringLiteral("savedRules"));
    m_rulesLayout = new QVBoxLayout(m_rulesBox);
    m_rulesLayout->setContentsMargins(0, 0, 0, 0);
    m_rulesLayout->setSpacing(10);
    column.layout->addWidget(m_rulesBox);
    m_moreRules = new QWidget(content);
    m_moreRules->setObjectName(QStringLiteral("moreRules"));
    auto* more = new QHBoxLayout(m_moreRules);
    more->setContentsMargins(0, 4, 0, 4);
    m_moreRulesText = new QLabel(m_moreRules);
    m_moreRulesText->setObjectName(QStringLiteral("moreRulesText"));
    m_moreRulesText->setTextFormat(Qt::PlainText);
    m_moreRulesButton = new QPushButton(m_moreRules);
    m_moreRulesButton->setObjectName(QStringLiteral("moreRulesButton"));
    m_moreRulesButton->setCursor(Qt::PointingHandCursor);
    more->addWidget(m_moreRulesText, 1);
    more->addWidget(m_moreRulesButton);
    m_moreRules->hide();
    connect(m_moreRulesButton, &QPushButton::clicked, this, [this] { showMoreRules(); });
    column.layout->addWidget(m_moreRules);
    // Takes up the spare height, so a short list stays at the top instead of being spread over the
    // page.
    column.layout->addStretch(1);
    m_scroll->setWidget(column.holder);
    layout->addWidget(m_scroll, 1);

    // Both loads read the local store, so they are over before the first frame.
    _loadAvailableBatteries();
    _loadSavedRules();
    // Has to follow both loads: the cards are drawn from m_rules, and their battery names come
    // from the list handed to the form.
    applyColours(); // draws the form and the list
    connect(&m_ctx.app.ruleStore(), &NotificationRuleStore::changed, this, [this] { followStore(); });
}

NotificationAutomationPage::~NotificationAutomationPage() = default;

// The form holds the batteries and the current choices; the page keeps no copy that could fall out
// of step, and these getters read through to it.
const std::vector<BatteryConfig>& NotificationAutomationPage::batteries() const {
    return m_form->batteries();
}

const std::optional<BatteryConfig>& NotificationAutomationPage::selectedBattery() const {
    return m_form->battery();
}

BatteryStateTrigger NotificationAutomationPage::trigger() const {
    return m_form->trigger();
}

NotificationRecurrence NotificationAutomationPage::recurrence() const {
    return m_form->recurrence();
}

const QString& NotificationAutomationPage::selectedSensor() const {
    return m_form->sensor();
}

void NotificationAutomationPage::_loadAvailableBatteries() {
    const BatteryConfigStore::EditableList list = m_ctx.app.configStore().readConfigs();
    // Nothing stored is a normal state and returns without a log line; text that cannot be decoded
    // is logged. In both cases the form keeps the batteries it has.
    if (!list.raw)
        return;
    if (!list.error.isEmpty()) {
        qCWarning(lcAlerts).noquote() << QStringLiteral("Error decoding battery_configs: ") + list.error;
        return;
    }
    std::vector<BatteryConfig> batteries;
    for (const BatteryConfig& c : list.configs)
        if (c.isSaved())
            batteries.push_back(c);
    // The battery is chosen in this order: the one the page was opened for, the one already on the
    // form, the first saved one. With A and B saved and an empty form, code B gives B, and a code
    // that matches neither gives A.
    std::optional<BatteryConfig> chosen = m_form->battery();
    if (!batteries.empty() && !chosen)
        chosen = batteries.front();
    if (!m_uniqueCode.isEmpty())
        for (const BatteryConfig& c : batteries)
            if (c.uniqueCode() == m_uniqueCode) {
                chosen = c;
                break;
            }
    m_form->setBatteries(std::move(batteries), std::move(chosen));
}

// Reads the store into the page's lists without drawing anything; the caller refreshes. When the
// store has no text, the lists stay as they are.
void NotificationAutomationPage::_loadSavedRules() {
    const auto text = m_ctx.app.ruleStore().text();
    if (!text)
        return;
    ar::StoredRuleList read = ar::readRuleList(*text);
    if (!read.error.isEmpty()) {
        QString line = QStringLiteral("Error decoding notification_rules: ") + read.error;
        // Entries that could not be read are counted against the whole list: two kept and five
        // read gives "2 of 7".
        if (read.readable)
            line += QStringLiteral("; %1 of %2 stored rules could not be read and are kept as stored")
                        .arg(read.kept.size())
                        .arg(read.kept.size() + read.rules.size());
        else
            line += QStringLiteral("; the stored text is kept as it is");
        qCWarning(lcAlerts).noquote() << line;
    }
    m_unreadableNote = ar::unreadableRulesNote(read);
    if (!read.readable) {
        // Nothing of it was read, and nothing of it may be lost by the next save.
        m_unreadableText = *text;
        return;
    }
    // m_shownText changes only on this readable path. followStore() relies on that: if the text
    // still differs after a load, the load failed.
    m_unreadableText.reset();
    m_shownText = *text;
    // m_lastTriggered belongs to m_rules by index, so the two must be replaced, extended and
    // shortened together.
    m_rules = std::move(read.rules);
    m_lastTriggered = std::move(read.lastTriggered);
    m_kept = std::move(read.kept);
}

// Takes over a change made to the store by someone else, such as a rule switched off after it
// fired, without losing track of the rule being edited.
void NotificationAutomationPage::followStore() {
    const std::optional<QString> now = m_ctx.app.ruleStore().text();
    if (!now || *now == m_shownText)
        return; // our own write, or nothing new
    // Copied before the reload, which replaces m_rules; afterwards the old index alone could point
    // at another rule.
    std::optional<NotificationRule> editing;
    if (m_editingIndex && *m_editingIndex >= 0 && size_t(*m_editingIndex) < m_rules.size())
        editing = m_rules[size_t(*m_editingIndex)];
    _loadSavedRules();
    if (!now || *now != m_shownText) {
        // Not a list any more: what is shown stays, and the next save copies the text aside.
        refreshUnreadableNote();
        return;
    }
    // The form keeps the rule it holds; when that rule is gone the form saves a new one.
    if (m_editingIndex) {
        const auto same = [&](std::size_t k) { return editing && ar::sameButSwitch(m_rules[k], *editing); };
        // The old place is tried first, so that of two equal rules the edited one keeps its own.
        // If the rule at index 2 moved up because rule 0 went away, the search finds it at 1; if
        // it is gone, the index stays empty.
        if (size_t(*m_editingIndex) >= m_rules.size() || !same(size_t(*m_editingIndex))) {
            m_editingIndex.reset();
            for (std::size_t k = 0; k < m_rules.size(); ++k)
                if (same(k)) {
                    m_editingIndex = int(k);
                    break;
                }
        }
        m_form->setEditing(m_editingIndex.has_value());
    }
    refreshRules();
    refreshUnreadableNote();
}

// Returns whether the store may be overwritten. The text is forgotten once it has been copied, so
// a second call during the same save returns true at once and makes no second copy.
bool NotificationAutomationPage::keepUnreadableAside() {
    if (!m_unreadableText)
        return true;
    const QString copy = m_ctx.app.ruleStore().keepUnreadableCopy(*m_unreadableText);
    // An empty name means that no copy was made. Writing now would destroy the one remaining text,
    // so the caller must stop.
    if (copy.isEmpty()) {
        qCWarning(lcAlerts).noquote() << QStringLiteral(
            "The unreadable notification_rules could not be copied aside; nothing was saved");
        showSnackBar(this, QStringLiteral(
                               "The stored rules could not be read or copied aside, so nothing was saved."));
        return false;
    }
    qCWarning(lcAlerts).noquote() << QStringLiteral("Kept the unreadable notification_rules in ") + copy;
    m_unreadableText.reset();
    m_unreadableNote =
        QStringLiteral("The stored rules that could not be read were copied to %1. They raise no alerts.")
            .arg(copy);
    refreshUnreadableNote();
    return true;
}

bool NotificationAutomationPage::_saveRulesToPrefs() {
    return writeRules(m_rules, m_lastTriggered, m_kept);
}

// The lists come in by value and replace the members after the store has accepted them. A failed
// write thus leaves the page showing what is still stored, and callers can prepare their change on
// copies without undoing anything.
bool NotificationAutomationPage::writeRules(std::vector<NotificationRule> rules,
                                            std::vector<Json> lastTriggered,
                                            std::vector<ar::StoredRuleList::Kept> kept) {
    if (!keepUnreadableAside())
        return false;
    const Json array = ar::storedRuleArray(rules, kept, lastTriggered);
    // Known before the write announces itself, so that the announcement is not taken for news.
    const QString before = m_shownText;
    m_shownText = dumpJson(array);
    const WriteResult stored = m_ctx.app.ruleStore().write(array);
    if (!stored) {
        // The store still holds the earlier text, so the comparison in followStore() must go back
        // to it as well.
        m_shownText = before;
        qCWarning(lcAlerts).noquote()
            << QStringLiteral("Could not save notification_rules: ") + stored.reason;
        showSnackBar(this, QStringLiteral("Could not save the rule: ") + stored.reason);
        return false;
    }
    m_rules = std::move(rules);
    m_lastTriggered = std::move(lastTriggered);
    m_kept = std::move(kept);
    return true;
}

// Clearing the index is what turns the next save from an update into a new rule.
void NotificationAutomationPage::_resetForm() {
    m_editingIndex.reset();
    m_form->clear();
}

void NotificationAutomationPage::_editRule(int i) {
    if (i < 0 || size_t(i) >= m_rules.size())
        return;
    const NotificationRule& r = m_rules[size_t(i)];
    m_editingIndex = i;
    m_form->load(r, cardBattery(r));
    // The form sits above the list, so it would be out of view after a click on a card further
    // down.
    m_scroll->verticalScrollBar()->setValue(0);
}

void NotificationAutomationPage::_selectSensor(const QString& key) {
    m_form->setSensor(key);
}

QCoro::Task<> NotificationAutomationPage::_openSensorPicker() {
    // The page can be closed while the picker is open; the guarded pointer tells whether `this`
    // still exists when the coroutine resumes.
    QPointer<NotificationAutomationPage> self(this);
    const std::optional<QString> key = co_await SensorSearchPage::pick(this);
    if (!self)
        co_return;
    // Leaving the picker without a choice keeps the sensor as it was. The focus returns to the box
    // either way.
    if (key)
        _selectSensor(*key);
    m_form->focusSensorBox();
}

// Stores the switch locally first and then tells the server. A failure on the server is only
// logged, and the local setting stands.
QCoro::Task<> NotificationAutomationPage::_setRuleActive(int i, bool on) {
    if (i < 0 || size_t(i) >= m_rules.size())
        co_return;
    // The change is made on a copy, so after a failed write m_rules still has the old value for
    // the redraw to show.
    std::vector<NotificationRule> rules = m_rules;
    rules[size_t(i)].isActive = on;
    const bool stored = writeRules(std::move(rules), m_lastTriggered, m_kept);
    refreshRules(); // a switch that could not be stored goes back
    if (!stored)
        co_return;
    // A copy, because m_rules may be replaced while the request below is waiting.
    const NotificationRule rule = m_rules[size_t(i)];
    const std::optional<QString> deviceUserId = m_ctx.app.pushSubscriptionId();
    // The server knows a rule by its identifier and this installation by its subscription; with
    // either missing there is nothing to update.
    if (!deviceUserId || deviceUserId->isEmpty() || !rule.ruleId) {
        qCInfo(lcAlerts).noquote() << QStringLiteral("⚠️ Skipped update: missing deviceUserId or ruleId");
        co_return;
    }
    // Only the log follows: nothing of the screen is touched after the reply.
    const auto id = co_await m_server->sendNotificationRuleToServer({*deviceUserId, rule});
    if (!id)
        qCWarning(lcAlerts).noquote()
            << QStringLiteral("⚠️ Failed to update rule %1 on server").arg(*rule.ruleId);
    else
        qCInfo(lcAlerts).noquote() << QStringLiteral("✅ Rule %1 synced to server with isActive=%2")
                                          .arg(*rule.ruleId)
                                          .arg(on ? QStringLiteral("true") : QStringLiteral("false"));
}

// Asks, deletes the server's copy if there is one, then removes the rule locally. Both waits can
// outlast the list the index came from, so the rule is looked up again after each of them.
QCoro::Task<> NotificationAutomationPage::_deleteRule(int i) {
    if (i < 0 || size_t(i) >= m_rules.size())
        co_return;
    QPointer<NotificationAutomationPage> self(this);
    // This copy is what the rule is recognised by later; a reference into m_rules could dangle
    // after a wait.
    NotificationRule rule = m_rules[size_t(i)];
    if (rule.ruleId && m_deleting.contains(*rule.ruleId))
        co_return;
    const bool yes =
        co_await Dialogs::confirm(this, QStringLiteral("Delete Rule"), QStringLiteral("Delete this rule?"),
                                  QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
    if (!self || !yes)
        co_return;
    // The list may have changed while the question was open (the evaluator switched a rule
    // off): delete this very rule, as it is now.
    const auto find = [this](const NotificationRule& wanted, int at) -> int {
        if (at >= 0 && size_t(at) < m_rules.size() && ar::sameButSwitch(m_rules[size_t(at)], wanted))
            return at;
        const auto it = std::find_if(m_rules.begin(), m_rules.end(),
                                     [&](const NotificationRule& r) { return ar::sameButSwitch(r, wanted); });
        return it == m_rules.end() ? -1 : int(it - m_rules.begin());
    };
    if ((i = find(rule, i)) < 0)
        co_return;
    rule = m_rules[size_t(i)];
    bool serverFailed = false;
    if (rule.ruleId) {
        // Checked a second time because another deletion of the same rule may have started while
        // the question was open.
        if (m_deleting.contains(*rule.ruleId))
            co_return;
        // The card waits for the server (at most its deadline) and cannot be pressed again.
        m_deleting.insert(*rule.ruleId);
        // Cards are found by the index in their object name. A rule beyond the cards drawn so far
        // has none, hence the null check.
        if (auto* card = m_rulesBox->findChild<QWidget*>(QStringLiteral("ruleCard_%1").arg(i),
                                                         Qt::FindDirectChildrenOnly))
            card->setEnabled(false);
        showSnackBar(this, QStringLiteral("Deleting rule…"));
        const bool deleted = co_await m_server->sendDeleteRuleToServer(*rule.ruleId);
        if (!deleted)
            qCWarning(lcAlerts).noquote() << QStringLiteral("❌ Failed to delete rule from server");
        // The log line above uses no member, so it may run before this check; everything below
        // needs the page.
        if (!self)
            co_return;
        m_deleting.remove(*rule.ruleId);
        // A failed request does not stop the local deletion; it only changes the closing message.
        serverFailed = !deleted;
        // The list may have changed while the server answered: remove this very rule.
        if ((i = find(rule, i)) < 0) {
            // The identifier has just left m_deleting, so the redraw also enables a card that was
            // waiting.
            refreshRules();
            co_return;
        }
    }
    // The three lists are shortened as copies and handed over together, so a failed write leaves
    // none of them changed.
    std::vector<NotificationRule> rules = m_rules;
    std::vector<Json> lastTriggered = m_lastTriggered;
    std::vector<ar::StoredRuleList::Kept> kept = m_kept;
    rules.erase(rules.begin() + i);
    // The list of last firings can be shorter than the rules, in which case there is nothing to
    // erase for this one.
    if (size_t(i) < lastTriggered.size())
        lastTriggered.erase(lastTriggered.begin() + i);
    ar::ruleRemoved(kept, size_t(i));
    if (!writeRules(std::move(rules), std::move(lastTriggered), std::move(kept))) {
        refreshRules(); // the rule stays, its card usable again
        co_return;
    }
    // The rule on the form keeps its place in the list (or the form becomes a new rule when
    // the edited rule itself went away), so "Update Rule" never overwrites another rule.
    if (m_editingIndex) {
        // With rule 4 on the form, deleting rule 2 moves the index to 3, and deleting rule 4
        // clears it. An index below the deleted one stays.
        if (*m_editingIndex == i)
            m_editingIndex.reset();
        else if (*m_editingIndex > i)
            m_editingIndex = *m_editingIndex - 1;
        m_form->setEditing(m_editingIndex.has_value());
    }
    refreshRules();
    showSnackBar(this, serverFailed
                           ? QStringLiteral("Rule deleted. The server did not confirm deleting its copy.")
                           : QStringLiteral("Rule deleted."));
}

// Saves the form as a new rule or over the edited one, then gives the server a copy where there is
// a subscription. The local write is complete before the first wait, so the user sees the result
// without waiting for the network.
QCoro::Task<> NotificationAutomationPage::_saveRule() {
    QString problem;
    // Without a valid rule the form supplies the reason in `problem`, and nothing has been touched
    // yet.
    std::optional<NotificationRule> typed = m_form->checkedRule(&problem);
    if (!typed) {
        showSnackBar(this, problem);
        co_return;
    }
    // An unreadable stored text is copied aside before anything replaces it; without a copy
    // nothing is saved and the form stays as typed.
    if (!keepUnreadableAside())
        co_return;
    // An index that no longer fits the list counts as no edit, so the rule is added instead of
    // written past the end.
    const bool editing = m_editingIndex && *m_editingIndex >= 0 && size_t(*m_editingIndex) < m_rules.size();
    NotificationRule rule = std::move(*typed);
    if (editing) {
        // An edit keeps the server's identifier and the rule's switch.
        rule.ruleId = m_rules[size_t(*m_editingIndex)].ruleId;
        rule.isActive = m_rules[size_t(*m_editingIndex)].isActive;
    }
    std::vector<NotificationRule> rules = m_rules;
    std::vector<Json> lastTriggered = m_lastTriggered;
    // Brings the list to the length of the rules, with null entries for the missing ones, so that
    // the index used below exists in both.
    lastTriggered.resize(rules.size());
    int index = 0;
    if (editing) {
        index = *m_editingIndex;
        // The day it last fired stays while it is the same rule (a new message, another
        // address); a rule that watches something else may fire today.
        if (!ar::sameFiringRule(rules[size_t(index)], rule))
            lastTriggered[size_t(index)] = Json();
        rules[size_t(index)] = rule;
    } else {
        // The new rule goes to the end: with three rules its index is 3, which is needed again
        // when the server answers.
        index = int(rules.size());
        rules.push_back(rule);
        lastTriggered.push_back(Json());
    }
    // A write that fails keeps the form as typed, to be saved again.
    if (!writeRules(std::move(rules), std::move(lastTriggered), m_kept))
        co_return;
    // This clears m_editingIndex, which is why the message below uses the `editing` flag taken
    // earlier.
    _resetForm();
    refreshRules();
    showSnackBar(this, editing ? QStringLiteral("Rule updated.") : QStringLiteral("Rule saved."));

    // A copy on the server only where this installation has a push subscription (never on the
    // desktop); the identifier it gives becomes the rule's.
    const std::optional<QString> deviceUserId = m_ctx.app.pushSubscriptionId();
    if (!deviceUserId || deviceUserId->isEmpty())
        co_return;
    QPointer<NotificationAutomationPage> self(this);
    const auto id = co_await m_server->sendNotificationRuleToServer({*deviceUserId, rule});
    // The identifier is attached only if the same place still holds exactly the rule that was
    // sent. If it was edited, moved or deleted in the meantime, the answer is dropped, as it could
    // otherwise mark a different rule.
    if (!self || !id || size_t(index) >= m_rules.size() || !(m_rules[size_t(index)] == rule))
        co_return;
    std::vector<NotificationRule> withId = m_rules;
    withId[size_t(index)].ruleId = *id;
    if (writeRules(std::move(withId), m_lastTriggered, m_kept))
        refreshRules();
}

// A rule can outlive its battery. It then gets a placeholder that keeps the rule's code, so the
// card can be drawn and the rule opened in the form.
BatteryConfig NotificationAutomationPage::cardBattery(const NotificationRule& rule) const {
    for (const BatteryConfig& b : m_form->batteries())
        if (b.uniqueCode() == rule.batteryUniqueCode)
            return b;
    return BatteryConfig(QString(), rule.batteryUniqueCode, QStringLiteral("Unknown Battery"), false,
                         ConnectionMethod::directServer, QString(), false);
}

// Rebuilds the list from m_rules. Cards carry their index from the moment they are made, so this
// has to run after each change to the order or number of rules.
void NotificationAutomationPage::refreshRules() {
    const ThemeColors c = themeColorsFor(this);
    // The old cards go later: one of them may be the sender of the click that got us here.
    while (QLayoutItem* item = m_rulesLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until the event loop deletes it, the old card is still a child of m_rulesBox.
            // Without its name, _deleteRule() cannot find it in place of the new card with the
            // same index.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget and has to be
        // deleted here.
        delete item;
    }
    // Must be zero before addRuleCards(), which never lowers the count.
    m_shownCards = 0;
    if (m_rules.empty()) {
        auto* none = new QLabel(QStringLiteral("No rules saved."), m_rulesBox);
        none->setObjectName(QStringLiteral("noRulesText"));
        none->setAlignment(Qt::AlignCenter);
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        none->setStyleSheet(QStringLiteral("color: %1; padding: 16px;").arg(c.subtleText.name()));
        m_rulesLayout->addWidget(none);
    } else {
        // m_rulesToShow is kept across rebuilds, so a list the user has extended does not shrink
        // after an edit.
        addRuleCards(0, std::min(m_rules.size(), m_rulesToShow));
    }
    refreshMoreRules();
}

// Appends cards for the rules from `from` up to but not including `to`; the caller keeps `to`
// within the list.
void NotificationAutomationPage::addRuleCards(std::size_t from, std::size_t to) {
    for (size_t i = from; i < to; ++i) {
        const NotificationRule& r = m_rules[i];
        const RuleCardView view = alertparts::ruleCardView(r, alertparts::batteryName(cardBattery(r)));
        auto* card = new RuleCard(view, m_rulesBox);
        card->setObjectName(QStringLiteral("ruleCard_%1").arg(i));
        // A rebuild while the server is still deleting a rule must not make its card usable again.
        card->setEnabled(!(r.ruleId && m_deleting.contains(*r.ruleId)));
        const int index = int(i);
        connect(card, &RuleCard::activeToggled, this, [this, index](bool on) { _setRuleActive(index, on); });
        connect(card, &RuleCard::editClicked, this, [this, index] { _editRule(index); });
        connect(card, &RuleCard::deleteClicked, this, [this, index] { _deleteRule(index); });
        m_rulesLayout->addWidget(card);
        card->show();
    }
    m_shownCards = int(std::max(to, size_t(m_shownCards)));
}

// Adds the next cards below the existing ones instead of rebuilding, so the cards already drawn
// stay as they are. m_rulesToShow may exceed the number of rules, as it is capped where it is
// used.
void NotificationAutomationPage::showMoreRules() {
    const size_t from = size_t(m_shownCards);
    m_rulesToShow = from + rulePage;
    addRuleCards(from, std::min(m_rules.size(), m_rulesToShow));
    refreshMoreRules();
}

void NotificationAutomationPage::refreshMoreRules() {
    // The sizes are unsigned; taking the smaller one first gives 0 instead of a huge number when
    // there are fewer rules than cards shown.
    const size_t hidden = m_rules.size() - std::min(m_rules.size(), size_t(m_shownCards));
    m_moreRules->setVisible(hidden > 0);
    if (!hidden)
        return;
    m_moreRulesText->setText(QStringLiteral("Showing %1 of %2 rules.").arg(m_shownCards).arg(m_rules.size()));
    // The button promises no more than is left: with 12 rules hidden and a larger rulePage it says
    // "Show 12 more".
    m_moreRulesButton->setText(QStringLiteral("Show %1 more").arg(std::min(hidden, size_t(rulePage))));
}

void NotificationAutomationPage::refreshUnreadableNote() {
    const ThemeColors c = themeColorsFor(this);
    m_unreadableLine->setText(m_unreadableNote);
    m_unreadableLine->setVisible(!m_unreadableNote.isEmpty());
    m_unreadableLine->setStyleSheet(QStringLiteral("color: %1; padding: 4px 0;").arg(c.error.name()));
}

// The colours are written into the style sheets as fixed values, so they do not follow the theme
// by themselves. The list is rebuilt here for the same reason.
void NotificationAutomationPage::applyColours() {
    const ThemeColors c = themeColorsFor(this);
    m_banner->setStyleSheet(alertparts::bannerSheet(c));
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea#alertScroll, QWidget#alertContent { background: %1; }")
            .arg(c.background.name()));
    m_rulesHeading->setStyleSheet(QStringLiteral("color: %1; padding-top: 6px;").arg(c.text.name()));
    m_form->applyColours();
    refreshRules();
    refreshUnreadableNote();
}

void NotificationAutomationPage::changeEvent(QEvent* e) {
    // A theme switch arrives as a palette change. Before the banner exists there is nothing to
    // colour, and the base class gets the event in any case.
    if (e->type() == QEvent::PaletteChange && m_banner)
        applyColours();
    QWidget::changeEvent(e);
}

} // namespace ostreva

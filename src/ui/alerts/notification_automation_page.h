#pragma once

#include "core/alert_editor_rules.h"
#include "core/battery_config.h"
#include "core/notification_rule.h"
#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ostreva {

class RuleForm;
class RuleServerCopy;

// The alert rule editor: every stored rule with its switch, edit and delete buttons, a page of
// cards at a time, and the rule form (RuleForm) that creates a rule or updates the one being
// edited. The page keeps the stored list and writes it, loads a rule into the form, opens the
// sensor picker and the questions, and says what happened. Opened for one battery's code, to
// which the form is locked when that battery is saved.
class NotificationAutomationPage : public QWidget {
    Q_OBJECT
public:
    NotificationAutomationPage(UiContext& ctx, const QString& uniqueCode, QWidget* parent = nullptr);
    ~NotificationAutomationPage() override;

    // --- the screen's state, as the form and the list show it ---
    const std::vector<BatteryConfig>& batteries() const;
    const std::optional<BatteryConfig>& selectedBattery() const;
    const std::vector<NotificationRule>& rules() const { return m_rules; }
    // One per rule: the day the evaluator last fired it, as stored (null: never).
    const std::vector<Json>& lastTriggered() const { return m_lastTriggered; }
    // The stored elements that did not read as rules, kept in their places for every rewrite.
    const std::vector<alertrules::StoredRuleList::Kept>& keptElements() const { return m_kept; }
    std::optional<int> editingIndex() const { return m_editingIndex; }
    BatteryStateTrigger trigger() const;
    NotificationRecurrence recurrence() const;
    const QString& selectedSensor() const;

    // --- operations ---
    void _loadAvailableBatteries();
    void _loadSavedRules();
    // False when nothing could be written (the stored text could not be read and could not be
    // copied aside either, or the write failed); the user is told.
    bool _saveRulesToPrefs();
    void _resetForm();
    // Loads the rule at position i into the form for editing.
    void _editRule(int i);
    void _selectSensor(const QString& key);
    QCoro::Task<> _deleteRule(int i);
    QCoro::Task<> _setRuleActive(int i, bool on);
    // Saves the form as a new rule, or over the rule being edited.
    QCoro::Task<> _saveRule();
    // Opens the sensor picker over the screen and takes its choice.
    QCoro::Task<> _openSensorPicker();
    // Adds the next page of rule cards under those shown.
    void showMoreRules();
    // Rule cards are built a page at a time: a long stored list opens as quickly as a short one.
    static constexpr int rulePage = 50;
    int shownRuleCards() const { return m_shownCards; }
    RuleServerCopy& serverCopy() { return *m_server; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void refreshRules();
    void addRuleCards(std::size_t from, std::size_t to);
    void refreshMoreRules();
    void refreshUnreadableNote();
    // Stores the given list and, once it is stored, makes it the screen's. A write that fails
    // changes nothing here; the user reads why.
    bool writeRules(std::vector<NotificationRule> rules, std::vector<Json> lastTriggered,
                    std::vector<alertrules::StoredRuleList::Kept> kept);
    // Takes in a change someone else stored (the evaluator switching a rule off or marking the
    // day it fired), so that the screen shows it and never writes back what it replaced.
    void followStore();
    // Copies an unreadable stored text aside before the first write; false (the user is told)
    // when no copy could be made.
    bool keepUnreadableAside();
    void applyColours();
    BatteryConfig cardBattery(const NotificationRule& rule) const;

    UiContext& m_ctx;
    QString m_uniqueCode;
    std::unique_ptr<RuleServerCopy> m_server;

    std::vector<NotificationRule> m_rules;
    std::vector<Json> m_lastTriggered; // parallel to m_rules
    std::vector<alertrules::StoredRuleList::Kept> m_kept;
    // The stored text the screen shows (as last read or written).
    QString m_shownText;
    // The stored text when it was no readable list at all: never replaced without a copy.
    std::optional<QString> m_unreadableText;
    QString m_unreadableNote;
    std::optional<int> m_editingIndex;
    std::size_t m_rulesToShow = rulePage;
    int m_shownCards = 0;
    QSet<qint64> m_deleting; // rule ids whose server delete is in flight

    QLabel* m_banner;
    QScrollArea* m_scroll;
    RuleForm* m_form;
    QLabel* m_rulesHeading;
    QWidget* m_rulesBox;
    QVBoxLayout* m_rulesLayout;
    QLabel* m_unreadableLine;
    QWidget* m_moreRules;
    QLabel* m_moreRulesText;
    QPushButton* m_moreRulesButton;
};

} // namespace ostreva

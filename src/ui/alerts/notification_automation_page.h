#pragma once

#include "core/battery_config.h"
#include "core/notification_rule.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/ui_context.h"

#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ostreva {

class ChoiceTiles;
class RuleServerCopy;

// The alert rule editor: every stored rule with its switch, edit and delete buttons, and a form
// that creates a rule or updates the one being edited (battery, trigger, sensor from the sensor
// picker, threshold with its live range line, recurrence, message, e-mail). Opened for one
// battery's code, to which the form is locked when that battery is saved.
class NotificationAutomationPage : public QWidget {
    Q_OBJECT
public:
    NotificationAutomationPage(UiContext& ctx, const QString& uniqueCode, QWidget* parent = nullptr);
    ~NotificationAutomationPage() override;

    // --- the screen's state, as the form and the list show it ---
    const std::vector<BatteryConfig>& batteries() const { return m_batteries; }
    const std::optional<BatteryConfig>& selectedBattery() const { return m_selectedBattery; }
    const std::vector<NotificationRule>& rules() const { return m_rules; }
    std::optional<int> editingIndex() const { return m_editingIndex; }
    BatteryStateTrigger trigger() const { return m_trigger; }
    NotificationRecurrence recurrence() const { return m_recurrence; }
    const QString& selectedSensor() const { return m_selectedSensor; }

    // --- operations ---
    void _loadAvailableBatteries();
    void _loadSavedRules();
    void _saveRulesToPrefs();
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

protected:
    void changeEvent(QEvent* e) override;

private:
    QWidget* buildForm(QWidget* parent);
    void refreshForm();
    void refreshThresholdLine();
    void refreshRules();
    void applyColours();
    BatteryConfig cardBattery(const NotificationRule& rule) const;

    UiContext& m_ctx;
    QString m_uniqueCode;
    std::unique_ptr<RuleServerCopy> m_server;

    std::vector<BatteryConfig> m_batteries;
    std::optional<BatteryConfig> m_selectedBattery;
    BatteryStateTrigger m_trigger = BatteryStateTrigger::any;
    QString m_selectedSensor;
    NotificationRecurrence m_recurrence = NotificationRecurrence::always;
    bool m_sendEmail = false;
    std::vector<NotificationRule> m_rules;
    std::optional<int> m_editingIndex;

    QLabel* m_banner;
    QScrollArea* m_scroll;
    QFrame* m_formCard;
    CardFrame m_formFrame;
    QLabel* m_batteryLabel;
    QComboBox* m_batteryCombo;
    QLineEdit* m_batteryLocked;
    ChoiceTiles* m_triggerTiles;
    QPushButton* m_sensorBox;
    QLabel* m_sensorText;
    QLabel* m_sensorChevron;
    QLabel* m_explainName;
    QLabel* m_explainText;
    QLineEdit* m_threshold;
    QLabel* m_thresholdLine;
    ChoiceTiles* m_recurrenceTiles;
    QPlainTextEdit* m_message;
    QCheckBox* m_emailCheck;
    QLineEdit* m_email;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QLabel* m_rulesHeading;
    QWidget* m_rulesBox;
    QVBoxLayout* m_rulesLayout;
    QList<QLabel*> m_captions;
};

} // namespace ostreva

#pragma once

#include "core/battery_config.h"
#include "core/notification_rule.h"
#include "ui/widgets/card_frame.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ostreva {

class ChoiceTiles;

// The card of the alert editor that creates a rule or updates one: battery, trigger, sensor,
// threshold with its live range line, recurrence, message and e-mail. It holds the fields of one
// rule and checks them; the page that drives it loads a stored rule into it, decides what a save
// replaces, opens the sensor picker and keeps the list. Its colours follow the page's
// (applyColours), never a palette change of its own.
class RuleForm : public QFrame {
    Q_OBJECT
public:
    explicit RuleForm(QWidget* parent = nullptr);

    // The saved batteries the drop-down offers and the one chosen (none: the drop-down shows
    // until one is). Shown at the form's next refresh.
    void setBatteries(std::vector<BatteryConfig> batteries, std::optional<BatteryConfig> chosen);
    const std::vector<BatteryConfig>& batteries() const { return m_batteries; }
    const std::optional<BatteryConfig>& battery() const { return m_battery; }
    BatteryStateTrigger trigger() const { return m_trigger; }
    NotificationRecurrence recurrence() const { return m_recurrence; }
    const QString& sensor() const { return m_sensor; }

    void setSensor(const QString& key);
    // Fills the fields from a stored rule of `battery`; the form then updates a rule.
    void load(const NotificationRule& rule, const BatteryConfig& battery);
    // Empties the fields (the battery stays chosen); the form then creates a rule.
    void clear();
    // Whether a save updates a rule ("Update Rule", with "Cancel Editing") or creates one.
    void setEditing(bool editing);
    // The rule as the fields give it (no server identifier, switched on), or none with what is
    // missing or wrong in *problem; a wrong e-mail address takes the focus.
    std::optional<NotificationRule> checkedRule(QString* problem);
    void focusSensorBox();
    void applyColours();

signals:
    // "Save Rule" / "Update Rule", or Return in the threshold field.
    void saveRequested();
    // "Cancel Editing".
    void cancelRequested();
    // The sensor box: the page opens the picker and hands its choice to setSensor.
    void sensorPickRequested();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void refresh();
    void refreshThresholdLine();
    void refreshEmailLines();

    std::vector<BatteryConfig> m_batteries;
    std::optional<BatteryConfig> m_battery;
    BatteryStateTrigger m_trigger = BatteryStateTrigger::any;
    QString m_sensor;
    NotificationRecurrence m_recurrence = NotificationRecurrence::always;
    bool m_sendEmail = false;
    bool m_editing = false;

    CardFrame m_frame;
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
    QLabel* m_emailNote;
    QLineEdit* m_email;
    QLabel* m_emailError;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QList<QLabel*> m_captions;
};

} // namespace ostreva

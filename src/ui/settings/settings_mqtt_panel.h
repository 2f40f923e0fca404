#pragma once

#include "ui/settings/settings_panels.h"

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ostreva {

class SettingsSwitch;

// "MQTT": publishing the readings to the user's broker, with Home Assistant discovery. Written
// with "Save"; "Test connection" connects once and says what the broker answered.
class SettingsMqttPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsMqttPanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;
    QString subtitle() const override;

signals:
    // A save or a connection test has shown its outcome (for tests).
    void outcomeShown();

private:
    QCoro::Task<> save();
    QCoro::Task<> testConnection();
    void showOutcome(const QString& text, bool ok);

    SettingsSwitch* m_enabled;
    QLineEdit* m_host;
    QSpinBox* m_port;
    SettingsSwitch* m_tls;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QLineEdit* m_prefix;
    SettingsSwitch* m_discovery;
    QLineEdit* m_discoveryPrefix;
    QPushButton* m_save;
    QPushButton* m_test;
    QLabel* m_outcome;
    bool m_filled = false;
};

} // namespace ostreva

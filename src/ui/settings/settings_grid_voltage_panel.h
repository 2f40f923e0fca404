#pragma once

#include "ui/settings/settings_panels.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostreva {

// "Grid Voltage": the nominal grid voltage used to turn power into grid current.
class SettingsGridVoltagePanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsGridVoltagePanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;
    QString subtitle() const override;

private:
    QLabel* m_note;
    QLabel* m_label;
    QLineEdit* m_field;
    QPushButton* m_save;
};

} // namespace ostreva

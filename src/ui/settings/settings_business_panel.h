#pragma once

#include "ui/settings/settings_panels.h"

class QPushButton;

namespace ostreva {

// "Business": the business portal, the device import and forgetting the import login.
class SettingsBusinessPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsBusinessPanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;

private:
    QPushButton* m_portal;
    QPushButton* m_import;
    QPushButton* m_clear;
};

} // namespace ostreva

#pragma once

#include "ui/settings/settings_panels.h"

class QLabel;
class QPushButton;

namespace ostreva {

// "Wi-Fi Setup": the way to the screen that gives a new module the home Wi-Fi network.
class SettingsWifiPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsWifiPanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;

private:
    QLabel* m_note;
    QPushButton* m_open;
};

} // namespace ostreva

#pragma once

#include "ui/settings/settings_panels.h"

class QLabel;

namespace ostreva {

class SettingsSwitch;

// "Desktop": whether closing the window keeps the program running in the tray.
class SettingsDesktopPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsDesktopPanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;
    QString subtitle() const override;

    // Whether the desktop has a tray; tests set it.
    static bool trayAvailable();
    static inline int trayAvailableOverride = -1; // -1: ask the desktop

private:
    SettingsSwitch* m_traySwitch;
    QLabel* m_note;
};

} // namespace ostreva

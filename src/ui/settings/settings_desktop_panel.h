#pragma once

#include "ui/settings/settings_panels.h"

class QLabel;
class QString;

namespace ostreva {

class SettingsSwitch;

// "Desktop": whether closing the window keeps the program running in the tray, and whether the
// desktop session starts the program at login.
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
    SettingsSwitch* addSwitchRow(const QString& text, const QString& objectName);
    SettingsSwitch* m_traySwitch;
    SettingsSwitch* m_sessionSwitch;
    QLabel* m_note;
};

} // namespace ostreva

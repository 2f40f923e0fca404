#pragma once

#include "ui/settings/settings_panels.h"

class QLabel;
class QPushButton;

namespace ostreva {

// "Upgrade Firmware": reads the latest module firmware from the server and opens the upgrade
// screen with it. Its title opens the upgrade screen too; only the arrow expands the panel.
class SettingsUpgradePanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsUpgradePanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchHeader();
    QLabel* m_note;
    QPushButton* m_go;
    QWidget* m_header = nullptr;
};

} // namespace ostreva

#include "ui/settings/settings_desktop_panel.h"

#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "ui/settings/settings_card_parts.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace ostreva {

bool SettingsDesktopPanel::trayAvailable() {
    if (trayAvailableOverride >= 0)
        return trayAvailableOverride == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

SettingsDesktopPanel::SettingsDesktopPanel(SettingsPage& page, QWidget* parent) : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("desktopPanelBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Keep running in the tray when the window is closed"), this);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    m_traySwitch = new SettingsSwitch(this);
    m_traySwitch->setObjectName(QStringLiteral("keepInTraySwitch"));
    m_traySwitch->setAccessibleName(label->text());
    label->setBuddy(m_traySwitch);
    row->addWidget(m_traySwitch);
    col->addLayout(row);
    connect(m_traySwitch, &SettingsSwitch::clicked, this, [this](bool on) {
        const WriteResult stored = m_page.context().app.configStore().setKeepRunningInTray(on);
        m_page.redraw();
        if (!stored)
            settingsparts::showSaveFailure(&m_page, stored.reason);
    });

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("desktopPanelNote"));
    m_note->setWordWrap(true);
    col->addWidget(m_note);
}

QString SettingsDesktopPanel::subtitle() const {
    if (!trayAvailable())
        return QStringLiteral("No tray on this desktop");
    return m_page.context().app.configStore().keepRunningInTray() ? QStringLiteral("Runs on in the tray")
                                                                  : QStringLiteral("Closing the window quits");
}

void SettingsDesktopPanel::refresh() {
    const bool tray = trayAvailable();
    m_traySwitch->setEnabled(tray);
    m_traySwitch->setChecked(tray && m_page.context().app.configStore().keepRunningInTray());
    const ThemeColors c = themeColorsFor(this);
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_note->setText(tray ? QStringLiteral("Alerts keep coming while the window is closed. Quit from the tray "
                                          "icon's menu.")
                         : QStringLiteral("This desktop has no system tray: closing the window quits the "
                                          "program."));
}

} // namespace ostreva

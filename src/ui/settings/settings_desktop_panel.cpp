/*
 * Puts two switches and a note on the panel that decides whether the program outlives its window
 * and whether the desktop session starts it. A click writes the choice straight to its service and
 * then redraws the page. The redraw calls refresh(), which reads both values back, so the switches
 * show what the services report and not what was clicked. Whether a tray exists decides the first
 * switch, the note and the subtitle; the session switch does not depend on it.
 */
#include "ui/settings/settings_desktop_panel.h"

#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "ui/settings/settings_messages.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace ostreva {

// The override decides when it is 0 or more: 1 means a tray, 0 or any other such number means
// none. At -1 the desktop is asked anew on every call, so the answer can change while the program
// runs.
bool SettingsDesktopPanel::trayAvailable() {
    if (trayAvailableOverride >= 0)
        return trayAvailableOverride == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

SettingsDesktopPanel::SettingsDesktopPanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("desktopPanelBody"));
    // The layout has to be installed before the first addSwitchRow(), which fetches it through
    // layout() and casts it to QVBoxLayout.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    m_traySwitch = addSwitchRow(QStringLiteral("Keep running in the tray when the window is closed"),
                                QStringLiteral("keepInTraySwitch"));
    connect(m_traySwitch, &SettingsSwitch::clicked, this, [this](bool on) {
        // The redraw runs whether or not the write worked, and the failure message comes after it
        // with the reason taken from the result.
        const WriteResult stored = m_page.context().app.configStore().setKeepRunningInTray(on);
        m_page.redraw();
        if (!stored)
            settingsparts::showSaveFailure(&m_page, stored.reason);
    });

    // Started by the session, the program goes straight to the tray (shown where there is none).
    m_sessionSwitch = addSwitchRow(QStringLiteral("Start with the desktop session"),
                                   QStringLiteral("startWithSessionSwitch"));
    connect(m_sessionSwitch, &SettingsSwitch::clicked, this, [this](bool on) {
        const WriteResult stored = m_page.context().app.desktopSession().setStartWithSession(on);
        m_page.redraw();
        if (!stored)
            settingsparts::showSaveFailure(&m_page, stored.reason);
    });

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("desktopPanelNote"));
    m_note->setWordWrap(true);
    col->addWidget(m_note);
}

// Appends one row, so the order of the calls is the order on screen. The buddy link and the
// accessible name tie the text to the switch for assistive tools.
SettingsSwitch* SettingsDesktopPanel::addSwitchRow(const QString& text, const QString& objectName) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto* toggle = new SettingsSwitch(this);
    toggle->setObjectName(objectName);
    toggle->setAccessibleName(text);
    label->setBuddy(toggle);
    row->addWidget(toggle);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return toggle;
}

// A missing tray is reported before the stored choice is looked at, because that choice has no
// effect without one.
QString SettingsDesktopPanel::subtitle() const {
    if (!trayAvailable())
        return QStringLiteral("No tray on this desktop");
    return m_page.context().app.configStore().keepRunningInTray()
               ? QStringLiteral("Runs on in the tray")
               : QStringLiteral("Closing the window quits");
}

// Without a tray the first switch is shown off and disabled, while the stored choice is left alone
// and shows again once a tray is there.
void SettingsDesktopPanel::refresh() {
    const bool tray = trayAvailable();
    m_traySwitch->setEnabled(tray);
    m_traySwitch->setChecked(tray && m_page.context().app.configStore().keepRunningInTray());
    // What the autostart folder holds now: the desktop's own settings may have changed it.
    m_sessionSwitch->setChecked(m_page.context().app.desktopSession().startsWithSession());
    const ThemeColors c = themeColorsFor(this);
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_note->setText(tray ? QStringLiteral("Alerts keep coming while the window is closed. Quit from the tray "
                                          "icon's menu.")
                         : QStringLiteral("This desktop has no system tray: closing the window quits the "
                                          "program."));
}

} // namespace ostreva

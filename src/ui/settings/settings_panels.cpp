/*
 * Keeps the ordered table from which the settings page gets its panels. Each entry pairs what the
 * panel header shows with a function that creates the body, and may add a test for whether the
 * panel is drawn. The creators receive the page as an argument and capture nothing, so the table
 * holds no page state and a body exists only once its creator has been called.
 */
#include "ui/settings/settings_panels.h"

#include "ui/settings/settings_about_panel.h"
#include "ui/settings/settings_battery_panel.h"
#include "ui/settings/settings_business_panel.h"
#include "ui/settings/settings_desktop_panel.h"
#include "ui/settings/settings_grid_voltage_panel.h"
#include "ui/settings/settings_mqtt_panel.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_remote_check_panel.h"
#include "ui/settings/settings_summary_panel.h"
#include "ui/settings/settings_upgrade_panel.h"
#include "ui/settings/settings_wifi_panel.h"
#include "ui/widgets/icons.h"

namespace ostreva {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers to its entries.
const std::vector<SettingsPanelEntry>& settingsPanels() {
    // The order here is the order on the page. Only the summary panel has a visibility test: it
    // needs at least two eligible batteries, so with one battery Grid Voltage is the second panel
    // drawn and with two it is the third. An empty test must be checked before use, because
    // calling an empty std::function throws. The page also looks panels up by title, so titles
    // have to stay unique.
    static const std::vector<SettingsPanelEntry> panels{
        {QStringLiteral("Battery Configurations"),
         icons::batteryCharging,
         QColor(0x19, 0x76, 0xd2),
         [](SettingsPage& page) { return new SettingsBatteryPanel(page); },
         {}},
        {QStringLiteral("Summary Panel Setup"), icons::dashboard, QColor(0x60, 0x7d, 0x8b),
         [](SettingsPage& page) { return new SettingsSummaryPanel(page); },
         [](const SettingsPage& page) { return page.eligibleForOverviewCount() >= 2; }},
        {QStringLiteral("Grid Voltage"),
         icons::powerPlug,
         QColor(0xfb, 0x8c, 0x00),
         [](SettingsPage& page) { return new SettingsGridVoltagePanel(page); },
         {}},
        {QStringLiteral("Remote Upgrade Check"),
         icons::globe,
         QColor(0x43, 0xa0, 0x47),
         [](SettingsPage& page) { return new SettingsRemoteCheckPanel(page); },
         {}},
        {QStringLiteral("Wi-Fi Setup"),
         icons::wifi,
         QColor(0x00, 0x96, 0x88),
         [](SettingsPage& page) { return new SettingsWifiPanel(page); },
         {}},
        {QStringLiteral("Upgrade Firmware"),
         icons::systemUpdate,
         QColor(0x8e, 0x24, 0xaa),
         [](SettingsPage& page) { return new SettingsUpgradePanel(page); },
         {}},
        {QStringLiteral("Business"),
         icons::briefcase,
         QColor(0x79, 0x55, 0x48),
         [](SettingsPage& page) { return new SettingsBusinessPanel(page); },
         {}},
        {QStringLiteral("Desktop"),
         icons::desktopTray,
         QColor(0x5e, 0x35, 0xb1),
         [](SettingsPage& page) { return new SettingsDesktopPanel(page); },
         {}},
        {QStringLiteral("MQTT"),
         icons::globe,
         QColor(0xab, 0x47, 0xbc),
         [](SettingsPage& page) { return new SettingsMqttPanel(page); },
         {}},
        {QStringLiteral("About Us"),
         icons::info,
         QColor(0x60, 0x7d, 0x8b),
         [](SettingsPage& page) { return new SettingsAboutPanel(page); },
         {}},
    };
    return panels;
}

} // namespace ostreva

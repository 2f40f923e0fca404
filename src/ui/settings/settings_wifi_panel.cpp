/*
 * Shows a short instruction and a button that pushes the Wi-Fi setup route on the navigator. The
 * constructor builds the widgets and decides whether the button is shown; the colours and the icon
 * are applied only in refresh(), which therefore has to run before the first display and after a
 * theme change.
 */
#include "ui/settings/settings_wifi_panel.h"

#include "ui/settings/settings_page.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva {

SettingsWifiPanel::SettingsWifiPanel(SettingsPage& page, QWidget* parent) : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("wifiPanelBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_note = new QLabel(
        QStringLiteral("Connect your device to the 'ostreva_setup' Wi-Fi network before proceeding."), this);
    m_note->setObjectName(QStringLiteral("wifiPanelNote"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    col->addWidget(m_note);
    m_open = new QPushButton(QStringLiteral("Go to Wi-Fi Setup"), this);
    m_open->setObjectName(QStringLiteral("goToWifiSetupButton"));
    m_open->setCursor(Qt::PointingHandCursor);
    m_open->setMinimumHeight(38);
    // Hidden in a build without the Wi-Fi setup screen.
    m_open->setVisible(m_page.context().nav.hasRoute(route::wifi));
    col->addWidget(m_open, 0, Qt::AlignHCenter);
    connect(m_open, &QPushButton::clicked, this, [this] { m_page.context().nav.pushNamed(route::wifi); });
}

void SettingsWifiPanel::refresh() {
    const ThemeColors c = themeColorsFor(this);
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    // The icon is drawn in the button's text colour, so it has to be made again whenever the theme
    // changes.
    m_open->setIcon(icons::wifi(c.onPrimary));
    // The placeholders are filled by number, not by place in the text: %4, the text colour, is the
    // last argument although it appears second.
    m_open->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %4; border: none; border-radius: 8px;"
                       " padding: 8px 18px; font-weight: 600; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:focus { border: 2px solid %3; }")
            .arg(c.primary.name(), c.primaryHover.name(),
                 c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"), c.onPrimary.name()));
}

} // namespace ostreva

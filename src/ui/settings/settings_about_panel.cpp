#include "ui/settings/settings_about_panel.h"

#include "services/app_services.h"
#include "ui/settings/about_us_panel_content.h"
#include "ui/settings/settings_page.h"

#include <QVBoxLayout>

namespace ostreva {

SettingsAboutPanel::SettingsAboutPanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("aboutPanelBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_content = new AboutUsPanelContent(m_page.context().app.buildSettings().licenceUrl, this);
    col->addWidget(m_content);
}

void SettingsAboutPanel::refresh() {
    m_content->refreshTheme();
}

} // namespace ostreva

#pragma once

#include "ui/settings/settings_panels.h"

namespace ostreva {

class AboutUsPanelContent;

// "About Us": the about section at the end of the settings page.
class SettingsAboutPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsAboutPanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;
    AboutUsPanelContent* content() const { return m_content; }

private:
    AboutUsPanelContent* m_content;
};

} // namespace ostreva

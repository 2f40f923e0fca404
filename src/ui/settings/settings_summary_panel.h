#pragma once

#include "ui/settings/settings_panels.h"

class QFrame;
class QVBoxLayout;
class QLabel;

namespace ostreva {

class SettingsSwitch;

// "Summary Panel Setup": whether the home screen opens with the System Overview, and which
// batteries it combines.
class SettingsSummaryPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsSummaryPanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;

private:
    SettingsSwitch* m_openSwitch;
    QFrame* m_divider;
    QLabel* m_heading;
    QWidget* m_rows;
    QVBoxLayout* m_rowLayout;
};

} // namespace ostreva

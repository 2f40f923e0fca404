#pragma once

#include "ui/settings/settings_panels.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace ostreva {

class BusySpinner;

// "Remote Upgrade Check": compares the computer's public address with the one from which the
// home battery's module last reported; when they match, a remote upgrade can reach the module.
class SettingsRemoteCheckPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsRemoteCheckPanel(SettingsPage& page, QWidget* parent = nullptr);
    void refresh() override;

private:
    QWidget* m_chooser;
    QComboBox* m_homeList;
    QLabel* m_note;
    QLabel* m_homeLine;
    QFrame* m_divider;
    QFrame* m_chooserDivider;
    QLabel* m_publicCaption;
    QLabel* m_publicValue;
    QLabel* m_moduleCaption;
    QLabel* m_moduleValue;
    QLabel* m_result;
    QPushButton* m_check;
    BusySpinner* m_spinner;
};

} // namespace ostreva

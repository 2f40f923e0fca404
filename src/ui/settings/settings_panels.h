#pragma once

#include "ui/widgets/expandable_panel.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace ostreva {

class SettingsPage;

// The body of one settings panel. It reads and changes the page's state through the page and
// is told to show that state again after every change of the page.
class SettingsPanelBody : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanelBody(SettingsPage& page, QWidget* parent = nullptr)
        : QWidget(parent), m_page(page) {}
    // Show the page's current state.
    virtual void refresh() {}
    // The line under the panel title, or empty.
    virtual QString subtitle() const { return {}; }

protected:
    SettingsPage& m_page;
};

// One panel of the settings page. Adding a panel is adding one entry to settingsPanels().
struct SettingsPanelEntry {
    QString title;
    ExpandablePanel::IconFactory icon;
    QColor iconColor;
    std::function<SettingsPanelBody*(SettingsPage&)> create;
    // Whether the panel is drawn at the moment; empty means always.
    std::function<bool(const SettingsPage&)> visible;
};

// The panels of the settings page, top to bottom.
const std::vector<SettingsPanelEntry>& settingsPanels();

} // namespace ostreva

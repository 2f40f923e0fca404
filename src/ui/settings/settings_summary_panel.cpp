/*
 * Edits two settings kept by the page: a startup switch and the set of batteries combined in the
 * overview. The constructor builds only the fixed parts; refresh() reads the page's current values
 * and rebuilds the battery rows from nothing, so it must run before any row appears and again
 * after the configurations change. User clicks go straight to the page's setters, and the panel
 * keeps no copy of either setting.
 */
#include "ui/settings/settings_summary_panel.h"

#include "core/settings_rules.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ostreva {

SettingsSummaryPanel::SettingsSummaryPanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("summaryPanelBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* switchRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Open Overview on Startup"), this);
    switchRow->addWidget(label, 1);
    m_openSwitch = new SettingsSwitch(this);
    m_openSwitch->setObjectName(QStringLiteral("openOverviewSwitch"));
    m_openSwitch->setAccessibleName(QStringLiteral("Open Overview on Startup"));
    label->setBuddy(m_openSwitch);
    switchRow->addWidget(m_openSwitch);
    col->addLayout(switchRow);
    connect(m_openSwitch, &SettingsSwitch::clicked, this,
            [this](bool on) { m_page._setOpenOverviewOnStartup(on); });

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFixedHeight(1);
    col->addWidget(m_divider);
    m_heading = new QLabel(QStringLiteral("Select batteries to combine in the summary overview:"), this);
    m_heading->setWordWrap(true);
    QFont f = m_heading->font();
    f.setWeight(QFont::DemiBold);
    m_heading->setFont(f);
    col->addWidget(m_heading);
    m_rows = new QWidget(this);
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(2);
    col->addWidget(m_rows);
}

void SettingsSummaryPanel::refresh() {
    const ThemeColors c = themeColorsFor(this);
    m_divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(c.divider.name()));
    m_openSwitch->setChecked(m_page.openOverviewOnStartup());

    // takeAt() hands over the layout item but leaves its widget alive under m_rows, so both need
    // removing. The widget is hidden at once and deleted later, because a refresh started by a
    // check box's own click would otherwise destroy the box during its signal.
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& configs = m_page.configs();
    for (size_t i = 0; i < configs.size(); ++i) {
        const BatteryConfig& config = configs[i];
        if (!settingsrules::isEligibleForOverview(config))
            continue;
        // The number is the position in the full list, not among the rows shown: if the first
        // configuration is not eligible, the first row reads "Battery 2".
        QString title = QStringLiteral("Battery ") + QString::number(i + 1);
        if (!config.batteryId().isEmpty())
            title += QStringLiteral(": ") + config.batteryId();
        auto* box = new QCheckBox(title, m_rows);
        box->setObjectName(QStringLiteral("summaryCheck_") + config.id());
        box->setChecked(m_page.summarySelection().contains(config.id()));
        // The id is copied for the lambda, since config refers into the page's list and may not
        // outlive this call. QCheckBox emits clicked for the user's action but not for
        // setChecked(), so filling in the rows writes nothing back.
        const QString id = config.id();
        connect(box, &QCheckBox::clicked, this, [this, id](bool on) { m_page._setSummarySelected(id, on); });
        m_rowLayout->addWidget(box);
    }
}

} // namespace ostreva

#pragma once

#include "core/battery_config.h"
#include "core/json.h"
#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ostreva {

class CodeValidation;
enum class CodeVerdict;
class ExpandablePanel;
class SettingsBusinessFlow;
class SettingsPanelBody;
class SettingsScrollArrows;
class SettingsSwitch;
class TitleBar;

// The settings screen, route "/settings": the only place where battery configurations and the
// global settings are written. A vertical page of expandable panels (settingsPanels()), of
// which at most one is open.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(UiContext& ctx, QWidget* parent = nullptr);
    ~SettingsPage() override;

    UiContext& context() const { return m_ctx; }

    // --- state the panels show ---
    const std::vector<BatteryConfig>& configs() const { return m_configs; }
    const QString& editingConfigId() const { return m_editingConfigId; }
    bool isEditMode() const { return !m_editingConfigId.isEmpty(); }
    std::optional<int> expandedPanelIndex() const { return m_expandedPanelIndex; }
    const QString& homeBatteryId() const { return m_homeBatteryId; }
    bool openOverviewOnStartup() const { return m_openOverviewOnStartup; }
    const QStringList& summarySelection() const { return m_summarySelection; }
    const QString& gridVoltageText() const { return m_gridVoltageText; }
    const QString& savedGridVoltage() const { return m_savedGridVoltage; }
    int eligibleForOverviewCount() const;
    // "Showing the first 20 of … stored batteries." while stored configurations follow the
    // ones shown; empty otherwise.
    QString beyondLimitText() const;
    bool isLoaded() const { return m_loaded; }
    // The panels of the last drawing, in order.
    const std::vector<ExpandablePanel*>& shownPanels() const { return m_shownPanels; }
    ExpandablePanel* panelByTitle(const QString& title) const;

    // The request behind code validation (tests shorten its deadline).
    CodeValidation& codeValidation() const { return *m_validation; }
    // How long a card waits for a validation answer.
    std::chrono::milliseconds cardValidateLimit{10000};

    // --- operations ---
    QCoro::Task<> _loadSettings();
    QCoro::Task<> _saveSettings();
    QCoro::Task<> _onConfigChanged(BatteryConfig config);
    QCoro::Task<> _onDeleteConfig(QString id);
    void _saveGridVoltage();
    int _findPanelIndexByTitle(const std::vector<ExpandablePanel*>& panels) const;
    // The server's verdict on `code` for the configuration `id`; valid exactly when the code
    // is valid. An id that is not in the list is never asked about (no answer).
    QCoro::Task<CodeVerdict> _onValidateCode(QString id, QString code);
    QCoro::Task<> _syncWithQuillarIfAvailable();
    void _applyQuillarSelectionFromUrl();
    // The business import, its login and the portal ("Business" panel).
    SettingsBusinessFlow& businessFlow() const { return *m_business; }
    // Takes a list received from the business account with the selection and home battery that
    // follow it; an import also ends edit mode and redraws.
    void _replaceConfigs(std::vector<BatteryConfig> configs, QStringList selection, QString homeBatteryId,
                         bool fromImport);

    // The scroll arrows over the page.
    bool _shouldShowBatteryScrollArrows() const;
    SettingsScrollArrows& scrollArrows() const { return *m_arrows; }

    // "Add Battery", "Done", and a card dropped from position `from` before position `to`.
    QCoro::Task<> _addBattery();
    void _done();
    QCoro::Task<> _reorder(int from, int to);
    // A panel header was tapped; `isExpanded` is the state the tap asks for.
    void _onPanelHeaderTapped(int panelIndex, bool isExpanded);
    void _setOpenOverviewOnStartup(bool on);
    void _setSummarySelected(const QString& id, bool selected);
    void _setGridVoltageText(const QString& text);
    // A battery picked as the home battery of the remote upgrade check.
    void _setHomeBatteryId(const QString& id);

    // Shows the current state in every panel.
    void redraw();

signals:
    // Loading has finished and the page shows the stored settings.
    void loaded();

private:
    QCoro::Task<> _init();
    // The body of _saveSettings: false when a write failed, which the user has been told.
    bool writeSettings();
    void _animatePageToTop();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void refreshTitleBar();

    UiContext& m_ctx;
    std::unique_ptr<CodeValidation> m_validation;
    SettingsBusinessFlow* m_business = nullptr;
    SettingsScrollArrows* m_arrows = nullptr;
    TitleBar* m_titleBar = nullptr;
    SettingsSwitch* m_darkSwitch = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    std::vector<std::pair<ExpandablePanel*, SettingsPanelBody*>> m_panels; // one per table entry
    std::vector<ExpandablePanel*> m_shownPanels;

    std::vector<BatteryConfig> m_configs;
    QString m_homeBatteryId;
    bool m_openOverviewOnStartup = false;
    QStringList m_summarySelection;
    QString m_gridVoltageText;
    QString m_savedGridVoltage;
    std::optional<int> m_expandedPanelIndex;
    QString m_editingConfigId;
    bool m_loaded = false;
    // The stored configurations text when it could not be decoded; kept in a file of its own
    // before the first save replaces it.
    QString m_unreadableConfigs;
    // The stored configurations after the first 20, not shown: every save keeps them, unchanged,
    // after the ones shown.
    Json m_configsBeyondLimit = Json::array();
};

} // namespace ostreva

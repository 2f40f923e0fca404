#pragma once

#include "services/business_import.h"
#include "services/quillar_bridge_stub.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace ostreva {

class SettingsPage;

// The business side of the settings screen: the device import from the business control panel
// with its remembered login, forgetting that login, the portal, and the selection the control
// panel hands over. Lives as long as its page; a step that finishes after the page has closed
// changes nothing.
class SettingsBusinessFlow : public QObject {
    Q_OBJECT
public:
    explicit SettingsBusinessFlow(SettingsPage& page);

    // "Import Devices".
    QCoro::Task<> _importDevicesFromQuillar();
    // The login dialog; nothing when it was cancelled.
    QCoro::Task<std::optional<QuillarImportLogin>> _showQuillarImportLoginDialog(QString username);
    // "Clear Import Login".
    QCoro::Task<> _clearBusinessLoginLocally();
    // "Open Business Portal": the portal on top of the settings screen.
    void _navigateToBusiness();
    // Whether this build has the portal screen.
    bool canOpenBusinessPortal() const;

    // Applies a selection handed over by the control panel; awaited at the end of loading.
    QCoro::Task<> _syncWithQuillarIfAvailable();
    void _applyQuillarSelectionFromUrl();
    bool selectionFromUrlHandled() const { return m_selectionFromUrlHandled; }

    // Where the handed-over selection comes from (tests give one).
    std::function<QCoro::Task<std::vector<QuillarSelectionItem>>()> selectionSource = loadQuillarSelection;

signals:
    // An import has ended, whatever its outcome (for tests).
    void importFinished();

private:
    QCoro::Task<> runImport();
    void show(const QString& text);

    SettingsPage& m_page;
    bool m_selectionFromUrlHandled = false;
    bool m_importRunning = false;
    // Said together with the import's last message: the password could not be remembered.
    QString m_notice;
};

} // namespace ostreva

#include "ui/settings/settings_business_flow.h"

#include "core/import_merge.h"
#include "core/log.h"
#include "services/app_services.h"
#include "ui/settings/business_login_dialog.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"

#include <QPointer>
#include <QTimer>

#include <exception>

namespace ostreva {

namespace {

void logLine(const QString& line) {
    qCInfo(lcSettings).noquote() << line;
}

const QString kNotRemembered =
    QStringLiteral("The password could not be remembered: no keyring is available on this computer.");

} // namespace

// As a child of the page the flow is deleted along with it, so a `self` that is still set after a
// wait also means that m_page can be used.
SettingsBusinessFlow::SettingsBusinessFlow(SettingsPage& page) : QObject(&page), m_page(page) {
    setObjectName(QStringLiteral("settingsBusinessFlow"));
}

void SettingsBusinessFlow::show(const QString& text) {
    showSnackBar(&m_page, m_notice.isEmpty() ? text : text + QLatin1Char('\n') + m_notice);
}

QCoro::Task<> SettingsBusinessFlow::_importDevicesFromQuillar() {
    // One import at a time: a second press while one runs would open a second login dialog.
    if (m_importRunning)
        co_return;
    m_importRunning = true;
    QPointer<SettingsBusinessFlow> self(this);
    // runImport() has many early exits; they all return to this point, so the flag, the notice and
    // the signal are handled once for all outcomes, cancelling included.
    co_await runImport();
    if (!self)
        co_return;
    m_importRunning = false;
    m_notice.clear();
    emit importFinished();
}

QCoro::Task<> SettingsBusinessFlow::runImport() {
    QPointer<SettingsBusinessFlow> self(this);
    BusinessImport& service = m_page.context().app.businessImport();

    const RememberedLogin remembered = co_await service.loadRememberedLogin();
    if (!self)
        co_return;
    QString username = remembered.username;
    QString password = remembered.password;
    // A login typed in the dialog with "Remember me (7 days)" ticked is remembered only once
    // the import has worked: a mistyped password must not be reused for a week.
    bool rememberAfterImport = false;
    if (username.isEmpty() || password.isEmpty() || !remembered.current) {
        const std::optional<QuillarImportLogin> answer = co_await _showQuillarImportLoginDialog(username);
        if (!self || !answer)
            co_return;
        username = answer->username;
        password = answer->password;
        rememberAfterImport = answer->remember;
        co_await service.loginConfirmed();
        if (!self)
            co_return;
    }

    const ImportReply reply = co_await service.requestDevices(username, password, this);
    if (!self)
        co_return;
    if (reply.kind == ImportReply::Kind::message) {
        show(reply.message);
        co_return;
    }
    if (reply.kind == ImportReply::Kind::nothing)
        co_return;
    // reply.devices holds only codes that can be device codes; the others are named at the end.

    const std::vector<BatteryConfig> dropped = importmerge::toDrop(m_page.configs(), reply.devices);
    if (!dropped.empty()) {
        const bool proceed = co_await Dialogs::confirm(
            &m_page, QStringLiteral("Replace devices with Control Panel selection?"),
            importmerge::replaceQuestion(dropped), QStringLiteral("Proceed"), QStringLiteral("Cancel"));
        if (!self || !proceed)
            co_return;
    }

    const std::vector<BatteryConfig> old = m_page.configs();
    importmerge::MergeResult merged = importmerge::merge(old, reply.devices, &BatteryConfig::newId);
    if (merged.configs.empty())
        co_return;
    if (merged.leftOut > 0)
        logLine(QStringLiteral("Business import: ") + QString::number(merged.leftOut) +
                QStringLiteral(" devices left out, the list is full."));
    const QStringList selection = importmerge::carrySelection(old, m_page.summarySelection(), merged.configs);
    const QString home = importmerge::homeBatteryAfter(merged.configs, m_page.homeBatteryId());
    m_page._replaceConfigs(std::move(merged.configs), selection, home, true);
    co_await m_page._saveSettings();
    if (!self)
        co_return;
    if (rememberAfterImport) {
        const bool kept = co_await service.rememberLogin(username, password);
        if (!self)
            co_return;
        if (!kept)
            m_notice = kNotRemembered;
    }
    show(importmerge::importedText(QStringLiteral("Business devices imported successfully."), merged.leftOut,
                                   reply.refused));
}

QCoro::Task<std::optional<QuillarImportLogin>>
SettingsBusinessFlow::_showQuillarImportLoginDialog(QString username) {
    auto* dialog = new BusinessLoginDialog(username, &m_page);
    std::optional<QuillarImportLogin> answer;
    connect(dialog, &QDialog::accepted, dialog, [dialog, &answer] { answer = dialog->login(); });
    const int result = co_await Dialogs::run(dialog);
    if (result != QDialog::Accepted || !answer)
        co_return std::nullopt;
    co_return answer;
}

QCoro::Task<> SettingsBusinessFlow::_clearBusinessLoginLocally() {
    QPointer<SettingsBusinessFlow> self(this);
    co_await m_page.context().app.businessImport().clearAllLogins();
    if (!self)
        co_return;
    showSnackBar(&m_page, QStringLiteral("Import login cleared on this device."));
}

bool SettingsBusinessFlow::canOpenBusinessPortal() const {
    return m_page.context().nav.hasRoute(route::businessPortal);
}

// Does nothing if the route is not registered or the page is not showing, so a late call cannot
// push the portal over another screen.
void SettingsBusinessFlow::_navigateToBusiness() {
    if (!canOpenBusinessPortal() || !m_page.isVisible())
        return;
    m_page.context().nav.pushNamed(route::businessPortal);
}

QCoro::Task<> SettingsBusinessFlow::_syncWithQuillarIfAvailable() {
    QPointer<SettingsBusinessFlow> self(this);
    try {
        const std::vector<QuillarSelectionItem> items = co_await selectionSource();
        if (!self)
            co_return;
        if (items.empty()) {
            logLine(QStringLiteral("SettingsPage: no Control Panel selection found to sync."));
            co_return;
        }
        logLine(QStringLiteral("SettingsPage: syncing ") + QString::number(items.size()) +
                QStringLiteral(" devices from Control Panel localStorage."));
        const SelectionMap selection = importmerge::selectionMap(items);
        if (selection.empty()) {
            logLine(QStringLiteral("SettingsPage: quillar selection had no valid unique codes."));
            co_return;
        }
        m_page._replaceConfigs(
            importmerge::applySelection(m_page.configs(), selection, &BatteryConfig::newId),
            m_page.summarySelection(), m_page.homeBatteryId(), false);
        const std::vector<BatteryConfig> stale = importmerge::staleFor(m_page.configs(), selection);
        if (!stale.empty() && m_page.isVisible()) {
            const auto [title, text] = importmerge::staleQuestion(stale);
            const bool proceed = co_await Dialogs::confirm(&m_page, title, text, QStringLiteral("Proceed"),
                                                           QStringLiteral("Cancel"));
            if (!self)
                co_return;
            if (proceed) {
                m_page._replaceConfigs(importmerge::withoutCodesOf(m_page.configs(), stale),
                                       m_page.summarySelection(), m_page.homeBatteryId(), false);
                logLine(QStringLiteral("SettingsPage: removed ") +
                        QString::number(importmerge::distinctCodes(stale)) +
                        QStringLiteral(" batteries that are no longer in quillar selection."));
            } else {
                logLine(QStringLiteral(
                    "SettingsPage: user cancelled removal of batteries not in quillar selection."));
            }
        }
        co_await m_page._saveSettings();
        if (!self)
            co_return;
        QTimer::singleShot(0, this, [this] {
            showSnackBar(&m_page, QStringLiteral("Devices synced from Business (quillar)."));
        });
    } catch (const std::exception& e) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("SettingsPage: error during _syncWithQuillarIfAvailable: ") +
                   QString::fromUtf8(e.what());
    }
}

void SettingsBusinessFlow::_applyQuillarSelectionFromUrl() {
    if (m_selectionFromUrlHandled) {
        logLine(QStringLiteral("SettingsPage _applyQuillarSelectionFromUrl: already handled, skipping."));
        return;
    }
    // Set on the first call and not reset here, so each further call on the same flow only logs
    // that it was skipped.
    m_selectionFromUrlHandled = true;
    logLine(QStringLiteral("SettingsPage _applyQuillarSelectionFromUrl: not web, skipping for now."));
}

} // namespace ostreva

/*
 * Looks up addresses and firmware over the network for the settings screen and keeps the results
 * for its panels. Each operation is a coroutine that sets a state, redraws the page, waits for
 * NetworkCheck and redraws with the answer. The remote check runs the public address lookup first
 * and then the module lookup, and builds its verdict from both. The object is a child of the page
 * and can vanish during a wait, so a QPointer is checked after every co_await.
 */
#include "ui/settings/settings_network_checks.h"

#include "core/log.h"
#include "core/network_check_rules.h"
#include "services/app_services.h"
#include "services/network_check.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"

#include <QPointer>

#include <algorithm>

namespace ostreva {

// Searches the direct children only, so the page's child list is the sole record of the instance.
// A new one gets the page as parent, which also deletes it.
SettingsNetworkChecks& SettingsNetworkChecks::of(SettingsPage& page) {
    if (auto* existing = page.findChild<SettingsNetworkChecks*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new SettingsNetworkChecks(page);
}

SettingsNetworkChecks::SettingsNetworkChecks(SettingsPage& page)
    : QObject(&page), m_page(page), m_network(page.context().app.makeNetworkCheck()) {}

// Defined here because the unique_ptr needs the complete NetworkCheck type to delete it, and the
// header only declares that type.
SettingsNetworkChecks::~SettingsNetworkChecks() = default;

QCoro::Task<> SettingsNetworkChecks::_fetchPublicIP() {
    qCInfo(lcSettings).noquote() << "SettingsPage _fetchPublicIP called.";
    // Two panels can ask for this lookup, so a call made during a running one returns without
    // starting another.
    if (m_fetchingPublicAddress) {
        qCInfo(lcSettings).noquote() << "SettingsPage _fetchPublicIP: Already fetching, returning.";
        co_return;
    }
    QPointer<SettingsNetworkChecks> self(this);
    m_fetchingPublicAddress = true;
    m_page.redraw();
    const netcheck::PublicAddress result = co_await m_network->publicAddress(this);
    if (!self)
        co_return;
    m_publicAddress = result.text;
    m_publicAddressIsAddress = result.isAddress;
    qCInfo(lcSettings).noquote() << "SettingsPage _fetchPublicIP: redraw requested.";
    m_fetchingPublicAddress = false;
    m_page.redraw();
}

// Does nothing, and emits no checkFinished(), while a check is running or when no home battery is
// chosen.
QCoro::Task<> SettingsNetworkChecks::_checkNatStatus() {
    if (m_checking || m_page.homeBatteryId().isEmpty())
        co_return;
    QPointer<SettingsNetworkChecks> self(this);
    m_checking = true;
    m_checkResult.clear();
    m_page.redraw();

    co_await _fetchPublicIP();
    if (!self)
        co_return;
    m_moduleAddress.clear();

    const auto& configs = m_page.configs();
    QString code;
    if (!configs.empty()) {
        // Falls back to the first battery if the home ID is not in the list. The code is copied
        // out, so nothing refers to the list across the next co_await, during which it may change.
        auto home = std::find_if(configs.begin(), configs.end(),
                                 [this](const BatteryConfig& c) { return c.id() == m_page.homeBatteryId(); });
        const BatteryConfig& chosen = home != configs.end() ? *home : configs.front();
        code = chosen.uniqueCode().trimmed();
    }
    // Without a code the module lookup is skipped, and the verdict is formed with an empty module
    // address.
    if (!code.isEmpty()) {
        const QString address = co_await m_network->moduleAddress(code, this);
        if (!self)
            co_return;
        m_moduleAddress = address;
    }
    m_checkResult = netcheck::natVerdict(m_publicAddress, m_moduleAddress);
    m_checking = false;
    m_page.redraw();
    emit checkFinished();
}

QCoro::Task<> SettingsNetworkChecks::_navigateToUpgradePage() {
    qCInfo(lcSettings).noquote() << "SettingsPage Navigating to UpgradePage.";
    QPointer<SettingsNetworkChecks> self(this);
    const NetworkCheck::Manifest manifest = co_await m_network->latestFirmware(this);
    if (!self)
        co_return;
    using Kind = NetworkCheck::Manifest::Kind;
    // An abandoned request ends without navigationFinished(); the other outcomes reach the signal
    // at the end. A malformed manifest shows no message here.
    switch (manifest.kind) {
    case Kind::abandoned:
        co_return;
    case Kind::unreachable:
        showSnackBar(&m_page, QStringLiteral("Cannot reach OTA server"));
        break;
    case Kind::badStatus:
        showSnackBar(&m_page, QStringLiteral("Error ") + QString::number(manifest.status) +
                                  QStringLiteral(" fetching manifest"));
        break;
    case Kind::malformed:
        break;
    case Kind::ok: {
        RouteArgs args;
        // Only an address is offered as the module's address; an error text is not one.
        if (m_publicAddressIsAddress)
            args.upgrade.deviceIp = m_publicAddress;
        args.upgrade.firmwareVersion = manifest.release.version;
        args.upgrade.firmwareFile = manifest.release.file;
        args.upgrade.lockedToBattery = false;
        Navigator& nav = m_page.context().nav;
        // The push is made only if the navigator knows the upgrade route.
        if (nav.hasRoute(route::upgrade))
            nav.pushNamed(route::upgrade, args);
        break;
    }
    }
    emit navigationFinished();
}

} // namespace ostreva

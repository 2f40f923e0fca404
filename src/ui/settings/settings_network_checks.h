#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace ostreva {

class NetworkCheck;
class SettingsPage;

// The settings screen's state and operations around reaching a module over the internet: the
// public address lookup, the remote upgrade check and the way into the upgrade screen. One per
// settings screen, a child of it, shared by the "Remote Upgrade Check" and "Upgrade Firmware"
// panels; every change redraws the screen.
class SettingsNetworkChecks : public QObject {
    Q_OBJECT
public:
    // The one instance of the screen, made on first use.
    static SettingsNetworkChecks& of(SettingsPage& page);
    ~SettingsNetworkChecks() override;

    const QString& publicAddressText() const { return m_publicAddress; }
    bool isFetchingPublicAddress() const { return m_fetchingPublicAddress; }
    const QString& moduleAddressText() const { return m_moduleAddress; }
    const QString& checkResultText() const { return m_checkResult; }
    bool isChecking() const { return m_checking; }
    NetworkCheck& networkCheck() const { return *m_network; }

    QCoro::Task<> _fetchPublicIP();
    QCoro::Task<> _checkNatStatus();
    QCoro::Task<> _navigateToUpgradePage();

signals:
    void checkFinished();
    // The upgrade entry ended: the screen was opened, or a message or nothing was shown.
    void navigationFinished();

private:
    explicit SettingsNetworkChecks(SettingsPage& page);

    SettingsPage& m_page;
    std::unique_ptr<NetworkCheck> m_network;
    QString m_publicAddress;
    // The public address text holds an address (not "Unavailable" or an error text).
    bool m_publicAddressIsAddress = false;
    bool m_fetchingPublicAddress = false;
    QString m_moduleAddress;
    QString m_checkResult;
    bool m_checking = false;
};

} // namespace ostreva

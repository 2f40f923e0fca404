#pragma once

#include "core/upgrade_rules.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace ostreva {

class FirmwareUploader;
class NetworkCheck;
enum class UpgradePhase;

// Installs a new firmware image on a battery's module: asks the server for the module's LAN and
// public addresses, lets the user reach it locally or through a forwarded port, and shows the
// upload's progress and its result. Opened by the detail screen and the settings screen.
class UpgradePage : public QWidget {
    Q_OBJECT
public:
    UpgradePage(UiContext& ctx, UpgradeRequest request, QWidget* parent = nullptr);
    ~UpgradePage() override;

    // --- state ---
    const UpgradeRequest& request() const { return m_request; }
    const QString& localIp() const { return m_localIp; }
    const QString& ipAddress() const { return m_ipAddress; }
    const QList<QPair<QString, QString>>& configs() const { return m_configs; }
    const std::optional<QString>& selectedCode() const { return m_selectedCode; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    double progress() const { return m_progress; }
    const QString& status() const { return m_status; }
    UpgradeMode mode() const { return m_mode; }
    QString addressText() const;
    // The last transient message shown.
    const QString& lastMessage() const { return m_lastMessage; }

    // The services behind the screen (tests shorten their limits).
    FirmwareUploader& uploader() const { return *m_uploader; }
    NetworkCheck& networkCheck() const { return *m_network; }
    int snackMs = 8000;

    // --- operations ---
    QCoro::Task<> _loadConfigs();
    QCoro::Task<> _fetchDeviceIps(QString code);
    QString _pickIp(UpgradeMode mode) const;
    void _snack(const QString& text);
    QCoro::Task<> _startUpgrade(QString host, quint16 port);
    // A radio button, a battery picked in the list, the green button.
    void _setMode(UpgradeMode mode);
    void _selectBattery(const QString& code);
    void _onStartPressed();

signals:
    void configsLoaded();
    void deviceIpsFetched();
    void upgradeFinished();

protected:
    void changeEvent(QEvent* e) override;

private:
    QCoro::Task<> _init();
    void buildBody(QWidget* content);
    void redraw();
    void refreshColors();
    void onPhase(UpgradePhase phase);

    UiContext& m_ctx;
    const UpgradeRequest m_request;
    std::unique_ptr<FirmwareUploader> m_uploader;
    std::unique_ptr<NetworkCheck> m_network;

    QString m_localIp;
    QString m_ipAddress;
    QList<QPair<QString, QString>> m_configs;
    std::optional<QString> m_selectedCode;
    bool m_loading = true;
    bool m_busy = false;
    double m_progress = 0;
    QString m_status = QStringLiteral("idle");
    UpgradeMode m_mode = UpgradeMode::local;
    QString m_lastMessage;
    // Address lookups may overlap when the user picks batteries quickly: only the newest applies.
    quint64 m_lookupsStarted = 0;

    QStackedWidget* m_battery = nullptr;
    QFrame* m_divider = nullptr;
    QLabel* m_lockedCode = nullptr;
    QComboBox* m_batteryList = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_localIpLabel = nullptr;
    QLabel* m_publicIpLabel = nullptr;
    QLabel* m_noIpsLabel = nullptr;
    QRadioButton* m_localRadio = nullptr;
    QRadioButton* m_remoteRadio = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_remoteNote = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_warning = nullptr;
    QWidget* m_progressBox = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QPushButton* m_start = nullptr;
    QList<QLabel*> m_subtle;
};

} // namespace ostreva

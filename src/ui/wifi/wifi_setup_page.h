#pragma once

#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace ostreva {

class BusySpinner;
class WifiProvisioner;

// Gives a new or reset module, which opens its own access point "ostreva_setup", the home Wi-Fi
// network. Watches whether this computer has joined that access point (every 2 seconds and on
// every connectivity change) and switches by itself between "not connected" and the form; the
// typed texts stay across such switches. The password lives only in its field.
class WifiSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit WifiSetupPage(UiContext& ctx, QWidget* parent = nullptr);
    ~WifiSetupPage() override;

    bool isChecking() const { return m_checking; }
    bool isOnAp() const { return m_onAp; }
    bool isObscured() const { return m_obscure; }
    bool isSending() const { return m_sending; }
    WifiProvisioner& provisioner() const { return *m_provisioner; }
    // Whether the probe after the first detection of the access point has been sent in this process.
    static bool probedAfterDetect();

    QCoro::Task<> _detectAp();
    QCoro::Task<> _sendToEsp32();

signals:
    // A detection has set what the screen shows.
    void detectionFinished();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void _startConnectivityListeners();
    void _triggerLocalNetworkPermission();
    QWidget* buildCheckingView();
    QWidget* buildNotConnectedView();
    QScrollArea* buildFormView();
    void setSsidError(const QString& error);
    void refresh();
    void applyTheme();

    UiContext& m_ctx;
    std::unique_ptr<WifiProvisioner> m_provisioner;
    bool m_checking = true;
    bool m_onAp = false;
    bool m_obscure = true;
    bool m_sending = false;
    bool m_firstShown = false;
    bool m_ssidValidated = false;
    QTimer m_detectTimer;

    QStackedWidget* m_views = nullptr;
    QWidget* m_checkingView = nullptr;
    QWidget* m_notConnectedView = nullptr;
    QScrollArea* m_formView = nullptr;
    QLabel* m_offIcon = nullptr;
    QToolButton* m_retry = nullptr;
    QWidget* m_connectedBox = nullptr;
    QLabel* m_connectedIcon = nullptr;
    QLineEdit* m_ssidField = nullptr;
    QLabel* m_ssidError = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QAction* m_eye = nullptr;
    QPushButton* m_save = nullptr;
    BusySpinner* m_saveSpinner = nullptr;
    QWidget* m_divider = nullptr;
    QList<QLabel*> m_subtle;
};

} // namespace ostreva

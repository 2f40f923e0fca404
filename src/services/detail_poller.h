#pragma once

#include "core/json.h"
#include "core/sensor_map.h"
#include "core/telemetry_rules.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

namespace ostreva {

class AppServices;

// The polling loop of one battery's detail screen: reloads that battery's stored configuration
// and the grid voltage, polls its telemetry every 10 seconds (each tick starts a poll without
// waiting for the previous one) and, on every successful poll, compares the module's firmware
// with the released one named by the firmware manifest. Every change of the state below is
// followed by changed(). Destroying the poller (with its screen) stops the timer and aborts its
// requests; a poll still under way then changes nothing.
class DetailPoller : public QObject {
    Q_OBJECT
public:
    DetailPoller(const AppServices& app, int configIndex, QObject* parent = nullptr);
    ~DetailPoller() override;

    // Opening: starts the connect-wait timer and runs _loadConfigAndStartFetching().
    void start();

    // Reloads the configuration at configIndex and the grid voltage, then polls at once and
    // (re)starts the one periodic poll timer. Also run when the settings screen closes.
    QCoro::Task<> _loadConfigAndStartFetching();
    // One poll, with the firmware check.
    QCoro::Task<> _fetchData();
    QCoro::Task<> _loadGridVoltage();

    // How this screen unwraps a reply for connection method 0 (direct server) or 1 (module): a
    // direct-server reading needs its main values, a module's nested reading gets the version
    // (as text) beside it, and the warning lines are this screen's own.
    static TelemetryClient::UnwrapOptions unwrapOptions(int method);

    // --- state read by the detail screen ---
    int configIndex() const { return m_configIndex; }
    const Json& batteryConfig() const { return m_batteryConfig; }
    bool isLoadingConfig() const { return m_isLoadingConfig; }
    const SensorMap& readings() const { return m_readings; }
    bool hasReading() const { return m_hasReading; }
    bool isOnline() const { return m_isOnline; }
    bool connectWaitOver() const { return m_connectWaitOver; }
    const QString& moduleFirmware() const { return m_moduleFirmware; }
    const QString& releasedFirmware() const { return m_releasedFirmware; }
    bool firmwareUpdateAvailable() const { return m_firmwareUpdateAvailable; }
    const QString& readingTimeText() const { return m_readingTimeText; }
    const QString& lastUpdateNote() const { return m_lastUpdateNote; }
    const QString& moduleLocalIp() const { return m_moduleLocalIp; }
    const QString& gridVoltage() const { return m_gridVoltage; }
    // The periodic poll timer (nullptr before polling starts).
    QTimer* pollTimer() const { return m_pollTimer; }

    // --- timing, injectable for tests ---
    std::chrono::milliseconds connectWait{3000};      // until "Unable to connect." may show
    std::chrono::milliseconds pollPeriod{10000};      // between poll starts
    std::chrono::milliseconds requestDeadline{5000};  // whole telemetry request
    std::chrono::milliseconds manifestDeadline{5000}; // whole firmware manifest request
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    void changed();
    // A poll finished (applied or not); for tests and benchmarks.
    void pollFinished();

private:
    struct FirmwareCheck {
        QString released;
        bool updateAvailable = false;
    };
    QCoro::Task<FirmwareCheck> checkFirmware(QString moduleFirmware, QString telemetryAddress);
    void setOffline();
    // The stored configuration can no longer be read at configIndex: the battery is forgotten,
    // no further polls, and none still under way is applied.
    void stopPolling();

    const AppServices& m_app;
    const int m_configIndex;

    Json m_batteryConfig = Json::object();
    bool m_isLoadingConfig = true;
    SensorMap m_readings = emptySensorMap();
    bool m_hasReading = false;
    bool m_isOnline = false;
    bool m_connectWaitOver = false;
    bool m_gotReading = false; // a usable reading has arrived since opening
    QString m_moduleFirmware;
    QString m_releasedFirmware;
    bool m_firmwareUpdateAvailable = false;
    QString m_readingTimeText;
    QString m_lastUpdateNote;
    QString m_moduleLocalIp;
    QString m_gridVoltage;

    QTimer* m_pollTimer = nullptr;
    QTimer* m_connectWaitTimer = nullptr;
    // Polls overlap; an older poll that finishes after a newer one has been applied is dropped,
    // so the screen never steps back to older data.
    quint64 m_pollsStarted = 0;
    quint64 m_lastApplied = 0;
};

} // namespace ostreva

#pragma once

#include "http_endpoint.h"
#include "http_reply.h"
#include "module_listener.h"
#include "pack_model.h"
#include "simulator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace ostreva::sim {

// One recorded point of a pack's history, for the statistics dashboard.
struct HistorySample {
    qint64 epochS;
    double soc, voltage, current, power;
};

struct PackRuntime {
    std::unique_ptr<PackModel> model;
    QString moduleHost;
    quint16 paramsPort = 0;
    bool flat = false;
    std::unique_ptr<ModuleListener> telemetry; // <host>:7000
    std::unique_ptr<HttpEndpoint> params;      // <host>:<params port>
    QList<Simulator::OtaUpload> uploads;
    std::deque<HistorySample> history;
    double nextSampleS = 0;
    // The last telemetry body served, reused while neither the pack nor the clock's second moved.
    struct Cached {
        double packTime = -1;
        qint64 second = -1;
        bool flat = false;
        QByteArray body;
    };
    mutable Cached serverBody, moduleBody;
};

class SimulatorPrivate {
public:
    SimulatorPrivate(Simulator* q, SimOptions options);
    ~SimulatorPrivate();

    // Routes of the vendor server (vendor_routes.cpp).
    void handleServer(const QHttpServerRequest& request, QTcpSocket* socket);
    // The modules (module_routes.cpp).
    void handleModuleTelemetry(int pack, const ModuleRequest& request, QTcpSocket* socket);
    void handleModuleUpload(int pack, const ModuleRequest& request, QTcpSocket* socket);
    // Firmware upload faults and the addresses a module is reached at (firmware_routes.cpp).
    bool watchUpload(int pack, const ModuleRequest& request, QTcpSocket* socket);
    bool uploadFaulted(int pack, const ModuleRequest& request, QTcpSocket* socket);
    QString modulePublicAddress(int pack) const;
    QString homePublicAddress(const QHostAddress& caller) const;
    void handleModuleParams(int pack, const QHttpServerRequest& request, QTcpSocket* socket);
    void handleAccessPoint(const QHttpServerRequest& request, QTcpSocket* socket);
    // Pages (web_pages.cpp).
    HttpReply dashboardPage(const QUrlQuery& query) const;
    HttpReply portalPage() const;
    HttpReply indexPage() const;
    // The desktop manifest, installer and signature (desktop_update_routes.cpp); false when the
    // path is none of them.
    bool handleDesktopUpdate(const QHttpServerRequest& request, QTcpSocket* socket);

    bool startModules(QString* error);
    void advance(double seconds);
    void tick();
    void record(PackRuntime& p);

    Json serverTelemetry(int pack) const;
    QByteArray serverTelemetryBody(int pack) const; // dumped, cached
    QByteArray moduleTelemetryBody(int pack) const; // dumped, cached
    Json modulePayload(int pack) const;
    Json serverParameters(int pack) const;
    Json moduleParameters(int pack) const;
    std::vector<int> businessDevices() const; // the packs saved in the demo business account
    // "/app_import_devices.php" (business_routes.cpp): the status and the JSON answer.
    std::pair<int, Json> importDevicesAnswer(const QByteArray& requestBody) const;

    Fault faultFor(int pack) const;
    Fault faultForCode(const QString& code) const;
    void logRequest(const QString& where, const QByteArray& method, const QString& pathAndQuery, int status);
    // The time stamped into replies: the wall clock, or simulated time when asked for.
    QDateTime nowUtc() const {
        return options.stampSimulatedTime
                   ? QDateTime::fromSecsSinceEpoch(startEpochS + qint64(elapsedS), Qt::UTC)
                   : QDateTime::currentDateTimeUtc();
    }
    qint64 historyEpoch(double packTimeS) const;

    Simulator* q;
    SimOptions options;
    QString token;
    double dayLengthS = 6 * 3600.0;
    double historySpanS = 6 * 3600.0;
    double sampleIntervalS = 90.0;
    double tStart = 0.0; // pack time that counts as "now" at start (history before it is back-filled)
    double elapsedS = 0.0;
    qint64 startEpochS = 0;
    std::vector<PackRuntime> packs;
    QHash<QString, Fault> faults;
    ImportReplyShape importShape = ImportReplyShape::Devices;
    std::map<qint64, Json> rules;
    qint64 nextRuleId = 1;
    QList<Simulator::WifiSave> wifiSaves;
    std::unique_ptr<HttpEndpoint> server;
    std::unique_ptr<HttpEndpoint> accessPoint;
    QTimer clock;
    QElapsedTimer wall;
    double wallAccountedS = 0.0;
    QByteArray firmware;
    QByteArray installer;
    bool started = false;
};

// The packs of a simulation as `options` describes them, each with the time of day it shows
// "now" as its start phase.
std::vector<PackProfile> packProfiles(const SimOptions& options);

QByteArray makeFirmwareImage(const QString& version);
bool firmwareImageIsWhole(const QByteArray& image);
QByteArray makeInstaller();

} // namespace ostreva::sim

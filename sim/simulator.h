#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace ostreva::sim {

// A fault the stand-in server or a module produces on demand for one device code.
enum class FaultKind {
    None,
    Status,      // answer with `status` and a short JSON error
    Late,        // answer only after `delayMs` (longer than the client's limit)
    Drip,        // send the reply one byte a second
    NanWords,    // bare NaN / nan / NAN words in place of numbers
    Sentinels,   // 2147483647 and 2147483647.0 in place of readings
    BrokenJson,  // a body that is not JSON
    JsonArray,   // a JSON array instead of an object
    EmptySensor, // "sensor": {}
    Latin1,      // the body in ISO-8859-1, with the charset named in Content-Type
    Oversized,   // a body of `sizeBytes`
    DropMidBody, // the connection closes halfway through the body
    StaleTs,     // "ts" hours old: the module stopped reporting
    OtaNot200,   // the module answers a firmware upload without "200 OK"
    OtaHang,     // the module takes the whole image and then neither answers nor closes
    OtaClose,    // the module closes the connection after the first part of the image
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int status = 500;
    int delayMs = 10000;
    qint64 sizeBytes = 32 << 20;
};

// How the stand-in serves the desktop installer ("/download/<installer>" and its ".sig").
enum class InstallerMode {
    Signed,      // the build's test installer and its detached signature
    Tampered,    // the installer with one byte changed, beside the original's signature
    NoSignature, // the installer, but no ".sig" (404)
    NoLength,    // the signed installer, its body sent without a Content-Length
    ShortBody,   // the installer's full Content-Length, but the connection closes after half the body
    NotFound,    // 404 with an HTML error page, as a web server answers for a missing file
};

// How "/app_import_devices.php" lays out the demo account's devices.
enum class ImportReplyShape {
    Devices,       // "devices": an array of objects
    UnderData,     // the array under "data": {"devices": …}
    MixedElements, // non-objects, a device with an empty code and the older key names mixed in
    Empty,         // "devices": []
};

struct SimOptions {
    int packs = 3;
    quint64 seed = 1;
    double speed = 1.0;
    QString token; // empty: the build's token
    QHostAddress bind = QHostAddress::LocalHost;
    quint16 serverPort = 0;       // 0: ephemeral
    bool modules = true;          // start the per-pack module listeners
    quint16 moduleParamsPort = 0; // parameter-set port of the modules; 0: ephemeral
    QString moduleHostBase;       // empty: pick free loopback addresses 127.x.y.z
    bool accessPoint = false;
    QHostAddress accessPointAddress = QHostAddress::LocalHost;
    quint16 accessPointPort = 0;
    bool realTime = true; // false: the clock only moves through advance()
    QString businessUsername = QStringLiteral("demo");
    QString businessPassword = QStringLiteral("demo-pass");
    quint16 modulePort = 7000; // telemetry and firmware upload port of every module
    // The desktop release the update manifest names; empty: the build's own version, or with
    // offerDesktopUpdate the next minor release after it.
    QString desktopVersion;
    double dayLengthSeconds = 6 * 3600.0; // one compressed solar day, in simulated seconds
    bool offerDesktopUpdate = false;      // the desktop manifest names a newer release
    InstallerMode installerMode = InstallerMode::Signed;
    bool stampSimulatedTime = false; // "ts" in simulated time (start + simulated seconds), not the wall clock
    // Packs with a weak cell (device code → cell number, 1-based) and aged packs (device code →
    // the share of their capacity the cells still hold, 0.85 for 85 %).
    QHash<QString, int> weakCells;
    QHash<QString, double> capacityFades;
};

class SimulatorPrivate;

// The stand-in vendor web server and the battery modules behind it, on loopback.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(SimOptions options = {}, QObject* parent = nullptr);
    ~Simulator() override;

    bool start(QString* error = nullptr);
    QString serverAddress() const; // "http://127.0.0.1:<port>" (no trailing slash)
    quint16 serverPort() const;
    int packCount() const;
    QString deviceCode(int pack) const;          // "OSV" + (1001 + pack)
    int packOf(const QString& deviceCode) const; // -1 when unknown
    QString moduleHost(int pack) const;          // loopback address; telemetry on <host>:7000/data
    QString moduleParamsAddress(int pack) const; // "<host>:<port>" of the parameter set
    QString accessPointAddress() const;          // "<addr>:<port>"
    QString accessToken() const;
    QString businessUsername() const;
    QString businessPassword() const;

    // Faults for a device code apply to the server's replies for that code (/data.php, /para.php,
    // /validate_code.php) and to that pack's module (telemetry, parameter set, firmware upload).
    // A key that starts with "/" faults that server path; the key "ap" faults the access point.
    void setFault(const QString& deviceCode, Fault fault);
    void clearFaults();
    Fault fault(const QString& deviceCode) const;
    void setModuleFlat(int pack, bool flat); // module readings flat instead of under "sensor"
    void setImportReplyShape(ImportReplyShape shape);

    void advance(double seconds); // move simulated time
    double simulatedSeconds() const;
    double dayLengthSeconds() const;

    Json telemetryPayload(int pack) const; // what /data.php answers now
    Json modulePayload(int pack) const;    // what the module answers on <host>:7000/data
    Json parameterPayload(int pack) const; // what /para.php answers
    Json parameterSet(int pack) const;     // the BMS parameter set alone

    struct OtaUpload {
        QByteArray body;
        bool complete;
    };
    QList<OtaUpload> otaUploads(int pack) const;
    struct WifiSave {
        QString ssid, password;
    };
    QList<WifiSave> wifiSaves() const;
    QList<Json> storedRules() const; // alert rules received, each with its "ruleId"

    QByteArray firmwareImage() const;
    QString latestFirmwareFile() const;
    QString latestFirmwareVersion() const;

    // The desktop update: the release the manifest names now, whether it is newer than the
    // build, and how the installer is served (see desktop_update_routes.cpp).
    QString desktopReleaseVersion() const;
    void setOfferDesktopUpdate(bool offer);
    void setInstallerMode(InstallerMode mode);
    QByteArray desktopInstaller() const; // the signed installer as built
    // "signed", "tampered", "no-signature", "no-length", "short-body", "not-found" → the mode; false when
    // unknown.
    static bool installerModeFromName(const QString& name, InstallerMode* mode);

signals:
    void requestServed(const QString& method, const QString& path, int status);

private:
    std::unique_ptr<SimulatorPrivate> d;
};

// "status", "late", "drip", ... → the kind; FaultKind::None when the word is unknown.
FaultKind faultKindFromName(const QString& name);
QString faultKindName(FaultKind kind);
// "kind[:arg]" as given on the command line; arg is the status, the delay in ms or the size in bytes.
bool parseFaultText(const QString& text, Fault* fault, QString* error = nullptr);

} // namespace ostreva::sim

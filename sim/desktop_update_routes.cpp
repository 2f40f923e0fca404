// The desktop self-update as the stand-in serves it: the manifest at "/ota/app_pc/manifest.json"
// and, under "/download/", the build's installer and its detached signature ("<installer>.sig").
// The installer is the stand-in the build signs with its own test key (see
// cmake/InstallerTestSigning.cmake); on request it is served tampered, without its signature, or
// without a Content-Length.
#include "build_settings_config.h"
#include "payload_faults.h"
#include "simulator_p.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace ostreva::sim {

namespace {

const QString kManifestPath = QStringLiteral("/ota/app_pc/manifest.json");

QString installerPath() {
    return QStringLiteral("/download/") + QStringLiteral(OSTREVA_CFG_INSTALLER_FILE);
}

QByteArray readBuilt(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray builtInstaller() {
#ifdef OSTREVA_TEST_INSTALLER_PATH
    return readBuilt(QStringLiteral(OSTREVA_TEST_INSTALLER_PATH));
#else
    return {};
#endif
}

QByteArray builtSignature() {
#ifdef OSTREVA_TEST_INSTALLER_PATH
    return readBuilt(QStringLiteral(OSTREVA_TEST_INSTALLER_PATH ".sig"));
#else
    return {};
#endif
}

// The next minor release after a dotted version ("1.0.0" → "1.1.0").
QString nextMinor(const QString& version) {
    QStringList parts = version.split(QLatin1Char('.'));
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    parts[1] = QString::number(parts[1].toInt() + 1);
    parts[2] = QStringLiteral("0");
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

constexpr qsizetype kPiece = 64 * 1024;

// Writes the data on the socket in pieces of 64 KiB, one every 5 ms, then closes it. The timer
// is a child of the socket and stops writing once the client is gone.
void paceDownload(QTcpSocket* socket, QByteArray data) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    auto* timer = new QTimer(socket);
    timer->setInterval(5);
    QPointer<QTcpSocket> s(socket);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, s, data, pos = qsizetype(0)]() mutable {
        if (!s || s->state() != QAbstractSocket::ConnectedState) {
            timer->deleteLater();
            return;
        }
        const qsizetype n = std::min(kPiece, data.size() - pos);
        s->write(data.constData() + pos, n);
        pos += n;
        if (pos >= data.size()) {
            timer->deleteLater();
            s->disconnectFromHost();
        }
    });
    timer->start();
}

struct ModeName {
    InstallerMode mode;
    const char* name;
};
constexpr ModeName kModeNames[] = {{InstallerMode::Signed, "signed"},
                                   {InstallerMode::Tampered, "tampered"},
                                   {InstallerMode::NoSignature, "no-signature"},
                                   {InstallerMode::NoLength, "no-length"},
                                   {InstallerMode::ShortBody, "short-body"},
                                   {InstallerMode::NotFound, "not-found"}};

} // namespace

bool Simulator::installerModeFromName(const QString& name, InstallerMode* mode) {
    for (const auto& m : kModeNames)
        if (name.trimmed().toLower() == QLatin1String(m.name)) {
            *mode = m.mode;
            return true;
        }
    return false;
}

QString Simulator::desktopReleaseVersion() const {
    if (!d->options.desktopVersion.isEmpty())
        return d->options.desktopVersion;
    const QString own = QStringLiteral(OSTREVA_VERSION);
    return d->options.offerDesktopUpdate ? nextMinor(own) : own;
}

void Simulator::setOfferDesktopUpdate(bool offer) {
    d->options.offerDesktopUpdate = offer;
}

void Simulator::setInstallerMode(InstallerMode mode) {
    d->options.installerMode = mode;
}

QByteArray Simulator::desktopInstaller() const {
    return builtInstaller();
}

bool SimulatorPrivate::handleDesktopUpdate(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    const QString installer = installerPath();
    if (path != kManifestPath && path != installer && path != installer + QStringLiteral(".sig"))
        return false;
    const QByteArray method = request.method() == QHttpServerRequest::Method::Get ? "GET" : "OTHER";
    const Fault fault = faults.value(path);
    const auto send = [&](const HttpReply& r) {
        logRequest(QStringLiteral("server"), method, path, r.status);
        deliver(socket, r, deliveryFor(fault, false));
    };
    if (request.method() != QHttpServerRequest::Method::Get) {
        send(jsonError(405, "Method not allowed"));
        return true;
    }

    if (path == kManifestPath) {
        Json j = Json::object();
        j["version"] = toStd(q->desktopReleaseVersion());
        j["new_features"] = Json::array({"Statistics dashboard with per-battery history",
                                         "Import devices from the Business control panel"});
        j["improvements"] = Json::array({"Faster start-up", "Clearer connection status on the home screen"});
        send(faultedJsonReply(j, fault, nowUtc()));
        return true;
    }

    const InstallerMode mode = options.installerMode;
    if (path != installer) { // the signature
        const QByteArray sig = builtSignature();
        if (mode == InstallerMode::NoSignature || sig.isEmpty()) {
            send(jsonError(404, "Not found"));
            return true;
        }
        HttpReply r;
        r.contentType = "application/octet-stream";
        r.body = sig;
        send(r);
        return true;
    }

    if (mode == InstallerMode::NotFound) {
        HttpReply page;
        page.status = 404;
        page.contentType = "text/html; charset=utf-8";
        page.body =
            "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n<body><h1>Not Found</h1>"
            "<p>The requested URL was not found on this server.</p></body></html>\n";
        send(page);
        return true;
    }
    HttpReply r;
    r.contentType = "application/octet-stream";
    r.body = builtInstaller();
    if (r.body.isEmpty()) {
        send(jsonError(404, "This build has no stand-in installer"));
        return true;
    }
    r.headers.append(qMakePair(QByteArray("Content-Disposition"),
                               QByteArray("attachment; filename=\"" OSTREVA_CFG_INSTALLER_FILE "\"")));
    if (mode == InstallerMode::Tampered)
        r.body[r.body.size() / 2] = char(r.body[r.body.size() / 2] ^ 0x20);
    if (fault.kind != FaultKind::None) {
        send(r);
        return true;
    }
    // Like a real download, the body arrives in pieces over a while, so that progress shows.
    // Without a Content-Length the body ends where the connection closes.
    logRequest(QStringLiteral("server"), method, path, 200);
    QByteArray head = replyHead(r, false);
    if (mode == InstallerMode::NoLength)
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    // The head announces the whole installer; the connection closes cleanly after half of it.
    if (mode == InstallerMode::ShortBody)
        r.body.truncate(r.body.size() / 2);
    paceDownload(socket, head + r.body);
    return true;
}

} // namespace ostreva::sim

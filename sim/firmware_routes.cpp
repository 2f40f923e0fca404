// The modules' side of a firmware upgrade beyond a plain answer: uploads that hang or stop
// early, and the addresses under which the server and the echo service show a module, so that
// a whole upgrade (local or "remote") runs on this machine.
#include "sim_log.h"
#include "simulator_p.h"

#include <QTcpSocket>

namespace ostreva::sim {

namespace {
// How much of the image a module that closes early takes first.
constexpr qint64 kCloseAfterBytes = 8 * 1024;

QString place(const PackRuntime& p) {
    return QStringLiteral("module ") + p.moduleHost + QLatin1Char(':') + QString::number(p.telemetry->port());
}
} // namespace

bool SimulatorPrivate::watchUpload(int pack, const ModuleRequest& request, QTcpSocket* socket) {
    if (faultFor(pack).kind != FaultKind::OtaClose || request.body.size() < kCloseAfterBytes || !socket)
        return true;
    const PackRuntime& p = packs[size_t(pack)];
    qCInfo(lcSimRequests).noquote() << QStringLiteral("[sim] ") + place(p) +
                                           QStringLiteral(
                                               " POST /ota closed by the module after %1 of %2 bytes")
                                               .arg(request.body.size())
                                               .arg(request.contentLength);
    // Closing reports the unfinished upload (it is recorded then).
    socket->abort();
    return false;
}

bool SimulatorPrivate::uploadFaulted(int pack, const ModuleRequest& request, QTcpSocket* socket) {
    if (faultFor(pack).kind != FaultKind::OtaHang)
        return false;
    // The image is taken; no answer follows and the connection stays open until the sender
    // gives up.
    const PackRuntime& p = packs[size_t(pack)];
    qCInfo(lcSimRequests).noquote() << QStringLiteral("[sim] ") + place(p) + QStringLiteral(" POST ") +
                                           request.url.path() +
                                           QStringLiteral(" taken, no answer (ota-hang)");
    Q_UNUSED(socket);
    return true;
}

QString SimulatorPrivate::modulePublicAddress(int pack) const {
    // Every module is its own loopback address, so a "remote" upgrade reaches it as well.
    return packs[size_t(pack)].moduleHost;
}

QString SimulatorPrivate::homePublicAddress(const QHostAddress& caller) const {
    // The computer shares its network with the first pack's module: the echo service shows that
    // module's address, so the remote check finds the first pack reachable and the others
    // behind NAT. Without modules, the caller's own address (IPv4 written plainly).
    if (!packs.empty() && !packs.front().moduleHost.isEmpty())
        return packs.front().moduleHost;
    bool ok = false;
    const quint32 v4 = caller.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : caller.toString();
}

} // namespace ostreva::sim

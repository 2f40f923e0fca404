#include "services/firmware_uploader.h"

#include "core/log.h"
#include "core/upgrade_rules.h"
#include "platform/http_client.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QStringDecoder>
#include <QTcpSocket>

#include <memory>

namespace ostreva {

namespace {

using Kind = UpgradeOutcome::Kind;

UpgradeOutcome outcome(Kind kind, QString message) {
    UpgradeOutcome o;
    o.kind = kind;
    o.message = std::move(message);
    return o;
}

// Waits until the socket has handed everything written to the system, within `limit`.
QCoro::Task<bool> drained(QTcpSocket& socket, std::chrono::milliseconds limit) {
    // One deadline covers the whole wait, so a trickle of written bytes does not extend it.
    const QDeadlineTimer deadline(limit);
    while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState) {
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (left.count() <= 0)
            co_return false;
        // A failed wait is not final: the queue may have emptied meanwhile, so the result is
        // decided by the queue and the connection state.
        const auto written = co_await qCoro(socket).waitForBytesWritten(left);
        if (!written)
            co_return socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState;
    }
    // The loop also ends when the connection drops, so only a socket still connected counts as
    // drained. Drained means passed to the system, not received by the module.
    co_return socket.state() == QAbstractSocket::ConnectedState;
}

// A socket that has recorded no error reports UnknownSocketError, as when one of our own time
// limits ran out; the fallback then names the cause.
QString socketError(const QTcpSocket& socket, const QString& fallback) {
    return socket.error() == QAbstractSocket::UnknownSocketError ? fallback : socket.errorString();
}

} // namespace

QCoro::Task<UpgradeOutcome> FirmwareUploader::upgrade(QString firmwareFile, QString host, quint16 port,
                                                      Callbacks callbacks, QPointer<QObject> owner) {
    // Everything needed is copied first: this object may be gone when a wait ends.
    HttpClient& http = m_http;
    const QString imageAddress = m_endpoints.firmwareImage(firmwareFile);
    const auto connectLimit = connectDeadline, stallLimit = writeStallLimit, replyLimit = replyDeadline;
    const bool hadOwner = !owner.isNull();
    const auto ownerGone = [&] { return hadOwner && owner.isNull(); };
    const auto phase = [&](UpgradePhase p) {
        if (callbacks.phase && !ownerGone())
            callbacks.phase(p);
    };

    // 1. Download, with a cap on the body like every other request.
    phase(UpgradePhase::downloading);
    qint64 announced = -1;
    HttpOptions options;
    options.deadline = downloadDeadline;
    options.maxBodyBytes = upgraderules::maxImageBytes;
    options.owner = owner;
    options.onProgress = [&announced](qint64, qint64 total) { announced = total; };
    const HttpResult download = co_await http.get(imageAddress, options);
    if (download.aborted || ownerGone())
        co_return outcome(Kind::abandoned, {});
    if (download.tooLarge)
        co_return outcome(Kind::downloadFailed,
                          QStringLiteral("Download failed: the file is larger than 16 MiB"));
    if (!download.error.isEmpty())
        co_return outcome(Kind::downloadError, QStringLiteral("Error: ") + download.error);
    if (download.status != 200) {
        qCWarning(lcUpdate).noquote()
            << QStringLiteral("Firmware download answered ") + QString::number(download.status);
        co_return outcome(Kind::downloadFailed, QStringLiteral("Download failed"));
    }
    const QByteArray image = download.bytes;
    if (const QString problem = upgraderules::imageProblem(image, announced); !problem.isEmpty()) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Firmware image refused: ") + problem;
        co_return outcome(Kind::downloadFailed, QStringLiteral("Download failed: ") + problem);
    }
    const qint64 total = image.size();

    // 2. Connect. The socket belongs to this coroutine; the owner's end aborts it.
    phase(UpgradePhase::connecting);
    auto socket = std::make_unique<QTcpSocket>();
    QMetaObject::Connection abortOnOwnerGone;
    if (owner)
        abortOnOwnerGone =
            QObject::connect(owner.data(), &QObject::destroyed, socket.get(), &QTcpSocket::abort);
    struct Disconnect {
        QMetaObject::Connection& c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnectOnExit{abortOnOwnerGone};

    UpgradeOutcome result;
    result.imageBytes = total;
    const auto failed = [&](const QString& error) {
        result.kind = Kind::connectionError;
        result.message = QStringLiteral("Connection error: ") + error;
        socket->abort();
        return result;
    };

    // Every change of state ends a wait, so a refused connection or an unknown host fails at
    // once rather than at the limit.
    socket->connectToHost(host, port);
    const QDeadlineTimer connectDue(connectLimit);
    while (socket->state() == QAbstractSocket::HostLookupState ||
           socket->state() == QAbstractSocket::ConnectingState) {
        const auto left = std::chrono::milliseconds(connectDue.remainingTime());
        if (left.count() <= 0)
            break;
        const auto changed = co_await qCoro(socket.get(), &QAbstractSocket::stateChanged, left);
        Q_UNUSED(changed);
        if (ownerGone())
            co_return outcome(Kind::abandoned, {});
    }
    if (ownerGone())
        co_return outcome(Kind::abandoned, {});
    if (socket->state() != QAbstractSocket::ConnectedState)
        co_return failed(socketError(*socket, QStringLiteral("Connection timed out")));

    // 3. The head, then the image in slices, each accepted before the next.
    phase(UpgradePhase::sending);
    socket->write(upgraderules::requestHead(host, port, total));
    socket->flush();
    if (!co_await drained(*socket, stallLimit)) {
        if (ownerGone())
            co_return outcome(Kind::abandoned, {});
        co_return failed(socketError(*socket, QStringLiteral("Sending timed out")));
    }
    // A module that answers before it has the whole image has refused it (whatever its reply
    // says): nothing more is sent, and its reply is read and shown.
    const auto answeredEarly = [&] { return socket->bytesAvailable() > 0; };
    bool wholeImageWritten = total == 0;
    for (qint64 sent = 0; sent < total;) {
        if (answeredEarly())
            break;
        const qint64 n = std::min(upgraderules::sliceBytes, total - sent);
        if (socket->write(image.constData() + sent, n) != n) {
            if (answeredEarly())
                break;
            co_return failed(socketError(*socket, QStringLiteral("Write failed")));
        }
        socket->flush();
        if (!co_await drained(*socket, stallLimit)) {
            if (ownerGone())
                co_return outcome(Kind::abandoned, {});
            result.bytesSent = sent;
            if (answeredEarly())
                break;
            co_return failed(socketError(*socket, QStringLiteral("Sending timed out")));
        }
        sent += n;
        result.bytesSent = sent;
        wholeImageWritten = sent == total;
        // One turn of the event loop per slice, so that a reply or a close that came meanwhile is
        // seen before the next slice, even while the system takes every slice at once.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (ownerGone())
            co_return outcome(Kind::abandoned, {});
        if (callbacks.progress && !ownerGone())
            callbacks.progress(upgraderules::progressAfter(sent, total));
    }
    if (!wholeImageWritten)
        qCWarning(lcUpdate).noquote() << QStringLiteral("Firmware upload to ") + host + QLatin1Char(':') +
                                             QString::number(port) +
                                             QStringLiteral(": the module answered after %1 of %2 bytes")
                                                 .arg(result.bytesSent)
                                                 .arg(total);

    // 4. The module's whole reply, until it closes the connection.
    phase(UpgradePhase::waitingForModule);
    QByteArray reply;
    const QDeadlineTimer replyDue(replyLimit);
    constexpr qsizetype replyCap = 64 * 1024; // only the first line and "200 OK" matter
    const auto take = [&] {
        const QByteArray more = socket->readAll();
        if (reply.size() < replyCap)
            reply += more.left(replyCap - reply.size());
    };
    for (;;) {
        take();
        if (socket->state() != QAbstractSocket::ConnectedState)
            break;
        // A module that answered early may wait for the rest of an image that is not coming:
        // its first line is all that is shown.
        if (!wholeImageWritten && reply.contains('\n'))
            break;
        const auto left = std::chrono::milliseconds(replyDue.remainingTime());
        if (left.count() <= 0)
            co_return failed(QStringLiteral("Timed out waiting for the module's reply"));
        const bool more = co_await qCoro(*socket).waitForReadyRead(left);
        Q_UNUSED(more); // the state and the deadline decide, above
        if (ownerGone())
            co_return outcome(Kind::abandoned, {});
    }
    take();
    if (reply.isEmpty()) {
        // Nothing came back: the module went away rather than answer.
        co_return failed(
            socketError(*socket, QStringLiteral("The module closed the connection without a reply")));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    result.reply = utf8.decode(reply);
    if (utf8.hasError())
        co_return failed(QStringLiteral("The module's reply is not valid UTF-8"));

    const auto verdict = upgraderules::moduleVerdict(result.reply, wholeImageWritten);
    result.kind = verdict.succeeded ? Kind::succeeded : Kind::moduleRefused;
    result.message = verdict.message;
    qCInfo(lcUpdate).noquote() << QStringLiteral("Firmware upload to ") + host + QLatin1Char(':') +
                                      QString::number(port) + QStringLiteral(": ") + verdict.message;
    socket->close();
    co_return result;
}

} // namespace ostreva

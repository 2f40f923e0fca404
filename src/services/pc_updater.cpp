#include "services/pc_updater.h"

#include "core/desktop_update_rules.h"
#include "core/log.h"
#include "platform/http_client.h"
#include "platform/installer_handover.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace ostreva {

using namespace desktopupdate;

PCUpdater::PCUpdater(HttpClient& http, Endpoints endpoints, InstallerHandover& handover, QObject* parent)
    : QObject(parent), m_http(http), m_endpoints(std::move(endpoints)), m_handover(handover) {
    ownVersion = QStringLiteral(OSTREVA_VERSION);
    hostLookup = [this](QString name, std::chrono::milliseconds limit) {
        return lookupHost(std::move(name), limit, this);
    };
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

PCUpdater::~PCUpdater() = default;

QString PCUpdater::installerPath() const {
    const QString dir = tempDir.isEmpty() ? QDir::tempPath() : tempDir;
    return QDir(dir).filePath(m_endpoints.settings().installerFileName);
}

// The timer lives in the coroutine's own frame and no member is used, so a sleep can still end
// after the updater is gone. Callers therefore have to test their own pointer afterwards.
QCoro::Task<> PCUpdater::sleep(std::chrono::milliseconds period) {
    QTimer timer;
    timer.setSingleShot(true);
    auto fired = qCoro(&timer, &QTimer::timeout);
    timer.start(period);
    co_await std::move(fired);
}

QCoro::Task<> PCUpdater::checkForUpdate() {
    if (m_checkDone)
        co_return;
    m_checkDone = true;
    QPointer self(this);
    const auto finish = [self] {
        if (self)
            emit self->checkFinished();
    };

    const HostLookupResult online = co_await hostLookup(m_endpoints.settings().connectivityHost, lookupLimit);
    if (!self)
        co_return;
    if (!online.error.isEmpty() || online.timedOut) {
        qCInfo(lcUpdate).noquote() << QStringLiteral("[Updater] Offline, skipping update.");
        finish();
        co_return;
    }
    if (online.addresses.isEmpty()) {
        finish();
        co_return;
    }

    const QString current = ownVersion.trimmed();
    HttpOptions options;
    options.deadline = manifestLimit;
    options.maxBodyBytes = maxManifestBytes;
    options.owner = this;
    const HttpResult reply = co_await m_http.get(m_endpoints.desktopManifest(), options);
    if (!self)
        co_return;
    // A complete reply with another status ends the check quietly; a request that failed on
    // the way (no connection, time limit, a body cut short) is an error.
    const bool complete = reply.error.isEmpty();
    if (complete && reply.status != 200) {
        finish();
        co_return;
    }
    if (!complete) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Updater error: ") + reply.error;
        finish();
        co_return;
    }
    const DesktopManifest manifest = parseDesktopManifest(reply.bytes);
    QString error = manifest.error;
    VersionComparison cmp;
    if (error.isEmpty()) {
        cmp = _isNewer(manifest.version, current);
        error = cmp.error;
    }
    if (!error.isEmpty()) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Updater error: ") + error;
        finish();
        co_return;
    }
    finish();
    if (!cmp.newer)
        co_return;
    const QString notes = releaseNotesJson(manifest.newFeatures, manifest.improvements);
    co_await sleep(noticeDelay);
    if (self)
        emit updateAvailable(manifest.version, notes);
}

void PCUpdater::openInstallerInBrowser() {
    openUrl(QUrl(m_endpoints.desktopInstaller()));
}

QCoro::Task<> PCUpdater::downloadAndInstall() {
    if (m_downloading)
        co_return;
    m_downloading = true;
    m_progress = 0.0;
    QPointer self(this);
    emit downloadStarted();

    const QString path = installerPath();
    // An installer left from before is replaced, never written through: removing it first also
    // drops a link someone may have put in its place in the shared temporary folder.
    QFile::remove(path);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString error = file->errorString();
        m_downloading = false;
        qCWarning(lcUpdate).noquote() << QStringLiteral("Download error: ") + error;
        emit downloadFailed(error);
        co_return;
    }
    file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    qint64 received = 0;
    qint64 announced = -1; // the reply's Content-Length, -1 when it gives none
    QFile* out = file.get();
    HttpOptions options;
    options.owner = this;
    options.deadline = downloadLimit;
    options.maxBodyBytes = maxInstallerBytes;
    options.onData = [self, out, &received, &announced](const QByteArray& chunk, qint64 contentLength) {
        if (out->write(chunk) != chunk.size())
            return false;
        received += chunk.size();
        announced = contentLength;
        if (self) {
            self->m_progress = downloadFraction(received, contentLength < 0 ? 0 : contentLength);
            emit self->progressChanged(self->m_progress);
        }
        return true;
    };
    const HttpResult reply = co_await m_http.get(m_endpoints.desktopInstaller(), options);
    file->close();
    if (!self)
        co_return;
    m_downloading = false;
    // A reply that came to its end but is no installer (an error page, a body cut short of its
    // length) is refused as an install; a download that could not be had at all (no connection,
    // the time limit, the disk) is a download error.
    const bool localFault = out->error() != QFileDevice::NoError;
    const bool answered = reply.status != 0 && !reply.timedOut && !reply.tooLarge && !localFault;
    if (const QString refusal = answered ? installerReplyError(reply.status, received, announced) : QString();
        !refusal.isEmpty()) {
        QFile::remove(path);
        if (reply.status != 200) { // nothing of the installer arrived
            m_progress = 0.0;
            emit progressChanged(m_progress);
        }
        qCWarning(lcUpdate).noquote() << QStringLiteral("Install error: ") + refusal;
        emit installFailed(refusal);
        co_return;
    }
    if (!reply.error.isEmpty()) {
        const QString error = localFault       ? out->errorString()
                              : reply.timedOut ? downloadTimedOutError(downloadLimit)
                                               : reply.error;
        QFile::remove(path); // a part of an installer is of no use
        qCWarning(lcUpdate).noquote() << QStringLiteral("Download error: ") + error;
        emit downloadFailed(error);
        co_return;
    }
    emit downloadFinished();
    co_await sleep(installDelay);
    if (!self)
        co_return;
    co_await _runInstaller(path);
}

QCoro::Task<> PCUpdater::_runInstaller(QString path) {
    QPointer self(this);
    QByteArray signature;
    if (InstallerHandover::usesDetachedSignature()) {
        HttpOptions options;
        options.owner = this;
        options.deadline = manifestLimit;
        options.maxBodyBytes = 4096;
        const HttpResult sig =
            co_await m_http.get(m_endpoints.desktopInstaller() + QStringLiteral(".sig"), options);
        if (!self)
            co_return;
        if (!sig.ok()) {
            QFile::remove(path);
            const QString error =
                QStringLiteral("the installer's signature could not be fetched (%1)")
                    .arg(sig.error.isEmpty() ? QStringLiteral("HTTP ") + QString::number(sig.status)
                                             : sig.error);
            qCWarning(lcUpdate).noquote() << QStringLiteral("Install error: ") + error;
            emit installFailed(error);
            co_return;
        }
        signature = sig.bytes;
    }
    if (const QString error = m_handover.start(path, signature); !error.isEmpty()) {
        QFile::remove(path); // never left where it could be started by hand
        qCWarning(lcUpdate).noquote() << QStringLiteral("Install error: ") + error;
        emit installFailed(error);
        co_return;
    }
    co_await sleep(quitDelay);
    if (!self)
        co_return;
    if (const QString error = m_handover.endOtherCopies(); !error.isEmpty())
        qCWarning(lcUpdate).noquote() << QStringLiteral("Install error: ") + error;
    emit quitRequested();
}

} // namespace ostreva

#pragma once

#include "core/endpoints.h"
#include "platform/host_lookup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace ostreva {

class HttpClient;
class InstallerHandover;

// The desktop self-updater. Once per run, after the home screen is up, it compares the program's
// own version with the release the desktop manifest names and, when that is newer, announces it
// (after a delay) for the notice on the main window. From the notice the user opens the
// installer's address in the browser, or lets this download the installer into the temporary
// folder and hand it over to the system: only a signed installer is started, and the program
// then asks to quit. One instance, owned by AppServices; it never shows anything itself.
class PCUpdater : public QObject {
    Q_OBJECT
public:
    using HostLookup = std::function<QCoro::Task<HostLookupResult>(QString, std::chrono::milliseconds)>;

    PCUpdater(HttpClient& http, Endpoints endpoints, InstallerHandover& handover, QObject* parent = nullptr);
    ~PCUpdater() override;

    // --- the rule's periods and the machine, injectable for tests ---
    std::chrono::milliseconds lookupLimit{3000};    // the connectivity lookup
    std::chrono::milliseconds noticeDelay{20000};   // from a newer manifest to the notice
    std::chrono::milliseconds manifestLimit{60000}; // the manifest request
    // The whole installer download, from the request to its last byte (not a pause between
    // pieces): a download that never ends fails with a message rather than waiting for ever.
    std::chrono::milliseconds downloadLimit{30 * 60 * 1000};
    std::chrono::milliseconds installDelay{1000}; // from the finished download to the hand-over
    std::chrono::milliseconds quitDelay{1000};    // from the installer's start to the quit request
    qint64 maxInstallerBytes = qint64(1) << 30;
    // A manifest names a version and a few notes; a body larger than this is not read (reading
    // a larger one would hold the window up).
    qint64 maxManifestBytes = 256 * 1024;
    QString ownVersion;                       // the program's own version (from the build)
    QString tempDir;                          // empty: the system's temporary folder
    HostLookup hostLookup;                    // the connectivity lookup (the platform's by default)
    std::function<bool(const QUrl&)> openUrl; // opens an address in the external browser

    // --- state of this run ---
    bool checkDone() const { return m_checkDone; }
    bool isDownloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    // Where "Update" puts the installer: the temporary folder and the build's installer file name.
    QString installerPath() const;

    // The update check; runs at most once per run (a second call returns at once).
    QCoro::Task<> checkForUpdate();
    // "Download": the installer's address in the browser.
    void openInstallerInBrowser();
    // "Update": download with progress, then the hand-over. Does nothing while a download runs.
    QCoro::Task<> downloadAndInstall();

signals:
    // The check is over, whatever it came to (the notice, when due, follows after the delay).
    void checkFinished();
    // A newer release: show the notice. `releaseNotes` is the JSON text for the changelog.
    void updateAvailable(const QString& version, const QString& releaseNotes);
    void downloadStarted();
    void progressChanged(double progress);
    // The installer is in the temporary folder; the hand-over follows after installDelay.
    void downloadFinished();
    void downloadFailed(const QString& error); // the reason, without the "Download error: " lead
    // Nothing was started; the program keeps running. The reason, without "Install error: ".
    // Comes after downloadFinished when the hand-over refused the installer, or in its place when
    // what the server sent is no installer (an error page, a body cut short).
    void installFailed(const QString& error);
    // The installer was started: the program should end now.
    void quitRequested();

private:
    QCoro::Task<> _runInstaller(QString path);
    QCoro::Task<> sleep(std::chrono::milliseconds period);

    HttpClient& m_http;
    Endpoints m_endpoints;
    InstallerHandover& m_handover;
    bool m_checkDone = false;
    bool m_downloading = false;
    double m_progress = 0.0;
};

} // namespace ostreva

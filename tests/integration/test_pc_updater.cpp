// The desktop self-updater against the stand-in server: the connectivity test, the manifest, the
// notice after its delay, the streamed download and the signed hand-over of the test installer.
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/installer_handover.h"
#include "services/pc_updater.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "support/log_capture.h"

#include <QCoroSignal>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace ostreva;
using namespace std::chrono_literals;

// Registers the enum with Qt's meta-type system so that it can be a column type in the download
// tables and be read back with QFETCH. The macro specialises a Qt template, so it has to stand at
// global scope.
Q_DECLARE_METATYPE(ostreva::sim::InstallerMode)

namespace {

// The tests look for this name in the temporary folder: the file being there means the downloaded
// installer was really executed, its absence that it was not.
const QString kMarker = QStringLiteral("ostreva-test-installer.ran");

// A connectivity lookup that answers as told, counting its calls; a time-out takes the limit
// it was given.
struct FakeLookup {
    // Read at each call, not when fn() is made, so a test can switch the answer between two
    // checks.
    enum Kind { answers, fails, timesOut, empty } kind = answers;
    int calls = 0;
    std::chrono::milliseconds lastLimit{0};

    // The returned function holds a pointer to this object, so the object has to be alive whenever
    // the updater calls it. After its one suspension the coroutine touches only its own locals,
    // since a lambda's captures live in the lambda object and not in the coroutine frame.
    PCUpdater::HostLookup fn() {
        return [this](QString, std::chrono::milliseconds limit) -> QCoro::Task<HostLookupResult> {
            ++calls;
            lastLimit = limit;
            HostLookupResult r;
            switch (kind) {
            case answers:
                r.addresses = {QStringLiteral("127.0.0.1")};
                break;
            // Neither addresses nor an error: an outcome of its own, which the updater must not
            // report as being offline.
            case empty:
                break;
            case fails:
                r.error = QStringLiteral("Host not found");
                break;
            case timesOut: {
                QTimer t;
                t.setSingleShot(true);
                // The wait is set up before the timer starts, so the single timeout signal already
                // has its listener when it fires.
                auto fired = qCoro(&t, &QTimer::timeout);
                // Capped to keep the test short: with a limit of 3000 ms the time-out still comes
                // after 30 ms. The limit itself is checked through lastLimit.
                t.start(std::min(limit, std::chrono::milliseconds(30)));
                co_await std::move(fired);
                r.timedOut = true;
                r.error = QStringLiteral("Host lookup timed out");
                break;
            }
            }
            co_return r;
        };
    }
};

} // namespace

class TestPcUpdater : public QObject {
    Q_OBJECT

    struct Rig {
        explicit Rig(const sim::SimOptions& o) : sim(o) {}
        sim::Simulator sim;
        HttpClient http;
        // Members are destroyed in reverse order, so the updater goes before the handover and the
        // HTTP client it was constructed with. Keep it declared after both.
        std::unique_ptr<InstallerHandover> handover;
        std::unique_ptr<PCUpdater> updater;
        QTemporaryDir temp;
        int manifestRequests = 0;
    };

    // Starts a simulator and wires an updater to it, with delays of milliseconds and a private
    // temporary folder. The pack and module options are overwritten here whatever the caller
    // passes; the installer and manifest options are the caller's.
    static std::unique_ptr<Rig> rig(sim::SimOptions o = {}) {
        o.packs = 1;
        o.modules = false;
        auto r = std::make_unique<Rig>(o);
        QString error;
        // Aborts the run, because QVERIFY expands to a plain return and cannot be used in a
        // function that returns a value.
        if (!r->sim.start(&error))
            qFatal("simulator: %s", qPrintable(error));
        // The lambda takes the raw pointer because the local unique_ptr is gone once the rig is
        // returned, while the Rig itself stays at its heap address. With the simulator as context
        // object the connection ends together with it.
        QObject::connect(&r->sim, &sim::Simulator::requestServed, &r->sim,
                         [raw = r.get()](const QString&, const QString& path, int) {
                             if (path == QLatin1String("/ota/app_pc/manifest.json"))
                                 ++raw->manifestRequests;
                         });
        const BuildSettings s =
            testsupport::withUpdateServer(testsupport::withServer(r->sim.serverAddress(), buildSettings()));
        r->handover = std::make_unique<InstallerHandover>(s);
        r->updater = std::make_unique<PCUpdater>(r->http, Endpoints(s), *r->handover);
        // These three delays set how long the tests must wait before they can say that nothing
        // happened: the waits of 50 and 100 ms further down are several times longer. Raising a
        // delay here means raising those waits too.
        r->updater->noticeDelay = 20ms;
        r->updater->installDelay = 1ms;
        r->updater->quitDelay = 1ms;
        // The installer and its marker both land in the rig's own folder, so tests do not see each
        // other's files and everything is removed with the rig.
        r->updater->tempDir = r->temp.path();
        // Reports success without opening a browser; a test that cares about the address puts in
        // its own function.
        r->updater->openUrl = [](const QUrl&) { return true; };
        return r;
    }

private slots:
    void offlineEndsTheCheckOnce_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("lookup fails") << int(FakeLookup::fails);
        QTest::newRow("lookup times out") << int(FakeLookup::timesOut);
    }
    // A failed and a timed-out lookup must end alike: one checkFinished, one log line and no
    // manifest request. The second half calls checkForUpdate() again with a working lookup to show
    // that the first result is final for this updater.
    void offlineEndsTheCheckOnce() {
        QFETCH(int, kind);
        LogCapture log;
        auto r = rig();
        FakeLookup lookup;
        lookup.kind = FakeLookup::Kind(kind);
        r->updater->hostLookup = lookup.fn();
        QSignalSpy finished(r->updater.get(), &PCUpdater::checkFinished);
        QSignalSpy notice(r->updater.get(), &PCUpdater::updateAvailable);

        r->updater->checkForUpdate();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(lookup.lastLimit, 3000ms); // the rule's limit on the lookup
        QCOMPARE(log.countPrefix(QStringLiteral("[Updater] Offline, skipping update.")), 1);
        QCOMPARE(r->manifestRequests, 0);

        // Never again in this run, even once the network is back.
        lookup.kind = FakeLookup::answers;
        r->updater->checkForUpdate();
        // Gives a wrongly started second check time to show itself. The counts below stay at 1, so
        // the repeated call neither looks up the host nor emits checkFinished again.
        QTest::qWait(50);
        QCOMPARE(lookup.calls, 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(log.countPrefix(QStringLiteral("[Updater] Offline")), 1);
        QCOMPARE(r->manifestRequests, 0);
        QCOMPARE(notice.size(), 0);
    }

    // A lookup that succeeds without an address ends the check as well, but unlike a failed one it
    // writes neither the offline line nor an error.
    void emptyLookupAnswerEndsQuietly() {
        LogCapture log;
        auto r = rig();
        FakeLookup lookup;
        lookup.kind = FakeLookup::empty;
        r->updater->hostLookup = lookup.fn();
        QSignalSpy finished(r->updater.get(), &PCUpdater::checkFinished);
        r->updater->checkForUpdate();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!log.hasPrefix(QStringLiteral("[Updater]")));
        QVERIFY(!log.hasPrefix(QStringLiteral("Updater error")));
        QCOMPARE(r->manifestRequests, 0);
    }

    // The real lookup of the build's connectivity host, then the manifest of the stand-in.
    void manifest_data() {
        QTest::addColumn<QString>("version"); // what the manifest names; empty: the build's own
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<QString>("fault"); // a fault on the manifest path
        QTest::addColumn<QString>("shown"); // the version the notice shows; empty: no notice
        QTest::addColumn<bool>("errorLine");
        const QString build = QStringLiteral(OSTREVA_VERSION " \n"); // trimmed before the comparison
        QTest::newRow("newer release") << QString() << build << true << QString() << "*" << false;
        QTest::newRow("the own version") << QString() << build << false << QString() << QString() << false;
        // The parts compare as numbers: 10 is more than 9, so there is a notice. Compared as text,
        // "1.10.0" would sort before "1.9.9" and the update would be missed.
        QTest::newRow("1.10.0 beats 1.9.9") << "1.10.0"
                                            << "1.9.9" << false << QString() << "1.10.0" << false;
        QTest::newRow("2.0.0 vs 2.0.0") << "2.0.0"
                                        << "2.0.0" << false << QString() << QString() << false;
        // Only the first three parts count: 1.2.3 equals 1.2.3 and the trailing 9 does not make
        // the release newer.
        QTest::newRow("fourth part ignored") << "1.2.3.9"
                                             << "1.2.3" << false << QString() << QString() << false;
        // Two parts are not filled up with a zero to make 1.2.0; the comparison fails and is
        // logged as an error.
        QTest::newRow("1.2 vs 1.2.0: error") << "1.2"
                                             << "1.2.0" << false << QString() << QString() << true;
        // An HTTP error status ends the check without a log line, whereas a reply that arrives but
        // cannot be parsed, as in the next row, is logged.
        QTest::newRow("status 500: quiet")
            << QString() << build << true << "status:500" << QString() << false;
        QTest::newRow("not JSON: error") << QString() << build << true << "broken" << QString() << true;
        // Longer than a version can be: refused, no notice. 3 MiB is beyond what a manifest may
        // weigh and is not even read.
        QTest::newRow("40 characters: error")
            << "9.0." + QString(36, QLatin1Char('1')) << "1.0.0" << false << QString() << QString() << true;
        // 3 << 20 is 3,145,728 digits. In both long rows the leading 9 would beat 1.0.0, so a
        // version that slipped past the length limits would show up as a notice.
        QTest::newRow("3 MiB: error") << "9.0." + QString(3 << 20, QLatin1Char('1')) << "1.0.0" << false
                                      << QString() << QString() << true;
    }
    // Runs one check per row and tells three endings apart: a notice, silence, or silence with an
    // error line. Whatever the ending, the manifest is requested exactly once, so a bad reply is
    // not retried.
    void manifest() {
        QFETCH(QString, version);
        QFETCH(QString, own);
        QFETCH(bool, offer);
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        QFETCH(bool, errorLine);
        LogCapture log;
        sim::SimOptions o;
        o.desktopVersion = version;
        o.offerDesktopUpdate = offer;
        auto r = rig(o);
        if (!fault.isEmpty()) {
            sim::Fault f;
            QVERIFY(sim::parseFaultText(fault, &f));
            r->sim.setFault(QStringLiteral("/ota/app_pc/manifest.json"), f);
        }
        r->updater->ownVersion = own;
        QSignalSpy finished(r->updater.get(), &PCUpdater::checkFinished);
        QSignalSpy notice(r->updater.get(), &PCUpdater::updateAvailable);
        // Starts at -1 so that the later comparison with 0 also fails if the slot never ran. The
        // slot runs inside the emission and so records the notice count at that very moment,
        // before the 20 ms delay has passed.
        int noticesWhenChecked = -1; // the notice waits for its delay after the check
        connect(r->updater.get(), &PCUpdater::checkFinished, this,
                [&] { noticesWhenChecked = int(notice.size()); });

        r->updater->checkForUpdate();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(r->manifestRequests, 1);
        QCOMPARE(log.hasPrefix(QStringLiteral("Updater error: ")), errorLine);
        QVERIFY(!log.hasPrefix(QStringLiteral("[Updater] Offline")));
        if (shown.isEmpty()) {
            QTest::qWait(100); // several notice delays
            QCOMPARE(notice.size(), 0);
            return;
        }
        QCOMPARE(noticesWhenChecked, 0);
        QTRY_COMPARE(notice.size(), 1);
        // "*": the release the stand-in offers, the next minor one after the build's own.
        QCOMPARE(notice[0][0].toString(),
                 shown == QLatin1String("*") ? r->sim.desktopReleaseVersion() : shown);
        QVERIFY(notice[0][0].toString() != QStringLiteral(OSTREVA_VERSION));
        // The second argument is compared character for character, so key order and the compact
        // spacing matter. The adjacent raw strings join into one JSON text without line breaks.
        QCOMPARE(
            notice[0][1].toString(),
            QStringLiteral(
                R"({"new_features":["Statistics dashboard with per-battery history",)"
                R"("Import devices from the Business control panel"],)"
                R"("improvements":["Faster start-up","Clearer connection status on the home screen"]})"));
    }

    // The column started says whether the hand-over is expected to run the installer. A reply
    // without a content length changes only the progress values; the two signature rows download
    // normally and are refused afterwards.
    void downloadAndInstall_data() {
        QTest::addColumn<sim::InstallerMode>("mode");
        QTest::addColumn<bool>("started");
        QTest::newRow("signed") << sim::InstallerMode::Signed << true;
        QTest::newRow("no content length") << sim::InstallerMode::NoLength << true;
        QTest::newRow("tampered") << sim::InstallerMode::Tampered << false;
        QTest::newRow("no signature") << sim::InstallerMode::NoSignature << false;
    }
    // Follows one press through the whole chain: download to installerPath(), downloadFinished,
    // hand-over after the install delay, then either quitRequested with the marker written or
    // installFailed with the file removed.
    void downloadAndInstall() {
        QFETCH(sim::InstallerMode, mode);
        QFETCH(bool, started);
        LogCapture log;
        sim::SimOptions o;
        o.installerMode = mode;
        auto r = rig(o);
        PCUpdater& u = *r->updater;
        const QString marker = QDir(r->temp.path()).filePath(kMarker);
        // A file of that name from before is replaced.
        {
            // Nine bytes that would break the size comparison further down if the download
            // appended to the file instead of replacing it. The block closes the file, and so
            // flushes it, before the download starts.
            QFile old(u.installerPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("left over");
        }
        QSignalSpy startedSpy(&u, &PCUpdater::downloadStarted);
        QSignalSpy progress(&u, &PCUpdater::progressChanged);
        QSignalSpy finished(&u, &PCUpdater::downloadFinished);
        QSignalSpy failed(&u, &PCUpdater::installFailed);
        QSignalSpy quit(&u, &PCUpdater::quitRequested);
        QList<double> progressAtFinish;
        QByteArray downloaded; // the file as the download left it, before the hand-over
        // The file is read inside the slot because the hand-over follows about a millisecond later
        // and deletes an installer it refuses; after the wait it could be gone.
        connect(&u, &PCUpdater::downloadFinished, this, [&] {
            progressAtFinish << u.progress();
            QFile file(u.installerPath());
            if (file.open(QIODevice::ReadOnly))
                downloaded = file.readAll();
        });

        u.downloadAndInstall();
        // The state must change before downloadAndInstall() returns, with no event loop in
        // between; this is what lets the second press be recognised.
        QVERIFY(u.isDownloading());
        u.downloadAndInstall(); // a second press while downloading does nothing
        QCOMPARE(startedSpy.size(), 1);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!u.isDownloading());

        QByteArray expected = r->sim.desktopInstaller();
        // A body of more than 256 KiB is large enough for the download to arrive in several
        // pieces, which the next check relies on.
        QVERIFY(expected.size() > 256 * 1024);
        QVERIFY(progress.size() > 1); // streamed, not in one piece
        if (mode == sim::InstallerMode::NoLength) {
            for (const auto& p : progress)
                QCOMPARE(p[0].toDouble(), 0.0); // 0 % until done
            // A list with exactly one entry also shows that downloadFinished came once. Without a
            // known total there is no fraction to report, so even the finished download stands at
            // 0.
            QCOMPARE(progressAtFinish, QList<double>{0.0});
        } else {
            // Strictly rising: a repeated value would fail too, so progressChanged is expected
            // only when the fraction has moved.
            for (qsizetype i = 1; i < progress.size(); ++i)
                QVERIFY(progress[i][0].toDouble() > progress[i - 1][0].toDouble());
            QCOMPARE(progress.last()[0].toDouble(), 1.0);
        }
        QCOMPARE(downloaded.size(), expected.size());
        // The tampered installer has the right length and the wrong bytes, so the download counts
        // as finished and only the signature check can catch it.
        QCOMPARE(downloaded == expected, mode != sim::InstallerMode::Tampered);

        if (started) {
            // The installer runs on its own beside the updater, so its marker may appear after the
            // quit request and is waited for rather than checked once.
            QTRY_COMPARE(quit.size(), 1);
            QTRY_VERIFY(QFile::exists(marker));
            QCOMPARE(failed.size(), 0);
            QVERIFY(!log.hasPrefix(QStringLiteral("Install error: ")));
        } else {
            QTRY_COMPARE(failed.size(), 1);
            QVERIFY2(log.hasPrefix(QStringLiteral("Install error: ")),
                     qPrintable(log.lines().join(QLatin1Char('\n'))));
            // A quit request or an installer started by mistake would show up within this time, as
            // both delays are 1 ms.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(marker));
            QCOMPARE(quit.size(), 0);
            QVERIFY(!QFile::exists(u.installerPath())); // an unverified installer is not left behind
        }
    }

    // The server's reply came to its end, but it is no installer: a body that stops short of its
    // Content-Length (the connection closed cleanly, paced or at once), or a 404 page. Nothing
    // is started or left in the temporary folder, and the reason is an "Install error: ".
    void unusableDownloadIsRefused_data() {
        QTest::addColumn<sim::InstallerMode>("mode");
        QTest::addColumn<bool>("dropMidBody"); // the stand-in's fault on the path
        QTest::addColumn<QString>("error");
        // A simulator that is never started is enough to learn the installer's size. The division
        // is whole-numbered: 300001 bytes would read as "ended after 150000 of 300001 bytes".
        const qint64 size = sim::Simulator().desktopInstaller().size();
        const QString shortBody =
            QStringLiteral("the download ended after %1 of %2 bytes").arg(size / 2).arg(size);
        QTest::newRow("short body") << sim::InstallerMode::ShortBody << false << shortBody;
        QTest::newRow("closed halfway") << sim::InstallerMode::Signed << true << shortBody;
        QTest::newRow("404 page") << sim::InstallerMode::NotFound << false
                                  << QStringLiteral("the server answered HTTP 404 instead of the installer");
    }
    // A reply that came to its end but is unusable counts as an install error, not a download
    // error, and downloadFinished stays silent. The last part presses again on the same updater to
    // show that the refusal leaves it ready for use.
    void unusableDownloadIsRefused() {
        QFETCH(sim::InstallerMode, mode);
        QFETCH(bool, dropMidBody);
        QFETCH(QString, error);
        LogCapture log;
        sim::SimOptions o;
        o.installerMode = mode;
        auto r = rig(o);
        // Faults are looked up by request path, so this has to match the path the updater
        // downloads from.
        const QString installer = QStringLiteral("/download/") + buildSettings().installerFileName;
        if (dropMidBody) {
            sim::Fault drop;
            drop.kind = sim::FaultKind::DropMidBody;
            r->sim.setFault(installer, drop);
        }
        PCUpdater& u = *r->updater;
        QSignalSpy finished(&u, &PCUpdater::downloadFinished);
        QSignalSpy downloadFailed(&u, &PCUpdater::downloadFailed);
        QSignalSpy installFailed(&u, &PCUpdater::installFailed);
        QSignalSpy quit(&u, &PCUpdater::quitRequested);
        u.downloadAndInstall();
        QTRY_COMPARE(installFailed.size(), 1);
        QCOMPARE(installFailed[0][0].toString(), error);
        QCOMPARE(log.countPrefix(QStringLiteral("Install error: ") + error), 1);
        QVERIFY(!log.hasPrefix(QStringLiteral("Download error: ")));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(downloadFailed.size(), 0);
        QVERIFY(!u.isDownloading());
        QVERIFY(!QFile::exists(u.installerPath()));
        QTest::qWait(50);
        QCOMPARE(quit.size(), 0);
        QVERIFY(!QFile::exists(QDir(r->temp.path()).filePath(kMarker)));
        // The bytes of the error page must not count as progress of the installer.
        if (mode == sim::InstallerMode::NotFound)
            QCOMPARE(u.progress(), 0.0); // none of the installer arrived
        // The same press works again once the server has the installer.
        r->sim.setInstallerMode(sim::InstallerMode::Signed);
        // A default fault under the same path replaces the dropping one, so the whole installer is
        // served again.
        r->sim.setFault(installer, sim::Fault{});
        u.downloadAndInstall();
        QTRY_COMPARE(quit.size(), 1);
        QCOMPARE(installFailed.size(), 1);
    }

    // No download at all (nothing listens at the download address): a "Download error: ".
    void unreachableDownloadIsAnError() {
        LogCapture log;
        auto r = rig();
        // Listening on a port chosen by the system and closing it at the end of the block yields a
        // port where nothing answers, so the connection is refused at once instead of timing out.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        BuildSettings s = buildSettings();
        s.downloadAddress = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
        // A second updater with its own endpoints, sharing the rig's client and hand-over. The
        // rig's settings do not reach it, so its temporary folder must be set here.
        PCUpdater u(r->http, Endpoints(s), *r->handover);
        u.tempDir = r->temp.path();
        QSignalSpy failed(&u, &PCUpdater::downloadFailed);
        QSignalSpy installFailed(&u, &PCUpdater::installFailed);
        QSignalSpy finished(&u, &PCUpdater::downloadFinished);
        u.downloadAndInstall();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), QStringLiteral("Connection refused"));
        QCOMPARE(log.countPrefix(QStringLiteral("Download error: Connection refused")), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(installFailed.size(), 0);
        QVERIFY(!u.isDownloading());
        QVERIFY(!QFile::exists(u.installerPath()));
        QVERIFY(!QFile::exists(QDir(r->temp.path()).filePath(kMarker)));
    }

    // A download that never ends (one byte a second, so it is never idle for long) fails at its
    // whole-request deadline with a reason that says so.
    void endlessDownloadHitsItsDeadline() {
        LogCapture log;
        auto r = rig();
        sim::Fault drip;
        drip.kind = sim::FaultKind::Drip;
        r->sim.setFault(QStringLiteral("/download/") + buildSettings().installerFileName, drip);
        PCUpdater& u = *r->updater;
        // Has to be set before the press. At one byte a second, 2.5 seconds let some bytes through
        // and still end the test soon.
        u.downloadLimit = 2500ms;
        QSignalSpy progress(&u, &PCUpdater::progressChanged);
        QSignalSpy failed(&u, &PCUpdater::downloadFailed);
        QSignalSpy finished(&u, &PCUpdater::downloadFinished);
        u.downloadAndInstall();
        // The wait is well above the 2.5 second deadline, leaving room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY(!progress.isEmpty()); // bytes were still coming
        QCOMPARE(failed[0][0].toString(), QStringLiteral("the download did not finish within 2500 ms"));
        QVERIFY(log.hasPrefix(QStringLiteral("Download error: the download did not finish within 2500 ms")));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!u.isDownloading());
        QVERIFY(!QFile::exists(u.installerPath()));
        // The default is a limit, and a long one: an installer is large and a line may be slow.
        QCOMPARE(PCUpdater(r->http, Endpoints(buildSettings()), *r->handover).downloadLimit, 30min);
    }

    // The recorder replaces the rig's stub, and the address is compared straight after the call,
    // so openUrl has to be called before openInstallerInBrowser() returns.
    void downloadOpensTheInstallerAddress() {
        auto r = rig();
        QUrl opened;
        r->updater->openUrl = [&](const QUrl& u) {
            opened = u;
            return true;
        };
        r->updater->openInstallerInBrowser();
        QCOMPARE(opened.toString(),
                 r->sim.serverAddress() + QStringLiteral("/download/") + buildSettings().installerFileName);
    }

    // The trusted key is the build's; a signature by any other key is refused, and a file
    // that does not verify is never made executable.
    void handoverRefusesAnotherKey() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setup.run"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // If executed, the script creates a file named "ran" beside itself, which the last check
        // looks for.
        f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
        // Closing writes the script out, so the hand-over sees the complete file.
        f.close();
        BuildSettings s = buildSettings();
        QCOMPARE(s.installerPublicKey.size(), 32);
        InstallerHandover handover(s);
        // start() returns the reason for a refusal and an empty text for success. Refused in turn
        // are a signature of 64 bytes that does not match, an empty signature and, further down, a
        // build without a key.
        QVERIFY(!handover.start(path, QByteArray(64, '\x01')).isEmpty());
        QVERIFY(!handover.start(path, QByteArray()).isEmpty());
        s.installerPublicKey.clear();
        // A new hand-over is built from the changed settings. Without a key it must refuse the
        // file rather than skip the verification.
        QVERIFY(!InstallerHandover(s).start(path, QByteArray(64, '\x01')).isEmpty());
        QVERIFY(!(QFile::permissions(path) & QFile::ExeOwner));
        QTest::qWait(50);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ran"))));
    }
};

// The updater needs an event loop for its timers and network replies but no display, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestPcUpdater)
#include "test_pc_updater.moc"

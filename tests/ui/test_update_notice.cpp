// The desktop updater's notices on the main window: the update notice at the bottom right above
// every screen, its buttons, the changelog, the progress and installing cards, and the whole way
// from the home screen's first frame to the quit request against the stand-in server. Set
// OSTREVA_SHOTS=<folder> to also write screenshots of the refused updates.
#include "app/ostreva_bms_monitor_app.h"
#include "core/desktop_update_rules.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/installer_handover.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/pc_updater.h"
#include "services/theme_provider.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "ui/update/changelog_dialog.h"
#include "ui/update/installing_card.h"
#include "ui/update/progress_card.h"
#include "ui/update/update_card.h"
#include "ui/update/update_notice_layer.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/route_args.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace ostreva;
using namespace std::chrono_literals;

// Qt needs this declaration to carry the enum inside a QVariant, which is how addColumn and QFETCH
// pass the installer mode from a data table to its test. It has to stand at global scope and
// before the first use.
Q_DECLARE_METATYPE(ostreva::sim::InstallerMode)

namespace {

// A missing label gives an empty string, as an empty label does, so QTRY_COMPARE can poll for a
// label that does not exist yet. The text is returned for a hidden label too; visibility has to be
// checked on its own.
QString labelText(const QWidget* w, const char* name) {
    const auto* l = w->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QString();
}

// The card grew to hold its message and its "Close": both are shown inside it, full size.
bool failureFits(const QWidget* card) {
    const auto* error = card->findChild<QLabel*>(QStringLiteral("noticeError"));
    const auto* close = card->findChild<QAbstractButton*>(QStringLiteral("noticeCloseButton"));
    // The null checks come first, so a missing child gives false. geometry() is in the parent's
    // coordinates, so the rect checks hold for children placed directly in the card.
    // heightForWidth() is the height the wrapped text needs at the label's present width; a
    // smaller label would cut off its last lines.
    return error && close && error->isVisible() && close->isVisible() &&
           card->rect().contains(error->geometry()) && card->rect().contains(close->geometry()) &&
           error->height() >= error->heightForWidth(error->width()) &&
           close->height() >= close->sizeHint().height();
}

} // namespace

// The flows run on a Rig, a plain window with the notice layer and its updater; the pure display
// tests build just a dialog or a card, and the last test opens the application's real window. Each
// test builds what it needs afresh, so they share no state. Widgets are found by object name, so a
// name changed in the interface has to change here too.
class TestUpdateNotice : public QObject {
    Q_OBJECT

    // A window with the layer, the updater behind it pointed at the stand-in.
    struct Rig {
        // The simulator is started first because its address goes into the settings, from which
        // the handover and the updater are then built; the layer comes last, as it takes the
        // updater.
        explicit Rig(sim::InstallerMode mode = sim::InstallerMode::Signed, const QString& version = {})
            : sim(options(mode, version)) {
            QString error;
            // qFatal ends the whole run. A QVERIFY here would merely leave the constructor, and
            // the test would go on with no updater behind the window.
            if (!sim.start(&error))
                qFatal("simulator: %s", qPrintable(error));
            const BuildSettings s =
                testsupport::withUpdateServer(testsupport::withServer(sim.serverAddress(), buildSettings()));
            handover = std::make_unique<InstallerHandover>(s);
            updater = std::make_unique<PCUpdater>(http, Endpoints(s), *handover);
            // The delays are cut to a few milliseconds so that the tests can poll for the next
            // state. They are set before any check starts; a test that needs another value sets it
            // after building its Rig.
            updater->noticeDelay = 10ms;
            updater->installDelay = 1ms;
            updater->quitDelay = 1ms;
            // Downloads go into the Rig's own temporary directory. update() looks there for the
            // file that a started installer leaves, so a file from another run cannot be mistaken
            // for it.
            updater->tempDir = temp.path();
            // Records the address in place of starting a browser and reports success. `opened`
            // stays invalid until then, so its validity tells whether a browser was asked for.
            updater->openUrl = [this](const QUrl& u) {
                opened = u;
                return true;
            };
            // The size is fixed because the position checks count from the window's edges;
            // noticeSlidesInFromTheRight, for one, expects the card's left edge at 1100 - 20 - 480
            // = 600.
            window.resize(1100, 760);
            // Gives the keyboard focus a place to be, so that a notice taking it away would show.
            field = new QLineEdit(&window);
            field->setObjectName(QStringLiteral("someField"));
            layer = new UpdateNoticeLayer(&window, *updater);
            // With no slide the card stands at its final place as soon as it is shown, so its
            // geometry can be compared at once.
            layer->slideMs = 0;
            window.show();
            field->setFocus();
        }
        // Static because the constructor calls it to initialise `sim`, the first member, before
        // the others exist.
        static sim::SimOptions options(sim::InstallerMode mode, const QString& version) {
            sim::SimOptions o;
            o.desktopVersion = version;
            o.packs = 1;
            o.modules = false;
            o.offerDesktopUpdate = true;
            o.installerMode = mode;
            return o;
        }
        // Shows the notice through the check, as the home screen starts it.
        UpdateCard* noticeShown() {
            // The check runs over the network and the notice waits for noticeDelay after it, so
            // the entry is polled for up to 5 s. The cast accepts nothing but an UpdateCard; on a
            // timeout the result is null, which callers have to test before using it.
            layer->startCheck(&window);
            if (!QTest::qWaitFor([this] { return qobject_cast<UpdateCard*>(layer->entry()) != nullptr; },
                                 5000))
                return nullptr;
            return qobject_cast<UpdateCard*>(layer->entry());
        }
        // Looks for the button in the current entry alone, so a card must be showing when this is
        // called. The click goes through the button's own event handling, so a disabled button
        // would not react.
        void click(const char* name) {
            auto* b = layer->entry()->findChild<QAbstractButton*>(QLatin1String(name));
            QVERIFY2(b, name);
            QTest::mouseClick(b, Qt::LeftButton);
        }
        // The order of these members matters. They are destroyed in reverse, so the window and its
        // children go before the updater, the updater before the handover and the HTTP client it
        // refers to, and the simulator last.
        sim::Simulator sim;
        HttpClient http;
        QTemporaryDir temp;
        std::unique_ptr<InstallerHandover> handover;
        std::unique_ptr<PCUpdater> updater;
        QWidget window;
        QLineEdit* field;
        UpdateNoticeLayer* layer;
        QUrl opened;
    };

private slots:
    void noticeSitsBottomRightAndLeavesTheFocus() {
        Rig r;
        // The focus widget can be compared only once the window is active, so the test waits for
        // that and then for the field to have the focus.
        r.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&r.window));
        QTRY_COMPARE(QApplication::focusWidget(), r.field);
        QWidget* focusBefore = QApplication::focusWidget();
        UpdateCard* card = r.noticeShown();
        QVERIFY(card);
        QCOMPARE(labelText(card, "noticeHeading"), QStringLiteral("OSTREVA App Update Available"));
        QCOMPARE(labelText(card, "updateCardText"), QStringLiteral("A new version (") +
                                                        r.sim.desktopReleaseVersion() +
                                                        QStringLiteral(") is available for OSTREVA."));
        QVERIFY(card->isVisible());
        QCOMPARE(card->width(), 480);
        // right() is the last column inside the rectangle, hence the + 1. In the 1100 wide window
        // the card covers columns 600 to 1079, and 1080 is 1100 - 20; in the same way its lower
        // edge is at 760 - 60 = 700.
        QCOMPARE(card->geometry().right() + 1, r.window.width() - 20);
        QCOMPARE(card->geometry().bottom() + 1, r.window.height() - 60);
        // Leaves time for a focus change that comes only after the card is shown.
        QTest::qWait(20);
        QCOMPARE(QApplication::focusWidget(), focusBefore);
        // With NoFocus a click on a button leaves the focus where it was as well.
        for (auto* b : card->findChildren<QAbstractButton*>())
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        // It follows the window's corner.
        r.window.resize(900, 600);
        // The resize may reach the layer later, so the right edge is polled until it is at 880.
        // The lower edge, 540, can then be compared directly, since both come from the same move.
        QTRY_COMPARE(card->geometry().right() + 1, 900 - 20);
        QCOMPARE(card->geometry().bottom() + 1, 600 - 60);
    }

    // The home screen that started the check is gone when the notice is due (the single-battery
    // jump replaces it): after a short wait the notice is shown on the window all the same.
    void askingScreenGoneShowsOnTheWindow() {
        Rig r;
        r.layer->retryDelay = 30ms;
        auto* home = new QWidget(&r.window);
        r.layer->startCheck(home);
        // The spy can be connected after startCheck because the check's result arrives through the
        // event loop, which has not run in between.
        QSignalSpy checked(r.updater.get(), &PCUpdater::checkFinished);
        QTRY_COMPARE(checked.size(), 1);
        delete home;
        QTRY_VERIFY(qobject_cast<UpdateCard*>(r.layer->entry()));
        // The asking screen was a child of this window; the notice has to belong to the window
        // itself, or it would have gone with the screen.
        QCOMPARE(r.layer->entry()->parentWidget(), &r.window);
        QVERIFY(r.layer->entry()->isVisible());
    }

    void noticeSlidesInFromTheRight() {
        Rig r;
        // Has to be set before the notice is shown, because the slide starts with it.
        r.layer->slideMs = 200;
        UpdateCard* card = r.noticeShown();
        QVERIFY(card);
        const int home = r.window.width() - 20 - 480;
        // noticeShown returns soon after the card exists, well within the 200 ms, so the card is
        // caught on its way: right of its final 600, but no further than the slide's whole
        // distance.
        QVERIFY2(card->x() > home, qPrintable(QString::number(card->x())));
        QVERIFY(card->x() <= home + UpdateNoticeLayer::slideDistance);
        QTRY_COMPARE(card->x(), home);
    }

    // The first column holds object names for Rig::click. "Update" is not among the rows because
    // it replaces the notice with a progress card instead of closing it.
    void buttons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opensBrowser");
        QTest::newRow("Cancel") << "cancelButton" << false;
        QTest::newRow("Download") << "downloadButton" << true;
    }
    void buttons() {
        QFETCH(QString, button);
        QFETCH(bool, opensBrowser);
        Rig r;
        QVERIFY(r.noticeShown());
        r.click(qPrintable(button));
        // Read straight after the click, without polling: both buttons have to take the notice
        // away at once.
        QVERIFY(!r.layer->entry());
        QCOMPARE(r.opened.isValid(), opensBrowser);
        if (opensBrowser)
            QCOMPARE(r.opened.path(), QStringLiteral("/download/") + buildSettings().installerFileName);
        // "Download" leaves the download to the browser; the updater itself must not start one for
        // either button.
        QVERIFY(!r.updater->isDownloading());
    }

    void changelogOverTheNotice() {
        Rig r;
        QVERIFY(r.noticeShown());
        r.click("changelogButton");
        auto* dialog = r.window.findChild<ChangelogDialog*>();
        QVERIFY(dialog);
        // The notice stays the layer's entry while the dialog is open, so the dialog is looked up
        // below the window and not through the layer.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(labelText(dialog, "changelogTitle"),
                 QStringLiteral("Changelog – Version ") + r.sim.desktopReleaseVersion());
        // The expected text shows the format: a heading per list, each note on its own line after
        // "- ", and a line break at the end of the last line too.
        QCOMPARE(
            dialog->shownText(),
            QStringLiteral(
                "🆕 New Features\n- Statistics dashboard with per-battery history\n"
                "- Import devices from the Business control panel\n"
                "⚙️ Improvements\n- Faster start-up\n- Clearer connection status on the home screen\n"));
        QCOMPARE(dialog->findChild<QWidget*>(QStringLiteral("changelogScroll"))->size(), QSize(300, 260));
        // At the left of the window: 80 from its left edge.
        QCOMPARE(dialog->x(), r.window.mapToGlobal(QPoint(80, 0)).x());
        // A QPointer turns null when its object is deleted, so the check below proves that closing
        // destroys the dialog and does not merely hide it. The deletion may come with a later
        // event, hence the polling.
        QPointer<ChangelogDialog> alive(dialog);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("changelogCloseButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!alive);
        QVERIFY(qobject_cast<UpdateCard*>(r.layer->entry())); // the notice stays
    }

    void emptyNotesShowNone() {
        QWidget window;
        window.resize(1100, 760);
        // The features come first and the improvements second. The dialog is declared after the
        // window that is its parent, so it is destroyed first; the other way round the window
        // would try to delete an object on the stack.
        ChangelogDialog dialog(QStringLiteral("2.0.0"),
                               desktopupdate::releaseNotesJson({}, {QStringLiteral("Quicker")}), &window);
        QCOMPARE(dialog.shownText(),
                 QStringLiteral("🆕 New Features\n- None\n⚙️ Improvements\n- Quicker\n"));
    }

    // The bar is drawn to its fraction: green up to it, the light grey track after it.
    void progressBarIsDrawnToItsFraction() {
        ProgressCard card;
        card.setProgress(0.5);
        // The card is never shown, so it is brought to its full size here, before the bar's place
        // is read and the picture is sampled.
        card.adjustSize();
        const QImage image = card.grab().toImage();
        const QRect bar = card.findChild<QWidget*>(QStringLiteral("progressBar"))->geometry();
        // The samples lie a quarter and three quarters along the bar, well away from the edge at
        // one half: on a bar 400 wide, at 100 and 300 with the fill ending at 200. A pixel more or
        // less at the edge does not matter.
        const QColor filled = image.pixelColor(bar.x() + bar.width() / 4, bar.center().y());
        const QColor track = image.pixelColor(bar.x() + bar.width() * 3 / 4, bar.center().y());
        // The fill has to be clearly green, by more than 60 over both other channels, while the
        // exact shade is left open; the track is compared exactly.
        QVERIFY2(filled.green() > filled.red() + 60 && filled.green() > filled.blue() + 60,
                 qPrintable(filled.name()));
        QCOMPARE(track, QColor(0xe0, 0xe0, 0xe0));
        QCOMPARE(labelText(&card, "progressText"), QStringLiteral("50%"));
    }

    // "Update": progress card, installing card, the installer started, the quit asked for; an
    // installer that does not verify (tampered, or without its signature) starts nothing: the
    // installing card says why instead of promising to close, and can be closed.
    void update_data() {
        QTest::addColumn<sim::InstallerMode>("mode");
        QTest::addColumn<QString>("error"); // empty: the installer is started
        QTest::newRow("signed") << sim::InstallerMode::Signed << QString();
        QTest::newRow("tampered")
            << sim::InstallerMode::Tampered
            << "Install error: the installer's signature does not verify against the trusted key";
        QTest::newRow("no signature")
            << sim::InstallerMode::NoSignature
            << "Install error: the installer's signature could not be fetched (HTTP 404)";
    }
    void update() {
        QFETCH(sim::InstallerMode, mode);
        QFETCH(QString, error);
        const bool started = error.isEmpty();
        Rig r(mode);
        QVERIFY(r.noticeShown());
        // The spies are connected before the click, so that no signal is missed however fast the
        // download and the installer go.
        QSignalSpy quit(r.updater.get(), &PCUpdater::quitRequested);
        QSignalSpy failed(r.updater.get(), &PCUpdater::installFailed);
        QList<QString> progressTexts;
        // The progress card is replaced at the end and cannot be asked afterwards, so its text is
        // collected at each signal. The cast skips signals that arrive while another card is the
        // entry.
        connect(r.updater.get(), &PCUpdater::progressChanged, this, [&] {
            if (auto* card = qobject_cast<ProgressCard*>(r.layer->entry()))
                progressTexts << labelText(card, "progressText");
        });
        r.click("updateButton");
        auto* progress = qobject_cast<ProgressCard*>(r.layer->entry());
        QVERIFY(progress);
        QCOMPARE(labelText(progress, "noticeHeading"), QStringLiteral("Downloading OSTREVA Update..."));
        // Read before the event loop has had time to bring any of the download, so the card still
        // shows its starting value.
        QCOMPARE(labelText(progress, "progressText"), QStringLiteral("0%"));
        QCOMPARE(progress->geometry().right() + 1, r.window.width() - 20);

        QTRY_VERIFY(qobject_cast<InstallingCard*>(r.layer->entry()));
        QVERIFY(!progressTexts.isEmpty());
        // The bar has to reach the end before the card is replaced; otherwise the user would see
        // it vanish part way.
        QCOMPARE(progressTexts.last(), QStringLiteral("100%"));
        // Kept so that a refusal can be shown to change this same card and not to put a new one in
        // its place.
        auto* installing = r.layer->entry();
        QCOMPARE(labelText(installing, "noticeHeading"), QStringLiteral("Download Complete"));
        QCOMPARE(labelText(installing, "installingCardText"),
                 QStringLiteral("The OSTREVA app will close to install the new version."));
        const QString marker = QDir(r.temp.path()).filePath(QStringLiteral("ostreva-test-installer.ran"));
        if (started) {
            QTRY_COMPARE(quit.size(), 1);
            // The installer is a process of its own and may write its file only after the quit was
            // asked for, so the file is polled for.
            QTRY_VERIFY(QFile::exists(marker));
        } else {
            QTRY_COMPARE(failed.size(), 1);
            QCOMPARE(r.layer->entry(), installing); // the installing card stays, saying why
            QVERIFY(installing->isVisible());
            QCOMPARE(labelText(installing, "noticeError"), error);
            QVERIFY(failureFits(installing));
            // The promise to close keeps its text but must be hidden, as the program stays open
            // after a refusal.
            QVERIFY(!installing->findChild<QLabel*>(QStringLiteral("installingCardText"))->isVisible());
            QCOMPARE(installing->geometry().bottom() + 1, r.window.height() - 60);
            // By now installFailed has arrived, so the attempt is over and a missing quit request
            // and a missing file mean that nothing was started.
            QCOMPARE(quit.size(), 0);
            QVERIFY(!QFile::exists(marker));
            // The row's name goes into the file name, as in update-refused-tampered.png, so the
            // rows do not overwrite each other. The folder has to exist, because save() does not
            // create it.
            if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty())
                r.window.grab().save(
                    QDir(dir).filePath(QStringLiteral("update-refused-%1.png").arg(QTest::currentDataTag())));
            r.click("noticeCloseButton");
            QVERIFY(!r.layer->entry());
        }
    }

    // What the server sent is no installer (cut short of its length, a 404 page): the progress
    // card says so as an install error, stays until it is closed, and "Update" works again.
    void refusedDownloadSaysSoOnItsCard_data() {
        QTest::addColumn<sim::InstallerMode>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("percent");
        const qint64 size = sim::Simulator().desktopInstaller().size();
        // The division drops a remainder: an installer of 1001 bytes would end after 500, giving
        // "500 of 1001 bytes" and the percentage of 500 / 1001.
        QTest::newRow("short body") << sim::InstallerMode::ShortBody
                                    << QStringLiteral(
                                           "Install error: the download ended after %1 of %2 bytes")
                                           .arg(size / 2)
                                           .arg(size)
                                    << desktopupdate::progressText(double(size / 2) / double(size));
        QTest::newRow("404 page") << sim::InstallerMode::NotFound
                                  << "Install error: the server answered HTTP 404 instead of the installer"
                                  << "0%";
    }
    void refusedDownloadSaysSoOnItsCard() {
        QFETCH(sim::InstallerMode, mode);
        QFETCH(QString, error);
        QFETCH(QString, percent);
        Rig r(mode);
        QSignalSpy quit(r.updater.get(), &PCUpdater::quitRequested);
        QVERIFY(r.noticeShown());
        r.click("updateButton");
        auto* progress = qobject_cast<ProgressCard*>(r.layer->entry());
        QVERIFY(progress);
        // The card clicked into being is the one that has to show the error; the installing card
        // must not appear for a file that was refused before its signature mattered.
        QTRY_COMPARE(labelText(progress, "noticeError"), error);
        QCOMPARE(r.layer->entry(), progress);
        QVERIFY(progress->isVisible());
        QVERIFY(failureFits(progress));
        // The percentage stays where the download stopped and is not reset or filled up.
        QCOMPARE(labelText(progress, "progressText"), percent);
        QCOMPARE(progress->geometry().bottom() + 1, r.window.height() - 60);
        QVERIFY(!r.updater->isDownloading());
        if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty())
            r.window.grab().save(
                QDir(dir).filePath(QStringLiteral("update-refused-%1.png").arg(QTest::currentDataTag())));
        r.click("noticeCloseButton");
        QVERIFY(!r.layer->entry());
        QCOMPARE(quit.size(), 0);
    }

    // A download that never ends: at its deadline the progress card says so, and stays until it
    // is closed; a later "Update" can start again.
    void endlessDownloadSaysSoOnItsCard() {
        Rig r;
        sim::Fault drip;
        drip.kind = sim::FaultKind::Drip;
        // Applies to the installer's path alone, so the check for the update before it is answered
        // as usual.
        r.sim.setFault(QStringLiteral("/download/") + buildSettings().installerFileName, drip);
        // The message names this limit in milliseconds, so the expected text below has to change
        // with it.
        r.updater->downloadLimit = 300ms;
        QVERIFY(r.noticeShown());
        r.click("updateButton");
        auto* progress = qobject_cast<ProgressCard*>(r.layer->entry());
        QVERIFY(progress);
        // Polls for up to 20 s, where the plain QTRY_COMPARE would give up after 5.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(progress, "noticeError"),
                                  QStringLiteral("Download error: the download did not finish within 300 ms"),
                                  20000);
        QCOMPARE(r.layer->entry(), progress);
        QVERIFY(progress->isVisible());
        QVERIFY(!r.updater->isDownloading());
        QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("noticeError"))->textFormat(), Qt::PlainText);
        // The card grew to hold the message and still sits in its corner.
        QCOMPARE(progress->geometry().bottom() + 1, r.window.height() - 60);
        QVERIFY(failureFits(progress));
        r.click("noticeCloseButton");
        QVERIFY(!r.layer->entry());
    }

    // Markup in the manifest's version is shown as the characters it is.
    void versionIsPlainText() {
        const QString version = QStringLiteral("9.0.0<i>x</i>");
        Rig r(sim::InstallerMode::Signed, version);
        UpdateCard* card = r.noticeShown();
        QVERIFY(card);
        const auto* text = card->findChild<QLabel*>(QStringLiteral("updateCardText"));
        // Comparing the text is not enough: text() returns the same characters in every format,
        // yet a label left to detect the format would draw the x in italics.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->text(), QStringLiteral("A new version (9.0.0<i>x</i>) is available for OSTREVA."));
        r.click("changelogButton");
        auto* dialog = r.window.findChild<ChangelogDialog*>();
        QVERIFY(dialog);
        // The changelog's title carries the version too, so each label of the dialog is checked.
        for (const QLabel* l : dialog->findChildren<QLabel*>())
            QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(labelText(dialog, "changelogTitle"), QStringLiteral("Changelog – Version ") + version);
    }

    // 100,001 notes: the changelog shows the first ones of each list, says that the list was
    // cut, and builds a handful of widgets, not one per note.
    void longChangelogIsCut() {
        QWidget window;
        window.resize(1100, 760);
        QStringList many;
        for (int i = 0; i < 100001; ++i)
            many << QStringLiteral("Note %1 <b>bold?</b>").arg(i);
        ChangelogDialog dialog(QStringLiteral("2.0.0"), desktopupdate::releaseNotesJson(many, many.mid(0, 3)),
                               &window);
        // The shown text ends with a line break, which would otherwise give an empty last entry.
        const QStringList lines = dialog.shownText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int shown = desktopupdate::maxShownNotes;
        // A heading, the shown notes, the line about the cut, the second heading and its three
        // notes. With a limit of 200 that would be 1 + 200 + 1 + 1 + 3 = 206 lines, with note 0 at
        // index 1, note 199 at 200 and the cut line at 201.
        QCOMPARE(lines.size(), 1 + shown + 1 + 1 + 3);
        QCOMPARE(lines[1], QStringLiteral("- Note 0 <b>bold?</b>"));
        QCOMPARE(lines[shown], QStringLiteral("- Note %1 <b>bold?</b>").arg(shown - 1));
        QCOMPARE(lines[shown + 1], desktopupdate::notesCutLine());
        QCOMPARE(lines[shown + 2], QStringLiteral("⚙️ Improvements"));
        QCOMPARE(lines.last(), QStringLiteral("- Note 2 <b>bold?</b>"));
        const auto labels = dialog.findChildren<QLabel*>();
        QVERIFY2(labels.size() <= 2, qPrintable(QString::number(labels.size())));
        for (const QLabel* l : labels)
            QCOMPARE(l->textFormat(), Qt::PlainText);
        // What the scrollable area holds is those lines, as plain text.
        const auto* view = dialog.findChild<QPlainTextEdit*>(QStringLiteral("changelogScroll"));
        QVERIFY(view);
        // This split keeps empty parts, so an extra empty line at the end of the view would show
        // as a difference.
        QCOMPARE(view->toPlainText().split(QLatin1Char('\n')), lines);
        QCOMPARE(view->document()->blockCount(), lines.size());
    }

    // The real window: the home screen's first frame starts the check once (its lookup comes
    // after that frame); the notice comes after the delay and stays above the screen that is
    // pushed over the home screen.
    void fromTheHomeScreenOverEveryScreen() {
        sim::SimOptions o;
        o.packs = 1;
        o.modules = false;
        o.offerDesktopUpdate = true;
        sim::Simulator sim(o);
        QVERIFY(sim.start());
        auto prefs = PrefsStore::inMemory();
        HttpClient http;
        AppServices app(*prefs, http,
                        testsupport::withUpdateServer(testsupport::settingsFor(
                            sim.serverAddress(), sim.accessToken(), buildSettings())));
        app.pcUpdater().noticeDelay = 10ms;
        SystemTheme system;
        system.setOverride(false);
        ThemeProvider theme(*prefs, system);
        OstrevaBMSMonitorApp root(app, theme);
        QSignalSpy checks(&app.pcUpdater(), &PCUpdater::checkFinished);
        bool framed = false;
        int lookupsBeforeFrame = 0;
        connect(&root, &OstrevaBMSMonitorApp::firstFrame, this, [&framed] { framed = true; });
        // `real` copies the former lookup before the assignment replaces it, so the wrapper counts
        // and then calls the original; reading the member at call time would make it call itself.
        app.pcUpdater().hostLookup = [&, real = app.pcUpdater().hostLookup](QString host,
                                                                            std::chrono::milliseconds limit) {
            if (!framed)
                ++lookupsBeforeFrame;
            return real(host, limit);
        };
        root.show();
        UpdateNoticeLayer& layer = root.updateNotices();
        // Set before the event loop runs again, and so in time for the first card.
        layer.slideMs = 0;
        QTRY_VERIFY(qobject_cast<UpdateCard*>(layer.entry()));
        QCOMPARE(checks.size(), 1);
        QCOMPARE(lookupsBeforeFrame, 0);
        QWidget* card = layer.entry();

        root.navigator().pushNamed(route::settings);
        QTRY_COMPARE(root.navigator().depth(), 2);
        // Gives the pushed screen time to be raised or laid out late, which could put it over the
        // card.
        QTest::qWait(20);
        QVERIFY(card->isVisible());
        QCOMPARE(root.childAt(card->geometry().center())->window(), &root);
        // childAt() returns the topmost child at that point, so if the pushed screen covered the
        // card, the hit would be one of the screen's widgets. Visibility alone would not show
        // this.
        QWidget* hit = root.childAt(card->geometry().center());
        QVERIFY(hit == card || card->isAncestorOf(hit));
        // Opening another screen must not start a second check.
        QCOMPARE(checks.size(), 1);
    }
};

QTEST_MAIN(TestUpdateNotice)
#include "test_update_notice.moc"

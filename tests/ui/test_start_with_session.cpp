// Starting with the desktop session: the settings switch writes the autostart entry for this
// very program and removes it again, says so when the folder cannot be written, and a start by
// the session waits in the tray where there is one.
#include "app/app_startup.h"
#include "app/ostreva_bms_monitor_app.h"
#include "core/desktop_entry.h"
#include "core/pref_keys.h"
#include "platform/prefs_store.h"
#include "support/screen_fixture.h"
#include "support/small_tmpfs.h"
#include "ui/settings/settings_page.h"
#include "ui/tray/tray_controller.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/settings_switch.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ostreva;
using testsupport::SmallTmpfs;

namespace {

using testsupport::settle;

QString snack(QWidget* window) {
    return testsupport::newestSnack(*window);
}

// The session's XDG_CONFIG_HOME while it lives.
struct ConfigHome {
    explicit ConfigHome(const QString& path) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(path)); }
    ~ConfigHome() { qunsetenv("XDG_CONFIG_HOME"); }
};

// The settings screen with its "Desktop" panel open, for a user whose config folder is
// `configHome`.
struct Settings : ConfigHome, testsupport::ScreenFixture {
    explicit Settings(const QString& configHome)
        : ConfigHome(configHome), ScreenFixture({.systemDark = false}) {
        page = showOverHome<SettingsPage>({820, 1100}, QStringLiteral("/settings"));
        settle();
        ExpandablePanel* p = page->panelByTitle(QStringLiteral("Desktop"));
        QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
        settle();
        toggle = page->findChild<SettingsSwitch*>(QStringLiteral("startWithSessionSwitch"));
    }
    void click() {
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
    }

    QPointer<SettingsPage> page;
    SettingsSwitch* toggle = nullptr;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestStartWithSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ExpandablePanel::animationMs = 0;
        QStandardPaths::setTestModeEnabled(true);
        OstrevaBMSMonitorApp::themeFadeMs = 0;
    }
    void cleanup() { Dialogs::resetForTest(); }

    // On: a valid entry in the autostart folder starts this executable with the marker. Off:
    // the entry is gone. The switch shows what the folder holds.
    void switchWritesAndRemovesTheEntry() {
        QTemporaryDir home;
        Settings s(home.filePath(QStringLiteral("config"))); // not there yet: the folders are made
        QVERIFY(s.toggle);
        QVERIFY(s.toggle->isVisible());
        QVERIFY(!s.toggle->isChecked());
        const QString entry =
            home.filePath(QStringLiteral("config/autostart/com.ostreva.BmsMonitor.desktop"));

        s.click();
        QVERIFY(s.toggle->isChecked());
        const QByteArray text = readAll(entry);
        const QByteArray exec =
            QByteArray("\nExec=") +
            desktopentry::quotedExecArgument(QCoreApplication::applicationFilePath()).toUtf8() +
            QByteArray(" --autostart\n");
        QVERIFY2(text.contains(exec), text.constData());
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(validate.waitForFinished(20000), "desktop-file-validate is installed by scripts/setup");
        QCOMPARE(validate.exitCode(), 0);
        QCOMPARE(validate.readAll(), QByteArray());
        QCOMPARE(snack(s.page->window()), QString());

        s.click();
        QVERIFY(!s.toggle->isChecked());
        QVERIFY(!QFile::exists(entry));
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("config/autostart")))); // the folder stays
    }

    // The desktop's own settings switched the entry off (Hidden=true): the switch shows off.
    void entryHiddenByTheDesktopShowsOff() {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("autostart")));
        QFile f(home.filePath(QStringLiteral("autostart/com.ostreva.BmsMonitor.desktop")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(desktopentry::autostartEntry(QStringLiteral("/usr/bin/Ostreva-BMS")) + "Hidden=true\n");
        f.close();
        Settings s(home.path());
        QVERIFY(!s.toggle->isChecked());
        s.click(); // on again: the entry is written anew, without Hidden
        QVERIFY(s.toggle->isChecked());
        QVERIFY(!readAll(f.fileName()).contains("Hidden"));
    }

    // Writes that fail on the real filesystem say so, and the switch shows what is really there.
    void failedWriteSaysSo_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file where the folder goes") << "blocked"
                                                      << "Could not save settings: cannot create the folder ";
        QTest::newRow("disk full") << "full"
                                   << "Could not save settings: disk full";
        QTest::newRow("read-only, switching off") << "read-only"
                                                  << "Could not save settings: ";
    }
    void failedWriteSaysSo() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QTemporaryDir home;
        std::unique_ptr<SmallTmpfs> fs;
        QString configHome = home.path();
        if (fault != QLatin1String("blocked")) {
            fs = std::make_unique<SmallTmpfs>();
            if (!fs->isMounted())
                QSKIP("cannot mount a tmpfs here");
            configHome = fs->path();
        }
        const QString entry = configHome + QStringLiteral("/autostart/com.ostreva.BmsMonitor.desktop");
        if (fault == QLatin1String("blocked")) {
            QFile blocker(configHome + QStringLiteral("/autostart"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (fault == QLatin1String("full")) {
            QVERIFY(QDir(configHome).mkpath(QStringLiteral("autostart")));
            QVERIFY(fs->fill());
        }
        Settings s(configHome);
        if (fault == QLatin1String("read-only")) {
            s.click();
            QVERIFY(QFile::exists(entry));
            QVERIFY(fs->setReadOnly(true));
        }
        const bool wasOn = s.toggle->isChecked();
        s.click();
        QVERIFY2(snack(s.page->window()).startsWith(message), qPrintable(snack(s.page->window())));
        QCOMPARE(s.toggle->isChecked(), wasOn); // nothing changed, and the switch says so
        QCOMPARE(QFile::exists(entry), wasOn);
        if (fault == QLatin1String("read-only"))
            fs->setReadOnly(false);
    }

    // Started by the session the window waits in the tray, when there is one; the tray's "Show"
    // brings it up. Without a tray, or started by the user, the window shows.
    void startedBySession_data() {
        QTest::addColumn<bool>("bySession");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("shown");
        QTest::newRow("by the session, with a tray") << true << true << false;
        QTest::newRow("by the session, without a tray") << true << false << true;
        QTest::newRow("by the user, with a tray") << false << true << true;
    }
    void startedBySession() {
        QFETCH(bool, bySession);
        QFETCH(bool, tray);
        QFETCH(bool, shown);
        const BuildSettings settings = testsupport::withServer(QStringLiteral("http://127.0.0.1:9"));
        {
            // One battery, the most common installation (the tray lists it in its menu).
            auto stored = PrefsStore::openFile(PrefsStore::defaultPath());
            stored->set(
                prefkeys::batteryConfigs,
                QStringLiteral(R"([{"id":"a","uniqueCode":"OSV1001","batteryId":"Garage","isSaved":true,)"
                               R"("connectionMethod":0,"dnsUrl":"","dnsSaved":false}])"));
        }
        AppStartup startup(settings);
        startup.show(bySession, tray);
        OstrevaBMSMonitorApp& root = startup.root();
        // The tray and the notifications start either way: at once when hidden, after the
        // first frame when shown.
        QTRY_VERIFY_WITH_TIMEOUT(root.tray() != nullptr, 10000);
        QCOMPARE(root.tray()->isAvailable(), tray);
        QCOMPARE(root.isVisible(), shown);
        if (shown)
            return;
        QTest::qWait(200); // nothing shows it later on its own
        QVERIFY(!root.isVisible());
        QAction* show = nullptr;
        for (QAction* a : root.tray()->menu()->actions())
            if (a->text() == QLatin1String("Show"))
                show = a;
        QVERIFY(show);
        QSignalSpy frame(&root, &OstrevaBMSMonitorApp::firstFrame);
        show->trigger();
        QVERIFY(root.isVisible());
        QVERIFY(frame.wait(5000));
    }
};

QTEST_MAIN(TestStartWithSession)
#include "test_start_with_session.moc"

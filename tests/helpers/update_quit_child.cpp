// The whole program as main() starts it, against an in-process stand-in server that offers a
// newer release with a signed installer: once the notice shows, this presses "Update" and lets
// the event loop run. The update has to end the program; "exited <code>" is printed once the
// event loop is over.
//
//   update_quit_child <temporary folder> <assume-tray|system-tray> <stay|to-tray>
//
// assume-tray: the root is told there is a tray (an offscreen display has none); system-tray: the
// desktop's own tray is waited for. to-tray: the window is closed first and goes to the tray.
// Exit 0 when the update ended the program; 3 when it was still running half a minute later.
#include "app/app_startup.h"
#include "app/ostreva_bms_monitor_app.h"
#include "platform/build_settings_defaults.h"
#include "services/app_services.h"
#include "services/pc_updater.h"
#include "simulator.h"
#include "ui/update/update_card.h"
#include "ui/update/update_notice_layer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    AppStartup::prepareProcess();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString temp = args[1];
    const bool systemTray = args[2] == QLatin1String("system-tray");
    const bool toTray = args[3] == QLatin1String("to-tray");

    if (systemTray) {
        QDeadlineTimer wait(20s);
        while (!QSystemTrayIcon::isSystemTrayAvailable() && !wait.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            say(QStringLiteral("no system tray"));
            return 4;
        }
        say(QStringLiteral("system tray present"));
    }

    sim::SimOptions o;
    o.packs = 1;
    o.modules = false;
    o.offerDesktopUpdate = true;
    sim::Simulator sim(o);
    QString error;
    if (!sim.start(&error)) {
        say(QStringLiteral("simulator: ") + error);
        return 2;
    }
    BuildSettings s = buildSettings();
    s.serverAddress = sim.serverAddress();
    s.downloadAddress = sim.serverAddress();
    s.connectivityHost = QStringLiteral("localhost");
    s.accessToken = sim.accessToken();

    AppStartup startup(s);
    PCUpdater& updater = startup.services().pcUpdater();
    updater.noticeDelay = 10ms;
    updater.installDelay = 1ms;
    updater.quitDelay = 1ms;
    updater.tempDir = temp;
    OstrevaBMSMonitorApp& root = startup.root();
    root.updateNotices().slideMs = 0;
    QObject::connect(&updater, &PCUpdater::quitRequested, &root,
                     [] { say(QStringLiteral("installer started")); });
    QObject::connect(&updater, &PCUpdater::installFailed, &root,
                     [](const QString& e) { say(QStringLiteral("install failed: ") + e); });
    if (!systemTray)
        root.startTray(true);
    startup.show();

    // Once the notice is up: the window to the tray when asked, then "Update".
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &root, [&] {
        auto* card = qobject_cast<UpdateCard*>(root.updateNotices().entry());
        if (!card || !root.tray())
            return;
        poll.stop();
        say(QStringLiteral("notice shown"));
        if (toTray) {
            root.close();
            say(root.isVisible() ? QStringLiteral("window still shown")
                                 : QStringLiteral("window in the tray"));
        }
        if (auto* update = card->findChild<QAbstractButton*>(QStringLiteral("updateButton")))
            update->click();
    });
    poll.start();
    // Exit, not quit: the one way out that no window can refuse.
    QTimer::singleShot(30s, &app, [] {
        say(QStringLiteral("still running"));
        QCoreApplication::exit(3);
    });

    const int rc = app.exec();
    say(QStringLiteral("exited %1").arg(rc));
    return rc;
}

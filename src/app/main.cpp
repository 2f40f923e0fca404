/*
 * Prepares the process, claims the single instance, and only then builds and shows the
 * application, whose event loop result becomes the exit code.
 */
#include "app/app_startup.h"
#include "app/ostreva_bms_monitor_app.h"
#include "core/log.h"
#include "platform/single_instance.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    ostreva::AppStartup::prepareProcess();
    QApplication app(argc, argv);
    // A second start shows the running program's window and ends.
    ostreva::SingleInstance instance(ostreva::SingleInstance::defaultName());
    if (!instance.claim())
        return 0;
    // Built after the claim, so a second start opens no preferences and builds no window.
    ostreva::AppStartup startup;
    QObject::connect(&instance, &ostreva::SingleInstance::showRequested, &startup.root(), [&startup] {
        qCInfo(lcApp).noquote() << QStringLiteral("[SingleInstance] Another start asked to show the window.");
        startup.root().showWindow();
    });
    startup.show();
    return app.exec();
}

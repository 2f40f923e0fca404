// The application exactly as it ships (same start-up, preference file and window), with the
// benchmark mark: prints "[bench] first-frame ms=.. rss_kb=.. cpu_ms=.." on stderr when the
// window's first frame has been painted (with OSTREVA_BENCH_MARKS=1). bench_suite measures
// start-up and the home screen with it; the shipped program carries no such code.
//
//   bench_app [--hidden]
//
// --hidden starts it as the desktop session does on a desktop with a tray: the window stays in
// the tray and no frame is painted, so the mark comes when the first fleet cycle has ended.
#include "app/app_startup.h"
#include "app/ostreva_bms_monitor_app.h"
#include "bench_marks.h"
#include "services/app_services.h"
#include "services/fleet_poller.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    ostreva::AppStartup::prepareProcess();
    QApplication app(argc, argv);
    ostreva::AppStartup startup;
    ostreva::OstrevaBMSMonitorApp& root = startup.root();
    if (app.arguments().contains(QStringLiteral("--hidden"))) {
        QObject::connect(
            &startup.services().fleetPoller(), &ostreva::FleetPoller::cycleFinished, &root,
            [] { ostreva::benchmarks::printFirstFrameMark(); }, Qt::SingleShotConnection);
        startup.show(true, true);
        return app.exec();
    }
    // Before show(), so the mark comes before anything else the first frame starts.
    QObject::connect(&root, &ostreva::OstrevaBMSMonitorApp::firstFrame, &root,
                     [] { ostreva::benchmarks::printFirstFrameMark(); });
    startup.show();
    return app.exec();
}

// The application with its detail screen open: starts exactly as the application does (same
// preference file, same window), and once the first frame is painted replaces the home screen by
// the detail screen of one battery, so that a run measures that screen and its own polling loop
// alone. Run it next to ostreva-sim with the preference file pointing at it.
//
//   bench_detail_screen [--index N]      (default 0, the first configured battery)
//
// Prints "[bench] first-frame ..." (with OSTREVA_BENCH_MARKS=1) and "[bench] detail-open" on
// stderr when the detail screen has been shown.
#include "app/app_startup.h"
#include "app/ostreva_bms_monitor_app.h"
#include "bench_marks.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "ui/detail/battery_detail_page.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

using namespace ostreva;

int main(int argc, char* argv[]) {
    AppStartup::prepareProcess();
    QApplication app(argc, argv);

    int index = 0;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--index")); at > 0 && at + 1 < args.size())
        index = args[at + 1].toInt();

    AppStartup startup;
    if (index < 0 || index >= int(startup.services().configStore().batteryConfigs().size())) {
        std::fprintf(stderr, "bench_detail_screen: no configured battery at position %d\n", index);
        return 2;
    }

    OstrevaBMSMonitorApp& root = startup.root();
    QObject::connect(&root, &OstrevaBMSMonitorApp::firstFrame, &root,
                     [] { benchmarks::printFirstFrameMark(); });
    QObject::connect(&root, &OstrevaBMSMonitorApp::firstFrame, &root, [&root, index] {
        // Keeps the task alive; it completes only when the screen is closed.
        BatteryDetailPage::open(root.uiContext(), index, true);
        QTimer::singleShot(0, &root, [] {
            std::fprintf(stderr, "[bench] detail-open\n");
            std::fflush(stderr);
        });
    });
    startup.show();
    return app.exec();
}

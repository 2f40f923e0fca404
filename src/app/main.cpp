#include "app/bench_marks.h"
#include "app/ostreva_bms_monitor_app.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_context.h"
#include "services/theme_provider.h"

#include <QApplication>
#include <QCoroTask>

using namespace ostreva;

int main(int argc, char* argv[]) {
    qSetMessagePattern(QStringLiteral("%{message}"));
    QApplication::setOrganizationName(QStringLiteral("Ostreva"));
    QApplication::setApplicationName(QStringLiteral("Ostreva-BMS"));
    QApplication::setApplicationVersion(QStringLiteral(OSTREVA_VERSION));
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    auto prefs = PrefsStore::openFile(PrefsStore::defaultPath());
    HttpClient http;
    AppContext context(*prefs, http, buildSettings());

    // Both loads finish before the first frame (they only read the local store).
    QCoro::waitFor(context._loadGlobalSettings());
    QCoro::waitFor(context._loadBatteryConfigs());

    SystemTheme systemTheme;
    ThemeProvider theme(*prefs, systemTheme);
    OstrevaBMSMonitorApp root(context, theme);
    if (benchmarks::marksEnabled())
        QObject::connect(&root, &OstrevaBMSMonitorApp::firstFrame, &root, [] { benchmarks::printFirstFrameMark(); });
    QObject::connect(&root, &OstrevaBMSMonitorApp::firstFrame, &context,
                     [&context] { context._initNotifications(); });
    root.show();
    return app.exec();
}

// The cost of opening the alert rule editor over a long stored rule list: the time from
// constructing the screen to its first painted frame, and the peak resident set size.
//
//   rule_editor_bench [--rules 10000]
//
// Run it on a display (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include "core/json.h"
#include "core/notification_rule.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "ui/alerts/notification_automation_page.h"
#include "ui/widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStackedWidget>

#include <cstdio>
#include <sys/resource.h>

using namespace ostreva;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("ostreva.*=false"));
    int count = 10000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == QLatin1String("--rules"))
            count = args[i + 1].toInt();

    auto prefs = PrefsStore::inMemory();
    Json rules = Json::array();
    for (int i = 0; i < count; ++i) {
        NotificationRule r;
        r.ruleId = i + 1;
        r.batteryUniqueCode = QStringLiteral("BAT%1").arg(i % 20);
        r.sensorType = QStringLiteral("state_of_charge");
        r.thresholdValue = i % 100;
        r.customMessage = QStringLiteral("Rule %1").arg(i);
        rules.push_back(r.toJson());
    }
    prefs->set(prefkeys::notificationRules, dumpJson(rules));
    HttpClient http;
    BuildSettings settings;
    settings.serverAddress = QStringLiteral("http://127.0.0.1:9");
    AppServices services(*prefs, http, settings);
    SystemTheme system;
    ThemeProvider theme(*prefs, system);
    QStackedWidget stack;
    Navigator nav(&stack);
    UiContext ctx{services, nav, theme};

    QElapsedTimer t;
    t.start();
    auto* page = new NotificationAutomationPage(ctx, QString());
    page->resize(480, 900);
    page->show();
    const qint64 built = t.elapsed();
    QCoreApplication::processEvents(); // layout and polish
    (void)page->grab();                // the first frame
    const qint64 painted = t.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rules=%d built_ms=%lld first_frame_ms=%lld peak_rss_kb=%ld\n", count, (long long)built,
                (long long)painted, usage.ru_maxrss);
    delete page;
    return 0;
}

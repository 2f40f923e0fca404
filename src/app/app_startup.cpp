#include "app/app_startup.h"

#include "app/ostreva_bms_monitor_app.h"
#include "core/desktop_entry.h"
#include "core/log.h"
#include "platform/build_settings_defaults.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/history/history_recorder.h"
#include "services/theme_provider.h"
#include "ui/widgets/resource_image.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTimer>

namespace ostreva {

void AppStartup::prepareProcess() {
    qSetMessagePattern(QStringLiteral("%{message}"));
    QApplication::setOrganizationName(QStringLiteral("Ostreva"));
    QApplication::setApplicationName(QStringLiteral("Ostreva-BMS"));
    QApplication::setApplicationVersion(QStringLiteral(OSTREVA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.ostreva.BmsMonitor"));
}

AppStartup::AppStartup() : AppStartup(buildSettings()) {}

AppStartup::AppStartup(BuildSettings settings) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_prefs = PrefsStore::openFile(PrefsStore::defaultPath());
    m_http = std::make_unique<HttpClient>();
    m_services = std::make_unique<AppServices>(*m_prefs, *m_http, std::move(settings));
    // Named now, opened at the first cycle's end.
    m_services->history().enable(HistoryStore::defaultPath());

    // Both loads finish before the first frame: they only read the local store.
    m_services->configStore().loadGlobalSettings();
    m_services->configStore().loadBatteryConfigs();

    m_systemTheme = std::make_unique<SystemTheme>();
    m_theme = std::make_unique<ThemeProvider>(*m_prefs, *m_systemTheme);
    m_root = std::make_unique<OstrevaBMSMonitorApp>(*m_services, *m_theme);
}

// The window goes first, the values it shows last.
AppStartup::~AppStartup() {
    m_root.reset();
    m_theme.reset();
    m_systemTheme.reset();
    m_services.reset();
    m_http.reset();
    m_prefs.reset();
}

void AppStartup::show() {
    show(desktopentry::startedBySession(QCoreApplication::arguments()),
         QSystemTrayIcon::isSystemTrayAvailable());
}

void AppStartup::show(bool startedBySession, bool trayAvailable) {
    AppServices* services = m_services.get();
    OstrevaBMSMonitorApp* root = m_root.get();
    // What the first frame does not show comes after it: the window icon (decoding it costs
    // more than drawing the frame's cards), the notification service and the tray.
    auto behindTheWindow = [services, root, trayAvailable] {
        QApplication::setWindowIcon(resourceIcon(QStringLiteral(":/images/app_icon.png")));
        services->_initNotifications();
        root->startTray(trayAvailable);
    };
    if (startedBySession && trayAvailable) {
        // Started at login: the program watches from the tray until the user asks for the window.
        qCInfo(lcApp).noquote() << QStringLiteral(
            "[Startup] Started by the desktop session: the window stays in the tray.");
        QTimer::singleShot(0, root, behindTheWindow);
        return;
    }
    QObject::connect(m_root.get(), &OstrevaBMSMonitorApp::firstFrame, services, behindTheWindow,
                     Qt::SingleShotConnection);
    m_root->show();
}

} // namespace ostreva

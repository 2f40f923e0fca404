#pragma once

#include "core/build_settings.h"

#include <memory>

namespace ostreva {

class AppServices;
class HttpClient;
class OstrevaBMSMonitorApp;
class PrefsStore;
class SystemTheme;
class ThemeProvider;

// The application as it starts: the preference store, the HTTP client and the application-wide
// values (both loads finish before the first frame; they only read the local store), the theme
// state and the root window. main() and the benchmark launchers start it the same way:
//
//   AppStartup::prepareProcess();
//   QApplication app(argc, argv);
//   AppStartup startup;
//   startup.show();
//   return app.exec();
class AppStartup {
public:
    // Settings of the process made before the application object exists: log pattern, names
    // and version.
    static void prepareProcess();

    // Needs the application object. Builds the root window without showing it, with the build's
    // own settings or, for tests that start the whole program, with others.
    AppStartup();
    explicit AppStartup(BuildSettings settings);
    ~AppStartup();
    AppStartup(const AppStartup&) = delete;
    AppStartup& operator=(const AppStartup&) = delete;

    AppServices& services() const { return *m_services; }
    OstrevaBMSMonitorApp& root() const { return *m_root; }

    // Shows the root window; once its first frame is drawn the notifications and the tray start.
    // Started by the desktop session (the autostart entry's marker among the program's
    // arguments) on a desktop with a tray, the window stays hidden: the tray and the
    // notifications start at once and the tray icon's "Show" brings the window up.
    void show();
    // The same with both facts given: how the program was started, whether there is a tray.
    void show(bool startedBySession, bool trayAvailable);

private:
    std::unique_ptr<PrefsStore> m_prefs;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SystemTheme> m_systemTheme;
    std::unique_ptr<ThemeProvider> m_theme;
    std::unique_ptr<OstrevaBMSMonitorApp> m_root;
};

} // namespace ostreva

#pragma once

#include "core/build_settings.h"
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/theme_provider.h"
#include "support/build_settings_for.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/ui_context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QSize>
#include <QStackedWidget>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostreva::testsupport {

// Lets what the last step posted run, deferred deletes included (three rounds, for work that
// posts more work).
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The text of the newest transient message shown over `window`, or "" when there is none.
inline QString newestSnack(const QWidget& window) {
    const auto all = window.findChildren<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    return all.isEmpty() ? QString() : all.last()->text();
}

// What a screen under test is given, built the way the program builds it: a preference store,
// a client, the services over them, the theme, and a navigator over a stack of its own.
struct ScreenOptions {
    // By default nothing outside, so no request leaves loopback.
    BuildSettings settings{};
    // By default an empty store in memory; with preferenceFile, the file `path` in the
    // fixture's own folder; with preferencePath, the file there; or a store the test opened.
    bool preferenceFile = false;
    QString preferencePath{};
    std::unique_ptr<PrefsStore> prefs{};
    // Writes into the store before the services read it.
    std::function<void(PrefsStore&)> seed{};
    // The desktop's dark scheme as the theme first sees it; unset leaves the desktop's own.
    std::optional<bool> systemDark{};
};

// A seed that stores these battery configurations and, unless it is empty, the server they are
// polled on.
inline std::function<void(PrefsStore&)> seedBatteries(std::vector<Json> configs, QString baseUrl) {
    return [configs = std::move(configs), baseUrl = std::move(baseUrl)](PrefsStore& prefs) {
        Json array = Json::array();
        for (const auto& c : configs)
            array.push_back(c);
        prefs.set(prefkeys::batteryConfigs, dumpJson(array));
        if (!baseUrl.isEmpty())
            prefs.set(prefkeys::baseUrl, baseUrl);
    };
}

// The store, the client, the services over them and the theme, for a test that builds its
// own window over them (the application root).
struct ServicesFixture {
    explicit ServicesFixture(ScreenOptions o = {})
        : path(!o.preferencePath.isEmpty() ? o.preferencePath
               : o.preferenceFile          ? dir.filePath(QStringLiteral("preferences.json"))
                                           : QString()),
          prefs(o.prefs           ? std::move(o.prefs)
                : !path.isEmpty() ? PrefsStore::openFile(path)
                                  : PrefsStore::inMemory()),
          app(std::make_unique<AppServices>(seeded(*prefs, o.seed), http, o.settings)),
          theme(*prefs, overridden(system, o.systemDark)) {}
    ServicesFixture(const ServicesFixture&) = delete;
    ServicesFixture& operator=(const ServicesFixture&) = delete;

    // A folder of the test's own, removed after everything else.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<PrefsStore> prefs;
    HttpClient http;
    std::unique_ptr<AppServices> app;
    SystemTheme system;
    ThemeProvider theme;

private:
    static PrefsStore& seeded(PrefsStore& prefs, const std::function<void(PrefsStore&)>& seed) {
        if (seed)
            seed(prefs);
        return prefs;
    }
    static SystemTheme& overridden(SystemTheme& system, std::optional<bool> dark) {
        if (dark)
            system.setOverride(*dark);
        return system;
    }
};

// The same with a navigator over a stack of its own and the context a screen is given.
struct ScreenFixture : ServicesFixture {
    explicit ScreenFixture(ScreenOptions o = {}) : ServicesFixture(std::move(o)) {}
    explicit ScreenFixture(BuildSettings settings)
        : ScreenFixture(ScreenOptions{.settings = std::move(settings)}) {}

    static void settle() { testsupport::settle(); }
    // The newest transient message over the stack.
    QString snack() const { return newestSnack(stack); }

    // Shows a new Page at `route` on top of a stand-in home screen ("/"), in a stack of `size`.
    template <class Page> Page* showOverHome(QSize size, const QString& route) {
        stack.resize(size);
        nav.push(new QWidget, QStringLiteral("/"));
        auto* page = new Page(ctx);
        nav.push(page, route);
        stack.show();
        return page;
    }

    QStackedWidget stack;
    // Belongs to the stack.
    Navigator& nav = *new Navigator(&stack, &stack);
    UiContext ctx{*app, nav, theme};
};

} // namespace ostreva::testsupport

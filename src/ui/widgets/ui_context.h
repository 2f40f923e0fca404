#pragma once

namespace ostreva {

class AppServices;
class Navigator;
class ThemeProvider;

// What every screen is given: the application-wide values and clients, the navigator that
// shows it, and the theme state.
struct UiContext {
    AppServices& app;
    Navigator& nav;
    ThemeProvider& theme;
};

} // namespace ostreva

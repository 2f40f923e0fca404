#pragma once

namespace ostreva {

class AppContext;
class Navigator;
class ThemeProvider;

// What every screen is given: the application-wide values and clients, the navigator that
// shows it, and the theme state.
struct UiContext {
    AppContext& app;
    Navigator& nav;
    ThemeProvider& theme;
};

} // namespace ostreva

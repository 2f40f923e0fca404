#pragma once

#include "core/write_result.h"

#include <QObject>

namespace ostreva {

class PrefsStore;
class SystemTheme;

// The theme state: follow the platform, or the user's explicit light/dark choice.
class ThemeProvider : public QObject {
    Q_OBJECT
public:
    ThemeProvider(PrefsStore& prefs, SystemTheme& system, QObject* parent = nullptr);

    bool useSystemTheme() const { return m_useSystemTheme; }
    // Following the platform: whether the platform is dark; otherwise the explicit choice.
    bool isDarkMode() const;
    // The "Dark Mode" switch: choosing what the platform already shows returns to following it.
    // The choice applies at once; the result says whether it was stored.
    WriteResult toggleTheme(bool dark);
    // The desktop asks for reduced animation: moving marks jump to their value.
    bool reducedMotion() const;

signals:
    void changed();
    void reducedMotionChanged(bool reduced);

private:
    void load();
    PrefsStore& m_prefs;
    SystemTheme& m_system;
    bool m_useSystemTheme = true;
    bool m_darkMode = false;
};

} // namespace ostreva

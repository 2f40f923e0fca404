#include "services/theme_provider.h"

#include "core/pref_keys.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"

#include <QTimer>

namespace ostreva {

ThemeProvider::ThemeProvider(PrefsStore& prefs, SystemTheme& system, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_system(system) {
    connect(&m_system, &SystemTheme::reducedMotionChanged, this, &ThemeProvider::reducedMotionChanged);
    connect(&m_system, &SystemTheme::changed, this, [this] {
        if (m_useSystemTheme) {
            m_darkMode = m_system.isDark();
            emit changed();
        }
    });
    // The stored choice is applied once the event loop runs, after the first frame.
    QTimer::singleShot(0, this, [this] { load(); });
}

void ThemeProvider::load() {
    m_useSystemTheme = m_prefs.read(prefkeys::useSystemTheme);
    m_darkMode = m_prefs.get(prefkeys::isDarkMode).value_or(m_system.isDark());
    if (m_useSystemTheme)
        m_darkMode = m_system.isDark();
    emit changed();
}

bool ThemeProvider::isDarkMode() const {
    return m_useSystemTheme ? m_system.isDark() : m_darkMode;
}

WriteResult ThemeProvider::toggleTheme(bool dark) {
    if (dark == m_system.isDark()) {
        m_useSystemTheme = true;
    } else {
        m_useSystemTheme = false;
        m_darkMode = dark;
    }
    WriteResult result = m_prefs.set(prefkeys::useSystemTheme, m_useSystemTheme);
    if (result)
        result = m_prefs.set(prefkeys::isDarkMode, m_darkMode);
    emit changed();
    return result;
}

bool ThemeProvider::reducedMotion() const {
    return m_system.reducedMotion();
}

} // namespace ostreva

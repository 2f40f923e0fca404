#pragma once

#include <QDBusVariant>
#include <QObject>

namespace ostreva {

// The platform's light/dark setting. Starts with the application palette's judgement and asks
// the freedesktop settings portal (org.freedesktop.appearance color-scheme) without waiting;
// its answer, when it comes, and its later changes are applied and announced by changed().
// It also asks whether the desktop wants reduced animation (org.gnome.desktop.interface
// enable-animations false), announced by reducedMotionChanged(); animations run until it says so.
class SystemTheme : public QObject {
    Q_OBJECT
public:
    explicit SystemTheme(QObject* parent = nullptr);
    bool isDark() const { return m_dark; }
    bool reducedMotion() const { return m_reducedMotion; }

    // Tests force a value and stop following the platform.
    void setOverride(bool dark);
    void setReducedMotionOverride(bool reduced);

signals:
    void changed(bool dark);
    void reducedMotionChanged(bool reduced);

private slots:
    void onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void askPortal();
    void setDark(bool dark);
    void setReducedMotion(bool reduced);
    bool paletteIsDark() const;
    bool m_dark = false;
    bool m_overridden = false;
    bool m_portalSpoke = false;
    bool m_reducedMotion = false;
    bool m_motionOverridden = false;
    bool m_motionSpoke = false;
};

} // namespace ostreva

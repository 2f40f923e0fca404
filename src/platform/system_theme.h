#pragma once

#include <QDBusVariant>
#include <QObject>

namespace ostreva {

// The platform's light/dark setting. Starts with the application palette's judgement and asks
// the freedesktop settings portal (org.freedesktop.appearance color-scheme) without waiting;
// its answer, when it comes, and its later changes are applied and announced by changed().
class SystemTheme : public QObject {
    Q_OBJECT
public:
    explicit SystemTheme(QObject* parent = nullptr);
    bool isDark() const { return m_dark; }

    // Tests force a value and stop following the platform.
    void setOverride(bool dark);

signals:
    void changed(bool dark);

private slots:
    void onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void askPortal();
    void setDark(bool dark);
    bool paletteIsDark() const;
    bool m_dark = false;
    bool m_overridden = false;
    bool m_portalSpoke = false;
};

} // namespace ostreva

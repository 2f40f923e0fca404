#pragma once
// A desktop settings portal on a bus connection of its own, answering as GNOME's does: whether
// animations are on, and SettingChanged when the user flips a setting.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

namespace ostreva::testsupport {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
inline const QString kPortalInterface = QStringLiteral("org.gnome.desktop.interface");
inline const QString kPortalAnimations = QStringLiteral("enable-animations");

class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit StandInPortal(QDBusConnection bus) : m_bus(bus) {}
    bool animations = true;

    // Tells every listener that a setting changed, as the portal does when the user flips it.
    bool announce(const QString& ns, const QString& key, const QVariant& value) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        return m_bus.send(signal);
    }
    void setAnimations(bool on) {
        animations = on;
        announce(kPortalInterface, kPortalAnimations, on);
    }

public slots:
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns == kPortalInterface && key == kPortalAnimations)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(0u)));
    }

private:
    QDBusConnection m_bus;
};

} // namespace ostreva::testsupport

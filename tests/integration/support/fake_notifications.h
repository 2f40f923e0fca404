#pragma once

// A stand-in desktop notification service on the session bus, recording what it is asked to show.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace ostreva::testing {

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    std::vector<Shown> shown;
    bool failing = false;
    // What GetCapabilities answers; "body-markup" says the service reads markup in bodies.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

    // Registers under `serviceName` on a connection of its own.
    bool start(const QString& serviceName) {
        m_name = serviceName;
        m_bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-") + serviceName);
        return m_bus.isConnected() && m_bus.registerService(serviceName) &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots);
    }
    ~FakeNotifications() override {
        if (!m_name.isEmpty()) {
            m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            m_bus.unregisterService(m_name);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-") + m_name);
        }
    }

    // The id the service gave the notification shown last.
    uint lastId() const { return uint(100 + shown.size()); }

    // What the service sends when the user clicks a notification or one of its actions.
    void invokeAction(uint id, const QString& actionKey) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        m_bus.send(signal);
    }

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout,
                const QDBusMessage& message) {
        if (failing) {
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                QStringLiteral("refused")));
            return 0;
        }
        shown.push_back({appName, replacesId, summary, body, actions, hints, timeout});
        return replacesId ? replacesId : uint(100 + shown.size());
    }

private:
    QString m_name;
    QDBusConnection m_bus{QString()};
};

} // namespace ostreva::testing

#include "platform/desktop_notifier.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

namespace ostreva {

FreedesktopNotifier::FreedesktopNotifier(QString appName, QObject* parent)
    : QObject(parent), m_appName(std::move(appName)) {}

QCoro::Task<DesktopNotifier::Result> FreedesktopNotifier::show(int id, QString title, QString body,
                                                               QString payload, std::optional<int> replaces) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Result{false, QStringLiteral("no session bus")};
    QPointer<FreedesktopNotifier> self(this);
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // A service with "body-markup" reads tags and entities in the body; the body is plain text
    // (a rule's message, a battery's name), so it is escaped for such a service.
    const QString service = serviceName;
    if (!m_bodyMarkup.contains(service)) {
        const QDBusMessage caps = co_await bus.asyncCall(
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                           QStringLiteral("org.freedesktop.Notifications"),
                                           QStringLiteral("GetCapabilities")),
            timeoutMs);
        if (!self)
            co_return Result{false, QStringLiteral("notifier closed")};
        // No answer: asked again next time; the Notify below reports the failure.
        if (caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty())
            m_bodyMarkup.insert(
                service, caps.arguments().constFirst().toStringList().contains(QLatin1String("body-markup")));
    }
    if (m_bodyMarkup.value(service, false))
        body = body.toHtmlEscaped();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
    hints.insert(QStringLiteral("category"), QStringLiteral("device"));
    hints.insert(QStringLiteral("x-ostreva-payload"), payload);
    // The service's id of the notification this one takes the place of; 0: a new one.
    const uint replacesId = replaces ? m_shownIds.value(*replaces, 0u) : 0u;
    call << m_appName << replacesId << QString() << title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("dismiss"),
                        QStringLiteral("Dismiss")}
         << hints << qint32(-1);
    listen();
    const QDBusMessage reply = co_await bus.asyncCall(call, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return Result{false, reply.errorName() + QStringLiteral(": ") + reply.errorMessage()};
    if (self) {
        const uint serviceId = reply.arguments().constFirst().toUInt();
        if (replaces && *replaces != id)
            m_shownIds.remove(*replaces); // its notification is this one now
        m_shownIds.insert(id, serviceId);
        m_shown.insert(serviceId, Shown{id, payload});
    }
    co_return Result{true, {}};
}

// Does its work only when serviceName has changed or an earlier connect failed: m_listeningTo is
// set on success alone, so the next show tries again.
void FreedesktopNotifier::listen() {
    if (m_listeningTo == serviceName)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_listeningTo.isEmpty())
        bus.disconnect(m_listeningTo, QStringLiteral("/org/freedesktop/Notifications"),
                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), this,
                       SLOT(onActionInvoked(uint, QString)));
    // Naming the service makes the bus deliver only what its owner sends.
    if (bus.connect(serviceName, QStringLiteral("/org/freedesktop/Notifications"),
                    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString))))
        m_listeningTo = serviceName;
}

void FreedesktopNotifier::onActionInvoked(uint serviceId, const QString& actionKey) {
    if (actionKey != QLatin1String("default"))
        return;
    const auto it = m_shown.constFind(serviceId);
    if (it == m_shown.constEnd())
        return; // another program's notification
    emit activated(it->id, it->payload);
}

} // namespace ostreva

#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>
#include <QCoroDBusPendingCall>

namespace ostreva {

FreedesktopNotifier::FreedesktopNotifier(QString appName, QObject* parent)
    : QObject(parent), m_appName(std::move(appName)) {}

QCoro::Task<DesktopNotifier::Result> FreedesktopNotifier::show(int id, QString title, QString body, QString payload) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Result{false, QStringLiteral("no session bus")};
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
    hints.insert(QStringLiteral("category"), QStringLiteral("device"));
    hints.insert(QStringLiteral("x-ostreva-payload"), payload);
    call << m_appName << m_shownIds.value(id, 0u) << QString() << title << body
         << QStringList{QStringLiteral("dismiss"), QStringLiteral("Dismiss")} << hints << qint32(-1);
    QPointer<FreedesktopNotifier> self(this);
    const QDBusMessage reply = co_await bus.asyncCall(call, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return Result{false, reply.errorName() + QStringLiteral(": ") + reply.errorMessage()};
    if (self)
        m_shownIds.insert(id, reply.arguments().constFirst().toUInt());
    co_return Result{true, {}};
}

} // namespace ostreva

#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QCoroTask>

namespace ostreva {

// Shows one local notification on the desktop. Ids are the caller's: showing an id again
// replaces the notification last shown under it.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    struct Result {
        bool shown = false;
        QString error; // why it was not shown
    };
    virtual QCoro::Task<Result> show(int id, QString title, QString body, QString payload) = 0;
};

// The freedesktop notification service on the session bus (org.freedesktop.Notifications):
// critical urgency, one "Dismiss" action, the application's name. Where no such service
// answers, show() fails with the bus's error.
class FreedesktopNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QString appName, QObject* parent = nullptr);
    // The bus name of the service; tests give one of their own.
    QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    QCoro::Task<Result> show(int id, QString title, QString body, QString payload) override;

    // How long the service may take to answer.
    int timeoutMs = 5000;

private:
    QString m_appName;
    QHash<int, uint> m_shownIds; // caller's id → the service's id
};

} // namespace ostreva

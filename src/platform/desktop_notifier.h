#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace ostreva {

// Shows one local notification on the desktop. Ids are the caller's, one per notification: each
// show() puts a notification of its own on the desktop, unless `replaces` names an id shown
// before, whose notification it then takes the place of (when that one is still shown).
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    struct Result {
        bool shown = false;
        QString error; // why it was not shown
    };
    virtual QCoro::Task<Result> show(int id, QString title, QString body, QString payload,
                                     std::optional<int> replaces = std::nullopt) = 0;
};

// The freedesktop notification service on the session bus (org.freedesktop.Notifications):
// critical urgency, a default action (clicking the notification) and one "Dismiss" action, the
// application's name. Where no such service answers, show() fails with the bus's error. A click
// on a notification shown by this run is reported with its payload (activated); signals from
// any other sender than the service are ignored. The body is the caller's plain text: for a
// service that reads markup in bodies it is escaped, so that it shows as written.
class FreedesktopNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QString appName, QObject* parent = nullptr);
    // The bus name of the service; tests give one of their own.
    QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    QCoro::Task<Result> show(int id, QString title, QString body, QString payload,
                             std::optional<int> replaces = std::nullopt) override;

    // How long the service may take to answer.
    int timeoutMs = 5000;

signals:
    // The user clicked a notification shown by this run.
    void activated(int id, const QString& payload);

private slots:
    void onActionInvoked(uint serviceId, const QString& actionKey);

private:
    void listen();
    QString m_appName;
    QHash<int, uint> m_shownIds; // caller's id → the service's id
    struct Shown {
        int id;
        QString payload;
    };
    QHash<uint, Shown> m_shown; // the service's id → what it shows
    QString m_listeningTo;
    QHash<QString, bool> m_bodyMarkup; // service name → it reads markup in bodies
};

} // namespace ostreva

#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace ostreva {

// One running program per user: the first start listens on a local socket named for the user;
// a later start finds it, asks it to show its window and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The per-user name: a socket in the user's runtime folder where there is one, else a name
    // carrying the user's name.
    static QString defaultName();

    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only instance (it now listens); false when another instance runs
    // and has been asked to show its window.
    bool claim();

signals:
    // A later start asked this instance to show its window.
    void showRequested();

private:
    bool askRunningToShow();
    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace ostreva

#pragma once

#include "core/tray_status.h"

#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace ostreva {

class AppServices;

// The tray icon of a program that keeps watching while its window is closed: a battery glyph
// of the System Overview's state of charge (the application icon while no battery is
// connected), a tooltip with one line per battery, and a menu to show the window, open a
// battery, open the settings or quit. Redrawn once per polling cycle at most.
class TrayController : public QObject {
    Q_OBJECT
public:
    // `available`: whether the desktop has a tray; without one nothing is shown.
    TrayController(AppServices& app, bool available, QObject* parent = nullptr);
    ~TrayController() override;

    bool isAvailable() const { return m_available; }
    const TrayStatus& status() const { return m_status; }
    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    // How many times the icon was redrawn (for tests).
    int redrawCount() const { return m_redraws; }

    // Says once, in a tray message, that the program keeps running.
    void showMessage(const QString& title, const QString& text);

signals:
    void showRequested();
    void batteryRequested(int position);
    void settingsRequested();
    void quitRequested();

private:
    void update();
    void rebuildMenu();
    AppServices& m_app;
    bool m_available;
    TrayStatus m_status;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QStringList m_menuNames;
    QString m_iconKey;
    int m_redraws = 0;
};

} // namespace ostreva

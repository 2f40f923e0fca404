/*
 * Keeps a system tray icon, its tooltip and its menu in step with the battery fleet. The end of a
 * polling cycle or a change in the configuration store leads to update(), which computes one
 * status and then touches only the parts that differ from what is shown. Menu and icon actions
 * leave as signals, so the receiver decides what to do with the window. Without a tray the status
 * is still computed, but the icon is never shown.
 */
#include "ui/tray/tray_controller.h"

#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "ui/tray/tray_glyph.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace ostreva {

TrayController::TrayController(AppServices& app, bool available, QObject* parent)
    : QObject(parent), m_app(app), m_available(available) {
    // A QMenu can only have a widget as parent and this object is none, and setContextMenu() does
    // not take ownership, so the destructor deletes the menu.
    m_menu = new QMenu();
    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the context click that opens the menu, must not bring up the
        // window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showRequested();
    });
    connect(&app.fleetPoller(), &FleetPoller::cycleFinished, this, &TrayController::update);
    connect(&app.configStore(), &BatteryConfigStore::changed, this, &TrayController::update);
    // Runs before show(), so the icon already has its picture, tooltip and menu when it appears.
    update();
    if (m_available)
        m_icon->show();
}

TrayController::~TrayController() {
    delete m_menu;
}

void TrayController::showMessage(const QString& title, const QString& text) {
    if (m_available)
        m_icon->showMessage(title, text, QSystemTrayIcon::Information, 8000);
}

void TrayController::update() {
    const FleetPoller& fleet = m_app.fleetPoller();
    const BatteryConfigStore& store = m_app.configStore();
    // One entry per battery the poller tracks, in the same order, so that an index means the same
    // battery in both lists.
    std::vector<std::optional<qint64>> staleAges(fleet.lastUpdate().size());
    for (std::size_t i = 0; i < staleAges.size(); ++i)
        staleAges[i] = fleet.staleAgeSecs(i);
    m_status =
        TrayStatus::calculate(store.batteryConfigs(), store.summarySelection(), fleet.batteryConnected(),
                              fleet.batteryData(), store.gridVoltage(), staleAges);
    if (m_icon->toolTip() != m_status.tooltip)
        m_icon->setToolTip(m_status.tooltip);
    // Built at the first update too, so that with no battery the menu still shows and quits.
    if (m_menu->isEmpty() || m_menuNames != m_status.batteryNames)
        rebuildMenu();

    // The glyph changes with whole percents, the colour and the charge mark only.
    const QString key = m_status.anyConnected
                            ? QString::number(int(m_status.soc)) + (m_status.belowReserve() ? u'r' : u'g') +
                                  (m_status.charging ? u'c' : u'-')
                            : QStringLiteral("app");
    // The tooltip and the menu were handled above, so they stay current even when the icon is left
    // alone.
    if (key == m_iconKey)
        return;
    m_iconKey = key;
    ++m_redraws;
    if (!m_status.anyConnected) {
        m_icon->setIcon(QApplication::windowIcon());
        return;
    }
    QIcon icon;
    // Drawn separately for several sizes, so that the desktop can pick a near one instead of
    // scaling a single picture.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(tray::drawGlyph(m_status, size)));
    m_icon->setIcon(icon);
}

void TrayController::rebuildMenu() {
    // Remembered for the comparison in update(), which rebuilds the menu when a name or the order
    // changes.
    m_menuNames = m_status.batteryNames;
    m_menu->clear();
    connect(m_menu->addAction(QStringLiteral("Show")), &QAction::triggered, this,
            &TrayController::showRequested);
    if (!m_menuNames.isEmpty()) {
        m_menu->addSeparator();
        // The signal carries the zero-based position in this list, captured by value when the menu
        // is built.
        for (int i = 0; i < m_menuNames.size(); ++i)
            // A name is shown as typed: "&" is no shortcut mark.
            connect(
                m_menu->addAction(QString(m_menuNames[i]).replace(QLatin1Char('&'), QStringLiteral("&&"))),
                &QAction::triggered, this, [this, i] { emit batteryRequested(i); });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Settings")), &QAction::triggered, this,
            &TrayController::settingsRequested);
    connect(m_menu->addAction(QStringLiteral("Quit")), &QAction::triggered, this,
            &TrayController::quitRequested);
}

} // namespace ostreva

#include "app/ostreva_bms_monitor_app.h"

#include "services/theme_provider.h"
#include "ui/main_screen.h"
#include "ui/navigator.h"
#include "ui/settings_page.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QStackedWidget>

namespace ostreva {

OstrevaBMSMonitorApp::OstrevaBMSMonitorApp(AppContext& app, ThemeProvider& theme, QWidget* parent)
    : QMainWindow(parent), m_theme(theme) {
    setObjectName(QStringLiteral("ostrevaBmsMonitorApp"));
    setWindowTitle(QStringLiteral("Ostreva-BMS Monitor"));
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("routeStack"));
    setCentralWidget(m_stack);
    m_nav = new Navigator(m_stack, this);
    m_ctx = std::make_unique<UiContext>(UiContext{app, *m_nav, theme});

    m_nav->registerRoute(QStringLiteral("/"), [this] { return new MainScreen(*m_ctx); });
    m_nav->registerRoute(QStringLiteral("/settings"), [this] { return new SettingsPage(*m_ctx); });

    applyTheme();
    connect(&m_theme, &ThemeProvider::changed, this, &OstrevaBMSMonitorApp::applyTheme);

    resize(1100, 760);
    setMinimumSize(360, 480);
    m_stack->installEventFilter(this);
    m_nav->pushNamed(QStringLiteral("/"));
}

OstrevaBMSMonitorApp::~OstrevaBMSMonitorApp() = default;

void OstrevaBMSMonitorApp::applyTheme() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ostreva::applyTheme(*app, m_theme.isDarkMode());
}

bool OstrevaBMSMonitorApp::eventFilter(QObject* watched, QEvent* event) {
    if (!m_painted && watched == m_stack && event->type() == QEvent::Paint) {
        m_painted = true;
        m_stack->removeEventFilter(this);
        // Queued, so that the frame is finished before anything that follows it starts.
        QMetaObject::invokeMethod(this, &OstrevaBMSMonitorApp::firstFrame, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace ostreva

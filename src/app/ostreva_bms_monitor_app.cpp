#include "app/ostreva_bms_monitor_app.h"

#include "app/routes.h"
#include "platform/page_population.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/pc_updater.h"
#include "services/theme_provider.h"
#include "ui/home/main_screen.h"
#include "ui/tray/tray_controller.h"
#include "ui/update/update_notice_layer.h"
#include "ui/widgets/accessible_widgets.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/key_navigation.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

namespace ostreva {

int OstrevaBMSMonitorApp::themeFadeMs = 200;

namespace {

constexpr int kFirstFrameHoldMs = 100;

void styleScreen(QWidget* screen) {
    if (qobject_cast<MainScreen*>(screen))
        return;
    const QString sheet = screenStyleSheet(themeColors(appliedThemeIsDark()));
    if (screen->styleSheet() != sheet)
        screen->setStyleSheet(sheet);
}

} // namespace

OstrevaBMSMonitorApp::OstrevaBMSMonitorApp(AppServices& app, ThemeProvider& theme, QWidget* parent)
    : QMainWindow(parent), m_theme(theme), m_app(app) {
    setObjectName(QStringLiteral("ostrevaBmsMonitorApp"));
    setWindowTitle(QStringLiteral("Ostreva-BMS Monitor"));
    installAccessibleWidgets();
    KeyNavigation::install();
    // After the keys' filter, so that it sees every key first (also those the keys' filter takes).
    FocusRing::install();
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("routeStack"));
    setCentralWidget(m_stack);
    m_nav = new Navigator(m_stack, this);
    m_ctx = std::make_unique<UiContext>(UiContext{app, *m_nav, theme});

    registerRoutes(*m_nav, *m_ctx);
    // Every screen but home (which has no input fields) carries the theme's sheet for inputs.
    m_nav->setScreenPreparer([](QWidget* screen) { styleScreen(screen); });

    applyTheme();
    connect(&m_theme, &ThemeProvider::changed, this, &OstrevaBMSMonitorApp::applyTheme);
    motion::setReduced(m_theme.reducedMotion());
    connect(&m_theme, &ThemeProvider::reducedMotionChanged, this, [this](bool reduced) {
        motion::setReduced(reduced);
        update(); // marks drawn mid-way move to their value
    });

    resize(1100, 760);
    setMinimumSize(360, 480);
    m_stack->installEventFilter(this);
    // The desktop update check starts once a home screen is up; its notices show on this window.
    m_updateNotices = new UpdateNoticeLayer(this, app.pcUpdater());
    connect(m_nav, &Navigator::screenPushed, this, [this](QWidget* screen) {
        if (auto* home = qobject_cast<MainScreen*>(screen))
            connect(home, &MainScreen::updateCheckDue, this, &OstrevaBMSMonitorApp::startUpdateCheck);
    });
    // The first frame waits until the home screen shows what the stored settings say (the
    // System Overview open or closed), a few milliseconds after the window maps: painted
    // earlier, the screen would jump at once. A home screen that takes longer is drawn anyway.
    m_firstFrameHeld = true;
    setUpdatesEnabled(false);
    QTimer::singleShot(kFirstFrameHoldMs, this, &OstrevaBMSMonitorApp::releaseFirstFrame);
    m_nav->pushNamed(route::home);
    if (auto* home = qobject_cast<MainScreen*>(m_nav->top()))
        connect(home, &MainScreen::settled, this, &OstrevaBMSMonitorApp::releaseFirstFrame);
    else
        releaseFirstFrame();

    connect(&app, &AppServices::alertOpened, this, &OstrevaBMSMonitorApp::openBattery);
    // The installer was started: the program ends the way the tray's Quit ends it, so that the
    // window closes for good rather than into the tray, and the installer can replace it.
    connect(&app.pcUpdater(), &PCUpdater::quitRequested, this, &OstrevaBMSMonitorApp::quit,
            Qt::QueuedConnection);
}

void OstrevaBMSMonitorApp::releaseFirstFrame() {
    if (!m_firstFrameHeld)
        return;
    m_firstFrameHeld = false;
    setUpdatesEnabled(true);
    // At once, ahead of whatever the event loop holds by now (the first replies of the fleet).
    if (isVisible() && windowHandle() && windowHandle()->isExposed()) {
        prepareWindowImage();
        repaint();
        // Painted and flushed by now: what waits for the first frame starts before anything
        // the event loop holds.
        if (m_painted)
            announceFirstFrame();
    }
}

void OstrevaBMSMonitorApp::prepareWindowImage() {
    // The first frame writes every pixel of the window's image. Its pages are put in place in one
    // call, not in one page fault each: about a thousand of them for a window of this size, a
    // good part of the first frame's time where page faults are dear (a virtual machine).
    QBackingStore* store = backingStore();
    if (!store)
        return;
    if (store->size() != size())
        store->resize(size()); // as the first paint would
    QPaintDevice* device = store->paintDevice();
    if (device && device->devType() == QInternal::Image) {
        const auto* image = static_cast<const QImage*>(device);
        populatePages(image->constBits(), image->sizeInBytes());
    }
}

void OstrevaBMSMonitorApp::announceFirstFrame() {
    if (m_frameShown)
        return;
    m_frameShown = true;
    emit firstFrame();
}

void OstrevaBMSMonitorApp::startUpdateCheck(QWidget* homeScreen) {
    // The check looks the connectivity host up and asks the server: work the first frame does
    // not need, so it waits for that frame to be painted.
    if (m_frameShown) {
        m_updateNotices->startCheck(homeScreen);
        return;
    }
    connect(
        this, &OstrevaBMSMonitorApp::firstFrame, this,
        [this, screen = QPointer<QWidget>(homeScreen)] { m_updateNotices->startCheck(screen); },
        Qt::SingleShotConnection);
}

void OstrevaBMSMonitorApp::startTray(bool available) {
    if (m_tray)
        return;
    m_tray = new TrayController(m_app, available, this);
    connect(m_tray, &TrayController::showRequested, this, &OstrevaBMSMonitorApp::showWindow);
    connect(m_tray, &TrayController::batteryRequested, this, &OstrevaBMSMonitorApp::openBattery);
    connect(m_tray, &TrayController::settingsRequested, this, [this] {
        showWindow();
        m_nav->pushNamed(route::settings);
    });
    connect(m_tray, &TrayController::quitRequested, this, &OstrevaBMSMonitorApp::quit);
}

void OstrevaBMSMonitorApp::showWindow() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void OstrevaBMSMonitorApp::openBattery(int position) {
    if (position < 0 || position >= int(m_app.configStore().batteryConfigs().size()))
        return;
    showWindow();
    RouteArgs args;
    args.position = position;
    m_nav->pushNamed(route::detail, args);
}

void OstrevaBMSMonitorApp::quit() {
    m_quitting = true;
    close();
    QApplication::quit();
}

void OstrevaBMSMonitorApp::closeEvent(QCloseEvent* event) {
    BatteryConfigStore& store = m_app.configStore();
    if (m_quitting || !m_tray || !m_tray->isAvailable() || !store.keepRunningInTray()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window goes; the polling and the alerts go on behind the tray icon.
    event->ignore();
    hide();
    if (!store.trayHintShown()) {
        store.setTrayHintShown();
        m_tray->showMessage(QStringLiteral("Ostreva-BMS Monitor"),
                            QStringLiteral("Ostreva-BMS Monitor keeps watching your batteries in the tray. "
                                           "Choose Quit in its menu to end it."));
    }
}

OstrevaBMSMonitorApp::~OstrevaBMSMonitorApp() = default;

void OstrevaBMSMonitorApp::applyTheme() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const bool dark = m_theme.isDarkMode();
    const bool changes = app->property("_ostreva_theme_dark") != QVariant(dark);
    // The window as it looks now, laid over the new theme and faded out: the change animates.
    QPixmap before;
    if (changes && themeFadeMs > 0 && isVisible() && !isMinimized())
        before = grab();
    ostreva::applyTheme(*app, dark);
    for (int i = 0; i < m_stack->count(); ++i)
        styleScreen(m_stack->widget(i));
    if (!before.isNull())
        crossFade(before);
}

void OstrevaBMSMonitorApp::crossFade(const QPixmap& before) {
    if (m_fade)
        delete m_fade; // a switch during the fade starts a new one from what is shown now
    auto* overlay = new QLabel(this);
    overlay->setObjectName(QStringLiteral("themeCrossFade"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setPixmap(before);
    overlay->setGeometry(rect());
    auto* effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(1.0);
    overlay->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(themeFadeMs);
    connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    overlay->show();
    overlay->raise();
    fade->start();
    m_fade = overlay;
}

bool OstrevaBMSMonitorApp::eventFilter(QObject* watched, QEvent* event) {
    if (!m_painted && watched == m_stack && event->type() == QEvent::Paint) {
        m_painted = true;
        m_stack->removeEventFilter(this);
        // Queued, so that the frame is finished before anything that follows it starts.
        QMetaObject::invokeMethod(this, &OstrevaBMSMonitorApp::announceFirstFrame, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace ostreva

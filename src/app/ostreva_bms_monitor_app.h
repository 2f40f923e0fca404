#pragma once

#include "ui/widgets/ui_context.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QPixmap;
class QStackedWidget;

namespace ostreva {

class AppServices;
class Navigator;
class ThemeProvider;
class TrayController;
class UpdateNoticeLayer;

// The application root: the window, its named routes and its light and dark themes.
class OstrevaBMSMonitorApp : public QMainWindow {
    Q_OBJECT
public:
    OstrevaBMSMonitorApp(AppServices& app, ThemeProvider& theme, QWidget* parent = nullptr);
    ~OstrevaBMSMonitorApp() override;

    // How long a change of theme takes to fade in; 0 switches at once.
    static int themeFadeMs;

    Navigator& navigator() const { return *m_nav; }
    UiContext& uiContext() { return *m_ctx; }
    // The overlay layer with the desktop updater's notices.
    UpdateNoticeLayer& updateNotices() const { return *m_updateNotices; }

    // Puts the icon in the tray; `available` says whether the desktop has one. With a tray,
    // closing the window hides it (when the user keeps that setting) and the program runs on.
    void startTray(bool available);
    TrayController* tray() const { return m_tray; }

    // Brings the window back from the tray, from behind other windows or from the task bar.
    void showWindow();
    // Shows the window on the detail screen of the battery at `position`.
    void openBattery(int position);
    // Ends the program, whatever the tray setting.
    void quit();

signals:
    // The first frame of the window has been painted.
    void firstFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyTheme();
    void startUpdateCheck(QWidget* homeScreen);
    void releaseFirstFrame();
    void prepareWindowImage();
    void announceFirstFrame();
    void crossFade(const QPixmap& before);
    ThemeProvider& m_theme;
    QPointer<QWidget> m_fade;
    QStackedWidget* m_stack;
    Navigator* m_nav;
    std::unique_ptr<UiContext> m_ctx;
    UpdateNoticeLayer* m_updateNotices;
    bool m_painted = false;
    bool m_frameShown = false;     // the first frame is painted and flushed
    bool m_firstFrameHeld = false; // painting waits for the home screen's stored settings
    AppServices& m_app;
    TrayController* m_tray = nullptr;
    bool m_quitting = false;
};

} // namespace ostreva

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

signals:
    // The first frame of the window has been painted.
    void firstFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void crossFade(const QPixmap& before);
    ThemeProvider& m_theme;
    QPointer<QWidget> m_fade;
    QStackedWidget* m_stack;
    Navigator* m_nav;
    std::unique_ptr<UiContext> m_ctx;
    UpdateNoticeLayer* m_updateNotices;
    bool m_painted = false;
};

} // namespace ostreva

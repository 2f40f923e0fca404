#pragma once

#include "ui/widgets/ui_context.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWindow;

namespace ostreva {

class TitleBar;
class WebViewClient;

// One page of the vendor's web site in an embedded web view: the statistics dashboard, or (as
// BusinessPortalPage) the business portal. The web view runs in the helper program; its window
// is placed in this screen's body once the page has loaded, and a spinner shows until then.
// Where this platform cannot embed another program's window, the helper shows the page in a
// window of its own. A web view that cannot start, or whose first page cannot load, hands the
// address to the external browser and closes the screen; a later navigation that fails stays in
// the view.
class StatsWebViewPage : public QWidget {
    Q_OBJECT
public:
    // The user agent every page request carries.
    static const QString userAgent;

    StatsWebViewPage(UiContext& ctx, const QString& address, const QString& title = {},
                     QWidget* parent = nullptr);
    ~StatsWebViewPage() override;

    // The address actually loaded.
    const QString& _finalUrl() const { return m_finalUrl; }
    QString title() const;
    // The page has loaded (the spinner has gone).
    bool isReady() const { return m_ready; }
    bool showsSpinner() const;
    // The helper's window is placed in this screen (false while loading, and where the helper
    // shows its own window).
    bool isEmbedded() const;
    // The native id of the helper's window placed in the screen (0 when none is).
    quint64 embeddedWindowId() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void _initWindowsWebView();
    void _openExternallyAndPop(const QString& address);
    void embedWindow(quint64 windowId);
    void pageLoaded();
    void closeScreen();

    UiContext& m_ctx;
    QString m_finalUrl;
    TitleBar* m_titleBar;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    QWidget* m_viewHolder;
    QVBoxLayout* m_viewLayout;
    QWidget* m_ownWindowNote;
    QPointer<QWidget> m_container;
    QPointer<QWindow> m_foreignWindow;
    std::unique_ptr<WebViewClient> m_client;
    bool m_started = false;
    bool m_ready = false;
    bool m_embedding = false;
};

} // namespace ostreva

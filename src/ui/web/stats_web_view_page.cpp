#include "ui/web/stats_web_view_page.h"

#include "core/log.h"
#include "services/app_services.h"
#include "services/web_view_client.h"
#include "services/web_view_service.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/title_bar.h"

#include "core/statistics_address.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace ostreva {

const QString StatsWebViewPage::userAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/120.0.0.0 Safari/537.36");

namespace {

// Another program's window can be placed inside ours on X11 and Windows.
bool canEmbedForeignWindows() {
    // On other platforms, such as Wayland, the answer is false and the page gets a window of its
    // own.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows");
}

} // namespace

StatsWebViewPage::StatsWebViewPage(UiContext& ctx, const QString& address, const QString& title,
                                   QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_finalUrl(statisticsaddress::finalUrl(address)) {
    setObjectName(QStringLiteral("statsWebViewPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBar = new TitleBar(title.isEmpty() ? QStringLiteral("Statistics") : title, this);
    m_titleBar->setBack([this] { closeScreen(); });
    auto* reload =
        m_titleBar->addAction(icons::refresh, QStringLiteral("Reload"), QStringLiteral("reloadAction"));
    reload->setToolTip(QStringLiteral("Reload (F5)"));
    connect(reload, &QToolButton::clicked, this, [this] {
        if (m_client)
            m_client->reload();
    });
    // F5 reloads as on the other screens it polls anew (the helper does the same while the page
    // has the focus).
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, reload, &QToolButton::click);
    layout->addWidget(m_titleBar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("webBody"));
    m_loadingView = new LoadingBody(QStringLiteral("webLoading"), m_body);
    m_body->addWidget(m_loadingView);

    m_viewHolder = new QWidget(m_body);
    m_viewHolder->setObjectName(QStringLiteral("webViewHolder"));
    m_viewLayout = new QVBoxLayout(m_viewHolder);
    m_viewLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_viewHolder);

    m_ownWindowNote = new QWidget(m_body);
    m_ownWindowNote->setObjectName(QStringLiteral("webOwnWindowNote"));
    auto* nv = new QVBoxLayout(m_ownWindowNote);
    auto* note = new QLabel(QStringLiteral("The page is shown in a window of its own."), m_ownWindowNote);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    nv->addStretch(1);
    nv->addWidget(note);
    nv->addStretch(1);
    m_body->addWidget(m_ownWindowNote);
    layout->addWidget(m_body, 1);
    m_body->setCurrentWidget(m_loadingView);
}

StatsWebViewPage::~StatsWebViewPage() {
    // Take the helper's window out of sight before it is let go, so that it does not show on
    // the desktop for the moment the helper needs to end.
    if (m_foreignWindow)
        m_foreignWindow->hide();
    // Ends the client while the other members still exist, because its signals lead to code that
    // uses them.
    m_client.reset();
}

QString StatsWebViewPage::title() const {
    return m_titleBar->title();
}

bool StatsWebViewPage::showsSpinner() const {
    return m_body->currentWidget() == m_loadingView;
}

bool StatsWebViewPage::isEmbedded() const {
    return m_container && m_body->currentWidget() == m_viewHolder;
}

quint64 StatsWebViewPage::embeddedWindowId() const {
    return m_foreignWindow ? quint64(m_foreignWindow->winId()) : 0;
}

void StatsWebViewPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The screen can be hidden and shown again, for instance when another one covers it; without
    // the flag each return would make a new client and load the page again.
    if (!m_started) {
        m_started = true;
        _initWindowsWebView();
    }
}

void StatsWebViewPage::_initWindowsWebView() {
    m_client = m_ctx.app.webViews().makeClient();
    WebViewClient* client = m_client.get();
    connect(client, &WebViewClient::windowReady, this, [this](quint64 id) { embedWindow(id); });
    connect(client, &WebViewClient::loaded, this, [this] { pageLoaded(); });
    connect(client, &WebViewClient::backRequested, this, [this] { closeScreen(); });
    connect(client, &WebViewClient::navigationFailed, this, [](const QString& error) {
        // The page had loaded: the view shows the web engine's own error page, the user can go
        // back in it or reload, and the screen stays.
        qCWarning(lcUi).noquote() << QStringLiteral("⚠️ Web view navigation failed: ") + error;
    });
    connect(client, &WebViewClient::failed, this, [this](const QString& error) {
        qCWarning(lcUi).noquote() << QStringLiteral("❌ Windows WebView init error: ") + error;
        // Leave the client's signal before the screen (and the client with it) may go.
        QMetaObject::invokeMethod(
            this, [this] { _openExternallyAndPop(m_finalUrl); }, Qt::QueuedConnection);
    });

    WebViewClient::Request request;
    request.address = m_finalUrl;
    request.userAgent = userAgent;
    request.title = title();
    m_embedding = canEmbedForeignWindows();
    request.mode = m_embedding ? WebViewClient::Mode::embedded : WebViewClient::Mode::ownWindow;
    client->start(request);
}

void StatsWebViewPage::embedWindow(quint64 windowId) {
    if (m_foreignWindow && m_foreignWindow->winId() == WId(windowId))
        return;
    // A window the helper had to make anew takes the place of the one placed before.
    if (m_container) {
        if (m_foreignWindow)
            m_foreignWindow->hide();
        delete m_container;
    }
    QWindow* window = QWindow::fromWinId(WId(windowId));
    if (!window) {
        qCWarning(lcUi).noquote() << QStringLiteral(
            "❌ Windows WebView init error: the web view window cannot be placed");
        _openExternallyAndPop(m_finalUrl);
        return;
    }
    m_foreignWindow = window;
    m_container = QWidget::createWindowContainer(window, m_viewHolder);
    m_container->setObjectName(QStringLiteral("webViewContainer"));
    m_container->setFocusPolicy(Qt::StrongFocus);
    m_viewLayout->addWidget(m_container);
    if (m_body->currentWidget() == m_viewHolder) {
        m_container->show();
        m_client->showEmbedded();
    }
}

// Without embedding there is no container to wait for, so the note replaces the spinner straight
// away.
void StatsWebViewPage::pageLoaded() {
    m_ready = true;
    if (!m_embedding) {
        m_body->setCurrentWidget(m_ownWindowNote);
        return;
    }
    if (!m_container || m_body->currentWidget() == m_viewHolder)
        return; // the window id comes first; a reload reports "loaded" again
    // The holder becomes the current page first, so the container has its place on screen before
    // the client is told to show.
    m_body->setCurrentWidget(m_viewHolder);
    m_client->showEmbedded();
}

// The screen closes even if the browser could not be opened; the log then holds the address.
void StatsWebViewPage::_openExternallyAndPop(const QString& address) {
    if (!m_ctx.app.webViews().openExternally(address))
        qCWarning(lcUi).noquote() << QStringLiteral("❌ Could not open in the browser: ") + address;
    closeScreen();
}

// Pops only when this screen is on top. A failure that arrives while another screen covers this
// one must not close that other screen.
void StatsWebViewPage::closeScreen() {
    if (m_ctx.nav.top() == this)
        m_ctx.nav.pop();
}

} // namespace ostreva

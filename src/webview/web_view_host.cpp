#include "web_view_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>

namespace ostreva {

namespace {

// The own window: closing it is the same as pressing back.
class OwnWindow : public QWidget {
public:
    explicit OwnWindow(WebViewHost* host) : m_host(host) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        if (!m_host->isQuitting())
            m_host->report(QStringLiteral("back"));
        e->accept();
    }

private:
    WebViewHost* m_host;
};

} // namespace

WebViewHost::WebViewHost(QObject* parent) : QObject(parent) {}

WebViewHost::~WebViewHost() {
    delete m_window;
}

void WebViewHost::report(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void WebViewHost::handleCommand(const QString& line) {
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString command = space < 0 ? line : line.left(space);
    const QString argument = space < 0 ? QString() : line.mid(space + 1).trimmed();

    if (command == QLatin1String("agent")) {
        m_userAgent = argument;
        if (m_view)
            m_view->page()->profile()->setHttpUserAgent(m_userAgent);
    } else if (command == QLatin1String("title")) {
        m_title = argument;
        if (m_titleLabel)
            m_titleLabel->setText(m_title);
        if (m_window)
            m_window->setWindowTitle(m_title);
    } else if (command == QLatin1String("embed")) {
        // The window id is reported once the page has loaded: by then the view holds its
        // rendering child, so the native window is created with the surface that child needs
        // and is not created anew when it shows.
        if (!m_view)
            createView(false);
    } else if (command == QLatin1String("window")) {
        if (!m_view) {
            createView(true);
            m_window->resize(1000, 760);
            m_window->show();
        }
    } else if (command == QLatin1String("load")) {
        if (!m_view)
            createView(true);
        m_view->load(QUrl(argument));
    } else if (command == QLatin1String("show")) {
        if (m_window) {
            // The application has placed and sized the window: keep that size, do not make
            // the window its default size on showing.
            m_window->setAttribute(Qt::WA_Resized);
            m_window->setAttribute(Qt::WA_Moved);
            m_window->show();
        }
    } else if (command == QLatin1String("reload")) {
        if (m_view)
            m_view->reload();
    } else if (command == QLatin1String("quit")) {
        m_quitting = true;
        emit quitRequested();
    }
}

void WebViewHost::reportWindow() {
    const quint64 id = quint64(m_window->winId());
    if (id != m_reportedWindow) {
        m_reportedWindow = id;
        report(QStringLiteral("window ") + QString::number(id));
    }
}

bool WebViewHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_window) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (widget && widget->window() == m_window) {
            if ((key->key() == Qt::Key_Escape && mods == Qt::NoModifier) ||
                (key->key() == Qt::Key_Left && mods == Qt::AltModifier)) {
                if (!key->isAutoRepeat())
                    report(QStringLiteral("back"));
                return true;
            }
            if (key->key() == Qt::Key_F5 && mods == Qt::NoModifier) {
                if (m_view && !key->isAutoRepeat())
                    m_view->reload();
                return true;
            }
        }
    }
    // Should the native window be made anew after all, the application places the new one.
    if (watched == m_window && event->type() == QEvent::WinIdChange && m_reportedWindow != 0)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_window)
                    reportWindow();
            },
            Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void WebViewHost::createView(bool ownWindow) {
    if (ownWindow) {
        m_window = new OwnWindow(this);
        m_window->setWindowTitle(m_title);
        auto* layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The same title bar as the application's screen: back, title, reload.
        auto* bar = new QWidget(m_window);
        auto* h = new QHBoxLayout(bar);
        h->setContentsMargins(4, 4, 8, 4);
        auto* back = new QToolButton(bar);
        back->setIcon(m_window->style()->standardIcon(QStyle::SP_ArrowBack));
        back->setToolTip(QStringLiteral("Back"));
        back->setAutoRaise(true);
        m_titleLabel = new QLabel(m_title, bar);
        QFont f = m_titleLabel->font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        m_titleLabel->setFont(f);
        auto* reload = new QToolButton(bar);
        reload->setIcon(m_window->style()->standardIcon(QStyle::SP_BrowserReload));
        reload->setToolTip(QStringLiteral("Reload (F5)"));
        reload->setAutoRaise(true);
        h->addWidget(back);
        h->addWidget(m_titleLabel, 1);
        h->addWidget(reload);
        layout->addWidget(bar);
        m_view = new QWebEngineView(m_window);
        layout->addWidget(m_view, 1);
        connect(back, &QToolButton::clicked, this, [this] { report(QStringLiteral("back")); });
        connect(reload, &QToolButton::clicked, this, [this] {
            if (m_view)
                m_view->reload();
        });
    } else {
        // A bare window without frame around the view: the application places it in its screen.
        m_window = new QWidget();
        m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(m_window);
        layout->addWidget(m_view);
        m_window->installEventFilter(this);
    }
    // Esc and Alt+Left close the screen the page is shown in, as they close every other screen
    // of the application, and F5 reloads: the page takes every key, so the application would not
    // see them. Watched on the way to any widget of the window (the page's own included), also
    // while the window placed in the application's screen is not this program's active window.
    qApp->installEventFilter(this);
    QWebEnginePage* page = m_view->page();
    // The page keeps its default opaque background. A transparent one (meant to hide the blank
    // moment before the first paint) stops pages with a background of their own from being drawn
    // at all with software rendering; the view only shows once the page has loaded anyway.
    if (!m_userAgent.isEmpty())
        page->profile()->setHttpUserAgent(m_userAgent);
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this, ownWindow](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                    if (!ownWindow)
                        reportWindow();
                    report(QStringLiteral("loaded"));
                } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                    report(QStringLiteral("failed ") + info.errorString().simplified() +
                           QStringLiteral(" (") + QString::number(info.errorCode()) + QLatin1Char(')'));
            });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    report(QStringLiteral("failed the page's renderer ended (") + QString::number(code) +
                           QLatin1Char(')'));
            });
}

} // namespace ostreva

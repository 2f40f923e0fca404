#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>

class QProcess;

namespace ostreva {

// One web page shown by the web view helper (ostreva-webview), a program of its own that holds
// the web engine so that this process never loads it. The client starts the helper, gives it
// the page, the user agent and the title on its standard input, and reports what the helper
// says on its standard output. The helper ends when the client is destroyed (or when this
// process ends, which closes the helper's input).
//
// Any way the page cannot be shown (the helper missing, not starting in time, crashing, ending,
// or the first load failing) is one failed() signal, at most once. Once the first page has
// loaded, a later navigation that fails (a link, a reload, the page moving on by itself) is
// navigationFailed(): the web view shows its own error page and stays.
class WebViewClient : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        embedded,  // the helper creates a bare window and reports its id; the screen embeds it
        ownWindow, // the helper shows its own window with a title bar
    };
    struct Request {
        QString address;
        QString userAgent;
        QString title;
        Mode mode = Mode::embedded;
    };

    explicit WebViewClient(QString program, QObject* parent = nullptr);
    ~WebViewClient() override;

    void start(const Request& request);
    // Shows the embedded window once the screen has placed it.
    void showEmbedded();
    void reload();

    // How long the helper has to report that it runs (default 20 s).
    void setStartLimit(std::chrono::milliseconds limit) { m_startLimit = limit; }
    bool hasFailed() const { return m_failed; }
    // The first page has loaded.
    bool hasLoaded() const { return m_loadedOnce; }

signals:
    void windowReady(quint64 windowId);
    void loaded();
    void failed(const QString& error);
    // A navigation after the first page had loaded failed; the view stays.
    void navigationFailed(const QString& error);
    // The user pressed back (or closed the window) in the helper's own window.
    void backRequested();

private:
    void send(const QString& command, const QString& argument = {});
    void readReports();
    void handleReport(const QString& line);
    void fail(const QString& error);
    void stopHelper();

    QString m_program;
    QPointer<QProcess> m_process;
    QTimer m_startTimer;
    std::chrono::milliseconds m_startLimit{20000};
    bool m_running = false;
    bool m_failed = false;
    bool m_loadedOnce = false;
};

} // namespace ostreva

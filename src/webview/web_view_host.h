#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWebEngineView;
class QWidget;

namespace ostreva {

// The web view of one screen of the application, driven line by line.
//
// Commands (standard input):
//   agent <text>   the user agent of every request (before load)
//   title <text>   the title of the own window's title bar
//   embed          create the view as a bare window and report its id; the application places it
//   window         show the view in a window of its own with a title bar (back, title, reload),
//                  where the application cannot embed a foreign window
//   load <url>     load the page
//   show           show the embedded view (once the application has placed it)
//   reload         reload the page
//   quit           end the program
//
// Reports (standard output):
//   ready          the program runs and reads commands
//   window <id>    the native id of the view's window (decimal), after "embed", once the page
//                  has loaded (just before "loaded"), and again should that window be replaced
//   loaded         the page finished loading
//   failed <text>  the page could not be loaded or its renderer ended
//   back           the user pressed back or closed the own window
class WebViewHost : public QObject {
    Q_OBJECT
public:
    explicit WebViewHost(QObject* parent = nullptr);
    ~WebViewHost() override;

    void handleCommand(const QString& line);
    void report(const QString& line);
    bool isQuitting() const { return m_quitting; }

signals:
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createView(bool ownWindow);
    void reportWindow();

    QString m_userAgent;
    QString m_title;
    QPointer<QWidget> m_window;
    QPointer<QWebEngineView> m_view;
    QLabel* m_titleLabel = nullptr;
    bool m_quitting = false;
    quint64 m_reportedWindow = 0;
};

} // namespace ostreva

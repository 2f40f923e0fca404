// The floor the application is compared with: a bare Qt Widgets window, built with the project's
// compile settings, the same size as the application's window and marking its first frame exactly
// as the application does (first paint of the central widget, then a queued call). It does
// nothing else, so its figures are what any Qt Widgets program pays on this machine.
// With --text it also shows one line of text, so that its first frame pays what any text costs:
// loading the font configuration and matching, loading and shaping one font.
#include "bench_marks.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QWidget>

namespace {

class FloorWindow : public QMainWindow {
public:
    explicit FloorWindow(bool text) {
        setWindowTitle(QStringLiteral("Floor"));
        m_central = new QWidget(this);
        if (text)
            (new QLabel(QStringLiteral("Ostreva-BMS Monitor"), m_central))->move(16, 12);
        setCentralWidget(m_central);
        resize(1100, 760);
        m_central->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_painted && watched == m_central && event->type() == QEvent::Paint) {
            m_painted = true;
            m_central->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [] { ostreva::benchmarks::printFirstFrameMark(); }, Qt::QueuedConnection);
        }
        return QMainWindow::eventFilter(watched, event);
    }

private:
    QWidget* m_central;
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    FloorWindow window(app.arguments().contains(QStringLiteral("--text")));
    window.show();
    return app.exec();
}

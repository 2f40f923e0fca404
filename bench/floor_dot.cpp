// The floor of an animation at rest: a bare Qt Widgets window of the application's size that moves
// one dot along a line at the frame rate of the application's power-flow dot (one frame every
// 50 ms, or every 100 ms as for a window without the focus), repainting only the few pixels
// around the dot, as the application does. What it costs is what any Qt Widgets program pays on
// this machine to keep one small thing moving.
//
//   floor_dot [--frame-ms N]
#include "bench_marks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

int frameMs = 50;

class MovingDot : public QWidget {
public:
    MovingDot() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_clock.start();
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const int x = 100 + int(m_clock.elapsed() / 10 % 600); // 100 px a second
            if (x == m_x)
                return;
            update(dotRect(m_x));
            m_x = x;
            update(dotRect(m_x));
        });
        m_timer.start(frameMs);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::gray, 2));
        p.drawLine(QPointF(100, kY), QPointF(700, kY));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x43, 0xa0, 0x47));
        p.drawEllipse(QPointF(m_x, kY), 5, 5);
        if (!m_marked) {
            m_marked = true;
            QMetaObject::invokeMethod(
                this, [] { ostreva::benchmarks::printFirstFrameMark(); }, Qt::QueuedConnection);
        }
    }

private:
    static constexpr int kY = 200;
    static QRect dotRect(int x) { return {x - 8, kY - 8, 16, 16}; }
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_x = 100;
    bool m_marked = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--frame-ms")); i > 0 && i + 1 < args.size())
        frameMs = std::max(1, args[i + 1].toInt());
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor with a moving dot"));
    window.setCentralWidget(new MovingDot);
    window.resize(1100, 760);
    window.show();
    return app.exec();
}

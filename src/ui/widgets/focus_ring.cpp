#include "ui/widgets/focus_ring.h"

#include "ui/widgets/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace ostreva {

namespace {
FocusRing* g_ring = nullptr;
} // namespace

// The ring itself: a child of the focused control's window, above everything in it, that lets
// the pointer through and is never focused or read out.
class FocusRingMark : public QWidget {
public:
    explicit FocusRingMark(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }
    // The ring's rectangle in this widget, around the control.
    QRect ring;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(FocusRing::colour(appliedThemeIsDark()), FocusRing::width);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal half = FocusRing::width / 2.0;
        p.drawRect(QRectF(ring).adjusted(half, half, -half, -half));
    }
};

FocusRing::FocusRing(QObject* parent) : QObject(parent) {}

void FocusRing::install() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (g_ring || !app)
        return;
    g_ring = new FocusRing(app);
    app->installEventFilter(g_ring);
    connect(app, &QApplication::focusChanged, g_ring, [](QWidget*, QWidget* now) { g_ring->follow(now); });
}

QWidget* FocusRing::markedWidget() {
    if (!g_ring || !g_ring->m_mark || g_ring->m_mark->isHidden())
        return nullptr;
    return g_ring->m_target;
}

QColor FocusRing::colour(bool dark) {
    // Light: 4.6:1 on the cards' white, 4.4:1 on the screens' grey, 3.9:1 on the title bar.
    // Dark: 8:1 on black, 6.7:1 on the cards' grey.
    return dark ? QColor(0x42, 0xa5, 0xf5) : QColor(0x19, 0x76, 0xd2);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_keyboard) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // A modifier alone (the start of Ctrl+, or Alt+Left) is not yet keyboard use.
            if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Meta) {
                m_keyboard = true;
                place();
            }
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_keyboard) {
            m_keyboard = false;
            place();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        for (const QPointer<QWidget>& w : std::as_const(m_watched)) {
            if (w == watched) {
                place();
                break;
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::watchAncestors(bool on) {
    if (!on) {
        m_watched.clear();
        return;
    }
    for (QWidget* w = m_target; w; w = w->isWindow() ? nullptr : w->parentWidget())
        m_watched << w;
}

void FocusRing::follow(QWidget* now) {
    watchAncestors(false);
    // Where the focus is in the end: a control that hands its focus on while receiving it (the
    // chosen one of a set of choices) has the later change reported first.
    Q_UNUSED(now);
    m_target = QApplication::focusWidget();
    watchAncestors(true);
    place();
}

void FocusRing::place() {
    QWidget* target = m_target;
    const bool wanted = m_keyboard && target && target->isVisible() && !target->isWindow() &&
                        (target->focusPolicy() & Qt::TabFocus);
    if (!wanted) {
        if (m_mark)
            m_mark->hide();
        return;
    }
    QWidget* window = target->window();
    if (!m_mark || m_mark->parentWidget() != window) {
        delete m_mark;
        m_mark = new FocusRingMark(window);
    }
    const int out = gap + width;
    QRect ring = QRect(target->mapTo(window, QPoint(0, 0)), target->size()).adjusted(-out, -out, out, out);
    // Inside a scrolling list the ring stays within what the list shows.
    QRect clip = window->rect();
    for (QWidget* w = target->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()) &&
            w == static_cast<QAbstractScrollArea*>(w->parentWidget())->viewport())
            clip &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    // Where the list's edge leaves no room outside (a row as wide as its list), the ring lies
    // just inside the control instead.
    if ((ring & clip) != ring)
        ring = QRect(target->mapTo(window, QPoint(0, 0)), target->size());
    const QRect shown = ring & clip;
    if (shown.isEmpty()) {
        m_mark->hide();
        return;
    }
    m_mark->setGeometry(shown);
    m_mark->ring = ring.translated(-shown.topLeft());
    m_mark->raise();
    m_mark->show();
    m_mark->update();
}

} // namespace ostreva

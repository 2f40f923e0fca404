#include "ui/widgets/power_flow_indicator.h"

#include "ui/widgets/motion.h"

#include "ui/widgets/on_screen.h"
#include "ui/widgets/resource_image.h"

#include "ui/widgets/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <vector>

static void ostrevaInitAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace ostreva {

namespace {

constexpr double kIcon = 40;
constexpr double kGap = 8;
constexpr double kDotRadius = 5;

const QColor kGrey(0x9e, 0x9e, 0x9e);

// One ticker for every indicator in the program, so that all dots of a window move in the same
// frame and a screen of twenty batteries costs one wake-up and one paint per frame. It runs only
// while some indicator wants ticks, and it watches the windows it serves so that a window that is
// minimised or covered stops it.
class FlowTicker : public QObject {
public:
    static constexpr int kFrameMs = 50; // 20 frames a second are plenty for a dot
    // While no window with a moving dot has the focus, the user looks elsewhere: half the rate.
    static constexpr int kUnfocusedFrameMs = 100;

    static FlowTicker& instance() {
        static QPointer<FlowTicker> ticker;
        if (!ticker)
            ticker = new FlowTicker(QCoreApplication::instance());
        return *ticker;
    }

    void add(PowerFlowIndicator* i) {
        if (std::find(m_items.begin(), m_items.end(), i) == m_items.end())
            m_items.push_back(i);
        watchWindowOf(i);
        reevaluate();
    }
    void remove(PowerFlowIndicator* i) {
        m_items.erase(std::remove(m_items.begin(), m_items.end(), i), m_items.end());
        reevaluate();
    }
    void reevaluate() {
        bool any = false, focused = false;
        for (auto* i : m_items) {
            if (i->wantsTicks()) {
                any = true;
                focused = focused || i->isActiveWindow();
            }
        }
        const int interval = focused ? kFrameMs : kUnfocusedFrameMs;
        if (m_timer.interval() != interval)
            m_timer.setInterval(interval);
        if (any && !m_timer.isActive())
            m_timer.start();
        else if (!any && m_timer.isActive())
            m_timer.stop();
    }
    void watchWindowOf(PowerFlowIndicator* i) {
        QWindow* w = i->window()->windowHandle();
        if (!w || m_windows.contains(w))
            return;
        m_windows.append(w);
        w->installEventFilter(this);
        connect(w, &QObject::destroyed, this, [this, w] { m_windows.removeAll(w); });
    }
    bool isActive() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // The window's state is settled once the event has been handled.
            QMetaObject::invokeMethod(
                this, [this] { reevaluate(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    explicit FlowTicker(QObject* parent) : QObject(parent) {
        m_timer.setInterval(kFrameMs);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { reevaluate(); });
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            bool any = false;
            const auto items = m_items; // a tick may not add or remove, but be safe
            for (auto* i : items) {
                if (i->wantsTicks()) {
                    any = true;
                    i->tick();
                }
            }
            if (!any)
                m_timer.stop();
        });
    }
    QTimer m_timer;
    std::vector<PowerFlowIndicator*> m_items;
    QList<QWindow*> m_windows;
};

const QPixmap& inverterPixmap(qreal dpr) {
    static QPixmap cached;
    static qreal cachedDpr = 0;
    if (cached.isNull() || cachedDpr != dpr) {
        static bool initialised = false;
        if (!initialised) {
            ostrevaInitAssets();
            initialised = true;
        }
        const int side = int(std::lround(kIcon * dpr));
        // The icon is on the first frame when the System Overview opens with the window: a
        // screen of up to twice the normal density takes the 80-pixel copy, which decodes in a
        // ninth of the time of the 256-pixel original.
        const QString file =
            side <= 80 ? QStringLiteral(":/images/inverter_80.png") : QStringLiteral(":/images/inverter.png");
        const QPixmap src = QPixmap::fromImage(readResourcePng(file));
        cached =
            src.isNull() ? QPixmap() : src.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        cached.setDevicePixelRatio(dpr);
        cachedDpr = dpr;
    }
    return cached;
}

// The dot, drawn once per colour and pixel ratio: a moving dot is a copy of pixels, not an
// antialiased ellipse, on every frame.
const QPixmap& dotPixmap(const QColor& color, qreal dpr) {
    static QColor cachedColor;
    static qreal cachedDpr = 0;
    static QPixmap cached;
    if (cached.isNull() || cachedColor != color || cachedDpr != dpr) {
        const double side = 2 * kDotRadius + 2;
        cached = QPixmap(int(std::ceil(side * dpr)), int(std::ceil(side * dpr)));
        cached.setDevicePixelRatio(dpr);
        cached.fill(Qt::transparent);
        QPainter p(&cached);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(side / 2, side / 2), kDotRadius, kDotRadius);
        cachedColor = color;
        cachedDpr = dpr;
    }
    return cached;
}

} // namespace

// --- painters ---

void BatteryIconPainter::paint(QPainter& p, QSizeF size) const {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasData ? color : kGrey, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(QPointF(0, 0.1 * h), QPointF(0.8 * w, 0.9 * h)), 4, 4);
    p.drawRoundedRect(QRectF(QPointF(0.8 * w, 0.3 * h), QPointF(w, 0.7 * h)), 2, 2);
    if (hasData) {
        const double level = (std::isfinite(soc) ? std::clamp(soc, 0.0, 100.0) : 0.0) / 100.0;
        const double fillH = 0.8 * h * level;
        if (fillH > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(QPointF(2, 0.9 * h - fillH), QPointF(0.8 * w - 2, 0.9 * h)), 2, 2);
        }
    }
    p.restore();
}

bool BatteryIconPainter::shouldRepaint(const BatteryIconPainter& old) const {
    return soc != old.soc || color != old.color || hasData != old.hasData;
}

void PowerFlowPainter::paint(QPainter& p, QSizeF size) const {
    // In the cheapest strokes, as the dot moves many times a second: the 2-px line as a filled
    // band (the same pixels as an antialiased line with square caps), the dot as a copy.
    const double w = size.width(), mid = size.height() / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(-1, mid - 1, w + 2, 2), lineColor);
    if (showDot) {
        const double half = kDotRadius + 1;
        p.drawPixmap(QPointF(w * position - half, mid - half),
                     dotPixmap(dotColor, p.device()->devicePixelRatioF()));
    }
    p.restore();
}

bool PowerFlowPainter::shouldRepaint(const PowerFlowPainter& old) const {
    return position != old.position || dotColor != old.dotColor || showDot != old.showDot;
}

// --- indicator ---

int PowerFlowIndicator::_mapPowerToDuration(double power) {
    const double a = std::abs(power);
    if (std::isnan(a))
        return 500;
    if (a <= 440)
        return 5000;
    if (a <= 880)
        return 4000;
    if (a <= 1320)
        return 3000;
    if (a <= 1760)
        return 2000;
    return 500;
}

QColor PowerFlowIndicator::socColor(double soc) {
    if (soc <= 20)
        return QColor(0xe5, 0x39, 0x35);
    if (soc <= 35)
        return QColor(0xfb, 0x8c, 0x00);
    return QColor(0x43, 0xa0, 0x47);
}

PowerFlowIndicator::PowerFlowIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("powerFlowIndicator"));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_elapsed.start();
}

PowerFlowIndicator::~PowerFlowIndicator() {
    m_running = false;
    FlowTicker::instance().remove(this);
}

void PowerFlowIndicator::setBackground(const QColor& c) {
    if (c == m_background)
        return;
    m_background = c;
    setAttribute(Qt::WA_OpaquePaintEvent, c.isValid() && c.alpha() == 255);
    update();
}

void PowerFlowIndicator::setClock(std::function<qint64()> clock) {
    m_clock = std::move(clock);
    m_startMs = now();
}

qint64 PowerFlowIndicator::now() const {
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

double PowerFlowIndicator::animationValue() const {
    if (!m_running || m_cycleMs <= 0)
        return 0;
    if (motion::reduced())
        return 0.5; // a still dot in the middle of the line
    const qint64 into = (now() - m_startMs) % m_cycleMs;
    return double(std::max<qint64>(into, 0)) / m_cycleMs;
}

double PowerFlowIndicator::dotPosition() const {
    const double t = animationValue();
    if (m_current < 0)
        return t; // from the battery to the inverter
    if (m_current > 0)
        return 1 - t; // from the inverter into the battery
    return 0;
}

void PowerFlowIndicator::restartAnimation() {
    m_cycleMs = _mapPowerToDuration(m_power);
    m_startMs = now();
    m_running = m_hasData && m_current != 0;
}

QString PowerFlowIndicator::accessibleStateName() const {
    if (!m_hasData)
        return QStringLiteral("no reading");
    const QString state = m_current > 0   ? QStringLiteral("charging")
                          : m_current < 0 ? QStringLiteral("discharging")
                                          : QStringLiteral("idle");
    if (!std::isfinite(m_power) || m_current == 0)
        return state;
    return state + QStringLiteral(", ") + QString::number(std::lround(std::abs(m_power))) +
           QStringLiteral(" watts");
}

void PowerFlowIndicator::setInputs(double soc, double current, double power, bool hasData) {
    const BatteryIconPainter oldBattery = batteryPainter();
    const PowerFlowPainter oldFlow = flowPainter();
    const bool powerOrDataChanged = !m_initialised || power != m_power || hasData != m_hasData;
    const QString spokenBefore = accessibleStateName();
    m_soc = soc;
    m_current = current;
    m_power = power;
    m_hasData = hasData;
    if (powerOrDataChanged) {
        restartAnimation();
    } else if (m_running != (m_hasData && m_current != 0)) {
        // The current came or went with the power unchanged (a module that reports no power):
        // start or stop the dot rather than leave it frozen or running hidden.
        m_cycleMs = _mapPowerToDuration(m_power);
        m_startMs = now();
        m_running = !m_running;
    }
    m_initialised = true;

    if (batteryPainter().shouldRepaint(oldBattery))
        update(batteryRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    const PowerFlowPainter flow = flowPainter();
    if (flow.shouldRepaint(oldFlow) || flow.dotColor != oldFlow.dotColor)
        update(flowRect());
    m_paintedDotX = -1;
    if (accessibleStateName() != spokenBefore)
        announceAccessibleChange(this);
    FlowTicker::instance().add(this);
}

bool PowerFlowIndicator::wantsTicks() const {
    return m_running && showsDot() && isOnScreen(this) && !motion::reduced();
}

QRect PowerFlowIndicator::dotRectAt(double position) const {
    const QRectF line = lineRect();
    const QPointF c(line.left() + line.width() * position, line.center().y());
    return QRectF(c.x() - kDotRadius - 2, c.y() - kDotRadius - 2, 2 * kDotRadius + 4, 2 * kDotRadius + 4)
        .toAlignedRect();
}

void PowerFlowIndicator::tick() {
    const QRectF line = lineRect();
    const int x = int(std::lround(line.left() + line.width() * dotPosition()));
    if (x == m_paintedDotX)
        return; // the dot has not moved a whole pixel
    QRegion dirty(dotRectAt(dotPosition()).adjusted(-1, 0, 1, 0));
    if (m_paintedDotX >= 0)
        dirty += QRect(m_paintedDotX - int(kDotRadius) - 2, int(line.center().y() - kDotRadius - 2),
                       2 * int(kDotRadius) + 5, 2 * int(kDotRadius) + 5);
    m_paintedDotX = x;
    // Painted now, not on the next turn of the event loop: the dot is all that changes from one
    // frame to the next, and a paint asked for later would wake the loop once more every frame.
    repaint(dirty);
}

void PowerFlowIndicator::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FlowTicker::instance().add(this);
}

void PowerFlowIndicator::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    FlowTicker::instance().reevaluate();
}

void PowerFlowIndicator::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_paintedDotX = -1;
}

void PowerFlowIndicator::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}

QRectF PowerFlowIndicator::batteryRect() const {
    const double rowW = std::max(width() * 0.75, 2 * kIcon + 2 * kGap + 20);
    const double x0 = (width() - rowW) / 2.0;
    return QRectF(x0, (height() - kIcon) / 2.0, kIcon, kIcon);
}

QRectF PowerFlowIndicator::inverterRect() const {
    const QRectF b = batteryRect();
    const double rowW = std::max(width() * 0.75, 2 * kIcon + 2 * kGap + 20);
    return QRectF(b.left() + rowW - kIcon, b.top(), kIcon, kIcon);
}

QRectF PowerFlowIndicator::lineRect() const {
    const QRectF b = batteryRect(), inv = inverterRect();
    return QRectF(QPointF(b.right() + kGap, b.top()), QPointF(inv.left() - kGap, b.bottom()));
}

QRect PowerFlowIndicator::flowRect() const {
    // A dot at either end stands half past the line, into the gap before the icon.
    const int overhang = int(kDotRadius) + 3;
    return lineRect().toAlignedRect().adjusted(-overhang, -2, overhang, 2);
}

BatteryIconPainter PowerFlowIndicator::batteryPainter() const {
    return {m_soc, socColor(m_soc), m_hasData};
}

PowerFlowPainter PowerFlowIndicator::flowPainter() const {
    return {dotPosition(), kGrey, socColor(m_soc), m_current != 0};
}

void PowerFlowIndicator::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (m_background.isValid())
        p.fillRect(e->rect(), m_background);
    const QRectF dirty = e->rect();
    const QRectF b = batteryRect(), line = lineRect(), inv = inverterRect();
    if (dirty.intersects(b.adjusted(-2, -2, 2, 2))) {
        p.save();
        p.translate(b.topLeft());
        batteryPainter().paint(p, b.size());
        p.restore();
    }
    if (dirty.intersects(flowRect())) {
        p.save();
        p.translate(line.topLeft());
        const PowerFlowPainter flow = flowPainter();
        flow.paint(p, line.size());
        p.restore();
        m_paintedDotX = int(std::lround(line.left() + line.width() * flow.position));
    }
    if (dirty.intersects(inv)) {
        const QPixmap& pm = inverterPixmap(devicePixelRatioF());
        if (!pm.isNull())
            p.drawPixmap(inv.topLeft(), pm);
    }
}

} // namespace ostreva

#pragma once

#include "ui/widgets/accessible_widgets.h"

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

class QPainter;

namespace ostreva {

// The battery symbol: outline, terminal, and a fill that rises with the state of charge.
class BatteryIconPainter {
public:
    BatteryIconPainter(double soc, QColor color, bool hasData) : soc(soc), color(color), hasData(hasData) {}
    void paint(QPainter& p, QSizeF size) const;
    bool shouldRepaint(const BatteryIconPainter& old) const;

    double soc;
    QColor color;
    bool hasData;
};

// The flow line with its moving dot.
class PowerFlowPainter {
public:
    PowerFlowPainter(double position, QColor lineColor, QColor dotColor, bool showDot)
        : position(position), lineColor(lineColor), dotColor(dotColor), showDot(showDot) {}
    void paint(QPainter& p, QSizeF size) const;
    bool shouldRepaint(const PowerFlowPainter& old) const;

    double position;
    QColor lineColor;
    QColor dotColor;
    bool showDot;
};

// Battery, flow line and inverter in a row: a dot runs from the inverter into the battery
// while charging and out of it while discharging, faster the higher the power.
//
// The animation costs little at rest: all indicators share one ticker that runs only while some
// indicator is animating on a window that is on screen; each tick repaints only the few pixels
// around a dot that has moved.
//
// Assistive technology hears its state and power ("charging, 2155 watts"), again when the state
// or the whole watt changes.
class PowerFlowIndicator : public QWidget, public AccessibleState {
    Q_OBJECT
public:
    explicit PowerFlowIndicator(QWidget* parent = nullptr);
    ~PowerFlowIndicator() override;

    // `current` positive while charging; `power` in W sets the speed.
    void setInputs(double soc, double current, double power, bool hasData);

    // Cycle duration in ms for a power: 5 s up to 440 W, then 4, 3, 2 s per 440 W, 500 ms above
    // 1760 W or for a value that is not a number.
    static int _mapPowerToDuration(double power);
    // Red up to 20 %, orange up to 35 %, green above.
    static QColor socColor(double soc);

    double soc() const { return m_soc; }
    double current() const { return m_current; }
    double power() const { return m_power; }
    bool hasData() const { return m_hasData; }
    int cycleMs() const { return m_cycleMs; }
    // The animation repeats (it may still be paused while the window is not on screen).
    bool isAnimating() const { return m_running; }
    // The animation value t in 0…1 (0 while stopped).
    double animationValue() const;
    // Where the dot is along the line, 0 at the battery and 1 at the inverter.
    double dotPosition() const;
    bool showsDot() const { return m_current != 0; }

    // A solid background the indicator fills itself. Set it when the parent is a plain colour:
    // a moving dot then repaints only the indicator, not the widgets beneath it.
    void setBackground(const QColor& c);

    // For tests: the clock the animation reads, in ms.
    void setClock(std::function<qint64()> clock);

    QAccessible::Role accessibleRole() const override { return QAccessible::Indicator; }
    QString accessibleStateName() const override;

    QSize sizeHint() const override { return {320, 44}; }
    QSize minimumSizeHint() const override { return {140, 44}; }

    // Called by the shared ticker.
    void tick();
    // Whether this indicator wants ticks now (animating and on screen).
    bool wantsTicks() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    qint64 now() const;
    void restartAnimation();
    QRectF batteryRect() const;
    QRectF lineRect() const;
    QRectF inverterRect() const;
    // What the line and its dot may cover: the line and, past each end, the dot's overhang.
    QRect flowRect() const;
    QRect dotRectAt(double position) const;
    BatteryIconPainter batteryPainter() const;
    PowerFlowPainter flowPainter() const;

    double m_soc = 0;
    double m_current = 0;
    double m_power = 0;
    bool m_hasData = false;
    bool m_initialised = false;
    int m_cycleMs = 5000;
    bool m_running = false;
    qint64 m_startMs = 0;
    int m_paintedDotX = -1;
    QColor m_background;
    std::function<qint64()> m_clock;
    QElapsedTimer m_elapsed;
};

} // namespace ostreva

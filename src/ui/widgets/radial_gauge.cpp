#include "ui/widgets/radial_gauge.h"

#include "ui/widgets/motion.h"

#include "ui/widgets/on_screen.h"

#include "ui/widgets/text_size.h"

#include "ui/widgets/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace ostreva {

namespace {
constexpr double kStartDeg = 225; // value 0, lower left
constexpr double kSweepDeg = 270; // clockwise to the lower right

double clampSoc(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0;
}
double angleFor(double v) {
    return kStartDeg - kSweepDeg * clampSoc(v) / 100.0;
}
QPointF polar(QPointF c, double r, double deg) {
    const double rad = deg * M_PI / 180.0;
    return {c.x() + r * std::cos(rad), c.y() - r * std::sin(rad)};
}
} // namespace

RadialGauge::RadialGauge(QWidget* parent, Form form) : QWidget(parent), m_form(form) {
    setObjectName(QStringLiteral("radialGauge"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(animationMs());
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_needle = v.toDouble();
        // A new frame only once the tip has moved half a pixel, and at the end: a change of one
        // percent moves the tip a few pixels, which wants a few frames, not the animation's sixty.
        if (m_needle == m_anim->endValue().toDouble() || tipTravel(m_paintedNeedle, m_needle) >= 0.5)
            update();
    });
}

QSize RadialGauge::sizeHint() const {
    return m_form == Form::Summary ? QSize(100, 100) : QSize(160, 160);
}

QString RadialGauge::text() const {
    if (!m_hasValue)
        return QStringLiteral("--");
    return QString::number(std::lround(m_value)) + QStringLiteral("%");
}

QColor RadialGauge::bandColor(double value, bool connected) {
    if (!connected)
        return QColor(0x9e, 0x9e, 0x9e);
    if (value <= 20)
        return QColor(0xe5, 0x39, 0x35);
    if (value <= 40)
        return QColor(0xfb, 0x8c, 0x00);
    if (value <= 80)
        return QColor(0x7c, 0xb3, 0x42);
    return QColor(0x2e, 0x9d, 0x47);
}

QColor RadialGauge::textColor(const QColor& background) const {
    return withContrast(color(), background, 3.0);
}

bool RadialGauge::canAnimate() const {
    return isOnScreen(this) && !motion::reduced();
}

void RadialGauge::setValue(double value, bool animate) {
    if (!std::isfinite(value))
        value = 0;
    if (m_hasValue && value == m_value)
        return; // the needle is there or on its way
    const bool spokenChange = !m_hasValue || std::lround(value) != std::lround(m_value);
    m_hasValue = true;
    m_value = value;
    value = clampSoc(value);
    m_anim->stop();
    // A move of less than about two pixels at the needle's tip is not worth a second of frames.
    if (animate && canAnimate() && tipTravel(m_needle, value) >= 2.0) {
        m_anim->setStartValue(m_needle);
        m_anim->setEndValue(value);
        m_anim->start();
    } else {
        m_needle = value;
    }
    update();
    if (spokenChange)
        announceAccessibleChange(this, true);
}

void RadialGauge::clearValue() {
    if (!m_hasValue)
        return;
    m_hasValue = false;
    m_anim->stop();
    m_value = m_needle = 0;
    update();
    announceAccessibleChange(this);
}

QString RadialGauge::accessibleStateName() const {
    if (!m_hasValue)
        return QStringLiteral("State of charge not known");
    return QStringLiteral("State of charge ") + QString::number(std::lround(m_value)) +
           QStringLiteral(" percent");
}

std::optional<double> RadialGauge::accessibleStateValue() const {
    return m_hasValue ? std::optional<double>(m_value) : std::nullopt;
}

void RadialGauge::setConnected(bool connected) {
    if (connected == m_connected)
        return;
    m_connected = connected;
    update();
}

void RadialGauge::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}

double RadialGauge::tipTravel(double from, double to) const {
    // Arc length in pixels, with half the side as radius: on a 160-pixel gauge one percent is 0.01
    // * 4.71 * 80, about 3.8 pixels.
    return std::abs(to - from) / 100.0 * (kSweepDeg * M_PI / 180.0) * (square().width() / 2.0);
}

QRectF RadialGauge::square() const {
    const double side = std::min(width(), height());
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

double RadialGauge::textRoom() const {
    // Inside the needle's hub circle, less the needle's half width and a margin.
    const double side = square().width();
    const bool summary = m_form == Form::Summary;
    const double band = summary ? 6.0 : std::max(6.0, side * 0.085);
    const double r = side / 2.0 - band / 2.0 - 1.0;
    const double baseR = summary ? r * 0.62 : r * 0.5;
    const double halfW = summary ? 2.5 : std::max(2.5, side * 0.022);
    return 2 * (baseR - halfW - 2);
}

QFont RadialGauge::textFont() const {
    // The summary's text has one size, the card's grows with the ring; both grow with the
    // desktop's font, as far as the ring holds them.
    QFont f = font();
    f.setBold(true);
    const double side = square().width();
    f.setPixelSize(m_form == Form::Summary ? qRound(18 * textScale())
                                           : std::max(10, int(side * 0.2 * textScale())));
    const double room = textRoom();
    const double w = QFontMetricsF(f).horizontalAdvance(text());
    if (w > room * 0.9 && w > 0)
        f.setPixelSize(std::max(8, int(f.pixelSize() * room * 0.9 / w)));
    return f;
}

void RadialGauge::paintEvent(QPaintEvent*) {
    m_paintedNeedle = m_needle;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors tc = themeColorsFor(this);
    const QRectF sq = square();
    const QPointF c = sq.center();
    const double side = sq.width();
    if (side < 8)
        return;
    const bool summary = m_form == Form::Summary;
    const double band = summary ? 6.0 : std::max(6.0, side * 0.085);
    const double r = side / 2.0 - band / 2.0 - 1.0; // radius of the ring's centre line
    const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
    const QColor col = color();

    // Track.
    QColor track = tc.dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xe6, 0xe6, 0xe6);
    p.setPen(QPen(track, band, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, int(kStartDeg * 16), int(-kSweepDeg * 16));

    // Band from 0 to the value (not animated).
    const double span = m_hasValue ? kSweepDeg * clampSoc(m_value) / 100.0 : 0.0;
    if (span > 0) {
        p.setPen(QPen(col, band, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, int(kStartDeg * 16), int(-span * 16));
    }

    // Ticks inside the ring (card form only): major ones longer and heavier, minor ones between.
    if (!summary && side >= 90) {
        QColor tick = tc.subtleText;
        tick.setAlphaF(0.6);
        const double outer = r - band / 2.0 - 3.0;
        constexpr int steps = 100 / kMajorStep * (kMinorTicks + 1);
        for (int i = 0; i <= steps; ++i) {
            const bool major = i % (kMinorTicks + 1) == 0;
            const double v = 100.0 * i / steps;
            const double inner = outer - (major ? side * 0.05 : side * 0.03);
            p.setPen(QPen(tick, major ? 1.6 : 1.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(polar(c, inner, angleFor(v)), polar(c, outer, angleFor(v)));
        }
    }

    // Needle: a tapered pointer between the centre text and the ring.
    const double baseR = summary ? r * 0.62 : r * 0.5;
    const double halfW = summary ? 2.5 : std::max(2.5, side * 0.022);
    if (m_hasValue) {
        const double a = angleFor(m_needle);
        const double tipR = r - band / 2.0 - (summary ? 2.0 : side * 0.02);
        const QPointF tip = polar(c, tipR, a);
        const QPointF base = polar(c, baseR, a);
        const QPointF nrm = polar(QPointF(0, 0), halfW, a + 90);
        QPainterPath needle;
        needle.moveTo(tip);
        needle.lineTo(base + nrm);
        needle.lineTo(base - nrm);
        needle.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawPath(needle);
        p.drawEllipse(base, halfW, halfW);
    }

    // Centre text.
    p.setFont(textFont());
    p.setPen(textColor(tc.surface));
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, text());
}

} // namespace ostreva

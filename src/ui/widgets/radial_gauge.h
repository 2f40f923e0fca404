#pragma once

#include "ui/widgets/accessible_widgets.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace ostreva {

// The state-of-charge gauge: a ring over 0…100 with a band from 0 to the value, a needle that
// eases to each new value, and the value in bold in the centre. Coloured by the charge bands,
// grey when the battery is not connected (it still shows the value it is given). Band and needle
// stay on the scale; the centre text shows the value as given, even beyond 0…100. Until a
// value is given (or after clearValue()) the gauge shows "--" and no band or needle.
// Assistive technology hears "State of charge 59 percent", again only when the whole percent
// changes.
class RadialGauge : public QWidget, public AccessibleState {
    Q_OBJECT
public:
    enum class Form {
        Card,    // battery cards and the detail screen: ring and text scale with the widget
        Summary, // System Overview: thin 6 px ring, shorter needle, fixed-size text
    };

    explicit RadialGauge(QWidget* parent = nullptr, Form form = Form::Card);

    // The needle eases to the new value (1000 ms, 800 ms for the summary form) when `animate`
    // is set and the gauge is on screen; otherwise it jumps.
    void setValue(double value, bool animate = true);
    // No value at all (nothing was ever read): "--", no band, no needle.
    void clearValue();
    void setConnected(bool connected);

    bool hasValue() const { return m_hasValue; }
    double value() const { return m_value; }
    // Where the needle is now, on the scale (0…100).
    double needleValue() const { return m_needle; }
    bool isConnected() const { return m_connected; }
    Form form() const { return m_form; }
    int animationMs() const { return m_form == Form::Summary ? 800 : 1000; }
    // The colour of band, needle and text now.
    QColor color() const { return bandColor(m_value, m_connected); }
    // The value's text: the band's colour, deepened where it would not read on `background`
    // (3:1, the value being large text).
    QColor textColor(const QColor& background) const;
    // The centre text, e.g. "57%", or "--" without a value.
    QString text() const;
    // The font the centre text is drawn in at the gauge's size now, and the width it has there.
    QFont textFont() const;
    double textRoom() const;

    // The scale's tick marks (card form): a major tick every kMajorStep, with kMinorTicks minor
    // ticks between two major ones.
    static constexpr int kMajorStep = 20;
    static constexpr int kMinorTicks = 3;

    // Red up to 20, orange up to 40, light green up to 80, green above; grey when not connected.
    static QColor bandColor(double value, bool connected);

    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    QString accessibleStateName() const override;
    std::optional<double> accessibleStateValue() const override;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool canAnimate() const;
    QRectF square() const;
    // How far, in pixels, the needle's tip moves between two values on the scale.
    double tipTravel(double from, double to) const;
    Form m_form;
    double m_value = 0;
    double m_needle = 0;
    double m_paintedNeedle = 0; // where the needle was when the gauge was last painted
    bool m_hasValue = false;
    bool m_connected = false;
    QVariantAnimation* m_anim;
};

} // namespace ostreva

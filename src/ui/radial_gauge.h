#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace ostreva {

// The state-of-charge gauge: a ring over 0…100 with a band from 0 to the value, a needle that
// eases to each new value, and the value in bold in the centre. Coloured by the charge bands,
// grey when the battery is not connected (it still shows the value it is given).
class RadialGauge : public QWidget {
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
    void setConnected(bool connected);

    double value() const { return m_value; }
    double needleValue() const { return m_needle; }
    bool isConnected() const { return m_connected; }
    Form form() const { return m_form; }
    int animationMs() const { return m_form == Form::Summary ? 800 : 1000; }
    // The colour of band, needle and text now.
    QColor color() const { return bandColor(m_value, m_connected); }
    // The centre text, e.g. "57%".
    QString text() const;

    // Red up to 20, orange up to 40, light green up to 80, green above; grey when not connected.
    static QColor bandColor(double value, bool connected);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool canAnimate() const;
    QRectF square() const;
    Form m_form;
    double m_value = 0;
    double m_needle = 0;
    bool m_connected = false;
    QVariantAnimation* m_anim;
};

} // namespace ostreva

#pragma once

#include <QFrame>

class QLabel;

namespace ostreva {

class PowerFlowIndicator;
class RadialGauge;

// The System Overview figures of the selected batteries: the combined power flow, the average
// state of charge as a gauge, and voltage, current, power and grid current.
class SummaryPanel : public QFrame {
    Q_OBJECT
public:
    struct Figures {
        double avgVoltage = 0;
        double totalCurrent = 0;
        double totalPower = 0;
        double gridCurrent = 0;
        double avgSoc = 0;
        bool hasData = false;
        QString gridVoltageLabel; // the stored grid voltage text, without unit
        // Selected packs, and how many of them are in the figures; while some selected pack
        // is missing a line under the figures says so ("2 of 3 packs reporting").
        int reporting = 0;
        int selected = 0;
    };

    explicit SummaryPanel(QWidget* parent = nullptr);

    void setFigures(const Figures& f, bool animate = true);

    // Fixed-point text with exactly `decimals` decimals, e.g. "52.0".
    static QString _format(double value, int decimals);
    // "2 of 3 packs reporting", or empty while every selected pack is in the figures.
    static QString reportingText(int reporting, int selected);

    // Whether the figures (the power flow, the gauge and the rows) are drawn. The home screen's
    // first frame shows the panel's frame alone and the figures on the next turn, as it does
    // with the cards of the batteries; the panel is laid out either way, so nothing moves.
    void setFiguresDrawn(bool drawn);
    bool figuresDrawn() const;

    RadialGauge* socGauge() const { return m_gauge; }
    PowerFlowIndicator* flow() const { return m_flow; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QColor cardColor() const;
    void refreshReportingColor();
    static void setText(QLabel* l, const QString& text);
    PowerFlowIndicator* m_flow;
    RadialGauge* m_gauge;
    QLabel* m_voltage;
    QLabel* m_current;
    QLabel* m_power;
    QLabel* m_gridLabel;
    QLabel* m_grid;
    QLabel* m_reporting;
    QWidget* m_rowsBox;
};

} // namespace ostreva

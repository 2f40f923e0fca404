#include "ui/widgets/summary_panel.h"

#include "ui/widgets/power_flow_indicator.h"
#include "ui/widgets/radial_gauge.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace ostreva {

namespace {

// A figure the user can select with the mouse. A selectable label keeps a text document of its
// own, laid out again at every new text: the label takes it only once the pointer first comes
// over it, so the figures cost that neither on the first frame nor at every polling cycle. The
// figure is exactly as tall as its text and never narrower, so it draws the same either way.
class FigureLabel : public QLabel {
public:
    explicit FigureLabel(QWidget* parent) : QLabel(parent) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Enter && !(textInteractionFlags() & Qt::TextSelectableByMouse))
            setTextInteractionFlags(Qt::TextSelectableByMouse);
        return QLabel::event(e);
    }
};

} // namespace

QString SummaryPanel::_format(double value, int decimals) {
    QString t = QString::number(value, 'f', std::max(decimals, 0));
    // "-0.00" reads as 0.00
    if (t.startsWith(QLatin1Char('-')) && t.toDouble() == 0)
        t.remove(0, 1);
    return t;
}

QString SummaryPanel::reportingText(int reporting, int selected) {
    if (selected <= 0 || reporting >= selected)
        return {};
    return QString::number(std::max(reporting, 0)) + QStringLiteral(" of ") + QString::number(selected) +
           (selected == 1 ? QStringLiteral(" pack reporting") : QStringLiteral(" packs reporting"));
}

SummaryPanel::SummaryPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("summaryPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 16);
    outer->setSpacing(16);

    auto* flowRow = new QHBoxLayout;
    flowRow->setContentsMargins(0, 0, 0, 0);
    m_flow = new PowerFlowIndicator(this);
    m_flow->setObjectName(QStringLiteral("summaryPowerFlow"));
    flowRow->addStretch(1);
    flowRow->addWidget(m_flow, 38); // 95 % of the card's width
    flowRow->addStretch(1);
    outer->addLayout(flowRow);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    m_gauge = new RadialGauge(this, RadialGauge::Form::Summary);
    m_gauge->setObjectName(QStringLiteral("summarySocGauge"));
    m_gauge->setFixedSize(100, 100);
    body->addWidget(m_gauge, 0, Qt::AlignVCenter);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(6);
    auto addRow = [&](int r, const QString& label, const QString& name) {
        auto* l = new QLabel(label, this);
        l->setObjectName(name + QStringLiteral("Label"));
        l->setTextFormat(Qt::PlainText); // the grid row shows the stored grid voltage
        auto* v = new FigureLabel(this);
        v->setTextFormat(Qt::PlainText);
        v->setObjectName(name + QStringLiteral("Value"));
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        rows->addWidget(l, r, 0);
        rows->addWidget(v, r, 1, Qt::AlignVCenter);
        return std::pair{l, v};
    };
    m_voltage = addRow(0, QStringLiteral("Batt Voltage"), QStringLiteral("summaryVoltage")).second;
    m_current = addRow(1, QStringLiteral("Current"), QStringLiteral("summaryCurrent")).second;
    m_power = addRow(2, QStringLiteral("Power"), QStringLiteral("summaryPower")).second;
    auto grid = addRow(3, QStringLiteral("Grid @ "), QStringLiteral("summaryGrid"));
    m_gridLabel = grid.first;
    m_grid = grid.second;
    // Under the rows, only while some selected pack is missing from the figures. Its place is
    // kept while it is hidden, so that the panel, and every card under it, stays where it is when
    // the last pack comes in or one goes.
    m_reporting = new QLabel(this);
    m_reporting->setObjectName(QStringLiteral("summaryReporting"));
    m_reporting->setTextFormat(Qt::PlainText);
    m_reporting->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont rf = m_reporting->font();
    rf = scaledFont(rf, 0.85);
    m_reporting->setFont(rf);
    QSizePolicy rp = m_reporting->sizePolicy();
    rp.setRetainSizeWhenHidden(true);
    m_reporting->setSizePolicy(rp);
    m_reporting->setVisible(false);
    rows->addWidget(m_reporting, 4, 0, 1, 2);
    rows->setColumnStretch(1, 1);
    // The rows take all the width beside the gauge, on a wide window as on a narrow one.
    m_rowsBox = new QWidget(this);
    m_rowsBox->setObjectName(QStringLiteral("summaryRows"));
    m_rowsBox->setLayout(rows);
    rows->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_rowsBox, 1);
    outer->addLayout(body);

    m_flow->setBackground(cardColor());
    refreshReportingColor();
    setFigures(Figures{}, false);
}

void SummaryPanel::setFiguresDrawn(bool drawn) {
    // The reporting line is in the rows' box and follows it.
    for (QWidget* w : {static_cast<QWidget*>(m_flow), static_cast<QWidget*>(m_gauge), m_rowsBox}) {
        if (w->updatesEnabled() != drawn)
            w->setUpdatesEnabled(drawn);
    }
}

bool SummaryPanel::figuresDrawn() const {
    return m_rowsBox->updatesEnabled();
}

void SummaryPanel::setText(QLabel* l, const QString& text) {
    if (l->text() != text)
        l->setText(text);
}

void SummaryPanel::setFigures(const Figures& f, bool animate) {
    m_flow->setInputs(f.avgSoc, f.totalCurrent, f.totalPower, f.hasData);
    m_gauge->setConnected(f.hasData);
    m_gauge->setValue(f.avgSoc, animate);
    setText(m_voltage, _format(f.avgVoltage, 1) + QStringLiteral(" V"));
    setText(m_current, _format(f.totalCurrent, 2) + QStringLiteral(" A"));
    setText(m_power, _format(f.totalPower, 2) + QStringLiteral(" W"));
    setText(m_gridLabel, QStringLiteral("Grid @ ") + f.gridVoltageLabel);
    setText(m_grid, _format(f.gridCurrent, 2) + QStringLiteral(" A"));
    const QString reporting = reportingText(f.reporting, f.selected);
    setText(m_reporting, reporting);
    m_reporting->setVisible(!reporting.isEmpty());
}

QColor SummaryPanel::cardColor() const {
    return themeColorsFor(this).dark ? QColor(0x26, 0x26, 0x26) : QColor(0xf6, 0xf8, 0xfb);
}

void SummaryPanel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) {
        m_flow->setBackground(cardColor());
        refreshReportingColor();
    }
    QFrame::changeEvent(e);
}

void SummaryPanel::refreshReportingColor() {
    QPalette pal = m_reporting->palette();
    pal.setColor(QPalette::WindowText, themeColorsFor(this).subtleText);
    m_reporting->setPalette(pal);
}

void SummaryPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors c = themeColorsFor(this);
    p.setPen(QPen(c.divider, 1));
    p.setBrush(cardColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace ostreva

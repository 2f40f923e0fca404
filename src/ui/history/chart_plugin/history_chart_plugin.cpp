// The history screen's chart, drawn with Qt Charts. Built as a plug-in that the screen loads the
// first time it opens; it knows nothing of the application but the plain description it is given.
#include "ui/history/history_chart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

namespace ostreva {

namespace {

// One object is both the Qt widget and the HistoryChartView, so when the parent widget deletes its
// children, the pointer returned by createView goes with them. Nothing else has to free it, and
// nothing may use it afterwards.
class ChartView final : public QChartView, public HistoryChartView {
public:
    // The QChart is made without a parent because QChartView takes ownership of the chart passed
    // to its constructor.
    explicit ChartView(QWidget* parent) : QChartView(new QChart, parent) {
        setObjectName(QStringLiteral("historyChart"));
        chart()->setObjectName(QStringLiteral("historyChartModel"));
        chart()->legend()->setAlignment(Qt::AlignBottom);
        chart()->setAnimationOptions(QChart::NoAnimation);
        chart()->setBackgroundRoundness(0);
        chart()->setPlotAreaBackgroundVisible(false);
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
    }

    QWidget* widget() override { return this; }
    QObject* model() override { return chart(); }

    // Each call builds the series and axes anew from the drawing, so nothing carries over from the
    // previous one except the colours kept in m_colours.
    void draw(const HistoryChartDrawing& drawing) override {
        QChart* c = chart();
        // Series go first, while their axes still exist. removeAllSeries deletes them, but
        // removeAxis hands the axis back to the caller, so without the delete each redraw would
        // leak its axes.
        c->removeAllSeries();
        for (QAbstractAxis* axis : c->axes()) {
            c->removeAxis(axis);
            delete axis;
        }
        auto* axisX = new QDateTimeAxis;
        axisX->setObjectName(QStringLiteral("historyTimeAxis"));
        axisX->setFormat(drawing.timeFormat);
        axisX->setTickCount(7);
        axisX->setRange(QDateTime::fromMSecsSinceEpoch(drawing.fromMs),
                        QDateTime::fromMSecsSinceEpoch(drawing.toMs));
        c->addAxis(axisX, Qt::AlignBottom);
        auto* axisY = new QValueAxis;
        axisY->setObjectName(QStringLiteral("historyValueAxis"));
        axisY->setTitleText(drawing.unit);
        c->addAxis(axisY, Qt::AlignLeft);
        // Stays null when the drawing asks for no right-hand axis; the lines below then fall back
        // to the value axis.
        QValueAxis* axisSoc = nullptr;
        if (drawing.socAxis) {
            axisSoc = new QValueAxis;
            axisSoc->setObjectName(QStringLiteral("historySocAxis"));
            axisSoc->setTitleText(QStringLiteral("%"));
            axisSoc->setRange(0, 100);
            axisSoc->setLabelFormat(QStringLiteral("%d"));
            axisSoc->setGridLineVisible(false);
            c->addAxis(axisSoc, Qt::AlignRight);
        }
        for (const HistoryChartLine& l : drawing.lines) {
            auto* line = new QLineSeries;
            line->setName(l.name);
            line->setPen(QPen(l.colour, 2));
            line->setColor(l.colour);
            line->replace(l.points);
            // A stretch of a single point would draw nothing as a line.
            line->setPointsVisible(l.points.size() == 1);
            // The series must belong to the chart before an axis can be attached to it, and its
            // legend markers exist only from here on.
            c->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(l.onSocAxis && axisSoc ? axisSoc : axisY);
            const auto markers = c->legend()->markers(line);
            // Stretches of one quantity share a name, so hiding the markers of the later ones
            // keeps it from being listed several times.
            for (QLegendMarker* marker : markers)
                marker->setVisible(l.inLegend);
        }
        // The exact range has to be set before applyNiceNumbers, which works outwards from the
        // range the axis has at that moment.
        axisY->setRange(drawing.yMin, drawing.yMax);
        if (drawing.niceNumbers)
            axisY->applyNiceNumbers();
        if (!drawing.yLabelFormat.isEmpty())
            axisY->setLabelFormat(drawing.yLabelFormat);
        // The axes were just created with the library's default colours, so the kept ones are put
        // on again.
        applyColours();
        // A point drawn on the edge of the old plot area lies outside the new one: repaint it all.
        viewport()->update();
    }

    void setColours(const HistoryChartColours& colours) override {
        // Kept as well as applied, because the next draw replaces the axes that carry them. Before
        // the first draw there are no axes, and only the backgrounds and the legend take the
        // colours.
        m_colours = colours;
        applyColours();
    }

private:
    void applyColours() {
        QChart* c = chart();
        c->setBackgroundBrush(m_colours.surface);
        c->legend()->setLabelColor(m_colours.text);
        setBackgroundBrush(m_colours.background);
        for (QAbstractAxis* axis : c->axes()) {
            axis->setLabelsColor(m_colours.text);
            axis->setTitleBrush(m_colours.subtleText);
            axis->setLinePenColor(m_colours.axisLine);
            axis->setGridLineColor(m_colours.grid);
        }
    }

    HistoryChartColours m_colours;
};

class ChartPlugin final : public QObject, public HistoryChartPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrevaHistoryChartPlugin_iid)
    Q_INTERFACES(ostreva::HistoryChartPlugin)
public:
    HistoryChartView* createView(QWidget* parent) override { return new ChartView(parent); }
};

} // namespace

} // namespace ostreva

#include "history_chart_plugin.moc"

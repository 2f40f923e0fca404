#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtPlugin>

#include <vector>

class QWidget;

namespace ostreva {

// What the history screen asks to be drawn, in plain terms. The chart itself lives in a plug-in
// that is loaded the first time the screen opens: the chart library and the OpenGL libraries it
// pulls in are then never mapped by a window that shows no history.
struct HistoryChartLine {
    QString name;
    QColor colour;
    QList<QPointF> points;  // x: milliseconds since the epoch
    bool onSocAxis = false; // drawn against the state-of-charge axis on the right
    bool inLegend = true;   // the first stretch of a quantity names it in the legend
};

struct HistoryChartDrawing {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    QString timeFormat; // of the time axis' labels
    QString unit;       // title of the value axis
    double yMin = 0;
    double yMax = 1;
    bool niceNumbers = false; // round the value axis' range outwards
    QString yLabelFormat;     // empty: the chart's own
    bool socAxis = false;     // a 0–100 % axis on the right
    std::vector<HistoryChartLine> lines;
};

struct HistoryChartColours {
    QColor background; // around the chart
    QColor surface;    // behind the plot
    QColor text;
    QColor subtleText; // axis titles
    QColor axisLine;
    QColor grid;
};

// One chart on a screen; the widget is a child of the parent given to the plug-in and is deleted
// with it.
class HistoryChartView {
public:
    virtual ~HistoryChartView() = default;
    virtual QWidget* widget() = 0;
    // The chart library's own model of the chart (tests read the drawn series from it).
    virtual QObject* model() = 0;
    virtual void draw(const HistoryChartDrawing& drawing) = 0;
    virtual void setColours(const HistoryChartColours& colours) = 0;
};

class HistoryChartPlugin {
public:
    virtual ~HistoryChartPlugin() = default;
    virtual HistoryChartView* createView(QWidget* parent) = 0;
};

// The plug-in, loaded once and kept: null with `error` set when it cannot be found or loaded.
HistoryChartPlugin* historyChartPlugin(QString* error = nullptr);

} // namespace ostreva

#define OstrevaHistoryChartPlugin_iid "com.ostreva.BmsMonitor.HistoryChart/1"
Q_DECLARE_INTERFACE(ostreva::HistoryChartPlugin, OstrevaHistoryChartPlugin_iid)

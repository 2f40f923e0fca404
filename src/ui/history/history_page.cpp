/*
 * Charts one battery's recorded readings over a chosen range and moves them to and from CSV files.
 * A new range, a finished import or fresh readings go through reload, which fetches rows into
 * m_rows and then calls rebuildChart; a new quantity or palette only redraws the rows already
 * held. rebuildChart turns them into a HistoryChartDrawing for the plug-in's chart. Without the
 * plug-in a label takes the chart's place and the CSV buttons still work. The export and import
 * are coroutines that must check the page still exists after each wait.
 */
#include "ui/history/history_page.h"

#include "core/config_entry.h"
#include "core/log.h"
#include "services/app_services.h"
#include "services/history/history_recorder.h"
#include "ui/history/history_chart.h"
#include "ui/widgets/accessible_widgets.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostreva {

using namespace history;

namespace {

// One column to plot and how to show it. A drawing can hold several: the three temperatures share
// the left axis, while an added state of charge goes on the right one.
struct Quantity {
    Column column;
    QString label;
    double factor; // display units per stored display value (cell delta in mV)
    int colour;    // index into the palette below
};

// An index may serve different quantities as long as they never meet in one drawing: power and the
// first temperature both use 1. Any index outside 0 to 2 gets the last colour.
QColor seriesColour(int index, const ThemeColors& c) {
    switch (index) {
    case 0:
        return c.primary; // state of charge
    case 1:
        return c.dark ? QColor(0xff, 0xb7, 0x4d) : QColor(0xef, 0x6c, 0x00); // power, first temperature
    case 2:
        return c.dark ? QColor(0xce, 0x93, 0xd8) : QColor(0x8e, 0x24, 0xaa); // cell delta, second temperature
    default:
        return c.dark ? QColor(0xe5, 0x73, 0x73) : QColor(0xc6, 0x28, 0x28); // power tube
    }
}

// What a screen reader says of the chart: the range and the newest point of each quantity.
QString spokenSummary(const QString& title, const HistoryChartDrawing& d) {
    // These two vectors run in parallel: latestX[i] is the time of the point behind latest[i], so
    // both must change together.
    std::vector<ChartLatestValue> latest;
    std::vector<double> latestX;
    for (const HistoryChartLine& line : d.lines) {
        if (line.points.isEmpty())
            continue;
        const QString unit = line.onSocAxis ? QStringLiteral("%") : d.unit;
        const ChartLatestValue v{line.name, line.points.last().y(), unit == QStringLiteral("°C") ? 1 : 0,
                                 unit};
        // A quantity broken by gaps arrives as several lines with the same name. Only the newest
        // end is kept: two "Power" stretches ending at 10:00 and 12:00 give one entry with the
        // 12:00 value.
        auto it =
            std::find_if(latest.begin(), latest.end(), [&](const auto& l) { return l.name == line.name; });
        if (it == latest.end()) {
            latest.push_back(v);
            latestX.push_back(line.points.last().x());
        } else if (const size_t i = size_t(it - latest.begin()); line.points.last().x() > latestX[i]) {
            *it = v;
            latestX[i] = line.points.last().x();
        }
    }
    return chartSummary(title, QDateTime::fromMSecsSinceEpoch(d.fromMs),
                        QDateTime::fromMSecsSinceEpoch(d.toMs), QStringLiteral("d MMM HH:mm"), latest);
}

} // namespace

qint64 HistoryPage::rangeMs(Range r) {
    switch (r) {
    case Range::Hours6:
        return 6 * hourMs;
    case Range::Hours24:
        return 24 * hourMs;
    case Range::Days7:
        return 7 * dayMs;
    case Range::Days30:
        return 30 * dayMs;
    }
    // Reached only by a value outside the enum, which is treated as one day.
    return dayMs;
}

// The order of construction matters: the chart's accessible summary reads m_seriesBox, and the
// closing reload needs the range buttons, m_view and m_emptyNote to exist.
HistoryPage::HistoryPage(UiContext& ctx, const RouteArgs& args, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_code(args.uniqueCode.trimmed()) {
    setObjectName(QStringLiteral("historyPage"));
    // Named as the detail screen names the battery: its name, then its ID.
    m_name = configentry::text(args.batteryConfig, "name");
    if (m_name.isEmpty())
        m_name = QStringLiteral("Battery");
    if (const QString id = configentry::text(args.batteryConfig, "batteryId"); !id.isEmpty())
        m_name += QStringLiteral(" - ") + id;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleBar = new TitleBar(QStringLiteral("History - ") + m_name, this);
    titleBar->setBack([this] { m_ctx.nav.pop(); });
    layout->addWidget(titleBar);

    // Controls: range, quantity, the state of charge beside it, export. They wrap onto a second
    // row where the window is too narrow for one.
    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("historyControls"));
    auto* cl = new FlowLayout(controls, 6, 6);
    cl->setContentsMargins(12, 8, 12, 4);
    m_rangeButtons = new QButtonGroup(this);
    m_rangeButtons->setExclusive(true);
    const std::pair<Range, const char*> ranges[] = {
        {Range::Hours6, "6 h"}, {Range::Hours24, "24 h"}, {Range::Days7, "7 d"}, {Range::Days30, "30 d"}};
    for (const auto& [r, text] : ranges) {
        auto* b = new QPushButton(QLatin1String(text), controls);
        b->setObjectName(QStringLiteral("range") + QString::number(int(r)));
        b->setCheckable(true);
        b->setChecked(r == m_range);
        b->setCursor(Qt::PointingHandCursor);
        // The button's id is the enum's own value, which lets idClicked cast it straight back to a
        // Range and setRange find the button again.
        m_rangeButtons->addButton(b, int(r));
        cl->addWidget(b);
    }
    connect(m_rangeButtons, &QButtonGroup::idClicked, this, [this](int id) { setRange(Range(id)); });
    m_seriesBox = new QComboBox(controls);
    m_seriesBox->setObjectName(QStringLiteral("historySeries"));
    m_seriesBox->addItem(QStringLiteral("State of charge"), int(Series::Soc));
    m_seriesBox->addItem(QStringLiteral("Power"), int(Series::Power));
    m_seriesBox->addItem(QStringLiteral("Cell delta"), int(Series::CellDelta));
    m_seriesBox->addItem(QStringLiteral("Temperatures"), int(Series::Temperatures));
    cl->addWidget(m_seriesBox);
    m_withSocBox = new QCheckBox(QStringLiteral("With state of charge"), controls);
    m_withSocBox->setObjectName(QStringLiteral("historyWithSoc"));
    cl->addWidget(m_withSocBox);
    m_exportButton = new QPushButton(QStringLiteral("Export CSV"), controls);
    m_exportButton->setObjectName(QStringLiteral("historyExport"));
    m_exportButton->setCursor(Qt::PointingHandCursor);
    cl->addWidget(m_exportButton);
    cl->setAlignment(m_exportButton, Qt::AlignRight);
    m_importButton = new QPushButton(QStringLiteral("Import CSV"), controls);
    m_importButton->setObjectName(QStringLiteral("historyImport"));
    m_importButton->setCursor(Qt::PointingHandCursor);
    cl->addWidget(m_importButton);
    layout->addWidget(controls);
    m_importProgress = new QProgressBar(this);
    m_importProgress->setObjectName(QStringLiteral("historyImportProgress"));
    m_importProgress->setRange(0, 1000);
    m_importProgress->setFormat(QStringLiteral("Importing… %p %"));
    m_importProgress->setAccessibleName(QStringLiteral("Import progress"));
    m_importProgress->hide();
    auto* progressRow = new QVBoxLayout;
    progressRow->setContentsMargins(12, 0, 12, 4);
    progressRow->addWidget(m_importProgress);
    layout->addLayout(progressRow);
    connect(&m_ctx.app.history(), &HistoryRecorder::importProgress, m_importProgress,
            [this](qint64 done, qint64 total) {
                // Progress is scaled to the bar's 0 to 1000, multiplying before the integer
                // division so that the fraction survives: 3 of 12 gives 3000 / 12 = 250, shown as
                // 25 %. A count beyond the total stops at 1000, and a total of zero shows 0.
                m_importProgress->setValue(total > 0 ? int(std::min(done, total) * 1000 / total) : 0);
            });
    // Connected only after the box is filled. Adding the first item changes the current index, and
    // the handler would then redraw before the chart and the empty note exist.
    connect(m_seriesBox, &QComboBox::currentIndexChanged, this,
            [this] { setSeries(Series(m_seriesBox->currentData().toInt()), m_withSocBox->isChecked()); });
    connect(m_withSocBox, &QCheckBox::toggled, this,
            [this](bool on) { setSeries(Series(m_seriesBox->currentData().toInt()), on); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { _exportCsv(); });
    connect(m_importButton, &QPushButton::clicked, this, [this] { _importCsv(); });

    QString chartError;
    // m_view is set in both branches because the layout and the empty note depend on it; m_chart
    // is set only when the plug-in loads, so each use of it elsewhere is guarded.
    if (HistoryChartPlugin* plugin = historyChartPlugin(&chartError)) {
        m_chart = plugin->createView(this);
        m_view = m_chart->widget();
        setAccessibleChartSummary(m_view, m_seriesBox->currentText());
    } else {
        auto* missing = new QLabel(QStringLiteral("The chart cannot be shown: ") + chartError +
                                       QStringLiteral(". Export CSV still saves the readings."),
                                   this);
        missing->setTextFormat(Qt::PlainText); // the loader's own words
        missing->setObjectName(QStringLiteral("historyChartMissing"));
        missing->setAlignment(Qt::AlignCenter);
        missing->setWordWrap(true);
        m_view = missing;
    }
    layout->addWidget(m_view, 1);

    // The note is a child of the view, not part of a layout, so it lies over the chart and its
    // geometry has to be set by hand in applyColors and resizeEvent. Mouse events pass through it
    // to the chart below.
    m_emptyNote = new QLabel(QStringLiteral("No history for this range yet."), m_view);
    m_emptyNote->setObjectName(QStringLiteral("historyEmpty"));
    m_emptyNote->setAlignment(Qt::AlignCenter);
    m_emptyNote->setAttribute(Qt::WA_TransparentForMouseEvents);

    // New readings show while the screen is open, at most twice a minute.
    connect(&m_ctx.app.history(), &HistoryRecorder::cycleRecorded, this, [this] {
        const qint64 now = m_ctx.app.history().nowMs();
        // The time counts from the last reload of any cause. After one at 12:00:00, a cycle at
        // 12:00:20 is passed over and one at 12:00:30 reloads. A cycle passed over is not made up
        // for later; its reading appears with the next reload.
        if (now - m_lastLiveReload >= 30'000)
            reload();
    });
    reload();
}

HistoryPage::~HistoryPage() = default;

QObject* HistoryPage::chartModel() const {
    return m_chart ? m_chart->model() : nullptr;
}

void HistoryPage::setRange(Range r) {
    m_range = r;
    // Checking a button in code does not emit idClicked, so this does not lead back into setRange.
    if (auto* b = m_rangeButtons->button(int(r)))
        b->setChecked(true);
    reload();
}

// Serves both the controls' handlers and direct callers, so it brings the two controls in line
// with its arguments before redrawing. The rows hold the columns for each quantity, and no new
// read is needed.
void HistoryPage::setSeries(Series s, bool withSoc) {
    m_series = s;
    m_withSoc = withSoc;
    const int index = m_seriesBox->findData(int(s));
    if (index != m_seriesBox->currentIndex()) {
        // With signals let through, the handler would call setSeries again with the check box's
        // old state and overwrite the values just set.
        const QSignalBlocker block(m_seriesBox);
        m_seriesBox->setCurrentIndex(index);
    }
    if (m_withSocBox->isChecked() != withSoc) {
        const QSignalBlocker block(m_withSocBox);
        m_withSocBox->setChecked(withSoc);
    }
    // The box is only disabled, not cleared, so a ticked choice comes back into effect when
    // another quantity is picked.
    m_withSocBox->setEnabled(s != Series::Soc);
    rebuildChart();
}

void HistoryPage::reload() {
    HistoryRecorder& history = m_ctx.app.history();
    // One reading of the clock serves as the end of the range and as the start of the live-reload
    // wait. The export uses the same bounds, so it covers the range last loaded.
    m_toMs = history.nowMs();
    m_lastLiveReload = m_toMs;
    m_fromMs = m_toMs - rangeMs(m_range);
    m_bucketMs = chartBucketMs(rangeMs(m_range));
    // Without a battery code there is nothing to look up, and the page shows as empty.
    m_rows = m_code.isEmpty() ? std::vector<HistoryRow>{}
                              : history.chartRows(m_code, m_fromMs, m_toMs, m_bucketMs);
    rebuildChart();
}

// Works from m_rows alone, so it can run as often as the look changes without touching the
// history.
void HistoryPage::rebuildChart() {
    const ThemeColors c = themeColorsFor(this);
    std::vector<Quantity> quantities;
    HistoryChartDrawing drawing;
    switch (m_series) {
    case Series::Soc:
        quantities.push_back({Column::Soc, QStringLiteral("State of charge"), 1.0, 0});
        drawing.unit = QStringLiteral("%");
        break;
    case Series::Power:
        quantities.push_back({Column::Power, QStringLiteral("Power"), 1.0, 1});
        drawing.unit = QStringLiteral("W");
        break;
    case Series::CellDelta:
        // The factor turns the stored value into millivolts: 0.012 becomes 12.
        quantities.push_back({Column::CellDelta, QStringLiteral("Cell delta"), 1000.0, 2});
        drawing.unit = QStringLiteral("mV");
        break;
    case Series::Temperatures:
        quantities.push_back({Column::Temp1, QStringLiteral("Sensor 1"), 1.0, 1});
        quantities.push_back({Column::Temp2, QStringLiteral("Sensor 2"), 1.0, 2});
        quantities.push_back({Column::MosTemp, QStringLiteral("Power tube"), 1.0, 3});
        drawing.unit = QStringLiteral("°C");
        break;
    }
    // The state of charge is never added beside itself; when it is the chosen quantity it uses the
    // left axis.
    drawing.socAxis = m_withSoc && m_series != Series::Soc;
    if (drawing.socAxis)
        quantities.push_back({Column::Soc, QStringLiteral("State of charge"), 1.0, 0});
    drawing.fromMs = m_fromMs;
    drawing.toMs = m_toMs;
    drawing.timeFormat = m_range == Range::Hours6 || m_range == Range::Hours24 ? QStringLiteral("HH:mm")
                                                                               : QStringLiteral("dd MMM");

    const qint64 gap = chartGapMs(m_bucketMs);
    // Starting with the limits crossed means lo <= hi holds only once a value has been seen, which
    // is what the check further down relies on.
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const Quantity& q : quantities) {
        const bool onSocAxis = drawing.socAxis && q.column == Column::Soc;
        std::vector<qint64> times;
        QList<QPointF> points;
        for (const HistoryRow& row : m_rows) {
            // A row without this quantity adds neither a time nor a point, so the two lists keep
            // matching indexes, and a long run of such rows can split the line.
            if (const auto v = row.value(q.column)) {
                times.push_back(row.timeMs);
                points.append(QPointF(double(row.timeMs), *v * q.factor));
                // Values on the right-hand axis must not stretch the left one: a charge of 90 %
                // would otherwise widen a temperature range of 20 to 25 °C.
                if (!onSocAxis) {
                    lo = std::min(lo, *v * q.factor);
                    hi = std::max(hi, *v * q.factor);
                }
            }
        }
        bool first = true;
        // One line per connected stretch: the gaps between stretches stay empty.
        for (const auto& [a, b] : splitAtGaps(times, gap)) {
            drawing.lines.push_back(
                {q.label, seriesColour(q.colour, c), points.mid(a, b - a), onSocAxis, first});
            first = false;
        }
    }
    if (m_series == Series::Soc) {
        drawing.yMin = 0;
        drawing.yMax = 100;
        drawing.yLabelFormat = QStringLiteral("%d");
    } else if (lo <= hi) {
        // The margin is 8 % of the spread, with a minimum so that a flat line still gets an axis
        // with some height. Power from 100 to 600 W gets 40 on each side, 60 to 640; a steady 50 W
        // gets 49 to 51. With no values at all the drawing keeps its default 0 to 1.
        const double pad = std::max((hi - lo) * 0.08, m_series == Series::CellDelta ? 2.0 : 1.0);
        drawing.yMin = lo - pad;
        drawing.yMax = hi + pad;
        drawing.niceNumbers = true;
        drawing.yLabelFormat =
            m_series == Series::Temperatures ? QStringLiteral("%.1f") : QStringLiteral("%.0f");
    }
    m_drawnLines = int(drawing.lines.size());
    if (m_chart) {
        m_chart->draw(drawing);
        setAccessibleChartSummary(m_view, spokenSummary(m_seriesBox->currentText(), drawing));
    }
    // Hidden when the chart is missing, since it would lie over the label that explains why.
    m_emptyNote->setVisible(m_rows.empty() && m_chart);
    applyColors();
}

void HistoryPage::applyColors() {
    const ThemeColors c = themeColorsFor(this);
    if (m_chart) {
        QColor grid = c.divider;
        grid.setAlphaF(c.dark ? 0.35 : 0.8);
        m_chart->setColours({c.background, c.surface, c.text, c.subtleText, c.divider, grid});
    }
    // The range shown stands out from the others.
    QWidget* controls = m_rangeButtons->buttons().constFirst()->parentWidget();
    const QString sheet =
        QStringLiteral(
            "QPushButton:checked { background: %1; color: %2; border: 1px solid %1; border-radius: 4px;"
            " padding: 4px 10px; }")
            .arg(c.primary.name(), c.dark ? QStringLiteral("#0d1b2a") : QStringLiteral("#ffffff"));
    // Setting a style sheet restyles all the buttons inside, and this runs on every redraw, so an
    // unchanged sheet is left alone.
    if (controls->styleSheet() != sheet)
        controls->setStyleSheet(sheet);
    QPalette p = m_emptyNote->palette();
    p.setColor(QPalette::WindowText, c.subtleText);
    m_emptyNote->setPalette(p);
    m_emptyNote->setGeometry(m_view->rect());
}

// A palette change needs the full rebuild, not just applyColors, because the line colours are part
// of the drawing.
void HistoryPage::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        rebuildChart();
    QWidget::changeEvent(e);
}

void HistoryPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_emptyNote->setGeometry(m_view->rect());
}

QCoro::Task<> HistoryPage::_exportCsv() {
    QPointer<HistoryPage> self(this);
    // Copied before the dialog opens: a live reload may move m_fromMs and m_toMs while it is up,
    // and the suggested file name must match the rows that are saved.
    const QString code = m_code;
    const qint64 from = m_fromMs;
    const qint64 to = m_toMs;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(csvFileName(code, from, to));
    const QString path = co_await Dialogs::saveFileName(this, QStringLiteral("Export history"), suggested,
                                                        QStringLiteral("CSV files (*.csv)"));
    // The page may have been closed while the dialog was open, so self is tested before any member
    // is touched. An empty path means the dialog was cancelled.
    if (!self || path.isEmpty())
        co_return;
    const QString error = m_ctx.app.history().saveCsv(code, from, to, path);
    if (error.isEmpty())
        showSnackBar(this, QStringLiteral("Saved ") + QFileInfo(path).fileName());
    else
        showSnackBar(this, QStringLiteral("Export failed: ") + error);
}

// Waits twice, for the dialog and for the import itself, and the page can disappear during either,
// so self is tested after both.
QCoro::Task<> HistoryPage::_importCsv() {
    QPointer<HistoryPage> self(this);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString path = co_await Dialogs::openFileName(this, QStringLiteral("Import history"), folder,
                                                        QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (!self || path.isEmpty())
        co_return;
    // A long file goes in batch by batch: the window keeps painting and the bar shows how far
    // it is.
    m_importButton->setEnabled(false);
    m_importProgress->setValue(0);
    m_importProgress->show();
    const HistoryRecorder::CsvImport result = co_await m_ctx.app.history().importCsvInSteps(path, m_code);
    if (!self)
        co_return;
    // The bar and button are restored before the error check, so a failed import leaves the page
    // ready for another try.
    m_importProgress->hide();
    m_importButton->setEnabled(true);
    if (!result.error.isEmpty()) {
        showSnackBar(this, QStringLiteral("Import failed: ") + result.error, SnackTone::Error);
        co_return;
    }
    // Only exactly one takes the singular: "1 reading", but "0 readings". The stated return type
    // yields a finished QString whatever type the + operators produce.
    const auto count = [](qint64 n, const char* one, const char* many) -> QString {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    QString text = QStringLiteral("Imported ") + count(result.imported, "reading", "readings");
    // Parts with a zero count are left out. One new reading, three known ones and two bad rows
    // give "Imported 1 reading, 3 skipped as already stored, 2 rows could not be read".
    if (result.alreadyStored > 0)
        text += QStringLiteral(", ") + QString::number(result.alreadyStored) +
                QStringLiteral(" skipped as already stored");
    if (result.unreadable > 0)
        text += QStringLiteral(", ") + count(result.unreadable, "row", "rows") +
                QStringLiteral(" could not be read");
    // Unreadable rows give the message the error tone even though the other rows were imported.
    showSnackBar(this, text, result.unreadable > 0 ? SnackTone::Error : SnackTone::Notice);
    // Imported readings appear only where they fall inside the selected range, which ends at the
    // present.
    reload();
}

} // namespace ostreva

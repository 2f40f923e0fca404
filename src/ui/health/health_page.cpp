/*
 * Turns a battery's recorded history into energy, cycle, balance, temperature, capacity and
 * weakest-cell figures, and exports the daily ones as CSV. The constructor builds the widgets,
 * then reload fetches the rows and passes them to showRows, which sorts and keeps them. rebuild
 * cuts the kept rows to the chosen range and refills the labels and charts, so a new range or time
 * zone needs no second read of the history. Colours are set last by applyColors, which also runs
 * when the theme changes.
 */
#include "ui/health/health_page.h"

#include "core/config_entry.h"
#include "core/history_rules.h"
#include "services/app_services.h"
#include "services/history/health_watch.h"
#include "services/history/history_recorder.h"
#include "ui/health/cell_deviation_chart.h"
#include "ui/health/daily_energy_chart.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace ostreva {

using namespace history;
using namespace insights;

namespace {

// The fixed C locale gives a decimal point whatever the user's locale is: number(12.345, 1) is
// 12.3.
QString number(double v, int decimals) {
    return QLocale::c().toString(v, 'f', decimals);
}

// The binary search needs rows in ascending time order, which showRows provides. A row exactly at
// fromMs is kept; if all rows are older, the result is empty.
std::vector<HistoryRow> since(const std::vector<HistoryRow>& rows, qint64 fromMs) {
    const auto first = std::lower_bound(rows.begin(), rows.end(), fromMs,
                                        [](const HistoryRow& r, qint64 t) { return r.timeMs < t; });
    return {first, rows.end()};
}

} // namespace

// Builds the page once; later updates only change texts, visibility and colours. The title falls
// back to Battery when the configuration has no name, and the id is added only if there is one, as
// in "Garage - 7".
HealthPage::HealthPage(UiContext& ctx, const RouteArgs& args, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_code(args.uniqueCode.trimmed()), m_capacityAh(args.capacityAh) {
    setObjectName(QStringLiteral("healthPage"));
    QString name = configentry::text(args.batteryConfig, "name");
    if (name.isEmpty())
        name = QStringLiteral("Battery");
    if (const QString id = configentry::text(args.batteryConfig, "batteryId"); !id.isEmpty())
        name += QStringLiteral(" - ") + id;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleBar = new TitleBar(QStringLiteral("Health - ") + name, this);
    titleBar->setBack([this] { m_ctx.nav.pop(); });
    layout->addWidget(titleBar);

    auto* controls = new QWidget(this);
    auto* cl = new QHBoxLayout(controls);
    cl->setContentsMargins(12, 8, 12, 4);
    m_rangeButtons = new QButtonGroup(this);
    const std::pair<Range, const char*> ranges[] = {
        {Range::Days30, "30 d"}, {Range::Days90, "90 d"}, {Range::All, "All"}};
    for (const auto& [r, text] : ranges) {
        auto* b = new QPushButton(QLatin1String(text), controls);
        // The enum's value serves as the object name's suffix and as the button's id in the group,
        // and the idClicked handler casts that id back to Range.
        b->setObjectName(QStringLiteral("healthRange") + QString::number(int(r)));
        b->setCheckable(true);
        b->setChecked(r == m_range);
        b->setCursor(Qt::PointingHandCursor);
        m_rangeButtons->addButton(b, int(r));
        cl->addWidget(b);
    }
    cl->addStretch(1);
    m_exportButton = new QPushButton(QStringLiteral("Export CSV"), controls);
    m_exportButton->setObjectName(QStringLiteral("healthExport"));
    m_exportButton->setCursor(Qt::PointingHandCursor);
    cl->addWidget(m_exportButton);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // owner, so exportCsv itself has to cope with the page going away.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(m_rangeButtons, &QButtonGroup::idClicked, this, [this](int id) { setRange(Range(id)); });
    layout->addWidget(controls);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(16, 8, 16, 16);
    bl->setSpacing(4);
    // Headings and lines are added to the layout as they are created, so the order of the calls
    // below is the order on the page. Headings are also collected in m_headings for applyColors to
    // recolour.
    auto heading = [&](const QString& text) {
        auto* h = new QLabel(text, body);
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
        h->setContentsMargins(0, 10, 0, 2);
        bl->addWidget(h);
        m_headings.push_back(h);
    };
    auto line = [&](const QString& objectName) {
        QLabel* l = addLine(body, objectName);
        bl->addWidget(l);
        return l;
    };
    heading(QStringLiteral("Energy per day"));
    m_chart = new DailyEnergyChart(body);
    bl->addWidget(m_chart);
    m_legend = line(QStringLiteral("healthLegend"));
    m_totals = line(QStringLiteral("healthTotals"));
    heading(QStringLiteral("Cycles"));
    m_cycles = line(QStringLiteral("healthCycles"));
    heading(QStringLiteral("Balance at the top"));
    m_balance = line(QStringLiteral("healthBalance"));
    m_balanceWarning = line(QStringLiteral("healthBalanceWarning"));
    heading(QStringLiteral("Temperature"));
    m_heat = line(QStringLiteral("healthHeat"));
    m_cold = line(QStringLiteral("healthColdCharges"));
    heading(QStringLiteral("Usable capacity"));
    m_capacity = line(QStringLiteral("healthCapacity"));
    heading(QStringLiteral("Weakest cell"));
    m_weakest = line(QStringLiteral("healthWeakest"));
    m_cellChart = new CellDeviationChart(body);
    bl->addWidget(m_cellChart);
    m_weakestTrend = line(QStringLiteral("healthWeakestTrend"));
    m_weakestTop = line(QStringLiteral("healthWeakestTop"));
    bl->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    applyColors();
    // Has to follow the building of the widgets, since it ends in rebuild, which writes to the
    // labels and both charts.
    reload();
}

// Plain text keeps Qt from reading a text as markup and preserves the line breaks that rebuild
// puts between cold charges and between capacity measurements. The caller places the label in a
// layout.
QLabel* HealthPage::addLine(QWidget* parent, const QString& objectName) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// Uses m_zone, the zone in which rebuild also groups rows into days, so printed times and day
// figures agree.
QString HealthPage::when(qint64 ms, const char* format) const {
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms, m_zone), QLatin1String(format));
}

void HealthPage::setRange(Range r) {
    m_range = r;
    // Needed when the range is set by code and not by a click. setChecked does not emit idClicked,
    // so this does not call setRange again.
    if (auto* b = m_rangeButtons->button(int(r)))
        b->setChecked(true);
    rebuild();
}

// The zone decides where one day ends and the next begins, so the daily figures have to be
// computed again and not just relabelled.
void HealthPage::setTimeZone(const QTimeZone& zone) {
    m_zone = zone;
    rebuild();
}

// The clock is read once, so the query's end and the range's cut-off in rebuild rest on the same
// moment. Without a battery code the history is not queried and the page shows its texts for an
// empty range.
void HealthPage::reload() {
    HistoryRecorder& history = m_ctx.app.history();
    const qint64 nowMs = history.nowMs();
    showRows(m_code.isEmpty() ? std::vector<HistoryRow>{} : history.rows(m_code, 0, nowMs + 1), nowMs);
}

void HealthPage::showRows(std::vector<HistoryRow> rows, qint64 nowMs) {
    m_nowMs = nowMs;
    m_allRows = std::move(rows);
    // since() searches by time and depends on this order.
    std::sort(m_allRows.begin(), m_allRows.end(),
              [](const HistoryRow& a, const HistoryRow& b) { return a.timeMs < b.timeMs; });
    rebuild();
}

// Recomputes the whole page from m_allRows, which stays uncut so that a wider range can be chosen
// again later. Results that may have no value are tested first, and a sentence saying what is
// needed takes the place of the figure.
void HealthPage::rebuild() {
    const std::vector<HistoryRow> rows =
        m_range == Range::All ? m_allRows
                              : since(m_allRows, m_nowMs - (m_range == Range::Days30 ? 30 : 90) * dayMs);

    std::vector<DayEnergy> days = dailyEnergy(rows, m_zone);
    const EnergyTotals totals = energyTotals(rows, days);
    m_chart->setDays(days);
    const std::vector<TopBalance> top = topBalance(rows, m_zone);
    // Kept for exportCsv, so the exported file covers the range on display.
    m_dailyCsv = dailyCsv(days, top);
    m_legend->setText(days.empty() ? QStringLiteral("No power readings in this range.")
                                   : QStringLiteral("Green up: charged. Orange down: discharged."));
    QString t = QStringLiteral("In ") + number(totals.chargedKWh, 1) + QStringLiteral(" kWh, out ") +
                number(totals.dischargedKWh, 1) + QStringLiteral(" kWh. ");
    // The efficiency is a fraction: 0.93 is shown as 93 %.
    t += totals.efficiency ? QStringLiteral("Round-trip efficiency ") + number(*totals.efficiency * 100, 0) +
                                 QStringLiteral(" %.")
                           : QStringLiteral("Round-trip efficiency is shown when the state of charge at both "
                                            "ends of the range is within 5 points.");
    m_totals->setText(t);

    // The range's figure comes from the cut rows and the overall one from m_allRows. This branch
    // reads m_capacityAh directly, so it relies on equivalentCycles giving no value when the
    // capacity is not set.
    if (const auto inRange = equivalentCycles(dischargedAh(rows), m_capacityAh)) {
        const auto overall = equivalentCycles(dischargedAh(m_allRows), m_capacityAh);
        m_cycles->setText(QStringLiteral("Equivalent full cycles: ") + number(*inRange, 1) +
                          QStringLiteral(" in this range, ") + number(overall.value_or(0), 1) +
                          QStringLiteral(" since the history began (set capacity ") +
                          number(*m_capacityAh, 0) + QStringLiteral(" Ah)."));
    } else {
        m_cycles->setText(
            QStringLiteral("Equivalent full cycles need the battery's set capacity, which it has "
                           "not reported."));
    }

    // Hidden first because only a growing trend shows it again; otherwise a warning from the
    // previous range would stay on the page.
    m_balanceWarning->hide();
    if (top.empty()) {
        m_balance->setText(QStringLiteral("No readings at 98 % or more in this range."));
    } else {
        // The last entry is quoted as the current figure and the largest as the peak: deltas of
        // 12, 40 and 25 mV read "25 mV" and "highest 40 mV". If two days tie for the peak, the
        // earlier entry is named.
        const auto largest = std::max_element(
            top.begin(), top.end(), [](const auto& a, const auto& b) { return a.deltaMv < b.deltaMv; });
        QString b = QStringLiteral("Largest cell delta at the top: ") + number(top.back().deltaMv, 0) +
                    QStringLiteral(" mV on ") +
                    QLocale::c().toString(top.back().day, QStringLiteral("d MMM")) +
                    QStringLiteral(" (highest ") + number(largest->deltaMv, 0) + QStringLiteral(" mV on ") +
                    QLocale::c().toString(largest->day, QStringLiteral("d MMM")) + QStringLiteral(").");
        if (const auto trend = balanceTrend(top)) {
            // Only the plus sign is added by hand, as a negative number brings its own minus.
            b += QStringLiteral(" Trend ") + (trend->mvPer30Days >= 0 ? QStringLiteral("+") : QString()) +
                 number(trend->mvPer30Days, 0) + QStringLiteral(" mV per 30 days.");
            if (trend->growing) {
                m_balanceWarning->setText(QStringLiteral("The cell delta at the top is growing by ") +
                                          number(trend->mvPer30Days, 0) +
                                          QStringLiteral(" mV per 30 days: the cells are drifting apart."));
                m_balanceWarning->show();
            }
        } else {
            b += QStringLiteral(" A trend needs three days at the top over a week or more.");
        }
        m_balance->setText(b);
    }

    const TemperatureExposure temps = temperatureExposure(rows, m_capacityAh);
    m_heat->setText(temps.hoursAbove45
                        ? QStringLiteral("Hours above 45 °C: ") + number(*temps.hoursAbove45, 1) +
                              QStringLiteral(".")
                        : QStringLiteral("The battery has not reported its temperature in this range."));
    // No value means the check could not be made, an empty list means it found nothing, and those
    // two must not read the same. Each branch also sets the "warning" property, because
    // applyColors picks the label's colour from it and a value left from the previous range would
    // give the wrong one.
    if (!temps.coldCharges) {
        m_cold->setText(
            QStringLiteral("Charging in the cold is checked once the battery reports its set capacity."));
        m_cold->setProperty("warning", false);
    } else if (temps.coldCharges->empty()) {
        m_cold->setText(QStringLiteral("Never charged below 0 °C in this range."));
        m_cold->setProperty("warning", false);
    } else {
        QStringList lines;
        for (const ColdCharge& c : *temps.coldCharges)
            lines << QStringLiteral("Charged below 0 °C on ") + when(c.startMs, "d MMM HH:mm") +
                         QStringLiteral(" (until ") + when(c.endMs, "HH:mm") + QStringLiteral(", down to ") +
                         number(c.lowestC, 1) + QStringLiteral(" °C)");
        m_cold->setText(lines.join(QLatin1Char('\n')));
        m_cold->setProperty("warning", true);
    }

    // As with the cold charges, a missing value and an empty list differ: the first lacks the set
    // capacity, the second lacks a suitable discharge. Otherwise there is one line per
    // measurement, dated by its kneeMs.
    if (const auto measured = usableCapacity(rows, m_capacityAh)) {
        if (measured->empty()) {
            m_capacity->setText(
                QStringLiteral("Not measured in this range: it needs a discharge from full to the "
                               "low knee."));
        } else {
            QStringList lines;
            for (const CapacityMeasurement& m : *measured)
                lines << when(m.kneeMs, "d MMM yyyy") + QStringLiteral(": ") + number(m.ah, 1) +
                             QStringLiteral(" Ah, ") + number(m.percentOfSet, 0) +
                             QStringLiteral(" % of the set capacity");
            m_capacity->setText(lines.join(QLatin1Char('\n')));
        }
    } else {
        m_capacity->setText(
            QStringLiteral("Usable capacity needs the battery's set capacity, which it has not "
                           "reported."));
    }
    showWeakCell(rows);
    // Comes last because the colour of the cold-charge line depends on the property set above.
    applyColors();
}

// Fills the weakest-cell section. The cases are tested in order: no cell data, too few low-charge
// readings, a cell named as weakest, and finally no cell standing out. Both extra lines start
// hidden, so a case that does not fill them leaves no text from an earlier range.
void HealthPage::showWeakCell(const std::vector<HistoryRow>& rows) {
    const WeakCell w = weakCell(rows);
    m_cellChart->setCells(w.cells, w.weakest);
    // One low-charge reading is enough for the bars, so they can appear while the text still asks
    // for more readings before it names a cell.
    m_cellChart->setVisible(w.lowReadings > 0);
    m_weakestTrend->hide();
    m_weakestTop->hide();
    // The 100.0 makes the division a floating-point one: 7 of 20 gives 35 %. whole must not be
    // zero, which is why the reading counts are tested before the calls.
    auto percent = [](int part, int whole) -> QString {
        return number(100.0 * part / whole, 0) + QStringLiteral(" %");
    };
    if (!w.hasCellData) {
        m_weakest->setText(
            QStringLiteral("Naming the weakest cell needs readings that keep the number of the lowest "
                           "cell and each cell's voltage; this range holds none."));
    } else if (w.lowReadings < minLowReadings) {
        m_weakest->setText(QStringLiteral("Naming the weakest cell needs at least ") +
                           QString::number(minLowReadings) +
                           QStringLiteral(" readings at 20 % or less while discharging; this range holds ") +
                           QString::number(w.lowReadings) + QStringLiteral("."));
    } else if (w.weakest) {
        // Cell numbers start at 1 and the vector at 0, so cell 3 is read from index 2. This holds
        // only while w.cells lists the cells in number order without gaps.
        const CellStanding& c = w.cells[size_t(*w.weakest - 1)];
        QString t = QStringLiteral("Cell ") + QString::number(c.cell) +
                    QStringLiteral(" is the weakest: lowest in ") + percent(c.lowestCount, w.lowReadings) +
                    QStringLiteral(" of low-charge readings");
        if (c.meanLowDeviationMv) {
            const double mv = *c.meanLowDeviationMv;
            // The sign is put into words: -12.4 becomes "12 mV under the average".
            t += QStringLiteral(", ") + number(std::abs(mv), 0);
            t += mv <= 0 ? QStringLiteral(" mV under the average") : QStringLiteral(" mV over the average");
        }
        m_weakest->setText(t);
        if (w.trendMvPerWeek) {
            QString trend = QStringLiteral("Its difference at low charge changes by ");
            if (*w.trendMvPerWeek >= 0)
                trend += QLatin1Char('+');
            trend += number(*w.trendMvPerWeek, 1) + QStringLiteral(" mV per week.");
            m_weakestTrend->setText(trend);
        } else {
            m_weakestTrend->setText(
                QStringLiteral("A trend needs its low-charge readings to span three weeks or more."));
        }
        m_weakestTrend->show();
    } else {
        // On a tie max_element returns the first entry, so the text names the cell that comes
        // first in the list.
        const auto most = std::max_element(w.cells.begin(), w.cells.end(), [](const auto& a, const auto& b) {
            return a.lowestCount < b.lowestCount;
        });
        m_weakest->setText(QStringLiteral("No cell stands out: cell ") + QString::number(most->cell) +
                           QStringLiteral(" was the lowest most often, in ") +
                           percent(most->lowestCount, w.lowReadings) + QStringLiteral(" of ") +
                           QString::number(w.lowReadings) + QStringLiteral(" low-charge readings."));
    }
    // Independent of the cases above: the highest cell while charging is reported even when there
    // are too few low-charge readings to name a weakest one.
    if (w.highReadings > 0) {
        const auto most = std::max_element(w.cells.begin(), w.cells.end(), [](const auto& a, const auto& b) {
            return a.highestCount < b.highestCount;
        });
        m_weakestTop->setText(QStringLiteral("At 95 % or more while charging, cell ") +
                              QString::number(most->cell) + QStringLiteral(" was the highest in ") +
                              percent(most->highestCount, w.highReadings) + QStringLiteral(" of ") +
                              QString::number(w.highReadings) + QStringLiteral(" readings."));
        m_weakestTop->show();
    }
}

// Runs as a coroutine that is suspended while the file dialog is open. In that time the page can
// be destroyed or rebuilt, so the CSV is copied beforehand and the page is watched through a
// QPointer.
QCoro::Task<> HealthPage::exportCsv() {
    QPointer<HealthPage> self(this);
    const QByteArray csv = m_dailyCsv;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents location or its folder does not
    // exist.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(QStringLiteral("health-") + m_code + QStringLiteral("-") +
                                                    when(m_nowMs, "yyyy-MM-dd") + QStringLiteral(".csv"));
    const QString path = co_await Dialogs::saveFileName(this, QStringLiteral("Export daily figures"),
                                                        suggested, QStringLiteral("CSV files (*.csv)"));
    // Must come before any further use of this, which is dangling if the page was closed
    // meanwhile. An empty path means that no file was chosen.
    if (!self || path.isEmpty())
        co_return;
    // saveCsv reports failure through its text: an empty string means the file was saved.
    const QString error = HealthWatch::saveCsv(path, csv);
    if (error.isEmpty())
        showSnackBar(this, QStringLiteral("Saved ") + QFileInfo(path).fileName());
    else
        showSnackBar(this, QStringLiteral("Export failed: ") + error, SnackTone::Error);
}

// Sets colours on the child widgets only, so it does not send the page itself another palette or
// style change and cannot loop through changeEvent.
void HealthPage::applyColors() {
    const ThemeColors c = themeColorsFor(this);
    // Starts from the label's own palette and replaces just the text colour, leaving its other
    // roles as they were.
    auto colour = [](QLabel* l, const QColor& col) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, col);
        l->setPalette(p);
    };
    for (QLabel* h : m_headings)
        colour(h, c.primary);
    for (QLabel* l : {m_legend, m_totals, m_cycles, m_balance, m_heat, m_capacity})
        colour(l, c.text);
    for (QLabel* l : {m_weakest, m_weakestTrend, m_weakestTop})
        colour(l, c.text);
    // The range shown stands out: a primary fill (3:1 or more against the page in both themes)
    // with its own text colour; the others are outlined.
    const QString buttons =
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
            " padding: 4px 12px; }"
            "QPushButton:checked { background: %4; color: %5; border-color: %4; font-weight: bold; }")
            .arg(c.surface.name(), c.text.name(), c.divider.name(), c.primary.name(), c.onPrimary.name());
    for (QAbstractButton* b : m_rangeButtons->buttons())
        b->setStyleSheet(buttons);
    // Both charts look up the theme's colours while painting, so a repaint is enough for them.
    m_cellChart->update();
    colour(m_balanceWarning, c.error);
    // A property that was never set converts to false, so the first call, made before any rows are
    // shown, uses the normal text colour.
    colour(m_cold, m_cold->property("warning").toBool() ? c.error : c.text);
    m_chart->update();
}

// The labels carry their own palettes and the buttons their own style sheets, so they would keep
// the old theme's colours unless these are set again here.
void HealthPage::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        applyColors();
}

} // namespace ostreva

/*
 * Draws a pair of bars per recorded day around a zero line and offers the same data as a spoken
 * summary. setDays stores the list, asks for a repaint and announces a change only if the summary
 * now reads differently. Both the summary and the painting take the first and last entries as the
 * ends of the period, so the days must arrive in ascending order.
 */
#include "ui/health/daily_energy_chart.h"

#include "ui/widgets/theme.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostreva {

DailyEnergyChart::DailyEnergyChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("healthEnergyChart"));
    setMinimumHeight(160);
}

void DailyEnergyChart::setDays(std::vector<insights::DayEnergy> days) {
    // Taken before m_days is replaced, because the summary is built from m_days; afterwards there
    // would be nothing to compare with.
    const QString spoken = accessibleStateName();
    m_days = std::move(days);
    update();
    if (accessibleStateName() != spoken)
        announceAccessibleChange(this);
}

QString DailyEnergyChart::accessibleStateName() const {
    const QString title = QStringLiteral("Daily energy");
    if (m_days.empty())
        return title + QStringLiteral(", no days recorded");
    const QLocale locale;
    const QString format = QStringLiteral("d MMM");
    const insights::DayEnergy& last = m_days.back();
    return title + QStringLiteral(" from ") + locale.toString(m_days.front().day, format) +
           QStringLiteral(" to ") + locale.toString(last.day, format) +
           QStringLiteral(", latest day: charged ") + locale.toString(last.chargedKWh, 'f', 1) +
           QStringLiteral(" kWh, discharged ") + locale.toString(last.dischargedKWh, 'f', 1) +
           QStringLiteral(" kWh");
}

void DailyEnergyChart::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = fontMetrics();
    const int labelW = fm.horizontalAdvance(QStringLiteral("000.0 kWh")) + 8;
    const QRectF plot = QRectF(rect()).adjusted(labelW, 6, -6, -fm.height() - 6);
    if (plot.width() < 10 || plot.height() < 10)
        return;

    // Both directions share one scale, so their bars can be compared. If there are no days or all
    // figures are zero, top becomes 1 to keep the divisions below valid.
    double top = 0;
    for (const auto& d : m_days)
        top = std::max({top, d.chargedKWh, d.dischargedKWh});
    if (top <= 0)
        top = 1;
    const double mid = plot.center().y();
    const double half = plot.height() / 2;

    p.setPen(c.subtleText);
    // Small scales keep a decimal: 7.46 reads 7.5 kWh, 23.4 reads 23 kWh.
    const QString topText = QLocale().toString(top, 'f', top < 10 ? 1 : 0) + QStringLiteral(" kWh");
    p.drawText(QRectF(0, plot.top(), labelW - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter, topText);
    p.drawText(QRectF(0, plot.bottom() - fm.height(), labelW - 6, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, topText);
    p.drawText(QRectF(0, mid - fm.height() / 2.0, labelW - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0"));
    p.setPen(QPen(c.divider, 1));
    p.drawLine(QPointF(plot.left(), mid), QPointF(plot.right(), mid));
    if (m_days.empty())
        return;

    // One slot per calendar day from the first to the last, so a day without readings stays
    // empty instead of closing up.
    const QDate first = m_days.front().day;
    // Both ends count: 1 May to 10 May are 9 days apart and get 10 slots, even if m_days holds
    // fewer entries. A single day gives 1.
    const qint64 dayCount = first.daysTo(m_days.back().day) + 1;
    const double slotW = plot.width() / double(dayCount);
    const double barW = std::max(1.0, slotW * 0.7);
    const QColor in = c.success;
    // HealthPage's legend text calls this colour orange, so the two have to change together.
    const QColor out = c.dark ? QColor(0xff, 0xb7, 0x4d) : QColor(0xef, 0x6c, 0x00);
    p.setPen(Qt::NoPen);
    for (const auto& d : m_days) {
        // The slot comes from the date and not from the list position: with 1 May first, 4 May
        // lands in slot 3 even as the second entry. The last term centres the bar in its slot.
        const double x = plot.left() + double(first.daysTo(d.day)) * slotW + (slotW - barW) / 2;
        const double hIn = d.chargedKWh / top * half;
        const double hOut = d.dischargedKWh / top * half;
        p.setBrush(in);
        p.drawRect(QRectF(x, mid - hIn, barW, hIn));
        p.setBrush(out);
        p.drawRect(QRectF(x, mid, barW, hOut));
    }
    // The first and last dates under the bars.
    p.setPen(c.subtleText);
    const QRectF dates(plot.left(), plot.bottom() + 4, plot.width(), fm.height());
    p.drawText(dates, Qt::AlignLeft | Qt::AlignVCenter, QLocale().toString(first, QStringLiteral("d MMM")));
    // With a single day the same date would otherwise appear at both ends.
    if (dayCount > 1)
        p.drawText(dates, Qt::AlignRight | Qt::AlignVCenter,
                   QLocale().toString(m_days.back().day, QStringLiteral("d MMM")));
}

} // namespace ostreva

/*
 * Works out energy, wear, balance, temperature and weak-cell figures from a time-ordered list of
 * readings. Most of it rests on two helpers: bridged decides whether the time between neighbouring
 * readings may be used, and trapezoid turns such a step into separate charge and discharge areas.
 * Per-day results are gathered in maps keyed by date, so they come out in date order, which
 * balanceTrend relies on when it takes the last entry as the newest day. dailyEnergy feeds
 * energyTotals, topBalance feeds balanceTrend, and dailyCsv joins both daily lists. Nothing is
 * kept between calls.
 */
#include "core/battery_insights.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace ostreva::insights {

using history::Column;
using history::HistoryRow;

namespace {

constexpr double msPerHour = 3'600'000.0;

// The part of a straight line from (0, v0) to (dt, v1) above and below zero, as areas in
// value·ms: the line is split where it crosses zero.
struct Split {
    double positive = 0;
    double negative = 0; // as a positive number
};
// Both areas come back as non-negative numbers, so callers can add up charge and discharge
// separately instead of letting them cancel.
Split trapezoid(double v0, double v1, double dtMs) {
    Split s;
    if (v0 >= 0 && v1 >= 0) {
        s.positive = (v0 + v1) / 2 * dtMs;
    } else if (v0 <= 0 && v1 <= 0) {
        s.negative = -(v0 + v1) / 2 * dtMs;
    } else {
        // The signs differ here, so the divisor cannot be zero. From 100 to -300 over 1000 ms, f
        // is 0.25: the positive triangle is 100 * 0.25 * 1000 / 2 = 12500 and the negative one 300
        // * 0.75 * 1000 / 2 = 112500.
        const double f = v0 / (v0 - v1); // where the line crosses zero, as a share of the step
        if (v0 > 0) {
            s.positive = v0 * f * dtMs / 2;
            s.negative = -v1 * (1 - f) * dtMs / 2;
        } else {
            s.negative = -v0 * f * dtMs / 2;
            s.positive = v1 * (1 - f) * dtMs / 2;
        }
    }
    return s;
}

bool bridged(const HistoryRow& a, const HistoryRow& b) {
    const qint64 dt = b.timeMs - a.timeMs;
    // A step of exactly maxStepMs still counts. Equal or backward times are refused, which also
    // keeps a zero time step out of the division in dailyEnergy.
    return dt > 0 && dt <= maxStepMs;
}

// The local day that holds a time, with its bounds in UTC milliseconds; recomputed only when a
// time leaves the day held.
class DayFinder {
public:
    explicit DayFinder(const QTimeZone& zone) : m_zone(zone) {}
    // Also sets the bounds that endMs returns, so call this first for the time in question. The
    // reference points at the held day and changes with the next call that leaves it; copy it to
    // keep it.
    const QDate& dayOf(qint64 t) {
        if (!m_day.isValid() || t < m_startMs || t >= m_endMs) {
            m_day = QDateTime::fromMSecsSinceEpoch(t, m_zone).date();
            m_startMs = m_day.startOfDay(m_zone).toMSecsSinceEpoch();
            // The end is the start of the next local day rather than 24 hours on, because a day
            // with a clock change is shorter or longer.
            m_endMs = m_day.addDays(1).startOfDay(m_zone).toMSecsSinceEpoch();
        }
        return m_day;
    }
    qint64 endMs() const { return m_endMs; }

private:
    QTimeZone m_zone;
    QDate m_day;
    qint64 m_startMs = 0;
    qint64 m_endMs = 0;
};

// The least-squares slope of y over x; empty when every x is the same.
std::optional<double> slope(const std::vector<std::pair<double, double>>& points) {
    // One point has no direction. For (0, 10) and (10, 20) the means are 5 and 15, both sums are
    // 50, and the slope is 1.
    if (points.size() < 2)
        return std::nullopt;
    double mx = 0;
    double my = 0;
    for (const auto& [x, y] : points) {
        mx += x;
        my += y;
    }
    mx /= double(points.size());
    my /= double(points.size());
    double sxy = 0;
    double sxx = 0;
    for (const auto& [x, y] : points) {
        sxy += (x - mx) * (y - my);
        sxx += (x - mx) * (x - mx);
    }
    if (sxx <= 0)
        return std::nullopt;
    return sxy / sxx;
}

// An empty side does not count as a value: the other side is returned, and the result is empty
// only when both are.
std::optional<double> maxOf(std::optional<double> a, std::optional<double> b) {
    if (a && b)
        return std::max(*a, *b);
    return a ? a : b;
}

} // namespace

std::vector<DayEnergy> dailyEnergy(const std::vector<HistoryRow>& rows, const QTimeZone& zone) {
    std::map<QDate, DayEnergy> days;
    DayFinder finder(zone);
    for (size_t i = 1; i < rows.size(); ++i) {
        const HistoryRow& a = rows[i - 1];
        const HistoryRow& b = rows[i];
        const auto p0 = a.value(Column::Power);
        const auto p1 = b.value(Column::Power);
        if (!p0 || !p1 || !bridged(a, b))
            continue;
        // Walk the step day by day: a step across midnight is split there, the power at the
        // split read off the straight line between the two readings.
        qint64 t = a.timeMs;
        double p = *p0;
        // Each pass ends at the step's end or at midnight, whichever comes first. From 1000 W at
        // 23:59 to 2000 W at 00:01, the power at midnight is 1500 W, so the first day gets one
        // minute at a mean of 1250 W and the second one minute at 1750 W.
        while (t < b.timeMs) {
            const QDate day = finder.dayOf(t);
            const qint64 until = std::min(b.timeMs, finder.endMs());
            // Always read off the original two readings, not off the previous piece, so splitting
            // does not bend the line.
            const double pUntil = *p0 + (*p1 - *p0) * double(until - a.timeMs) / double(b.timeMs - a.timeMs);
            const Split s = trapezoid(p, pUntil, double(until - t));
            DayEnergy& d = days[day];
            d.day = day;
            // From W·ms to Wh, then to kWh.
            d.chargedKWh += s.positive / msPerHour / 1000;
            d.dischargedKWh += s.negative / msPerHour / 1000;
            t = until;
            p = pUntil;
        }
    }
    std::vector<DayEnergy> out;
    out.reserve(days.size());
    for (const auto& [day, e] : days)
        out.push_back(e);
    return out;
}

EnergyTotals energyTotals(const std::vector<HistoryRow>& rows, const std::vector<DayEnergy>& days) {
    EnergyTotals totals;
    for (const DayEnergy& d : days) {
        totals.chargedKWh += d.chargedKWh;
        totals.dischargedKWh += d.dischargedKWh;
    }
    std::optional<double> first;
    std::optional<double> last;
    for (const HistoryRow& r : rows)
        if (const auto soc = r.value(Column::Soc)) {
            if (!first)
                first = soc;
            last = soc;
        }
    // With charge levels of 60 at the start and 63 at the end the ratio is given; with 60 and 65
    // it is not, as the difference must stay under 5. The check on charged energy avoids dividing
    // by zero.
    if (first && last && std::abs(*last - *first) < 5 && totals.chargedKWh > 0)
        totals.efficiency = totals.dischargedKWh / totals.chargedKWh;
    return totals;
}

double dischargedAh(const std::vector<HistoryRow>& rows) {
    double ah = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto i0 = rows[i - 1].value(Column::Current);
        const auto i1 = rows[i].value(Column::Current);
        if (!i0 || !i1 || !bridged(rows[i - 1], rows[i]))
            continue;
        // Only the negative area is taken, so charging within a step does not reduce the sum. A
        // step from +10 A to -10 A over 60 s still adds the discharge of its second half.
        ah += trapezoid(*i0, *i1, double(rows[i].timeMs - rows[i - 1].timeMs)).negative / msPerHour;
    }
    return ah;
}

std::optional<double> equivalentCycles(double dischargedAh, std::optional<double> capacityAh) {
    if (!capacityAh || *capacityAh <= 0)
        return std::nullopt;
    return dischargedAh / *capacityAh;
}

std::optional<double> topDeltaMv(const HistoryRow& r) {
    const auto soc = r.value(Column::Soc);
    const auto delta = r.value(Column::CellDelta);
    if (!soc || !delta || *soc < 98)
        return std::nullopt;
    // The stored delta times 1000 gives mV: 0.047 becomes 47.
    return *delta * 1000;
}

std::optional<double> lowestTemperature(const HistoryRow& r) {
    std::optional<double> lowest;
    for (Column c : {Column::Temp1, Column::Temp2, Column::MosTemp})
        if (const auto v = r.value(c))
            lowest = lowest ? std::min(*lowest, *v) : *v;
    return lowest;
}

bool isColdCharge(const HistoryRow& r, double capacityAh) {
    const auto current = r.value(Column::Current);
    const auto lowest = lowestTemperature(r);
    // For a capacity of 100 the current must exceed 2 A. A missing current or a reading without
    // temperatures makes this false, so a true result guarantees that lowestTemperature has a
    // value.
    return current && *current > 0.02 * capacityAh && lowest && *lowest < 0;
}

std::vector<TopBalance> topBalance(const std::vector<HistoryRow>& rows, const QTimeZone& zone) {
    std::map<QDate, double> days;
    DayFinder finder(zone);
    for (const HistoryRow& r : rows) {
        const auto mv = topDeltaMv(r);
        if (!mv)
            continue;
        // The first reading of a day creates its entry and later ones can only raise it. Days
        // without a reading at the top get no entry.
        auto [it, added] = days.try_emplace(finder.dayOf(r.timeMs), *mv);
        if (!added)
            it->second = std::max(it->second, *mv);
    }
    std::vector<TopBalance> out;
    out.reserve(days.size());
    for (const auto& [day, mv] : days)
        out.push_back({day, mv});
    return out;
}

std::optional<BalanceTrend> balanceTrend(const std::vector<TopBalance>& days) {
    if (days.empty())
        return std::nullopt;
    // Thirty days counting the newest one: with a last day of 30 June the window starts on 1 June.
    // It is measured from the list's last day, not from today, so the list must be in date order.
    const QDate from = days.back().day.addDays(-29);
    std::vector<std::pair<double, double>> points;
    for (const TopBalance& d : days)
        if (d.day >= from)
            points.emplace_back(double(from.daysTo(d.day)), d.deltaMv);
    // Days 1, 4 and 8 are enough, as 8 - 1 = 7. The span also guarantees differing x values, so
    // slope has a result below.
    if (points.size() < 3 || points.back().first - points.front().first < 7)
        return std::nullopt;
    BalanceTrend trend;
    // x is in days, so a slope of 0.8 mV per day becomes 24 mV per 30 days and counts as growing.
    trend.mvPer30Days = slope(points).value_or(0) * 30;
    trend.growing = trend.mvPer30Days > 20;
    return trend;
}

TemperatureExposure temperatureExposure(const std::vector<HistoryRow>& rows,
                                        std::optional<double> capacityAh) {
    TemperatureExposure out;
    double hotMs = 0;
    bool reported = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The hotter of the two battery sensors decides; MosTemp is left out on purpose of this
        // figure, though lowestTemperature does include it.
        const auto t = maxOf(rows[i].value(Column::Temp1), rows[i].value(Column::Temp2));
        if (!t)
            continue;
        // Tells zero hot hours apart from no sensor data: without it, a battery that reports no
        // temperature would show 0 hours.
        reported = true;
        // A step counts as hot when it starts hot.
        if (*t > 45 && i + 1 < rows.size() && bridged(rows[i], rows[i + 1]))
            hotMs += double(rows[i + 1].timeMs - rows[i].timeMs);
    }
    if (reported)
        out.hoursAbove45 = hotMs / msPerHour;

    if (!capacityAh || *capacityAh <= 0)
        return out;
    std::vector<ColdCharge> spans;
    const HistoryRow* previous = nullptr; // the last cold-charging row of the open span
    for (const HistoryRow& r : rows) {
        if (!isColdCharge(r, *capacityAh)) {
            previous = nullptr;
            continue;
        }
        const double lowest = *lowestTemperature(r);
        // Joins the open span only across a bridged step. Any row that is not a cold charge has
        // cleared previous, and a non-null previous means spans holds at least one entry. A single
        // cold reading gives a span whose start and end are the same.
        if (previous && bridged(*previous, r)) {
            spans.back().endMs = r.timeMs;
            spans.back().lowestC = std::min(spans.back().lowestC, lowest);
        } else {
            spans.push_back({r.timeMs, r.timeMs, lowest});
        }
        previous = &r;
    }
    out.coldCharges = std::move(spans);
    return out;
}

std::optional<std::vector<CapacityMeasurement>> usableCapacity(const std::vector<HistoryRow>& rows,
                                                               std::optional<double> capacityAh) {
    if (!capacityAh || *capacityAh <= 0)
        return std::nullopt;
    const double cap = *capacityAh;
    std::vector<CapacityMeasurement> out;
    bool following = false; // a discharge from full is being followed
    qint64 fullMs = 0;      // the last moment the pack was full
    double discharged = 0;
    double charged = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const HistoryRow& r = rows[i];
        const auto current = r.value(Column::Current);
        // The step ending at this row is added before the row is tested for full or knee, so the
        // last stretch down to the knee is part of the measurement.
        if (following && i > 0) {
            const auto previous = rows[i - 1].value(Column::Current);
            if (!current || !previous || !bridged(rows[i - 1], r)) {
                following = false; // what flowed in the gap is unknown
            } else {
                const Split s = trapezoid(*previous, *current, double(r.timeMs - rows[i - 1].timeMs));
                discharged += s.negative / msPerHour;
                charged += s.positive / msPerHour;
                // With a capacity of 100 Ah, more than 2 Ah put back ends the attempt; the next
                // full reading can start a new one.
                if (charged > 0.02 * cap)
                    following = false;
            }
        }
        const auto soc = r.value(Column::Soc);
        const auto cellMax = r.value(Column::CellMax);
        const auto cellMin = r.value(Column::CellMin);
        const bool full = (soc && *soc >= 100) ||
                          (cellMax && *cellMax >= 3.45 && current && std::abs(*current) < 0.05 * cap);
        // Every full row starts over, so while the pack rests at full the count begins at the last
        // such row. A row can restart the following that its own step has just ended.
        if (full) {
            following = true;
            fullMs = r.timeMs;
            discharged = 0;
            charged = 0;
            continue;
        }
        // For 100 Ah the discharge must be below 20 A, since a heavy load pulls the cell voltage
        // down before the cell is really empty.
        const bool knee = cellMin && *cellMin <= 3.00 && current && *current < 0 && -*current < 0.2 * cap;
        if (following && knee) {
            // What a small charge on the way put back is taken off again.
            const double ah = discharged - charged;
            out.push_back({fullMs, r.timeMs, ah, ah / cap * 100});
            // Further rows in the knee must not add a second measurement; only a new full reading
            // opens the next one.
            following = false;
        }
    }
    return out;
}

namespace {

// The cell the row names in `named`, else the one whose deviation is alone the smallest
// (`lowest`) or the largest.
std::optional<int> extremeCell(const HistoryRow& r, const std::optional<int>& named, bool lowest) {
    // A number outside 1 to maxCells is ignored and the deviations decide instead. This bound also
    // limits how far a reported number can make the cell list grow in weakCell.
    if (named && *named >= 1 && *named <= maxCells)
        return named;
    std::optional<int> best;
    std::optional<int> bestValue;
    bool tied = false;
    for (size_t i = 0; i < r.cellDeviationMv.size(); ++i) {
        const auto& v = r.cellDeviationMv[i];
        if (!v)
            continue;
        // A new extreme clears an earlier tie. Looking for the lowest, -12, -12, -15 gives cell 3,
        // while -12, -3, -12 gives nothing.
        if (!bestValue || (lowest ? *v < *bestValue : *v > *bestValue)) {
            best = int(i) + 1;
            bestValue = v;
            tied = false;
        } else if (*v == *bestValue) {
            tied = true;
        }
    }
    return tied ? std::nullopt : best;
}

// Discharging or charging by the current, or by the power where the current is not reported.
std::optional<double> flow(const HistoryRow& r) {
    if (const auto current = r.value(Column::Current))
        return current;
    return r.value(Column::Power);
}

} // namespace

WeakCell weakCell(const std::vector<HistoryRow>& rows) {
    WeakCell out;
    struct Sum {
        double total = 0;
        int count = 0;
    };
    std::vector<Sum> deviation;
    // Keeps out.cells and deviation the same length, as both are indexed by cell number minus one.
    auto grow = [&](size_t cells) {
        while (out.cells.size() < cells) {
            out.cells.push_back({int(out.cells.size()) + 1, 0, 0, std::nullopt});
            deviation.emplace_back();
        }
    };
    for (const HistoryRow& r : rows) {
        const bool named = (r.lowestCell && *r.lowestCell >= 1) || (r.highestCell && *r.highestCell >= 1);
        const bool deviations = std::any_of(r.cellDeviationMv.begin(), r.cellDeviationMv.end(),
                                            [](const auto& v) { return v.has_value(); });
        if (!named && !deviations)
            continue;
        out.hasCellData = true;
        const auto soc = r.value(Column::Soc);
        const auto f = flow(r);
        // hasCellData is already set by now, so cell data without a charge level or a flow still
        // counts as present but enters no tally.
        if (!soc || !f)
            continue;
        if (*soc <= 20 && *f < 0) {
            const auto cell = extremeCell(r, r.lowestCell, true);
            if (!cell)
                continue;
            // Must cover the named cell as well as every deviation in the row, because the loop
            // below writes to deviation for all of them.
            grow(std::max(size_t(*cell), r.cellDeviationMv.size()));
            ++out.lowReadings;
            ++out.cells[size_t(*cell - 1)].lowestCount;
            for (size_t i = 0; i < r.cellDeviationMv.size(); ++i)
                if (const auto& v = r.cellDeviationMv[i]) {
                    deviation[i].total += *v;
                    ++deviation[i].count;
                }
        } else if (*soc >= 95 && *f > 0) {
            const auto cell = extremeCell(r, r.highestCell, false);
            if (!cell)
                continue;
            grow(size_t(*cell));
            ++out.highReadings;
            ++out.cells[size_t(*cell - 1)].highestCount;
        }
    }
    for (size_t i = 0; i < out.cells.size(); ++i)
        if (deviation[i].count > 0)
            out.cells[i].meanLowDeviationMv = deviation[i].total / deviation[i].count;

    if (out.lowReadings < minLowReadings)
        return out;
    const auto most = std::max_element(out.cells.begin(), out.cells.end(), [](const auto& a, const auto& b) {
        return a.lowestCount < b.lowestCount;
    });
    const bool tied = std::count_if(out.cells.begin(), out.cells.end(),
                                    [&](const auto& c) { return c.lowestCount == most->lowestCount; }) > 1;
    // With 40 low readings the cell needs at least 20 of them. Returning here, as in the other
    // early exits, still hands back the tallies with no weakest cell.
    if (tied || most->lowestCount * 2 < out.lowReadings)
        return out;
    // Lowest most often but hardly lower than the next: the spread of a sound pack.
    if (const auto own = most->meanLowDeviationMv) {
        for (const CellStanding& c : out.cells) {
            if (c.cell == most->cell || !c.meanLowDeviationMv)
                continue;
            const double other = *c.meanLowDeviationMv;
            // Both margins must hold against each other cell. With -40 against -10 the gap is 30
            // and -40 is beyond -20, so it stands out; -35 against -20 has the gap of 15 but falls
            // short of -40. A cell above the average counts as 0 for the second margin.
            if (other - *own < minStandOutMv || *own > 2 * std::min(other, 0.0))
                return out;
        }
    }
    out.weakest = most->cell;

    // Its deviation over time at low charge.
    const size_t index = size_t(most->cell - 1);
    std::vector<std::pair<double, double>> points; // (weeks since the first, mV)
    qint64 firstMs = 0;
    for (const HistoryRow& r : rows) {
        const auto soc = r.value(Column::Soc);
        const auto f = flow(r);
        // Takes any discharging reading at 20 % or less that holds this cell's deviation, even one
        // that named no single lowest cell and so was not tallied above.
        if (!soc || !f || *soc > 20 || *f >= 0 || index >= r.cellDeviationMv.size() ||
            !r.cellDeviationMv[index])
            continue;
        if (points.empty())
            firstMs = r.timeMs;
        points.emplace_back(double(r.timeMs - firstMs) / double(7 * 24 * msPerHour),
                            *r.cellDeviationMv[index]);
    }
    // The points follow row order, so last minus first is the span in weeks.
    if (points.size() < 2 || points.back().first - points.front().first < 3)
        return out;
    out.trendMvPerWeek = slope(points);
    return out;
}

QByteArray dailyCsv(const std::vector<DayEnergy>& energy, const std::vector<TopBalance>& top) {
    // Holds pointers into the two argument lists, which stay unchanged for the whole call. A day
    // found in either list gets a line.
    std::map<QDate, std::pair<const DayEnergy*, const TopBalance*>> days;
    for (const DayEnergy& d : energy)
        days[d.day].first = &d;
    for (const TopBalance& t : top)
        days[t.day].second = &t;
    QByteArray out = QByteArrayLiteral("day,kwh_in,kwh_out,top_delta_mv\n");
    for (const auto& [day, figures] : days) {
        out += day.toString(Qt::ISODate).toLatin1() + ',';
        if (figures.first)
            out += QByteArray::number(figures.first->chargedKWh, 'f', 3) + ',' +
                   QByteArray::number(figures.first->dischargedKWh, 'f', 3);
        else
            out += ',';
        out += ',';
        if (figures.second)
            out += QByteArray::number(figures.second->deltaMv, 'f', 0);
        out += '\n';
    }
    return out;
}

} // namespace ostreva::insights

#include "household_day.h"

#include "sim_random.h"

#include <algorithm>
#include <cmath>

namespace ostreva::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSunriseH = 6.2, kSunsetH = 19.2;
constexpr double kOffPeakEndH = 5.5; // 00:00-05:30: the battery is held, the grid runs the house

// 0 outside [start, end], 1 inside, with straight ramps of rampH at both edges.
double trapezoid(double h, double start, double end, double rampH) {
    if (h <= start || h >= end)
        return 0.0;
    const double r = std::max(1e-9, std::min(rampH, 0.5 * (end - start)));
    return std::min({1.0, (h - start) / r, (end - h) / r});
}

// A smooth hump over [start, end]: 0 at both ends, 1 in the middle.
double hump(double h, double start, double end) {
    if (h <= start || h >= end)
        return 0.0;
    const double s = std::sin(kPi * (h - start) / (end - start));
    return s * s;
}

} // namespace

HouseholdDay::HouseholdDay(quint64 seed, int index, double capacityAh, double dayLengthS, double startPhase,
                           double ambientMeanC, bool steadyAmbient)
    : m_seed(seed), m_index(index), m_dayLengthS(dayLengthS), m_startPhase(startPhase),
      m_ambientMean(ambientMeanC), m_steadyAmbient(steadyAmbient) {
    const quint64 a = quint64(index) * 1000 + 17;
    // A compressed day moves more charge per hour than a real one, but not its whole day's worth:
    // that would push the currents past what the BMS and its MOSFETs are built for.
    const double compression = std::clamp(std::sqrt(86400.0 / dayLengthS), 1.0, 2.0);
    m_oneC = 51.2 * capacityAh * compression;
    m_ambientSwing = draw(seed, a, 1, 1.5, 5.0); // an insulated room swings less than a garage
    m_baseW = draw(seed, a, 2, 0.007, 0.014) * m_oneC;
    m_morningW = draw(seed, a, 3, 0.025, 0.06) * m_oneC;
    m_eveningW = draw(seed, a, 4, 0.045, 0.10) * m_oneC;
    m_fridgeW = draw(seed, a, 5, 0.004, 0.008) * m_oneC;
    m_fridgePeriodH = draw(seed, a, 6, 0.6, 1.0);
    m_fridgePhase = draw(seed, a, 7, 0.0, 1.0);
    m_solarPeakW = draw(seed, a, 8, 0.10, 0.22) * m_oneC;
    m_standbyA = draw(seed, a, 9, 0.18, 0.42);
    // The panels are sized for the house: an average day's sun covers what the battery gives the
    // house outside off-peak hours, and a quarter more, so the pack reaches full on fair days.
    const double batteryHours = 24.0 - kOffPeakEndH;
    const double appliancesWh = 4.0 * 0.055 * 0.8 * m_oneC;
    const double loadWh = (m_baseW + 0.35 * m_fridgeW) * batteryHours + 1.25 * m_morningW + 3.3 * m_eveningW +
                          appliancesWh + m_standbyA * 51.2 * 24.0;
    constexpr double kSunHours = 5.5; // the peak times an average day's shape, clearness and clouds
    m_solarPeakW = std::max(m_solarPeakW, 1.25 * loadWh / kSunHours);
}

qint64 HouseholdDay::dayIndex(double t) const {
    return qint64(std::floor(m_startPhase + t / m_dayLengthS));
}

double HouseholdDay::hourOfDay(double t) const {
    const double x = m_startPhase + t / m_dayLengthS;
    return 24.0 * (x - std::floor(x));
}

const HouseholdDay::Day& HouseholdDay::day(double t) {
    const qint64 d = dayIndex(t);
    if (d == m_day.index)
        return m_day;
    const quint64 a = (quint64(m_index) << 32) ^ quint64(d + (1ll << 30));
    Day n;
    n.index = d;
    const double u = draw(m_seed, a, 1, 0.0, 1.0);
    n.clearness = 1.0 - 0.75 * u * u; // mostly fair, now and then overcast
    n.loadScale = draw(m_seed, a, 2, 0.85, 1.2);
    for (int k = 0; k < 3; ++k)
        n.cloudPhase[k] = draw(m_seed, a, 3 + quint64(k), 0.0, 2 * kPi);
    // Washing machine, oven, kettle, pump: a few appliances a day, each with its own ramp.
    const int count = 2 + int(draw(m_seed, a, 10, 0.0, 4.999));
    const double secondsToHours = 24.0 / m_dayLengthS;
    for (int k = 0; k < count; ++k) {
        const quint64 b = 100 + quint64(k) * 8;
        Appliance ap;
        ap.startH = draw(m_seed, a, b, 7.0, 21.5);
        ap.endH = std::min(23.9, ap.startH + draw(m_seed, a, b + 1, 0.15, 1.5));
        ap.watts = draw(m_seed, a, b + 2, 0.02, 0.09) * m_oneC;
        ap.rampH = std::max(1.0, draw(m_seed, a, b + 3, 3.0, 120.0)) * secondsToHours;
        n.appliances.push_back(ap);
    }
    m_day = std::move(n);
    return m_day;
}

double HouseholdDay::solarW(double t) {
    const double h = hourOfDay(t);
    if (h <= kSunriseH || h >= kSunsetH)
        return 0.0;
    const Day& d = day(t);
    const double shape = std::pow(std::sin(kPi * (h - kSunriseH) / (kSunsetH - kSunriseH)), 1.3);
    // Passing clouds: the less clear the day, the deeper and more frequent the dips.
    const double hours = t * 24.0 / m_dayLengthS;
    const double passing = std::max(0.0, std::sin(2 * kPi * hours / 0.9 + d.cloudPhase[0]) *
                                                 std::sin(2 * kPi * hours / 0.31 + d.cloudPhase[1]) +
                                             0.3 * std::sin(2 * kPi * hours / 2.3 + d.cloudPhase[2]));
    const double cloud = 1.0 - std::min(0.9, (1.0 - d.clearness) * 1.2 * passing);
    return m_solarPeakW * shape * (0.25 + 0.75 * d.clearness) * cloud;
}

double HouseholdDay::loadW(double t) {
    const double h = hourOfDay(t);
    const Day& d = day(t);
    const double secondsToHours = 24.0 / m_dayLengthS;
    double w = m_baseW;
    const double cycle = h / m_fridgePeriodH + m_fridgePhase;
    const double inCycle = (cycle - std::floor(cycle)) * m_fridgePeriodH;
    w += m_fridgeW * trapezoid(inCycle, 0.0, 0.35 * m_fridgePeriodH, 20.0 * secondsToHours);
    w += m_morningW * hump(h, 6.3, 8.8);
    w += m_eveningW * hump(h, 16.8, 23.4);
    for (const Appliance& ap : d.appliances)
        w += ap.watts * trapezoid(h, ap.startH, ap.endH, ap.rampH);
    return w * d.loadScale;
}

double HouseholdDay::ambientC(double t) const {
    if (m_steadyAmbient)
        return m_ambientMean;
    const double h = hourOfDay(t);
    // Coolest before dawn, warmest mid-afternoon; each day a little warmer or cooler than the last.
    const double x = m_startPhase + t / m_dayLengthS;
    const qint64 d = qint64(std::floor(x));
    const double f = x - std::floor(x);
    const quint64 a = (quint64(m_index) << 32) ^ 0x5EA5;
    const double shift0 = draw(m_seed, a, quint64(d + (1ll << 30)), -1.5, 1.5);
    const double shift1 = draw(m_seed, a, quint64(d + 1 + (1ll << 30)), -1.5, 1.5);
    return m_ambientMean + m_ambientSwing * std::cos(2 * kPi * (h - 15.0) / 24.0) + shift0 +
           (shift1 - shift0) * f;
}

bool HouseholdDay::batteryHeld(double t) const {
    return hourOfDay(t) < kOffPeakEndH;
}

} // namespace ostreva::sim

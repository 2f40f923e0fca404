#pragma once

#include <QtGlobal>
#include <vector>

namespace ostreva::sim {

// The world around one simulated pack: the sun on its panels, the household's loads, the air
// around the battery cabinet, and the hybrid inverter's schedule. Each pack and each day draws its
// own weather and appliances from the seed, so two packs of one seed never share a profile and a
// run with the same seed repeats exactly.
//
// Times are pack seconds; the hour of day runs over one day length, so a compressed day keeps the
// shape of a real one. Powers grow with the compression (up to twice a real day's at a quarter of
// its length), so a compressed day still moves a good share of the charge.
class HouseholdDay {
public:
    HouseholdDay(quint64 seed, int index, double capacityAh, double dayLengthS, double startPhase,
                 double ambientMeanC, bool steadyAmbient);

    double hourOfDay(double t) const; // 0..24
    double solarW(double t);          // what the panels give
    double loadW(double t);           // what the household draws
    double ambientC(double t) const;  // air around the pack
    // Off-peak hours: the inverter leaves the battery alone and runs the house from the grid.
    bool batteryHeld(double t) const;
    double standbyA() const { return m_standbyA; } // the inverter's own draw from the pack
    double dayLengthS() const { return m_dayLengthS; }

private:
    struct Appliance {
        double startH, endH, watts, rampH;
    };
    struct Day {
        qint64 index = -1;
        double clearness = 1.0, loadScale = 1.0;
        double cloudPhase[3] = {0, 0, 0};
        std::vector<Appliance> appliances;
    };
    const Day& day(double t);
    qint64 dayIndex(double t) const;
    double hoursToSeconds(double h) const { return h * m_dayLengthS / 24.0; }

    quint64 m_seed;
    int m_index;
    double m_dayLengthS;
    double m_startPhase;
    double m_oneC; // W at one C, times the compression
    double m_ambientMean, m_ambientSwing;
    bool m_steadyAmbient;
    double m_baseW, m_morningW, m_eveningW, m_fridgeW, m_solarPeakW;
    double m_fridgePeriodH, m_fridgePhase;
    double m_standbyA;
    Day m_day;
};

} // namespace ostreva::sim

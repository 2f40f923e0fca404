#pragma once

#include "core/json.h"

#include <QString>
#include <array>
#include <vector>

namespace ostreva::sim {

// What stays fixed about one simulated pack: its BMS, its module and its place in the day.
struct PackProfile {
    int index = 0;
    QString deviceCode;
    QString label;
    QString firmwareVersion;
    double capacityAh = 280.0;
    double startSoc = 50.0;  // percent
    double startPhase = 0.0; // position in the day profile, 0..1
    double ambientC = 22.0;
    int startCycles = 0;
    qint64 startRuntimeS = 0;
    quint64 seed = 1;
};

// One 16-cell LiFePO4 pack under a compressed solar day: charging by day, discharging at night,
// idle spells between. The current is held for one simulated second at a time, so the charge is
// exactly the integral of the reported current.
class PackModel {
public:
    static constexpr int cellCount = 16;
    static constexpr int reportedCellSlots = 24; // what the board reports; slots past cellCount read 0

    PackModel(PackProfile profile, double dayLengthS);

    void advance(double seconds);

    const PackProfile& profile() const { return m_profile; }
    double timeS() const { return m_t; }
    double current() const { return m_current; } // A, positive while charging
    double chargeAh() const { return m_chargeAh; }
    double socPercent() const { return 100.0 * m_chargeAh / m_profile.capacityAh; }
    double throughputAh() const { return m_dischargedAh; }

    // The readings as the module's sensors name them, for the given moment's cell jitter.
    // withEmptySlots adds cell_voltage_17..24 = 0.0 as the board reports them to the server.
    Json readings(bool withEmptySlots) const;
    // The BMS parameter set, with every cell's resistance.
    Json parameters() const;

    // The profile's current for a phase of the day, before the limits near full and empty.
    double profileCurrent(double t) const;

private:
    double heldCurrent() const;
    double ocv(double soc) const;

    PackProfile m_profile;
    double m_dayLengthS;
    double m_t = 0.0;
    double m_nextChange = 0.0;
    double m_current = 0.0;
    double m_chargeAh = 0.0;
    double m_dischargedAh = 0.0;
    double m_temp1 = 0.0, m_temp2 = 0.0, m_tube = 0.0;
    std::array<double, cellCount> m_offset{};
    std::array<double, cellCount> m_spreadSign{};
    std::array<double, cellCount> m_resistance{};
    std::array<double, 4> m_wobble{};
};

} // namespace ostreva::sim

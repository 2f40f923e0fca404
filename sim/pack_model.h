#pragma once

#include "core/json.h"
#include "household_day.h"

#include <QString>
#include <array>
#include <optional>

namespace ostreva::sim {

// What stays fixed about one simulated pack: its BMS, its module and its place in the day.
struct PackProfile {
    int index = 0;
    QString deviceCode;
    QString label;
    QString firmwareVersion;
    double capacityAh = 280.0;
    double startSoc = 50.0;  // percent
    double startPhase = 0.0; // time of day at the start, 0..1 from midnight
    double ambientC = 22.0;  // mean air temperature around the pack
    int startCycles = 0;
    qint64 startRuntimeS = 0;
    quint64 seed = 1;
    bool steadyAmbient = false; // true: the air keeps ambientC day and night (a test bench)
    // An aged pack: every cell holds this share of its capacity when new (the BMS keeps counting
    // against capacityAh, as a real one does until someone sets it again).
    double capacityFade = 1.0;
    // A weak cell (0-based): less capacity and more resistance than its neighbours.
    std::optional<int> weakCell;
};

// One 16-cell LiFePO4 pack behind a hybrid inverter with solar panels and a household load.
//
// Each cell has its own capacity, resistance, self-discharge and charge, so the spread between
// cells comes from the cells (it grows with age and the active balancer works it down near the
// top). A cell's voltage is its open-circuit curve, a small charge/discharge hysteresis, and two
// RC pairs plus the ohmic drop, so the voltage relaxes over minutes after the current stops. The
// pack has one lumped thermal mass; the MOSFETs have their own small one and heat with I²R.
//
// The BMS sees the pack through its sensors: the current with a small offset and noise, each cell
// and the pack voltage on their own dividers. Its charge counter integrates the measured current
// (so the reported state of charge follows the reported current exactly, and drifts from the
// cells' true charge) and re-syncs to 100 % at the top of charge and to 0 % when a cell reaches the
// empty voltage while discharging. The current is held for one
// simulated second at a time.
class PackModel {
public:
    static constexpr int cellCount = 16;
    static constexpr int reportedCellSlots = 24; // what the board reports; slots past cellCount read 0

    PackModel(PackProfile profile, double dayLengthS);

    void advance(double seconds);

    const PackProfile& profile() const { return m_profile; }
    double timeS() const { return m_t; }
    double current() const { return m_current; }    // A as the BMS measures it, positive while charging
    double trueCurrentA() const { return m_trueA; } // A that actually flows
    double chargeAh() const { return m_counterAh; } // the BMS's charge counter
    double socPercent() const { return 100.0 * m_counterAh / m_profile.capacityAh; }
    double trueSocPercent() const;    // the cells' own charge, which the counter only estimates
    double cellSpreadPercent() const; // highest less lowest cell state of charge
    double chargedAh() const { return m_chargedAh; } // counted into the pack since start
    double dischargedAh() const { return m_dischargedAh; }
    int resyncCount() const { return m_resyncs; } // top-of-charge re-syncs to 100 %

    double ambientC() const { return m_world.ambientC(m_t); }
    double packTemperatureC() const { return m_packC; }
    double mosfetTemperatureC() const { return m_mosfetC; }
    double thermalTimeConstantS() const { return m_heatCapacity / m_heatLoss; }
    double hourOfDay() const { return m_world.hourOfDay(m_t); }

    // A bench load or charger in place of the inverter: from the next second on the pack carries
    // this current as a step (still held back by the charger's voltage limits and the BMS's
    // protections). std::nullopt hands the pack back to the inverter.
    void holdCurrent(std::optional<double> amps);

    // The readings as the module's sensors name them, for the given moment's sensor noise.
    // withEmptySlots adds cell_voltage_17..24 = 0.0 as the board reports them to the server.
    Json readings(bool withEmptySlots) const;
    // The BMS parameter set, with every cell's resistance.
    Json parameters() const;

private:
    struct Sensed {
        std::array<double, cellCount> cells{};
        int minCell = 0, maxCell = 0;
        double total = 0, delta = 0;
        bool balancing = false;
        double balancingA = 0;
    };
    double cellEmf(int k) const;     // open-circuit voltage plus hysteresis and RC voltages
    double cellR0(int k) const;      // ohmic resistance now (temperature dependent)
    double cellChargeR(int k) const; // the same while charging, rising as the cell nears full
    double cellResistance(int k, double amps) const;
    void updateTemperatureFactor();
    Sensed sense() const; // what the BMS measures at this moment
    void nextSecond();    // decide the current for the next second
    void step(double dt); // move the state over dt with the current held

    PackProfile m_profile;
    HouseholdDay m_world;
    double m_t = 0.0;
    double m_nextChange = 0.0;

    // Inverter and charger.
    double m_commandA = 0.0; // what the inverter asks, after its ramp limit
    std::optional<double> m_bench;
    bool m_float = false; // charger in float after the tail current was reached
    double m_tailS = 0.0;
    bool m_reserveHold = false;

    // What flows, and what the BMS counts.
    double m_trueA = 0.0;
    double m_current = 0.0;
    double m_counterAh = 0.0;
    double m_chargedAh = 0.0;
    double m_dischargedAh = 0.0;
    int m_resyncs = 0;
    bool m_balancing = false;
    int m_balanceFrom = 0, m_balanceTo = 0;
    double m_balanceA = 0.0;

    // Cells.
    std::array<double, cellCount> m_q{};       // Ah held
    std::array<double, cellCount> m_capAh{};   // Ah when full
    std::array<double, cellCount> m_rFactor{}; // resistance against the nominal cell
    std::array<double, cellCount> m_selfA{};   // self-discharge current
    std::array<double, cellCount> m_senseV{};  // the BMS's calibration error per cell
    std::array<double, cellCount> m_wireOhm{}; // balance-lead resistance the BMS reports
    double m_v1 = 0.0, m_v2 = 0.0;             // RC voltages of the nominal cell
    double m_hysteresis = 0.0;                 // -1 after discharging .. +1 after charging
    double m_offsetA = 0.0, m_packGain = 0.0;  // current-sensor offset, pack divider error

    // Heat.
    double m_packC = 0.0, m_mosfetC = 0.0;
    double m_heatCapacity = 1.0, m_heatLoss = 1.0; // J/K, W/K
    double m_tempFactor = 1.0;                     // cell resistance against 25 °C
};

} // namespace ostreva::sim

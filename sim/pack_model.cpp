#include "pack_model.h"

#include "lifepo4_curve.h"
#include "sim_random.h"

#include <algorithm>
#include <cmath>

namespace ostreva::sim {

namespace {

// Protection and balancing settings shared by every simulated BMS.
constexpr double kOverVoltage = 3.65;
constexpr double kUnderVoltage = 2.70;
constexpr double kBalanceStart = 3.40;
constexpr double kBalanceTrigger = 0.005;
constexpr double kMaxBalanceCurrent = 2.0;
constexpr double kMaxCRate = 0.5; // the BMS's charge and discharge limits

// The charger: absorption and float per cell, the tail current that ends absorption.
constexpr double kAbsorbCellV = 3.45;
constexpr double kFloatCellV = 3.375;
constexpr double kTailCRate = 0.02;
constexpr double kTailHoldS = 120.0;
constexpr double kCellCeilingV = 3.60; // the charger backs off before any cell reaches the BMS cut-off
constexpr double kCellFloorV = 2.85;   // and the inverter before any cell falls to it
constexpr double kEmptyCellV = 2.90;   // a cell this low while discharging: the BMS counts the pack empty
constexpr double kReserveOffPercent = 10.0, kReserveOnPercent = 15.0;
constexpr double kInverterEfficiency = 0.95, kChargeEfficiency = 0.96;

// The cells: ohmic resistance and two RC pairs, in ohm times amp-hours (a 280 Ah cell has 0.36 mΩ).
constexpr double kR0 = 0.10, kR1 = 0.05, kR2 = 0.12;
constexpr double kTau1 = 45.0, kTau2 = 900.0; // charge transfer; diffusion
// Charging into a nearly full cell: the overpotential climbs as the last free sites fill.
constexpr double kTopR = 0.002;
constexpr double kHysteresisAh = 0.04; // share of the capacity that swings the hysteresis over

// Heat: a pack weighs about 0.32 kg per Ah, and sheds heat through its surface.
constexpr double kKgPerAh = 0.32, kJoulePerKgK = 1000.0, kLossPerKg23 = 0.36; // W/K per kg^(2/3)
constexpr double kMosfetOhm = 0.0012, kMosfetKPerW = 1.2, kMosfetTau = 240.0, kBoardW = 1.0;

// Sensors.
constexpr double kCellNoiseV = 0.0008, kPackNoiseV = 0.004, kCurrentNoiseA = 0.02;

// A weak cell: a tenth less capacity and two thirds more resistance than the others.
constexpr double kWeakCapacity = 0.90, kWeakResistance = 1.65;

double round(double value, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(value * f) / f;
}

double follow(double value, double target, double dt, double tau) {
    return target + (value - target) * std::exp(-dt / tau);
}

} // namespace

PackModel::PackModel(PackProfile profile, double dayLengthS)
    : m_profile(std::move(profile)),
      m_world(m_profile.seed, m_profile.index, m_profile.capacityAh, dayLengthS, m_profile.startPhase,
              m_profile.ambientC, m_profile.steadyAmbient) {
    const quint64 seed = m_profile.seed;
    const quint64 a = quint64(m_profile.index) * 1000 + 501;
    const double c = m_profile.capacityAh;
    const double cycles = std::max(0, m_profile.startCycles);
    // Older packs: a little less capacity, more resistance, and cells that have drifted apart.
    const double fade = 0.00003 * cycles;
    const double capSpread = 0.005 + 0.000015 * cycles;
    const double socSpread = 0.003 + 0.00002 * cycles;
    const double ageR = 1.0 + cycles / 4000.0;
    const double soc0 = std::clamp(m_profile.startSoc, 0.0, 100.0) / 100.0;
    const double kept = std::clamp(m_profile.capacityFade, 0.05, 1.0);
    for (int k = 0; k < cellCount; ++k) {
        const quint64 b = quint64(k) * 16;
        const bool weak = m_profile.weakCell == k;
        m_capAh[k] =
            c * kept * (1.0 - fade) * (1.0 + capSpread * jitter(seed, a, b)) * (weak ? kWeakCapacity : 1.0);
        m_q[k] = std::clamp(soc0 + socSpread * jitter(seed, a, b + 1), 0.0, 1.0) * m_capAh[k];
        m_rFactor[k] = ageR * (1.0 + 0.06 * jitter(seed, a, b + 2)) * (weak ? kWeakResistance : 1.0);
        m_selfA[k] = c * draw(seed, a, b + 3, 0.0005, 0.0012) / 24.0; // 0.05-0.12 % a day
        m_senseV[k] = 0.0012 * jitter(seed, a, b + 4);
        m_wireOhm[k] = 0.021 + 0.004 * jitter(seed, a, b + 5);
    }
    m_offsetA = 0.06 * jitter(seed, a, 900);
    m_packGain = 0.0003 * jitter(seed, a, 901);
    m_counterAh = soc0 * c;

    const double kg = kKgPerAh * c;
    m_heatCapacity = kg * kJoulePerKgK;
    m_heatLoss = kLossPerKg23 * std::pow(kg, 2.0 / 3.0);
    m_packC = m_world.ambientC(0.0) + 0.5;
    m_mosfetC = m_packC + 1.5;
    updateTemperatureFactor();
    nextSecond();
    m_nextChange = 1.0;
}

double PackModel::trueSocPercent() const {
    double q = 0, cap = 0;
    for (int k = 0; k < cellCount; ++k) {
        q += m_q[k];
        cap += m_capAh[k];
    }
    return 100.0 * q / cap;
}

double PackModel::cellSpreadPercent() const {
    double lo = 1.0, hi = 0.0;
    for (int k = 0; k < cellCount; ++k) {
        lo = std::min(lo, m_q[k] / m_capAh[k]);
        hi = std::max(hi, m_q[k] / m_capAh[k]);
    }
    return 100.0 * (hi - lo);
}

void PackModel::holdCurrent(std::optional<double> amps) {
    m_bench = amps;
}

void PackModel::updateTemperatureFactor() {
    // Resistance rises in the cold (Arrhenius, about +20 % at 15 °C against 25 °C).
    m_tempFactor = std::clamp(std::exp(1800.0 * (1.0 / (m_packC + 273.15) - 1.0 / 298.15)), 0.6, 3.0);
}

double PackModel::cellEmf(int k) const {
    const double f = m_rFactor[k] * m_tempFactor;
    return LifePo4Curve::ocv(m_q[k] / m_capAh[k]) + LifePo4Curve::hysteresisV * m_hysteresis +
           f * (m_v1 + m_v2);
}

double PackModel::cellR0(int k) const {
    return m_rFactor[k] * m_tempFactor * kR0 / m_profile.capacityAh;
}

double PackModel::cellChargeR(int k) const {
    const double room = std::max(0.003, 1.0 - m_q[k] / m_capAh[k]);
    return cellR0(k) + m_rFactor[k] * m_tempFactor * kTopR / m_profile.capacityAh / room;
}

double PackModel::cellResistance(int k, double amps) const {
    return amps > 0 ? cellChargeR(k) : cellR0(k);
}

PackModel::Sensed PackModel::sense() const {
    Sensed s;
    const quint64 tick = quint64(std::max(0.0, m_t));
    const quint64 stream = quint64(m_profile.index) * 64;
    double sumTrue = 0;
    for (int k = 0; k < cellCount; ++k) {
        const double v = cellEmf(k) + m_trueA * cellResistance(k, m_trueA);
        sumTrue += v;
        const double seen = v + m_senseV[k] + kCellNoiseV * jitter(m_profile.seed, stream + quint64(k), tick);
        s.cells[k] = round(std::clamp(seen, 2.5, kOverVoltage), 3);
        if (s.cells[k] < s.cells[s.minCell])
            s.minCell = k;
        if (s.cells[k] > s.cells[s.maxCell])
            s.maxCell = k;
    }
    // The pack voltage has its own divider: close to the sum of the cells, never exactly it.
    s.total =
        round(sumTrue * (1.0 + m_packGain) + kPackNoiseV * jitter(m_profile.seed, stream + 40, tick), 3);
    s.delta = round(s.cells[s.maxCell] - s.cells[s.minCell], 3);
    s.balancing = m_current >= -0.5 && s.cells[s.maxCell] >= kBalanceStart && s.delta >= kBalanceTrigger;
    s.balancingA = s.balancing ? round(std::min(kMaxBalanceCurrent, s.delta * 40.0), 3) : 0.0;
    return s;
}

void PackModel::nextSecond() {
    const double c = m_profile.capacityAh;
    updateTemperatureFactor(); // the pack's heat moves slowly: once a second is plenty
    const double soc = socPercent();
    if (soc <= kReserveOffPercent)
        m_reserveHold = true;
    else if (soc >= kReserveOnPercent)
        m_reserveHold = false;

    std::array<double, cellCount> emf{};
    std::array<double, cellCount> rCharge{};
    double emfSum = 0, r0Sum = 0, rChargeSum = 0;
    for (int k = 0; k < cellCount; ++k) {
        emf[k] = cellEmf(k);
        rCharge[k] = cellChargeR(k);
        emfSum += emf[k];
        r0Sum += cellR0(k);
        rChargeSum += rCharge[k];
    }
    const double packV = std::max(40.0, emfSum + m_trueA * (m_trueA > 0 ? rChargeSum : r0Sum));

    if (m_bench) {
        m_commandA = *m_bench; // a bench supply steps
    } else {
        // The inverter runs the house from the sun first; the battery takes the surplus or covers
        // the deficit, except in off-peak hours and below the reserve, when the grid covers it.
        double net = m_world.solarW(m_t) * kChargeEfficiency - m_world.loadW(m_t) / kInverterEfficiency;
        if (m_world.batteryHeld(m_t) || m_reserveHold)
            net = std::max(net, 0.0);
        const double wanted = net / packV - m_world.standbyA();
        // The inverter ramps its battery current rather than stepping it.
        const double ramp = std::max(2.0, 0.01 * c * std::clamp(86400.0 / m_world.dayLengthS(), 1.0, 4.0));
        m_commandA += std::clamp(wanted - m_commandA, -ramp, ramp);
    }
    double amps = m_commandA;
    // Absorption, then float once the current tails off: the charger holds the pack voltage.
    const double limitV = cellCount * (m_float ? kFloatCellV : kAbsorbCellV);
    const double cv = std::max(0.0, (limitV - emfSum) / rChargeSum);
    if (amps > cv)
        amps = cv;
    // The BMS's protections, and the charger's and inverter's care for the highest and lowest cell.
    amps = std::clamp(amps, -kMaxCRate * c, kMaxCRate * c);
    for (int k = 0; k < cellCount; ++k) {
        if (amps > 0)
            amps = std::min(amps, std::max(0.0, (kCellCeilingV - emf[k]) / rCharge[k]));
        else if (amps < 0)
            amps = std::max(amps, -std::max(0.0, (emf[k] - kCellFloorV) / cellR0(k)));
        // Never more charge than the cell holds or has room for within the second.
        amps = std::clamp(amps, -m_q[k] * 3600.0, (m_capAh[k] - m_q[k]) * 3600.0);
    }
    m_trueA = amps;
    // Held back at the top: by the charger's voltage or by the highest cell.
    const bool cvLimited = m_commandA > 0 && amps < m_commandA - 1e-9;
    const quint64 tick = quint64(std::max(0.0, m_t));
    m_current = round(amps + m_offsetA +
                          kCurrentNoiseA * jitter(m_profile.seed, quint64(m_profile.index) * 64 + 50, tick),
                      2);

    // The charger leaves absorption when the current has tailed off; the BMS takes that as full.
    if (!m_float && cvLimited && amps < kTailCRate * c) {
        m_tailS += 1.0;
        if (m_tailS >= kTailHoldS) {
            m_float = true;
            m_tailS = 0;
            m_counterAh = c;
            ++m_resyncs;
        }
    } else if (!cvLimited) {
        m_tailS = 0;
    }
    if (m_float && soc < 92.0)
        m_float = false;
    // At the bottom the BMS re-syncs its counter to 0 % once a cell reaches the empty voltage.
    if (amps < 0 && m_counterAh > 0) {
        for (int k = 0; k < cellCount; ++k) {
            if (emf[k] + amps * cellR0(k) <= kEmptyCellV) {
                m_counterAh = 0;
                break;
            }
        }
    }

    // The balancer: only near the top. Sensing adds at most a few millivolts to a cell, so a pack
    // whose highest cell is well below the start voltage cannot be balancing.
    double highest = 0;
    for (int k = 0; k < cellCount; ++k)
        highest = std::max(highest, emf[k] + amps * cellResistance(k, amps));
    if (highest < kBalanceStart - 0.005) {
        m_balancing = false;
        return;
    }
    const Sensed s = sense();
    m_balancing = s.balancing;
    m_balanceFrom = s.maxCell;
    m_balanceTo = s.minCell;
    m_balanceA = s.balancingA;
}

void PackModel::step(double dt) {
    const double c = m_profile.capacityAh;
    const double i = m_trueA;
    for (int k = 0; k < cellCount; ++k)
        m_q[k] = std::clamp(m_q[k] + (i - m_selfA[k]) * dt / 3600.0, 0.0, m_capAh[k]);
    if (m_balancing && m_balanceFrom != m_balanceTo) {
        const double moved = std::min(m_balanceA * dt / 3600.0, m_q[m_balanceFrom]);
        m_q[m_balanceFrom] -= moved;
        m_q[m_balanceTo] = std::min(m_capAh[m_balanceTo], m_q[m_balanceTo] + moved);
    }
    const double counted = m_current * dt / 3600.0;
    m_counterAh = std::clamp(m_counterAh + counted, 0.0, c);
    if (counted > 0)
        m_chargedAh += counted;
    else
        m_dischargedAh -= counted;

    // Heat: I²R in the cells (ohmic and both RC resistors), the MOSFETs, the BMS board.
    const double f = m_tempFactor;
    const double r0 = f * kR0 / c, r1 = f * kR1 / c, r2 = f * kR2 / c;
    const double cellsW = cellCount * (i * i * r0 + m_v1 * m_v1 / r1 + m_v2 * m_v2 / r2);
    const double mosfetW = i * i * kMosfetOhm;
    const double ambient = m_world.ambientC(m_t);
    m_packC = follow(m_packC, ambient + (cellsW + 0.3 * mosfetW + kBoardW) / m_heatLoss, dt,
                     m_heatCapacity / m_heatLoss);
    m_mosfetC = follow(m_mosfetC, m_packC + 1.5 + mosfetW * kMosfetKPerW, dt, kMosfetTau);

    m_v1 = follow(m_v1, i * r1, dt, kTau1);
    m_v2 = follow(m_v2, i * r2, dt, kTau2);
    if (std::abs(i) > 1e-9) {
        const double target = i > 0 ? 1.0 : -1.0;
        const double moved = std::abs(i) * dt / 3600.0 / (kHysteresisAh * c);
        m_hysteresis = target + (m_hysteresis - target) * std::exp(-moved);
    }
}

void PackModel::advance(double seconds) {
    while (seconds > 1e-12) {
        const double dt = std::min(seconds, m_nextChange - m_t);
        step(dt);
        m_t += dt;
        seconds -= dt;
        if (m_t >= m_nextChange - 1e-9) {
            m_t = m_nextChange;
            m_nextChange += 1.0;
            nextSecond();
        }
    }
}

Json PackModel::readings(bool withEmptySlots) const {
    const double soc = socPercent();
    const double c = m_profile.capacityAh;
    const double i = m_current;
    const Sensed s = sense();
    const double power = round(s.total * i, 2);
    double sum = 0;
    for (double v : s.cells)
        sum += v;
    const double sensor1 = m_packC + 0.4, sensor2 = m_packC - 0.3; // mid-stack and the cooler end

    int errors = 0;
    if (m_mosfetC >= 100.0)
        errors |= 0x0001; // power tube overtemperature
    if (i > 0 && std::max(sensor1, sensor2) >= 70.0)
        errors |= 0x0002; // charge overtemperature
    if (s.cells[s.maxCell] >= kOverVoltage)
        errors |= 0x0004; // cell overvoltage
    if (s.cells[s.minCell] <= kUnderVoltage)
        errors |= 0x0008; // cell undervoltage

    Json r = Json::object();
    r["state_of_charge"] = int(std::lround(soc));
    r["total_voltage"] = s.total;
    r["current"] = i;
    r["power"] = power;
    r["charging_power"] = power > 0 ? power : 0.0;
    r["discharging_power"] = power < 0 ? -power : 0.0;
    r["capacity_remaining"] = round(m_counterAh, 3);
    r["total_battery_capacity_setting"] = int(std::lround(c));
    // Both count charge into the pack: full cycles, and the amp-hours behind them.
    r["charging_cycles"] = m_profile.startCycles + int(m_chargedAh / c);
    r["total_charging_cycle_capacity"] = int(std::lround(m_profile.startCycles * c + m_chargedAh));
    r["total_runtime"] = m_profile.startRuntimeS + qint64(m_t);
    r["cell_count"] = cellCount;
    for (int k = 0; k < cellCount; ++k)
        r["cell_voltage_" + std::to_string(k + 1)] = s.cells[k];
    if (withEmptySlots) {
        for (int k = cellCount; k < reportedCellSlots; ++k)
            r["cell_voltage_" + std::to_string(k + 1)] = 0.0;
    }
    r["min_cell_voltage"] = s.cells[s.minCell];
    r["max_cell_voltage"] = s.cells[s.maxCell];
    r["min_voltage_cell"] = s.minCell + 1;
    r["max_voltage_cell"] = s.maxCell + 1;
    r["delta_cell_voltage"] = s.delta;
    r["average_cell_voltage"] = round(sum / cellCount, 3);
    r["balancing"] = s.balancing ? 1 : 0;
    r["balancing_current"] = s.balancingA;
    r["temperature_sensor_1"] = round(sensor1, 1);
    r["temperature_sensor_2"] = round(sensor2, 1);
    r["power_tube_temperature"] = round(m_mosfetC, 1);
    r["errors_bitmask"] = errors;
    return r;
}

Json PackModel::parameters() const {
    const double c = m_profile.capacityAh;
    Json p = Json::object();
    p["cell_count"] = cellCount;
    p["total_battery_capacity_setting"] = int(std::lround(c));
    p["balance_trigger_voltage"] = kBalanceTrigger;
    p["total_battery_capacity"] = int(std::lround(c));
    p["balance_starting_voltage"] = kBalanceStart;
    p["cell_voltage_overvoltage_protection"] = kOverVoltage;
    p["cell_voltage_overvoltage_recovery"] = 3.55;
    p["cell_voltage_undervoltage_protection"] = kUnderVoltage;
    p["cell_voltage_undervoltage_recovery"] = 2.9;
    p["voltage_calibration"] = 53.2;
    p["current_calibration"] = 1.0;
    p["power_off_voltage"] = 2.6;
    p["max_balance_current"] = kMaxBalanceCurrent;
    p["max_charge_current"] = round(kMaxCRate * c, 1);
    p["max_discharge_current"] = round(kMaxCRate * c, 1);
    p["charge_overcurrent_protection_delay"] = 30;
    p["charge_overcurrent_protection_recovery_time"] = 60;
    p["discharge_overcurrent_protection_delay"] = 300;
    p["discharge_overcurrent_protection_recovery_time"] = 60;
    p["short_circuit_protection_delay"] = 1500;
    p["short_circuit_protection_recovery_time"] = 5;
    p["charge_overtemperature_protection"] = 70.0;
    p["charge_overtemperature_protection_recovery"] = 60.0;
    p["discharge_overtemperature_protection"] = 70.0;
    p["discharge_overtemperature_protection_recovery"] = 60.0;
    p["charge_undertemperature_protection"] = 0.0;
    p["charge_undertemperature_protection_recovery"] = 5.0;
    p["power_tube_overtemperature_protection"] = 100.0;
    p["power_tube_overtemperature_protection_recovery"] = 80.0;
    for (int k = 0; k < cellCount; ++k)
        p["cell_resistance_" + std::to_string(k + 1)] = round(m_wireOhm[k], 3);
    return p;
}

} // namespace ostreva::sim

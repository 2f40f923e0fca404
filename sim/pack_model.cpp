#include "pack_model.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace ostreva::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Protection and balancing settings shared by every simulated BMS.
constexpr double kOverVoltage = 3.65;
constexpr double kUnderVoltage = 2.70;
constexpr double kBalanceStart = 3.40;
constexpr double kBalanceTrigger = 0.005;
constexpr double kMaxBalanceCurrent = 2.0;

double round(double value, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(value * f) / f;
}

quint64 splitmix(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A repeatable value in [-1, 1] for the given inputs.
double jitter(quint64 seed, quint64 a, quint64 b) {
    const quint64 h = splitmix(seed ^ splitmix(a * 0x100000001B3ull ^ splitmix(b)));
    return double(h >> 11) / double(1ull << 53) * 2.0 - 1.0;
}

} // namespace

PackModel::PackModel(PackProfile profile, double dayLengthS) : m_profile(std::move(profile)), m_dayLengthS(dayLengthS) {
    std::mt19937_64 rng(splitmix(m_profile.seed * 1315423911ull + quint64(m_profile.index) + 1));
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < cellCount; ++i) {
        m_offset[i] = 0.003 * unit(rng);
        m_spreadSign[i] = unit(rng);
        m_resistance[i] = 0.021 + 0.004 * unit(rng);
    }
    for (double& w : m_wobble)
        w = kPi * (1.0 + unit(rng));
    m_chargeAh = std::clamp(m_profile.startSoc, 0.0, 100.0) / 100.0 * m_profile.capacityAh;
    m_temp1 = m_profile.ambientC + 1.0;
    m_temp2 = m_profile.ambientC + 0.6;
    m_tube = m_profile.ambientC + 3.0;
    m_current = heldCurrent();
    m_nextChange = 1.0;
}

double PackModel::profileCurrent(double t) const {
    const double c = m_profile.capacityAh;
    double phase = std::fmod(m_profile.startPhase + t / m_dayLengthS, 1.0);
    if (phase < 0)
        phase += 1.0;
    if (phase >= 0.08 && phase < 0.45) {
        // Sun: a half sine over the charging window, dimmed by passing clouds.
        const double sun = std::sin(kPi * (phase - 0.08) / 0.37);
        const double cloud = 1.0 - 0.35 * std::max(0.0, std::sin(2 * kPi * t / 1900.0 + m_wobble[0]) *
                                                            std::sin(2 * kPi * t / 700.0 + m_wobble[1]));
        return 0.3 * c * sun * cloud;
    }
    if (phase >= 0.55 && phase < 0.95) {
        // Evening and night: a household load that wanders.
        const double load = 0.75 + 0.15 * std::sin(2 * kPi * t / 2400.0 + m_wobble[2]) +
                            0.08 * std::sin(2 * kPi * t / 613.0 + m_wobble[3]);
        return -0.2 * c * load;
    }
    return 0.0; // idle spells: dawn, afternoon, before dawn
}

double PackModel::heldCurrent() const {
    const double c = m_profile.capacityAh;
    const double soc = socPercent();
    double i = profileCurrent(m_t);
    if (i > 0 && soc > 97.0)
        i *= std::max(0.02, (100.0 - soc) / 3.0); // constant-voltage taper at the top
    if (i < 0 && soc < 8.0)
        i *= std::max(0.0, (soc - 3.0) / 5.0); // the inverter backs off near empty
    // Never more charge than fits, nor less than none, within the one second the current holds.
    i = std::clamp(i, -m_chargeAh * 3600.0, (c - m_chargeAh) * 3600.0);
    return round(i, 2);
}

void PackModel::advance(double seconds) {
    while (seconds > 1e-12) {
        const double step = std::min(seconds, m_nextChange - m_t);
        const double ah = m_current * step / 3600.0;
        m_chargeAh = std::clamp(m_chargeAh + ah, 0.0, m_profile.capacityAh);
        if (ah < 0)
            m_dischargedAh -= ah;
        // Temperatures follow the current with a lag.
        const double load = std::abs(m_current) / (0.3 * m_profile.capacityAh);
        const double heat = load * load;
        const auto follow = [step](double& t, double target, double tau) {
            t += (target - t) * (1.0 - std::exp(-step / tau));
        };
        follow(m_temp1, m_profile.ambientC + 1.0 + 9.0 * heat, 900.0);
        follow(m_temp2, m_profile.ambientC + 0.6 + 7.0 * heat, 1200.0);
        follow(m_tube, m_profile.ambientC + 3.0 + 18.0 * heat, 300.0);
        m_t += step;
        seconds -= step;
        if (m_t >= m_nextChange - 1e-9) {
            m_t = m_nextChange;
            m_nextChange += 1.0;
            m_current = heldCurrent();
        }
    }
}

double PackModel::ocv(double soc) const {
    // Open-circuit voltage of one LiFePO4 cell against state of charge: steep at both ends, flat between.
    static constexpr std::array<std::pair<double, double>, 13> curve{{{0, 2.60},
                                                                      {5, 3.00},
                                                                      {10, 3.15},
                                                                      {20, 3.22},
                                                                      {30, 3.25},
                                                                      {40, 3.27},
                                                                      {50, 3.285},
                                                                      {60, 3.295},
                                                                      {70, 3.305},
                                                                      {80, 3.325},
                                                                      {90, 3.345},
                                                                      {95, 3.38},
                                                                      {100, 3.45}}};
    soc = std::clamp(soc, 0.0, 100.0);
    for (size_t k = 1; k < curve.size(); ++k) {
        if (soc <= curve[k].first) {
            const auto [s0, v0] = curve[k - 1];
            const auto [s1, v1] = curve[k];
            return v0 + (v1 - v0) * (soc - s0) / (s1 - s0);
        }
    }
    return curve.back().second;
}

Json PackModel::readings(bool withEmptySlots) const {
    const double soc = socPercent();
    const double c = m_profile.capacityAh;
    const double i = m_current;
    // Internal resistance per cell, smaller for bigger cells.
    const double rCell = 0.16 / c;
    // The spread widens near the ends of the curve, where cells of slightly different capacity part.
    const double top = std::max(0.0, (soc - 92.0) / 8.0);
    const double bottom = std::max(0.0, (12.0 - soc) / 12.0);
    const double endSpread = 0.035 * top * top + 0.07 * bottom * bottom;
    const quint64 tick = quint64(std::max(0.0, m_t));

    std::array<double, cellCount> cells{};
    for (int k = 0; k < cellCount; ++k) {
        const double v = ocv(soc) + i * rCell + m_offset[k] + endSpread * m_spreadSign[k] +
                         0.001 * jitter(m_profile.seed, quint64(m_profile.index) * 64 + k, tick);
        cells[k] = round(std::clamp(v, 2.5, 3.65), 3);
    }
    int minCell = 0, maxCell = 0;
    double sum = 0;
    for (int k = 0; k < cellCount; ++k) {
        sum += cells[k];
        if (cells[k] < cells[minCell])
            minCell = k;
        if (cells[k] > cells[maxCell])
            maxCell = k;
    }
    const double total = round(sum, 3);
    const double delta = round(cells[maxCell] - cells[minCell], 3);
    const double power = round(total * i, 2);
    const bool balancing = i >= -0.5 && cells[maxCell] >= kBalanceStart && delta >= kBalanceTrigger;
    const double balancingCurrent = balancing ? round(std::min(kMaxBalanceCurrent, delta * 25.0), 3) : 0.0;

    int errors = 0;
    if (m_tube >= 100.0)
        errors |= 0x0001; // power tube overtemperature
    if (i > 0 && std::max(m_temp1, m_temp2) >= 70.0)
        errors |= 0x0002; // charge overtemperature
    if (cells[maxCell] >= kOverVoltage)
        errors |= 0x0004; // cell overvoltage
    if (cells[minCell] <= kUnderVoltage)
        errors |= 0x0008; // cell undervoltage

    Json r = Json::object();
    r["state_of_charge"] = int(std::lround(soc));
    r["total_voltage"] = total;
    r["current"] = i;
    r["power"] = power;
    r["charging_power"] = power > 0 ? power : 0.0;
    r["discharging_power"] = power < 0 ? -power : 0.0;
    r["capacity_remaining"] = round(m_chargeAh, 3);
    r["total_battery_capacity_setting"] = int(std::lround(c));
    r["charging_cycles"] = m_profile.startCycles + int(m_dischargedAh / c);
    r["total_charging_cycle_capacity"] = int(std::lround(m_profile.startCycles * c + m_dischargedAh));
    r["total_runtime"] = m_profile.startRuntimeS + qint64(m_t);
    r["cell_count"] = cellCount;
    for (int k = 0; k < cellCount; ++k)
        r["cell_voltage_" + std::to_string(k + 1)] = cells[k];
    if (withEmptySlots) {
        for (int k = cellCount; k < reportedCellSlots; ++k)
            r["cell_voltage_" + std::to_string(k + 1)] = 0.0;
    }
    r["min_cell_voltage"] = cells[minCell];
    r["max_cell_voltage"] = cells[maxCell];
    r["min_voltage_cell"] = minCell + 1;
    r["max_voltage_cell"] = maxCell + 1;
    r["delta_cell_voltage"] = delta;
    r["average_cell_voltage"] = round(sum / cellCount, 3);
    r["balancing"] = balancing ? 1 : 0;
    r["balancing_current"] = balancingCurrent;
    r["temperature_sensor_1"] = round(m_temp1, 1);
    r["temperature_sensor_2"] = round(m_temp2, 1);
    r["power_tube_temperature"] = round(m_tube, 1);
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
    p["max_charge_current"] = round(0.5 * c, 1);
    p["max_discharge_current"] = round(0.5 * c, 1);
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
        p["cell_resistance_" + std::to_string(k + 1)] = round(m_resistance[k], 3);
    return p;
}

} // namespace ostreva::sim

#pragma once

#include "core/history_row.h"

#include <QByteArray>
#include <QDate>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace ostreva::insights {

// What one battery's stored readings say about its health. Every figure is worked out from the
// rows alone (one battery, time order); a quantity the battery did not report is left out, never
// counted as 0. Two readings further apart than `maxStepMs` are not bridged: nothing is known
// about the time between them.
inline constexpr qint64 maxStepMs = 5 * 60'000;

// Energy of one local calendar day, in kWh; positive power is charging.
struct DayEnergy {
    QDate day;
    double chargedKWh = 0;
    double dischargedKWh = 0;
};

// Power integrated over time (trapezoid, a step that crosses zero is split where it crosses, a
// step that crosses midnight is split at midnight in `zone`). Only days with at least one step
// that holds power on both ends are listed, in date order.
std::vector<DayEnergy> dailyEnergy(const std::vector<history::HistoryRow>& rows, const QTimeZone& zone);

struct EnergyTotals {
    double chargedKWh = 0;
    double dischargedKWh = 0;
    // Energy out / energy in, only when the state of charge at the two ends of the rows differs
    // by under 5 points (otherwise the stored charge changed and the ratio says nothing).
    std::optional<double> efficiency;
};
EnergyTotals energyTotals(const std::vector<history::HistoryRow>& rows, const std::vector<DayEnergy>& days);

// Discharged Ah (current integrated, discharge only) over the rows.
double dischargedAh(const std::vector<history::HistoryRow>& rows);
// Equivalent full cycles: discharged Ah over the set capacity; empty without a capacity.
std::optional<double> equivalentCycles(double dischargedAh, std::optional<double> capacityAh);

// The largest cell delta of a day among readings with state of charge >= 98 %.
struct TopBalance {
    QDate day;
    double deltaMv = 0;
};
std::vector<TopBalance> topBalance(const std::vector<history::HistoryRow>& rows, const QTimeZone& zone);
struct BalanceTrend {
    double mvPer30Days = 0; // least-squares slope over the last 30 days of the list
    bool growing = false;   // grew by more than 20 mV over 30 days
};
// Empty with fewer than three days at the top within the last 30 days of the list, or when
// those days span under a week.
std::optional<BalanceTrend> balanceTrend(const std::vector<TopBalance>& days);

// The rules one reading is held to, for the screen's summaries and for a watch that follows
// every reading as it comes.
// The cell delta of a reading at the top of charge (state of charge 98 % or more), in mV.
std::optional<double> topDeltaMv(const history::HistoryRow& r);
// The lowest of the reading's temperature sensors, when any reported.
std::optional<double> lowestTemperature(const history::HistoryRow& r);
// Whether the pack charged above 0.02 C with a temperature sensor below 0 °C in this reading.
bool isColdCharge(const history::HistoryRow& r, double capacityAh);

// A span in which the pack charged above 0.02 C with a temperature sensor below 0 °C.
struct ColdCharge {
    qint64 startMs = 0;
    qint64 endMs = 0;
    double lowestC = 0;
};
struct TemperatureExposure {
    // Hours with a battery sensor (not the power tube) above 45 °C; empty when neither battery
    // sensor was ever reported.
    std::optional<double> hoursAbove45;
    // Empty without a set capacity (the charge rate is unknown).
    std::optional<std::vector<ColdCharge>> coldCharges;
};
TemperatureExposure temperatureExposure(const std::vector<history::HistoryRow>& rows,
                                        std::optional<double> capacityAh);

// One discharge from a full pack (state of charge re-synced to 100 %, or the highest cell at
// 3.45 V or more with under 0.05 C flowing) to the low knee (lowest cell at 3.00 V or less while
// discharging under 0.2 C), with no more than 2 % of the set capacity charged in between and no
// unbridged gap.
struct CapacityMeasurement {
    qint64 fullMs = 0;
    qint64 kneeMs = 0;
    double ah = 0;
    double percentOfSet = 0;
};
// Empty without a set capacity.
std::optional<std::vector<CapacityMeasurement>> usableCapacity(const std::vector<history::HistoryRow>& rows,
                                                               std::optional<double> capacityAh);

// Which cell sags first. A low reading is one at 20 % or less while discharging, a high reading
// one at 95 % or more while charging; each counts only when it tells which cell is the lowest
// (or highest): the number the battery reported, else the single smallest (largest) deviation.
struct CellStanding {
    int cell = 0;         // 1-based
    int lowestCount = 0;  // low readings in which it was the lowest
    int highestCount = 0; // high readings in which it was the highest
    // Its mean difference from the cells' mean over the low readings that report it, mV;
    // empty when none does.
    std::optional<double> meanLowDeviationMv;
};
inline constexpr int minLowReadings = 30;
// Every pack has a cell of the least capacity, lowest at low charge most of the time even when
// it is sound, and the deeper a discharge goes into the knee the further the cells spread. A
// weak cell sags clearly below the others: its mean deviation at low charge is at least this far
// under that of every other cell, and at least twice as far under the average as any other's.
inline constexpr double minStandOutMv = 15.0;
// A cell number above this is no cell of a pack (a garbled reading): it names none.
inline constexpr int maxCells = 64;
struct WeakCell {
    bool hasCellData = false; // some row names a cell or holds a cell's deviation
    int lowReadings = 0;
    int highReadings = 0;
    std::vector<CellStanding> cells; // cell 1 first, as many as the rows know
    // The cell lowest in at least half of at least `minLowReadings` low readings, unless
    // another is lowest just as often, or the cells' deviations show that it does not stand
    // out (see `minStandOutMv`).
    std::optional<int> weakest;
    // The weakest cell's deviation at low charge, least-squares slope in mV per week, when its
    // low readings span three weeks or more.
    std::optional<double> trendMvPerWeek;
};
WeakCell weakCell(const std::vector<history::HistoryRow>& rows);

// The daily table as CSV: a header, then one line per day that holds energy or a delta at the
// top, in date order ("2026-05-22,1.000,0.800,47"); a figure the day does not hold is empty.
QByteArray dailyCsv(const std::vector<DayEnergy>& energy, const std::vector<TopBalance>& top);

} // namespace ostreva::insights

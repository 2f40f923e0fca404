#include "lifepo4_curve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ostreva::sim {

namespace {

double logistic(double x) {
    return 1.0 / (1.0 + std::exp(-x));
}

constexpr int kTableSteps = 4000;

struct Table {
    std::array<double, kTableSteps + 1> v{};
    Table() {
        for (int k = 0; k <= kTableSteps; ++k)
            v[size_t(k)] = LifePo4Curve::ocvExact(double(k) / kTableSteps);
    }
};

} // namespace

double LifePo4Curve::ocvExact(double s) {
    s = std::clamp(s, 0.0, 1.0);
    // The plateau itself rises only 6 mV from 30 % to 90 %; the stage steps add 11 and 14 mV.
    const double plateau = 3.2835 + 0.006 * (s - 0.3) / 0.6;
    const double steps = 0.011 * logistic((s - 0.38) / 0.022) + 0.014 * logistic((s - 0.64) / 0.018);
    // The knee at the bottom: steep below 5 %, still bending at 20 %.
    const double empty = 0.70 * std::exp(-s / 0.032) + 0.055 * std::exp(-s / 0.11);
    // The rise at the top: a rested full cell sits near 3.40 V.
    const double full = 0.066 * std::exp(-(1.0 - s) / 0.018) + 0.012 * std::exp(-(1.0 - s) / 0.07);
    return plateau + steps - empty + full;
}

double LifePo4Curve::ocv(double s) {
    static const Table table;
    const double x = std::clamp(s, 0.0, 1.0) * kTableSteps;
    const int k = std::min(int(x), kTableSteps - 1);
    const double f = x - k;
    return table.v[size_t(k)] + (table.v[size_t(k) + 1] - table.v[size_t(k)]) * f;
}

} // namespace ostreva::sim

#pragma once

#include <QtGlobal>

namespace ostreva::sim {

// Stateless, repeatable draws: the same inputs give the same value on every run and platform, so a
// seeded simulation does not depend on the order in which its parts ask.
inline quint64 splitmix(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A value in [-1, 1] for the given inputs.
inline double jitter(quint64 seed, quint64 a, quint64 b) {
    const quint64 h = splitmix(seed ^ splitmix(a * 0x100000001B3ull ^ splitmix(b)));
    return double(h >> 11) / double(1ull << 53) * 2.0 - 1.0;
}

// A value in [lo, hi] for the given inputs.
inline double draw(quint64 seed, quint64 a, quint64 b, double lo, double hi) {
    return lo + (hi - lo) * 0.5 * (jitter(seed, a, b) + 1.0);
}

} // namespace ostreva::sim

#pragma once

namespace ostreva::sim {

// The open-circuit voltage of one LiFePO4 cell against its state of charge: a steep knee below
// 10 %, the long plateau with its two small steps (near 38 % and 64 %, where the graphite electrode
// changes stage), and a sharp rise in the last few percent.
class LifePo4Curve {
public:
    // Rested voltage (V) at a state of charge given as a fraction, clamped to 0..1.
    static double ocv(double socFraction);
    // The same curve, computed rather than looked up (the table is built from it).
    static double ocvExact(double socFraction);
    // Half the gap between the rested voltage after charging and after discharging (V).
    static constexpr double hysteresisV = 0.006;
};

} // namespace ostreva::sim

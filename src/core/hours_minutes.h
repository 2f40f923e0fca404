#pragma once

namespace ostreva {

// A number of hours as whole hours (toward minus infinity) and the whole minutes of the rest,
// as both estimators write it ("9H 57M").
struct HoursMinutes {
    double hours = 0;
    double minutes = 0;
};

// The minutes get a small allowance: 9.95 h is 9 h and 57 min, although the binary fraction
// nearest 9.95 lies a hair below it and would give 56.999… minutes.
HoursMinutes splitHours(double hours);

} // namespace ostreva

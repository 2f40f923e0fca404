/*
 * Splits a decimal number of hours by flooring twice, first for hours, then for minutes.
 */
#include "core/hours_minutes.h"

#include <algorithm>
#include <cmath>

namespace ostreva {

HoursMinutes splitHours(double hours) {
    const double whole = std::floor(hours);
    // The cap stops the allowance from turning a fraction just below 1 into 60 minutes.
    const double minutes = std::min(59.0, std::floor((hours - whole) * 60.0 + 1e-9));
    return {whole, minutes};
}

} // namespace ostreva

/*
 * Subtracts two day counts and tests the absolute difference against one millisecond, 1/86400000
 * of a day.
 */
#include "foundation/core/time_compare.h"

#include <cmath>

namespace orvik {

bool DateTimesEqual(TDateTime a, TDateTime b) { return std::fabs(a - b) < 1.0 / 86400000.0; }

}  // namespace orvik

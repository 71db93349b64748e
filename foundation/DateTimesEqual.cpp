/*
 * Treats two times as equal when less than a millisecond apart.
 */
#include "foundation/DateTimesEqual.h"

#include <cmath>

namespace orvik {

bool DateTimesEqual(TDateTime a, TDateTime b) { return std::fabs(a - b) < 1.0 / 86400000.0; }

}  // namespace orvik

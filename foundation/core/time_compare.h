// Comparison of time stamps (file times, fill times) to one millisecond.
#pragma once

namespace orvik {

using TDateTime = double;  // days since 1899-12-30

// True when A and B differ by less than one millisecond.
bool DateTimesEqual(TDateTime a, TDateTime b);

}  // namespace orvik

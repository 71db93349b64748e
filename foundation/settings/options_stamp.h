// The options time stamp: a number that changes whenever the options are applied, so that parts
// which keep values read from the settings can tell when to read them again.
#pragma once

#include <cstdint>

namespace orvik {

// The current stamp; 0 until options were applied for the first time.
uint64_t OptionsTimeStamp();
// A new stamp (the options dialog calls it when it applies the options); returns it.
uint64_t TouchOptionsTimeStamp();

}  // namespace orvik

// The program's assertions. They are compiled into every build and check only once switched on: the
// test programs switch them on at start, the program itself leaves them off, so a release build pays
// one relaxed load per check and never stops on one.
#pragma once

#include <atomic>

namespace orvik {

extern std::atomic<bool> AssertionsOn;

// Writes the failed condition and where it failed to standard error and aborts the process.
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);

}  // namespace orvik

#define ORVIK_ASSERT(condition)                                                                   \
    ((!::orvik::AssertionsOn.load(std::memory_order_relaxed) || (condition))                       \
         ? void(0)                                                                                 \
         : ::orvik::AssertionFailed(#condition, __FILE__, __LINE__))

/*
 * Backs ORVIK_ASSERT with its switch, initially off, and a failure exit that flushes stderr before
 * aborting.
 */
#include "foundation/core/assertions.h"

#include <cstdio>
#include <cstdlib>

namespace orvik {

std::atomic<bool> AssertionsOn{false};

void AssertionFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace orvik

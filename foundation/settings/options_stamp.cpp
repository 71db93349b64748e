// The options time stamp: an atomic counter, read and changed from any thread.
#include "foundation/settings/options_stamp.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<uint64_t> GOptionsTimeStamp{0};
}  // namespace

uint64_t OptionsTimeStamp() { return GOptionsTimeStamp.load(); }

uint64_t TouchOptionsTimeStamp() { return GOptionsTimeStamp.fetch_add(1) + 1; }

}  // namespace orvik

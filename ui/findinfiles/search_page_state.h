// What a search results page shares with the search that fills it: the stop flag the page sets
// and the search reads on its own thread without asking the main thread.
#pragma once

#include <atomic>

namespace orvik {

struct TSearchPageState {
    std::atomic<bool> StopRequested{false};
};

}  // namespace orvik

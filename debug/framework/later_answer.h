#pragma once
// The answer of a request that a back-end gives later, kept by value: the request itself may be
// gone by then (the window asked again or closed its node).
#include <functional>

#include "debug/model/debug_types.h"

namespace orvik {

struct TLaterAnswer {
    void* Tag = nullptr;
    std::function<void(void*, const TDebugPropertyInfoArray&)> Callback;
    void Give(const TDebugPropertyInfoArray& answer) const {
        if (Callback) Callback(Tag, answer);
    }
};

// Marks the request as answered later and keeps what its answer needs.
inline TLaterAnswer TakeLaterAnswer(TDebugAsyncRequest* request) {
    request->Pending = true;
    return TLaterAnswer{request->Tag, request->Callback};
}

}  // namespace orvik

// The shared JSON state object.
#include "foundation/settings/shared_state.h"

#include <mutex>

namespace orvik {

namespace {

std::mutex GStateLock;
IPtr<IJsonObject>& StateRef() {
    static IPtr<IJsonObject> state;
    return state;
}

}  // namespace

IPtr<IJsonObject> SharedStateObject() {
    std::lock_guard lock(GStateLock);
    IPtr<IJsonObject>& state = StateRef();
    // Creating the object under the lock means that two threads which both call first get the same
    // object instead of each filling one of their own.
    if (!state) state = NewJsonObject();
    return state;
}

void SetSharedStateObject(const IPtr<IJsonObject>& obj) {
    std::lock_guard lock(GStateLock);
    StateRef() = obj;
}

}  // namespace orvik

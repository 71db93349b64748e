#include "foundation/core/shared_lock.h"

#include <mutex>

namespace orvik {

namespace {
// Never destroyed: threads and static destructors may still use it while the program ends.
std::recursive_mutex& SharedMutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
}  // namespace

void LockSharedVars() { SharedMutex().lock(); }
void UnlockSharedVars() { SharedMutex().unlock(); }

void LockedGetStr(const std::string& source, std::string& dest) {
    TSharedVarsLock lock;
    dest = source;
}

void LockedSetStr(std::string& dest, const std::string& value) {
    TSharedVarsLock lock;
    dest = value;
}

bool LockedIsEmptyStr(const std::string& s) {
    TSharedVarsLock lock;
    return s.empty();
}

}  // namespace orvik

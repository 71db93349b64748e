// The one program-wide lock for module variables that several threads create, read and clear
// (lazily made registries, caches, lists of live objects), and locked accessors for such variables.
// It is re-entrant, it comes before any list's own lock, and it is never held while waiting for
// another thread or for the user.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "foundation/core/base.h"

namespace orvik {

void LockSharedVars();
void UnlockSharedVars();

// Holds the shared-variable lock for a scope.
class TSharedVarsLock {
public:
    TSharedVarsLock() { LockSharedVars(); }
    ~TSharedVarsLock() { UnlockSharedVars(); }
    TSharedVarsLock(const TSharedVarsLock&) = delete;
    TSharedVarsLock& operator=(const TSharedVarsLock&) = delete;
};

template <class T>
bool LockedIsNil(T* const& p) {
    TSharedVarsLock lock;
    return p == nullptr;
}
template <class T>
bool LockedIsNil(const IPtr<T>& p) {
    TSharedVarsLock lock;
    return !p;
}
template <class T>
bool LockedIsNil(const std::unique_ptr<T>& p) {
    TSharedVarsLock lock;
    return !p;
}

// Takes the object out of the variable under the lock and frees it after the lock is left.
template <class T>
void LockedFreeAndNil(std::unique_ptr<T>& obj) {
    std::unique_ptr<T> taken;
    {
        TSharedVarsLock lock;
        taken = std::move(obj);
    }
}

template <class T>
void LockedClearPointer(T*& p) {
    TSharedVarsLock lock;
    p = nullptr;
}

// Dest := Source; the old value of Dest is released after the lock is left.
template <class T>
void LockedCopyIntf(const IPtr<T>& source, IPtr<T>& dest) {
    IPtr<T> old;
    {
        TSharedVarsLock lock;
        old = std::exchange(dest, source);
    }
}
template <class T>
void LockedAssignIntf(IPtr<T>& dest, const IPtr<T>& source) {
    LockedCopyIntf(source, dest);
}

void LockedGetStr(const std::string& source, std::string& dest);
void LockedSetStr(std::string& dest, const std::string& value);
bool LockedIsEmptyStr(const std::string& s);

template <class T>
T* LockedGetPointer(T* const& p) {
    TSharedVarsLock lock;
    return p;
}
template <class T>
void LockedSetPointer(T*& p, T* value) {
    TSharedVarsLock lock;
    p = value;
}

}  // namespace orvik

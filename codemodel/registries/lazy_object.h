// A process-wide object made on first use, once also when several threads ask at once, and freed
// by the code model's shutdown (a later request makes a new one).
#pragma once

#include <atomic>
#include <mutex>

namespace orvik {

template <class T>
class TLazyObject {
public:
    constexpr TLazyObject() = default;

    T* Get() {
        T* p = FObject.load(std::memory_order_acquire);
        if (p) return p;
        std::lock_guard lock(FLock);
        p = FObject.load(std::memory_order_relaxed);
        if (!p) {
            p = new T();
            FObject.store(p, std::memory_order_release);
        }
        return p;
    }
    bool Exists() const { return FObject.load(std::memory_order_acquire) != nullptr; }
    void Free() {
        std::lock_guard lock(FLock);
        delete FObject.exchange(nullptr);
    }

private:
    std::atomic<T*> FObject{nullptr};
    std::mutex FLock;
};

}  // namespace orvik

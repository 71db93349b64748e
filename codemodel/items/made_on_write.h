// A part of a record that most records never need: made the first time it is written, read as its
// unset value before. Once made it keeps its address while the record lives (a copy or a reset
// rewrites it in place), so a reader on another thread never has it freed under it; two writers
// making it at once keep one. Copies of a record never share it.
#pragma once

#include <atomic>
#include <utility>

namespace orvik {

template <class T>
class TMadeOnWrite {
public:
    TMadeOnWrite() noexcept = default;
    TMadeOnWrite(const TMadeOnWrite& other) {
        if (const T* value = other.F.load(std::memory_order_acquire))
            F.store(new T(*value), std::memory_order_release);
    }
    TMadeOnWrite(TMadeOnWrite&& other) noexcept : F(other.F.exchange(nullptr, std::memory_order_acq_rel)) {}
    TMadeOnWrite& operator=(const TMadeOnWrite& other) {
        if (this == &other) return *this;
        if (const T* value = other.F.load(std::memory_order_acquire)) Edit() = *value;
        else if (T* own = F.load(std::memory_order_acquire)) *own = T();
        return *this;
    }
    TMadeOnWrite& operator=(TMadeOnWrite&& other) noexcept {
        if (this == &other) return *this;
        T* value = other.F.load(std::memory_order_acquire);
        if (T* own = F.load(std::memory_order_acquire)) *own = value ? std::move(*value) : T();
        else if (value) F.store(other.F.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_release);
        return *this;
    }
    ~TMadeOnWrite() { delete F.load(std::memory_order_relaxed); }

    const T& Get() const noexcept {
        const T* value = F.load(std::memory_order_acquire);
        return value ? *value : Unset();
    }
    // Args make the part when it is not there yet (a part once made keeps what they gave it).
    template <class... A>
    T& Edit(A&&... args) {
        T* value = F.load(std::memory_order_acquire);
        if (value) return *value;
        T* made = new T(std::forward<A>(args)...);
        if (F.compare_exchange_strong(value, made, std::memory_order_acq_rel)) return *made;
        delete made;  // another thread made it first
        return *value;
    }
    bool Made() const noexcept { return F.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<T*> F{nullptr};
    static const T& Unset() noexcept {
        static const T unset;
        return unset;
    }
};

}  // namespace orvik

// A part of a record that most records never need: made the first time it is written, read as its
// unset value before. Once made it keeps its address while the record lives (a copy or a reset
// rewrites it in place), so a reader on another thread never has it freed under it; two writers
// making it at once keep one. Copies of a record never share it. The field is a 4-byte handle into
// the slot pool of T.
#pragma once

#include "codemodel/items/slot_pool.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace orvik {

template <class T>
class TMadeOnWrite {
public:
    TMadeOnWrite() noexcept = default;
    TMadeOnWrite(const TMadeOnWrite& other) {
        if (uint32_t value = other.F.load(std::memory_order_acquire))
            F.store(Pool().Make(Pool().At(value)), std::memory_order_release);
    }
    TMadeOnWrite(TMadeOnWrite&& other) noexcept : F(other.F.exchange(0, std::memory_order_acq_rel)) {}
    TMadeOnWrite& operator=(const TMadeOnWrite& other) {
        if (this == &other) return *this;
        if (uint32_t value = other.F.load(std::memory_order_acquire)) Edit() = Pool().At(value);
        else if (uint32_t own = F.load(std::memory_order_acquire)) Pool().At(own) = T();
        return *this;
    }
    TMadeOnWrite& operator=(TMadeOnWrite&& other) noexcept {
        if (this == &other) return *this;
        uint32_t value = other.F.load(std::memory_order_acquire);
        if (uint32_t own = F.load(std::memory_order_acquire)) Pool().At(own) = value ? std::move(Pool().At(value)) : T();
        else if (value) F.store(other.F.exchange(0, std::memory_order_acq_rel), std::memory_order_release);
        return *this;
    }
    ~TMadeOnWrite() {
        if (uint32_t value = F.load(std::memory_order_relaxed)) Pool().Free(value);
    }

    const T& Get() const noexcept {
        uint32_t value = F.load(std::memory_order_acquire);
        return value ? Pool().At(value) : Unset();
    }
    // Args make the part when it is not there yet (a part once made keeps what they gave it).
    template <class... A>
    T& Edit(A&&... args) {
        uint32_t value = F.load(std::memory_order_acquire);
        if (value) return Pool().At(value);
        uint32_t made = Pool().Make(std::forward<A>(args)...);
        if (F.compare_exchange_strong(value, made, std::memory_order_acq_rel)) return Pool().At(made);
        Pool().Free(made);  // another thread made it first
        return Pool().At(value);
    }
    bool Made() const noexcept { return F.load(std::memory_order_acquire) != 0; }

private:
    std::atomic<uint32_t> F{0};
    static TSlotPool<T>& Pool() noexcept { return SlotPoolOf<T>(); }
    static const T& Unset() noexcept {
        static const T unset;
        return unset;
    }
};

}  // namespace orvik

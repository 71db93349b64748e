// The program's common base: the exception type and reference-counted interfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvik {

// Every error the program raises derives from this; the message is the user-visible text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Root of the objects that lists hold in their object slots; a list that owns its objects deletes
// them through this virtual destructor.
class TObject {
public:
    virtual ~TObject() = default;
};

// Lists often keep a number (an item index, a sequence number) in an object slot instead of an
// object; these turn one into the other. Such slots must never be owned by the list.
inline TObject* IntToObj(std::intptr_t value) noexcept { return reinterpret_cast<TObject*>(value); }
inline std::intptr_t ObjToInt(const TObject* obj) noexcept { return reinterpret_cast<std::intptr_t>(obj); }

// Reference-counted interface base. AddRef/Release are atomic; Release returns the new count.
class IInterface {
public:
    virtual int AddRef() noexcept = 0;
    virtual int Release() noexcept = 0;

protected:
    virtual ~IInterface() = default;
};

// The usual implementation: the object deletes itself when the count reaches 0.
class TInterfacedObject : public virtual IInterface {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    int AddRef() noexcept override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int Release() noexcept override {
        int n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete this;
        return n;
    }
    int RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

protected:
    ~TInterfacedObject() override = default;
    std::atomic<int> FRefCount{0};
};

// Adds a release hook: when a release brings the count down to Threshold, Threshold is reset to 0
// (once, atomically) and ReleaseHook runs in the releasing thread. Objects that hold references to
// themselves through others (a script context cached in its own functions) use it to break the cycle.
class TInterfacedObjectEx : public TInterfacedObject {
public:
    std::atomic<int> Threshold{0};

    int Release() noexcept override {
        int n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) {
            delete this;
            return 0;
        }
        int expected = n;
        if (expected > 0 && Threshold.compare_exchange_strong(expected, 0)) ReleaseHook();
        return n;
    }

protected:
    virtual void ReleaseHook() noexcept {}
};

// Intrusive smart pointer for reference-counted interfaces.
template <class T>
class IPtr {
public:
    IPtr() noexcept = default;
    IPtr(std::nullptr_t) noexcept {}
    IPtr(T* p) noexcept : FPtr(p) { if (FPtr) FPtr->AddRef(); }
    IPtr(const IPtr& o) noexcept : FPtr(o.FPtr) { if (FPtr) FPtr->AddRef(); }
    IPtr(IPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    IPtr(const IPtr<U>& o) noexcept : FPtr(o.get()) { if (FPtr) FPtr->AddRef(); }
    ~IPtr() { if (FPtr) FPtr->Release(); }

    IPtr& operator=(const IPtr& o) noexcept { IPtr(o).swap(*this); return *this; }
    IPtr& operator=(IPtr&& o) noexcept { IPtr(std::move(o)).swap(*this); return *this; }
    IPtr& operator=(std::nullptr_t) noexcept { reset(); return *this; }

    void reset() noexcept { if (T* p = std::exchange(FPtr, nullptr)) p->Release(); }
    void swap(IPtr& o) noexcept { std::swap(FPtr, o.FPtr); }
    // Hands the reference over without releasing it.
    T* detach() noexcept { return std::exchange(FPtr, nullptr); }

    T* get() const noexcept { return FPtr; }
    T* operator->() const noexcept { return FPtr; }
    T& operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }
    friend bool operator==(const IPtr& a, const IPtr& b) noexcept { return a.FPtr == b.FPtr; }
    friend bool operator==(const IPtr& a, std::nullptr_t) noexcept { return a.FPtr == nullptr; }

private:
    T* FPtr = nullptr;
};

// Query for another interface of the same object ("Supports").
template <class To, class From>
IPtr<To> QueryIntf(const IPtr<From>& p) noexcept {
    return IPtr<To>(dynamic_cast<To*>(p.get()));
}

template <class T, class... Args>
IPtr<T> MakeIntf(Args&&... args) {
    return IPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace orvik

// Clean-up that runs when a scope is left, in place of catch blocks that clean up and rethrow.
#pragma once

#include <exception>
#include <utility>

namespace orvik {

// Runs its action when the scope is left, however it is left, unless dismissed.
template <class F>
class [[nodiscard]] TScopeGuard {
public:
    explicit TScopeGuard(F action) : FAction(std::move(action)) {}
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;
    ~TScopeGuard() noexcept(false) {
        if (FActive) FAction();
    }
    void Dismiss() noexcept { FActive = false; }

private:
    F FAction;
    bool FActive = true;
};

// Runs its action only when the scope is left by an exception: what a half-done step undoes.
template <class F>
class [[nodiscard]] TFailureGuard {
public:
    explicit TFailureGuard(F action) : FAction(std::move(action)), FUncaught(std::uncaught_exceptions()) {}
    TFailureGuard(const TFailureGuard&) = delete;
    TFailureGuard& operator=(const TFailureGuard&) = delete;
    ~TFailureGuard() {
        if (std::uncaught_exceptions() > FUncaught) FAction();
    }

private:
    F FAction;
    int FUncaught;
};

}  // namespace orvik

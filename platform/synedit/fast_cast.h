// dynamic_cast with a small memo per target type: the highlighters ask the same few questions of
// the same few classes for every line and token, and a dynamic_cast walks the class hierarchy
// comparing type names each time.
#pragma once

#include <type_traits>
#include <typeinfo>

namespace orvik {

template <class To, class From>
[[gnu::hot]] To* FastCast(From* p) {
    static_assert(std::is_polymorphic_v<std::remove_cv_t<From>>);
    if (!p) return nullptr;
    struct TMemo {
        const std::type_info* Type = nullptr;
        bool Is = false;
    };
    thread_local TMemo memo[4];
    thread_local unsigned next = 0;
    // Equal type_info addresses are one type; a type seen through another address only misses.
    const std::type_info* type = &typeid(*p);
    for (const TMemo& m : memo)
        if (m.Type == type) return m.Is ? static_cast<To*>(p) : nullptr;
    To* r = dynamic_cast<To*>(p);
    memo[next++ & 3u] = {type, r != nullptr};
    return r;
}

}  // namespace orvik

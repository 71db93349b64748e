// An array of 32-bit numbers one pointer wide: an empty array holds nothing, a filled one is a
// single block with its size in front. For the small lists a store keeps per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace orvik {

// Keeps a list of numbers behind one malloc block: F[0] is the size, F[1] the room, and the
// numbers start at F[2]. An empty list has no block at all, so a null F is the test for empty, and
// code that allocates must go on to store at least one number. Copies duplicate the block and
// moves hand it over. Growth may move the block, which invalidates iterators taken before.
class TSmallIntArray {
public:
    using value_type = int32_t;
    using iterator = const int32_t*;
    using const_iterator = const int32_t*;

    TSmallIntArray() noexcept = default;
    TSmallIntArray(std::initializer_list<int32_t> values) { Assign(values.begin(), values.size()); }
    TSmallIntArray(const TSmallIntArray& other) { Assign(other.begin(), other.size()); }
    TSmallIntArray(TSmallIntArray&& other) noexcept : F(other.F) { other.F = nullptr; }
    ~TSmallIntArray() { std::free(F); }
    TSmallIntArray& operator=(const TSmallIntArray& other) {
        if (this != &other) Assign(other.begin(), other.size());
        return *this;
    }
    TSmallIntArray& operator=(TSmallIntArray&& other) noexcept {
        if (this != &other) {
            std::free(F);
            F = other.F;
            other.F = nullptr;
        }
        return *this;
    }
    TSmallIntArray& operator=(std::initializer_list<int32_t> values) {
        Assign(values.begin(), values.size());
        return *this;
    }
    TSmallIntArray& operator=(const std::vector<int32_t>& values) {
        Assign(values.data(), values.size());
        return *this;
    }

    size_t size() const noexcept { return F ? size_t(F[0]) : 0; }
    bool empty() const noexcept { return !F; }
    const int32_t* begin() const noexcept { return F ? F + 2 : nullptr; }
    const int32_t* end() const noexcept { return F ? F + 2 + F[0] : nullptr; }
    // No check is made: i must be below size(), and on an empty array F is null.
    int32_t operator[](size_t i) const noexcept { return F[2 + i]; }
    void clear() noexcept {
        std::free(F);
        F = nullptr;
    }
    void push_back(int32_t value) {
        size_t n = size();
        // The room doubles as 1, 2, 4, 8, which keeps appends cheap. After Assign the room equals
        // the size, so 3 assigned numbers get room for 6 at the next append.
        if (!F || size_t(F[1]) == n) Grow(n ? n * 2 : 1);
        F[2 + n] = value;
        F[0] = int32_t(n + 1);
    }
    std::vector<int32_t> ToVector() const { return std::vector<int32_t>(begin(), end()); }

    friend bool operator==(const TSmallIntArray& a, const TSmallIntArray& b) noexcept {
        // The empty test comes first because begin() is null then and memcmp needs valid pointers.
        return a.size() == b.size() && (a.empty() || std::memcmp(a.begin(), b.begin(), a.size() * 4) == 0);
    }
    friend bool operator==(const TSmallIntArray& a, const std::vector<int32_t>& b) noexcept {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.begin(), b.data(), a.size() * 4) == 0);
    }

private:
    int32_t* F = nullptr;  // size, room, then the numbers

    void Grow(size_t room) {
        auto* block = static_cast<int32_t*>(std::realloc(F, (2 + room) * sizeof(int32_t)));
        if (!block) throw std::bad_alloc();
        // A new block from realloc has no defined contents, so its size is set; a grown one keeps
        // its size and numbers.
        if (!F) block[0] = 0;
        block[1] = int32_t(room);
        F = block;
    }
    void Assign(const int32_t* values, size_t n) {
        if (n == 0) {
            clear();
            return;
        }
        int32_t* old = F;
        F = nullptr;
        Grow(n);
        std::memcpy(F + 2, values, n * sizeof(int32_t));
        F[0] = int32_t(n);
        // Freed last, since values may point into the old block.
        std::free(old);
    }
};

}  // namespace orvik

// A text field of the item record: a 4-byte handle of a block in its slot pool instead of a whole
// string. An empty text holds nothing; copies of a record share the text; a change makes a new one.
// It reads as a const std::string. While a TItemTextPool lives on a thread, equal texts set on that
// thread share one block: the many items of a fill that carry the same name or type keep one copy.
#pragma once

#include "codemodel/items/slot_pool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace orvik {

// Holds a text as the handle of a counted block, so copying a field adds a reference and moving it
// leaves the source empty. Reads go through str(), which gives the block's text or one shared
// empty string. Writes leave the old block's text alone: Put gets a block for the new text and Set
// swaps it in. The count is atomic but the handle is not, so threads may share a text, while
// changes to one field that other threads use need a lock outside.
class TItemText {
public:
    TItemText() noexcept = default;
    explicit TItemText(std::string_view text) { Put(text); }
    // So that "cond ? rec.Name : \"literal\"" reads as with a string field.
    TItemText(const char* text) { Put(std::string_view(text ? text : "")); }
    // Relaxed order is enough: other already holds a reference, so the block cannot go away
    // meanwhile.
    TItemText(const TItemText& other) noexcept : F(other.F) {
        if (F) Block(F).Refs.fetch_add(1, std::memory_order_relaxed);
    }
    TItemText(TItemText&& other) noexcept : F(std::exchange(other.F, 0)) {}
    ~TItemText() { Drop(); }

    TItemText& operator=(const TItemText& other) noexcept {
        // Counting before Drop keeps the block when other is this same field: with Refs at 1 it
        // goes to 2 and back to 1 instead of being freed.
        if (other.F) Block(other.F).Refs.fetch_add(1, std::memory_order_relaxed);
        Drop();
        F = other.F;
        return *this;
    }
    TItemText& operator=(TItemText&& other) noexcept {
        // In a self-move, Drop would give up the very text that is to be kept.
        if (this != &other) {
            Drop();
            F = std::exchange(other.F, 0);
        }
        return *this;
    }
    TItemText& operator=(const std::string& text) { return Put(std::string_view(text)); }
    TItemText& operator=(std::string&& text) { return Put(std::move(text)); }
    TItemText& operator=(const char* text) { return Put(std::string_view(text ? text : "")); }
    TItemText& operator=(std::string_view text) { return Put(text); }
    // A zero character gives a text of length 1, not an empty one.
    TItemText& operator=(char c) { return Put(std::string_view(&c, 1)); }

    // The reference points into the block and lasts only while some field or a pool holds that
    // block, so a change of this field can end it.
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    const std::string& str() const noexcept { return F ? Block(F).Text : EmptyText(); }

    // Put turns every empty text into handle 0, so testing the handle is enough.
    bool empty() const noexcept { return !F; }
    size_t size() const noexcept { return str().size(); }
    size_t length() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    char operator[](size_t i) const { return str()[i]; }
    char at(size_t i) const { return str().at(i); }
    char front() const { return str().front(); }
    char back() const { return str().back(); }
    std::string::const_iterator begin() const noexcept { return str().begin(); }
    std::string::const_iterator end() const noexcept { return str().end(); }
    std::string::const_iterator cbegin() const noexcept { return str().cbegin(); }
    std::string::const_iterator cend() const noexcept { return str().cend(); }
    std::string::const_reverse_iterator rbegin() const noexcept { return str().rbegin(); }
    std::string::const_reverse_iterator rend() const noexcept { return str().rend(); }
    template <class... A>
    size_t find(A&&... a) const {
        return str().find(std::forward<A>(a)...);
    }
    template <class... A>
    size_t rfind(A&&... a) const {
        return str().rfind(std::forward<A>(a)...);
    }
    template <class... A>
    size_t find_first_of(A&&... a) const {
        return str().find_first_of(std::forward<A>(a)...);
    }
    template <class... A>
    size_t find_last_of(A&&... a) const {
        return str().find_last_of(std::forward<A>(a)...);
    }
    template <class... A>
    size_t find_first_not_of(A&&... a) const {
        return str().find_first_not_of(std::forward<A>(a)...);
    }
    template <class... A>
    size_t find_last_not_of(A&&... a) const {
        return str().find_last_not_of(std::forward<A>(a)...);
    }
    template <class... A>
    int compare(A&&... a) const {
        return str().compare(std::forward<A>(a)...);
    }
    // Returns a separate string that can outlive the field; a pos past the end throws
    // std::out_of_range.
    std::string substr(size_t pos = 0, size_t n = std::string::npos) const { return str().substr(pos, n); }
    bool starts_with(std::string_view s) const noexcept { return str().starts_with(s); }
    bool ends_with(std::string_view s) const noexcept { return str().ends_with(s); }

    void clear() noexcept {
        Drop();
        // Drop leaves F as it was; without the reset the destructor would release the same block
        // twice.
        F = 0;
    }
    template <class T>
    TItemText& operator+=(const T& more) {
        // The whole text is copied for each addition, and while a pool lives each intermediate
        // text stays in it: "a", "ab" and "abc" take three blocks. Long texts are better built in
        // a std::string first.
        std::string text = str();
        text += more;
        return Put(std::move(text));
    }
    TItemText& operator+=(const TItemText& more) { return *this += more.str(); }
    template <class... A>
    TItemText& append(A&&... a) {
        std::string text = str();
        text.append(std::forward<A>(a)...);
        return Put(std::move(text));
    }
    void push_back(char c) { *this += c; }

    friend bool operator==(const TItemText& a, const TItemText& b) noexcept {
        // Equal handles settle it at once; different ones may still hold equal texts, set without
        // a pool or on different threads.
        return a.F == b.F || a.str() == b.str();
    }
    friend bool operator==(const TItemText& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const TItemText& a, const char* b) noexcept { return a.str() == b; }
    friend bool operator==(const TItemText& a, std::string_view b) noexcept { return a.str() == b; }
    // The order is by bytes, so "Z" comes before "a".
    friend bool operator<(const TItemText& a, const TItemText& b) noexcept { return a.str() < b.str(); }
    friend bool operator<(const TItemText& a, const std::string& b) noexcept { return a.str() < b; }
    friend bool operator<(const std::string& a, const TItemText& b) noexcept { return a < b.str(); }
    friend std::string operator+(const TItemText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const TItemText& b) { return a + b.str(); }
    friend std::string operator+(const TItemText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const TItemText& b) { return a + b.str(); }
    friend std::string operator+(const TItemText& a, char b) { return a.str() + b; }
    friend std::string operator+(char a, const TItemText& b) { return a + b.str(); }
    friend std::string operator+(const TItemText& a, const TItemText& b) { return a.str() + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const TItemText& text);

private:
    friend class TItemTextPool;
    struct TBlock {
        std::atomic<int32_t> Refs{1};
        std::string Text;
    };
    uint32_t F = 0;  // handle of the block; 0 when empty

    static TBlock& Block(uint32_t handle) noexcept { return SlotPoolOf<TBlock>().At(handle); }
    static const std::string& EmptyText() noexcept;
    static void Free(uint32_t handle) noexcept;
    TItemText& Put(std::string&& text);
    TItemText& Put(std::string_view text);
    // Takes over a reference the caller has already counted; it adds none.
    TItemText& Set(uint32_t block) noexcept;
    void Drop() noexcept {
        // The value returned is the count before, so 1 means this was the last holder. The acq_rel
        // order makes other threads' uses of the block come before Free.
        if (F && Block(F).Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(F);
    }
};

// Makes equal texts set on this thread share one block while it lives (pools nest).
class TItemTextPool {
public:
    // The pool is found through a thread_local pointer, so the object must end on the thread that
    // made it.
    TItemTextPool();
    ~TItemTextPool();
    TItemTextPool(const TItemTextPool&) = delete;
    TItemTextPool& operator=(const TItemTextPool&) = delete;
};

}  // namespace orvik

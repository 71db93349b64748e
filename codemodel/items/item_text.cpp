// The shared text field of the item record.
#include "codemodel/items/item_text.h"
#include "foundation/core/scope_guard.h"

#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orvik {

// Stores texts in counted blocks and, while a pool lives on the thread, finds equal ones through a
// map of views into those blocks. Put obtains a block that already counts one reference for the
// field, and Set hands it over after dropping the old one. The pool's own references go when the
// outermost TItemTextPool ends.
const std::string& TItemText::EmptyText() noexcept {
    static const std::string empty;
    return empty;
}

namespace {

// The pool of this thread: each text once, with one reference to its block held by the pool.
struct TTextPool {
    int Depth = 0;
    std::unordered_map<std::string_view, uint32_t> Blocks;
};
thread_local TTextPool* gPool = nullptr;

}  // namespace

void TItemText::Free(uint32_t handle) noexcept { SlotPoolOf<TBlock>().Free(handle); }

TItemText& TItemText::Set(uint32_t block) noexcept {
    Drop();
    F = block;
    return *this;
}

TItemText& TItemText::Put(std::string_view text) {
    if (text.empty()) return Set(0);
    TTextPool* pool = gPool;
    if (pool) {
        auto it = pool->Blocks.find(text);
        if (it != pool->Blocks.end()) {
            // Counted before Set drops the old block, which may be this same one.
            Block(it->second).Refs.fetch_add(1, std::memory_order_relaxed);
            return Set(it->second);
        }
    }
    uint32_t made = SlotPoolOf<TBlock>().Make();
    TBlock& block = Block(made);
    {
        // Until Set takes the block, a throw from assign or emplace must give it back.
        TFailureGuard unused([made] { Free(made); });
        block.Text.assign(text.data(), text.size());
        if (pool) {
            block.Refs.store(2, std::memory_order_relaxed);  // ours and the pool's
            // The key is a view of the block's own text, so the pool's reference must keep the
            // block while lookups can reach it.
            pool->Blocks.emplace(std::string_view(block.Text), made);
        }
    }
    return Set(made);
}

TItemText& TItemText::Put(std::string&& text) {
    if (text.empty()) return Set(0);
    // With a pool the text is looked up and copied if new; without one its buffer is moved.
    if (gPool) return Put(std::string_view(text));
    uint32_t made = SlotPoolOf<TBlock>().Make();
    Block(made).Text = std::move(text);
    return Set(made);
}

TItemTextPool::TItemTextPool() {
    if (!gPool) gPool = new TTextPool;
    ++gPool->Depth;
}

TItemTextPool::~TItemTextPool() {
    if (--gPool->Depth > 0) return;
    TTextPool* pool = std::exchange(gPool, nullptr);
    for (auto& [text, block] : pool->Blocks) {
        TItemText held;
        held.F = block;  // dropped here: the pool's reference
    }
    delete pool;
}

std::ostream& operator<<(std::ostream& out, const TItemText& text) { return out << text.str(); }

}  // namespace orvik

// The shared text field of the item record.
#include "codemodel/items/item_text.h"

#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orvik {

const std::string& TItemText::EmptyText() noexcept {
    static const std::string empty;
    return empty;
}

namespace {

// The pool of this thread: each text once, with one reference to its block held by the pool.
struct TTextPool {
    int Depth = 0;
    std::unordered_map<std::string_view, void*> Blocks;
};
thread_local TTextPool* gPool = nullptr;

}  // namespace

TItemText& TItemText::Set(TBlock* block) noexcept {
    Drop();
    F = block;
    return *this;
}

TItemText& TItemText::Put(std::string_view text) {
    if (text.empty()) return Set(nullptr);
    TTextPool* pool = gPool;
    if (pool) {
        auto it = pool->Blocks.find(text);
        if (it != pool->Blocks.end()) {
            auto* block = static_cast<TBlock*>(it->second);
            block->Refs.fetch_add(1, std::memory_order_relaxed);
            return Set(block);
        }
    }
    auto* block = new TBlock;
    block->Text.assign(text.data(), text.size());
    if (pool) {
        block->Refs.store(2, std::memory_order_relaxed);  // ours and the pool's
        try {
            pool->Blocks.emplace(std::string_view(block->Text), block);
        } catch (...) {
            delete block;
            throw;
        }
    }
    return Set(block);
}

TItemText& TItemText::Put(std::string&& text) {
    if (text.empty()) return Set(nullptr);
    if (gPool) return Put(std::string_view(text));
    auto* block = new TBlock;
    block->Text = std::move(text);
    return Set(block);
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
        held.F = static_cast<TItemText::TBlock*>(block);  // dropped here: the pool's reference
    }
    delete pool;
}

std::ostream& operator<<(std::ostream& out, const TItemText& text) { return out << text.str(); }

}  // namespace orvik

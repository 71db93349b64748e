// The item list of a store.
#include "codemodel/store/item_list.h"

#include "foundation/core/shared_lock.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace orvik {

THeldVarInfRecs::~THeldVarInfRecs() {
    for (THeld& h : FRecs) {
        if (h.Block) h.Rec->~TLangsVarInfRec();  // its memory goes with the block's last holder
        else TLangsVarInfList::FreeRecBlock(h.Rec);
    }
}

namespace {

TLangsVarInfRec* NewRecBlock() {
    void* block = std::malloc(sizeof(TLangsVarInfRec));
    if (!block) throw std::bad_alloc();
    return static_cast<TLangsVarInfRec*>(block);
}

}  // namespace

TLangsVarInfList::~TLangsVarInfList() { FreeItems(FItems, FReplaced); }

bool TLangsVarInfList::InSharedBlock(size_t index, const std::vector<int32_t>& replaced) {
    return index >= kOwnFirst && !std::binary_search(replaced.begin(), replaced.end(), int32_t(index));
}

void TLangsVarInfList::FreeItems(std::vector<TLangsVarInfRec*>& items, const std::vector<int32_t>& replaced) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (InSharedBlock(i, replaced))
            items[i]->~TLangsVarInfRec();
        else
            FreeRecBlock(items[i]);
    }
    items.clear();
}

void TLangsVarInfList::FreeRecBlock(TLangsVarInfRec* rec) {
    if (!rec) return;
    rec->~TLangsVarInfRec();
    std::free(rec);
}

TLangsVarInfRec* TLangsVarInfList::GetItem(int index) const {
    TSharedVarsLock lock;
    return FItems[size_t(index)];
}

TLangsVarInfRec* TLangsVarInfList::ItemOrNull(int index) const {
    TSharedVarsLock lock;
    if (index < 0 || size_t(index) >= FItems.size()) return nullptr;
    return FItems[size_t(index)];
}

int TLangsVarInfList::ItemCount() const {
    TSharedVarsLock lock;
    return int(FItems.size());
}

int TLangsVarInfList::GetCapacity() const {
    TSharedVarsLock lock;
    return int(FItems.capacity());
}

int TLangsVarInfList::AppendItem() {
    TSharedVarsLock lock;
    const size_t index = FItems.size();
    if (FItems.size() == FItems.capacity()) FItems.reserve(std::max<size_t>(16, FItems.capacity() * 2));
    void* memory;
    if (index < kOwnFirst) {
        memory = NewRecBlock();
    } else {
        const size_t block = (index - kOwnFirst) / kBlockRecs;
        if (block == FBlocks.size()) {
            void* raw = std::malloc(kBlockRecs * sizeof(TLangsVarInfRec));
            if (!raw) throw std::bad_alloc();
            FBlocks.emplace_back(raw, std::free);
        }
        memory = static_cast<TLangsVarInfRec*>(FBlocks[block].get()) + (index - kOwnFirst) % kBlockRecs;
    }
    TLangsVarInfRec* rec;
    try {
        rec = new (memory) TLangsVarInfRec();
    } catch (...) {
        if (index < kOwnFirst) std::free(memory);
        throw;
    }
    ClearVarInfRec(*rec);
    rec->Index = int(index);
    rec->ParentIndex = -1;
    FItems.push_back(rec);
    return int(index);
}

void TLangsVarInfList::Clear() {
    std::vector<TLangsVarInfRec*> recs;
    std::vector<std::shared_ptr<void>> blocks;
    std::vector<int32_t> replaced;
    {
        TSharedVarsLock lock;
        recs.swap(FItems);
        blocks.swap(FBlocks);
        replaced.swap(FReplaced);
    }
    FreeItems(recs, replaced);
}

void TLangsVarInfList::TrimCapacity() {
    TSharedVarsLock lock;
    FItems.shrink_to_fit();
}

void TLangsVarInfList::ReplaceItem(int index, const TLangsVarInfRec& rec, THeldVarInfRecs& holder) {
    if (index < 0 || index >= ItemCount()) throw std::out_of_range("item index out of range");
    TLangsVarInfRec* block = NewRecBlock();
    TLangsVarInfRec* fresh;
    try {
        fresh = new (block) TLangsVarInfRec(rec);
    } catch (...) {
        std::free(block);
        throw;
    }
    fresh->Index = index;
    TLangsVarInfRec* old;
    std::shared_ptr<void> oldBlock;
    {
        TSharedVarsLock lock;
        if (InSharedBlock(size_t(index), FReplaced)) {
            oldBlock = FBlocks[(size_t(index) - kOwnFirst) / kBlockRecs];
            FReplaced.insert(std::lower_bound(FReplaced.begin(), FReplaced.end(), index), index);
        }
        old = std::exchange(FItems[size_t(index)], fresh);
    }
    if (oldBlock) holder.Hold(old, std::move(oldBlock));
    else holder.Hold(old);
}

}  // namespace orvik

// The item list of a store.
#include "codemodel/store/item_list.h"

#include "foundation/core/shared_lock.h"
#include "foundation/core/scope_guard.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace orvik {

// Keeps item records at fixed addresses while a list grows. The first 1024 records each get their
// own allocation, and later ones are built in shared blocks of 512 and located by arithmetic, with
// replaced later records found through a side list sorted by index. Reads and changes of the list
// run under the shared-variable lock. Replacing a record swaps in a copy under that lock and
// passes the old one to a holder, whose destructor ends it later, so a reader still using the old
// pointer keeps valid content. A shared block is freed once the list and the last holder have let
// go of it.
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

TLangsVarInfList::~TLangsVarInfList() { FreeItems(FOwn, FBlocks, FReplaced, FCount); }

void TLangsVarInfList::FreeItems(std::vector<TLangsVarInfRec*>& own, const std::vector<std::shared_ptr<void>>& blocks,
                                 const std::vector<TReplaced>& replaced, size_t count) {
    for (TLangsVarInfRec* rec : own) FreeRecBlock(rec);
    own.clear();
    // A replaced item's record in a block went to its holder, which ends it.
    auto next = replaced.begin();
    // One forward pass is enough because the replaced entries are sorted by index. For such an
    // item only the replacement is ended here, since destroying the block's slot too would end a
    // record that belongs to its holder.
    for (size_t i = kOwnFirst; i < count; ++i) {
        if (next != replaced.end() && size_t(next->Index) == i) {
            FreeRecBlock(next->Rec);
            ++next;
        } else {
            InBlock(blocks, i)->~TLangsVarInfRec();
        }
    }
}

void TLangsVarInfList::FreeRecBlock(TLangsVarInfRec* rec) {
    if (!rec) return;
    rec->~TLangsVarInfRec();
    std::free(rec);
}

// Valid only for indexes from 1024 up. Index 1600 gives 576 past the start, so block 1, slot 64.
TLangsVarInfRec* TLangsVarInfList::InBlock(const std::vector<std::shared_ptr<void>>& blocks, size_t index) {
    return static_cast<TLangsVarInfRec*>(blocks[(index - kOwnFirst) / kBlockRecs].get()) +
           (index - kOwnFirst) % kBlockRecs;
}

// Under the lock: the place of Index's entry among the replaced ones, or where it would go.
size_t TLangsVarInfList::ReplacedPos(size_t index) const {
    return size_t(std::lower_bound(FReplaced.begin(), FReplaced.end(), index,
                                   [](const TReplaced& r, size_t i) { return size_t(r.Index) < i; }) -
                  FReplaced.begin());
}

// Under the lock.
TLangsVarInfRec* TLangsVarInfList::Find(size_t index) const {
    if (index < FOwn.size()) return FOwn[index];
    if (const size_t pos = ReplacedPos(index); pos < FReplaced.size() && size_t(FReplaced[pos].Index) == index)
        return FReplaced[pos].Rec;
    return InBlock(FBlocks, index);
}

TLangsVarInfRec* TLangsVarInfList::GetItem(int index) const {
    TSharedVarsLock lock;
    return Find(size_t(index));
}

TLangsVarInfRec* TLangsVarInfList::ItemOrNull(int index) const {
    TSharedVarsLock lock;
    if (index < 0 || size_t(index) >= FCount) return nullptr;
    return Find(size_t(index));
}

int TLangsVarInfList::ItemCount() const {
    TSharedVarsLock lock;
    return int(FCount);
}

int TLangsVarInfList::GetCapacity() const {
    TSharedVarsLock lock;
    // Below 1024 items no shared block is needed yet, so the pointer vector alone decides the
    // room. With 1600 items there are two blocks, which gives 1024 + 2 * 512 = 2048.
    if (FCount < kOwnFirst) return int(FOwn.capacity());
    return int(kOwnFirst + FBlocks.size() * kBlockRecs);
}

int TLangsVarInfList::AppendItem() {
    TSharedVarsLock lock;
    const size_t index = FCount;
    void* memory;
    if (index < kOwnFirst) {
        // Reserving before the record exists means the later push_back cannot throw and lose a
        // constructed record. Room doubles from 16 up to the limit of 1024.
        if (FOwn.size() == FOwn.capacity())
            FOwn.reserve(std::min(kOwnFirst, std::max<size_t>(16, FOwn.capacity() * 2)));
        memory = NewRecBlock();
    } else {
        // True when the index is the first of a block not yet made: 1024 gives 0 with no blocks,
        // 1536 gives 1 with one block.
        if ((index - kOwnFirst) / kBlockRecs == FBlocks.size()) {
            void* raw = std::malloc(kBlockRecs * sizeof(TLangsVarInfRec));
            if (!raw) throw std::bad_alloc();
            FBlocks.push_back(std::shared_ptr<void>(raw, std::free));
        }
        memory = InBlock(FBlocks, index);
    }
    TLangsVarInfRec* rec;
    {
        TFailureGuard unused([&] {
            // Memory in a shared block stays with the list; as the count has not risen, the next
            // append uses the same slot.
            if (index < kOwnFirst) std::free(memory);
        });
        rec = new (memory) TLangsVarInfRec();
    }
    ClearVarInfRec(*rec);
    rec->Index = int(index);
    rec->ParentIndex = -1;
    if (index < kOwnFirst) FOwn.push_back(rec);  // room reserved above
    ++FCount;
    return int(index);
}

// The contents are swapped out under the lock and destroyed after it is released, so readers find
// an empty list at once and record destructors run outside the lock. Pointers obtained earlier
// from the list are dead afterwards.
void TLangsVarInfList::Clear() {
    std::vector<TLangsVarInfRec*> own;
    std::vector<std::shared_ptr<void>> blocks;
    std::vector<TReplaced> replaced;
    size_t count;
    {
        TSharedVarsLock lock;
        own.swap(FOwn);
        blocks.swap(FBlocks);
        replaced.swap(FReplaced);
        count = std::exchange(FCount, 0);
    }
    FreeItems(own, blocks, replaced, count);
}

// Only the pointer vectors may be reallocated; the records themselves never move, so their
// addresses stay valid.
void TLangsVarInfList::TrimCapacity() {
    TSharedVarsLock lock;
    FOwn.shrink_to_fit();
    FReplaced.shrink_to_fit();
}

void TLangsVarInfList::ReplaceItem(int index, const TLangsVarInfRec& rec, THeldVarInfRecs& holder) {
    if (index < 0 || index >= ItemCount()) throw std::out_of_range("item index out of range");
    // The copy is complete before the old record is taken out, so rec may be the item's present
    // record.
    TLangsVarInfRec* block = NewRecBlock();
    TLangsVarInfRec* fresh;
    {
        TFailureGuard unused([block] { std::free(block); });
        fresh = new (block) TLangsVarInfRec(rec);
    }
    fresh->Index = index;
    TLangsVarInfRec* old;
    std::shared_ptr<void> oldBlock;
    {
        TSharedVarsLock lock;
        const size_t i = size_t(index);
        if (i < kOwnFirst) {
            old = std::exchange(FOwn[i], fresh);
        } else {
            auto it = FReplaced.begin() + std::ptrdiff_t(ReplacedPos(i));
            if (it != FReplaced.end() && size_t(it->Index) == i) {
                old = std::exchange(it->Rec, fresh);
            } else {
                {
                    // The insertion can throw; the copy is then freed and the list still has the
                    // old record. Inserting at the found position keeps the order that the binary
                    // search and FreeItems depend on.
                    TFailureGuard unused([fresh] { FreeRecBlock(fresh); });
                    FReplaced.insert(it, TReplaced{index, fresh});
                }
                old = InBlock(FBlocks, i);
                // On a first replacement the old record lies inside a shared block, so the holder
                // must share ownership of that block. On a second one the old record has its own
                // allocation and oldBlock stays null.
                oldBlock = FBlocks[(i - kOwnFirst) / kBlockRecs];
            }
        }
    }
    if (oldBlock) holder.Hold(old, std::move(oldBlock));
    else holder.Hold(old);
}

}  // namespace orvik

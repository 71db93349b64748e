// The item list of a store.
#include "codemodel/store/item_list.h"

#include "foundation/core/shared_lock.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace orvik {

THeldVarInfRecs::~THeldVarInfRecs() {
    for (TLangsVarInfRec* r : FRecs) TLangsVarInfList::FreeRecBlock(r);
}

namespace {

TLangsVarInfRec* NewRecBlock() {
    void* block = std::malloc(sizeof(TLangsVarInfRec));
    if (!block) throw std::bad_alloc();
    return static_cast<TLangsVarInfRec*>(block);
}

}  // namespace

TLangsVarInfList::~TLangsVarInfList() {
    for (TLangsVarInfRec* r : FItems) FreeRecBlock(r);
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
    TLangsVarInfRec* block = NewRecBlock();
    TLangsVarInfRec* rec;
    try {
        rec = new (block) TLangsVarInfRec();
    } catch (...) {
        std::free(block);
        throw;
    }
    ClearVarInfRec(*rec);
    rec->ParentIndex = -1;
    int index;
    {
        TSharedVarsLock lock;
        index = int(FItems.size());
        rec->Index = index;
        try {
            FItems.push_back(rec);
        } catch (...) {
            FreeRecBlock(rec);
            throw;
        }
    }
    return index;
}

void TLangsVarInfList::Clear() {
    std::vector<TLangsVarInfRec*> recs;
    {
        TSharedVarsLock lock;
        recs.swap(FItems);
    }
    for (TLangsVarInfRec* r : recs) FreeRecBlock(r);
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
    {
        TSharedVarsLock lock;
        old = std::exchange(FItems[size_t(index)], fresh);
    }
    holder.Hold(old);
}

}  // namespace orvik

// The item list of a store.
#include "codemodel/store/item_list.h"

#include "foundation/core/shared_lock.h"

#include <cstdlib>
#include <new>

namespace orvik {

THeldVarInfRecs::~THeldVarInfRecs() {
    for (TLangsVarInfRec* r : FRecs) TLangsVarInfList::FreeRecBlock(r);
}

TLangsVarInfList::TLangsVarInfList() : TDataStringList(int(sizeof(TLangsVarInfRec))) {}

TLangsVarInfList::~TLangsVarInfList() {
    // The base destructor frees the blocks; the records must be destroyed while our override runs.
    for (auto& item : FItems)
        if (item.FData) FreeRecBlock(static_cast<TLangsVarInfRec*>(std::exchange(item.FData, nullptr)));
}

void TLangsVarInfList::FreeRecBlock(TLangsVarInfRec* rec) {
    if (!rec) return;
    rec->~TLangsVarInfRec();
    std::free(rec);
}

void TLangsVarInfList::DoInitData(void* data) { new (data) TLangsVarInfRec(); }

void TLangsVarInfList::DoFreeData(void* data) { static_cast<TLangsVarInfRec*>(data)->~TLangsVarInfRec(); }

TLangsVarInfRec* TLangsVarInfList::GetItem(int index) const {
    TSharedVarsLock lock;
    return static_cast<TLangsVarInfRec*>(FItems[size_t(index)].FData);
}

TLangsVarInfRec* TLangsVarInfList::ItemOrNull(int index) const {
    TSharedVarsLock lock;
    if (index < 0 || index >= Count()) return nullptr;
    return static_cast<TLangsVarInfRec*>(FItems[size_t(index)].FData);
}

int TLangsVarInfList::ItemCount() const {
    TSharedVarsLock lock;
    return Count();
}

int TLangsVarInfList::AppendItem() {
    int index;
    {
        TSharedVarsLock lock;
        index = AddObject(std::string(), nullptr);
    }
    TLangsVarInfRec* rec = GetItem(index);
    ClearVarInfRec(*rec);
    rec->Index = index;
    rec->ParentIndex = -1;
    return index;
}

void TLangsVarInfList::TrimCapacity() {
    TSharedVarsLock lock;
    SetCapacity(Count());
}

void TLangsVarInfList::ReplaceItem(int index, const TLangsVarInfRec& rec, THeldVarInfRecs& holder) {
    CheckIndex(index);
    void* block = AllocData();
    if (!block) throw std::bad_alloc();
    TLangsVarInfRec* fresh;
    try {
        fresh = new (block) TLangsVarInfRec(rec);
    } catch (...) {
        std::free(block);
        throw;
    }
    fresh->Index = index;
    void* old;
    {
        TSharedVarsLock lock;
        old = std::exchange(FItems[size_t(index)].FData, fresh);
    }
    holder.Hold(static_cast<TLangsVarInfRec*>(old));
}

}  // namespace orvik

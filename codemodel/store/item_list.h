// The item list of a store: one entry per item, its record in a block of its own, so a record
// keeps its address while items are added.
#pragma once

#include "codemodel/items/code_items.h"
#include "foundation/lists/string_lists.h"

#include <vector>

namespace orvik {

// Records taken out of a list while other threads may still read them; freed with the holder.
class THeldVarInfRecs {
public:
    THeldVarInfRecs() = default;
    THeldVarInfRecs(const THeldVarInfRecs&) = delete;
    THeldVarInfRecs& operator=(const THeldVarInfRecs&) = delete;
    ~THeldVarInfRecs();
    void Hold(TLangsVarInfRec* rec) { FRecs.push_back(rec); }
    size_t Count() const { return FRecs.size(); }

private:
    std::vector<TLangsVarInfRec*> FRecs;
};

class TLangsVarInfList : public TDataStringList {
public:
    TLangsVarInfList();
    ~TLangsVarInfList() override;

    // The record of item Index (read under the shared-variable lock); not bounds-checked.
    TLangsVarInfRec* GetItem(int index) const;
    // The number of items, read under the same lock as the records (other threads read while a fill appends).
    int ItemCount() const;
    // The record at Index, or nil when out of range: one lock for the test and the read.
    TLangsVarInfRec* ItemOrNull(int index) const;
    // Appends a cleared record whose Index is its position; the new index.
    int AppendItem();
    // Puts a new record (a copy of Rec, keeping the item's Index) in place of item Index; the old
    // record goes to Holder and keeps its content and address.
    void ReplaceItem(int index, const TLangsVarInfRec& rec, THeldVarInfRecs& holder);
    // Gives back the room the list grew into beyond its items.
    void TrimCapacity();

    static void FreeRecBlock(TLangsVarInfRec* rec);

protected:
    void DoInitData(void* data) override;
    void DoFreeData(void* data) override;
};

}  // namespace orvik

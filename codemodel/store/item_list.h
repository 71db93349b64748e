// The item list of a store: one pointer per item, its record in a block of its own, so a record
// keeps its address while items are added.
#pragma once

#include "codemodel/items/code_items.h"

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

class TLangsVarInfList {
public:
    TLangsVarInfList() = default;
    TLangsVarInfList(const TLangsVarInfList&) = delete;
    TLangsVarInfList& operator=(const TLangsVarInfList&) = delete;
    ~TLangsVarInfList();

    // The record of item Index (read under the shared-variable lock); not bounds-checked.
    TLangsVarInfRec* GetItem(int index) const;
    // The number of items, read under the same lock as the records (other threads read while a fill appends).
    int ItemCount() const;
    int Count() const { return ItemCount(); }
    // The record at Index, or nil when out of range: one lock for the test and the read.
    TLangsVarInfRec* ItemOrNull(int index) const;
    // Appends a cleared record whose Index is its position; the new index.
    int AppendItem();
    // Puts a new record (a copy of Rec, keeping the item's Index) in place of item Index; the old
    // record goes to Holder and keeps its content and address.
    void ReplaceItem(int index, const TLangsVarInfRec& rec, THeldVarInfRecs& holder);
    // Frees every record.
    void Clear();
    // Gives back the room the list grew into beyond its items.
    void TrimCapacity();
    int GetCapacity() const;

    static void FreeRecBlock(TLangsVarInfRec* rec);

private:
    std::vector<TLangsVarInfRec*> FItems;
};

}  // namespace orvik

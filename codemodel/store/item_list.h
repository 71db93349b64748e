// The item list of a store: records in blocks, found by position; a record keeps its address while
// items are added.
#pragma once

#include "codemodel/items/code_items.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvik {

// Records taken out of a list while other threads may still read them; freed with the holder.
class THeldVarInfRecs {
public:
    THeldVarInfRecs() = default;
    THeldVarInfRecs(const THeldVarInfRecs&) = delete;
    THeldVarInfRecs& operator=(const THeldVarInfRecs&) = delete;
    ~THeldVarInfRecs();
    // A record in a block of its own.
    void Hold(TLangsVarInfRec* rec) { FRecs.push_back({rec, nullptr}); }
    // A record in a list's shared block, which stays until its last record is freed.
    void Hold(TLangsVarInfRec* rec, std::shared_ptr<void> block) { FRecs.push_back({rec, std::move(block)}); }
    size_t Count() const { return FRecs.size(); }

private:
    struct THeld {
        TLangsVarInfRec* Rec;
        std::shared_ptr<void> Block;
    };
    std::vector<THeld> FRecs;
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
    // The number of items the list holds room for.
    int GetCapacity() const;

    static void FreeRecBlock(TLangsVarInfRec* rec);

private:
    // The first items have a block each (most stores are small); from then on records are made in
    // shared blocks of kBlockRecs, one allocation each, with no allocator header per record, and
    // found by their position: only the first items and the replaced ones need a pointer each.
    static constexpr size_t kOwnFirst = 1024, kBlockRecs = 512;
    struct TReplaced {
        int32_t Index;
        TLangsVarInfRec* Rec;  // a block of its own
    };
    std::vector<TLangsVarInfRec*> FOwn;  // the first kOwnFirst items
    std::vector<std::shared_ptr<void>> FBlocks;
    std::vector<TReplaced> FReplaced;  // items past kOwnFirst whose record was replaced, by index
    size_t FCount = 0;

    TLangsVarInfRec* Find(size_t index) const;
    size_t ReplacedPos(size_t index) const;
    static TLangsVarInfRec* InBlock(const std::vector<std::shared_ptr<void>>& blocks, size_t index);
    static void FreeItems(std::vector<TLangsVarInfRec*>& own, const std::vector<std::shared_ptr<void>>& blocks,
                          const std::vector<TReplaced>& replaced, size_t count);
};

}  // namespace orvik

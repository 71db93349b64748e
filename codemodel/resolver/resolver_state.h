// Scope guards that put the lookup context back on every exit, exceptions too, and the small
// steps the resolver units share.
#pragma once

#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"

#include <string>

namespace orvik::resolver {

// Item flags the lookups give meaning to.
constexpr uint32_t ifWithStatic = 0x40, ifCallObject = 0x80, ifOverloaded = 0x4000, ifPrivate = 0x8000,
                   ifDeclarationOnly = 0x100000, ifHiddenItem = 0x1000000;

class TDepthGuard {
public:
    explicit TDepthGuard(TLangsItemInfo& ii) : FInfo(ii) { ++FInfo.ResolveDepth; }
    ~TDepthGuard() { --FInfo.ResolveDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    TLangsItemInfo& FInfo;
};

// Puts the context's position back when it was moved.
class TPositionGuard {
public:
    explicit TPositionGuard(TLangsItemInfo& ii) : FInfo(ii), FPos(ii.CaretPos) {}
    ~TPositionGuard() {
        if (FInfo.CaretPos != FPos) FInfo.MoveTo(FPos);
    }
    TPositionGuard(const TPositionGuard&) = delete;
    TPositionGuard& operator=(const TPositionGuard&) = delete;

private:
    TLangsItemInfo& FInfo;
    int32_t FPos;
};

// The flag word and flag bytes of a path.
class TPathFlagsGuard {
public:
    explicit TPathFlagsGuard(TLangsPathInfo* path)
        : FPath(path), FFlags(path ? path->Flags : 0), FMark(path && path->ResolverMark),
          FMode(path && path->ResolverMode), FExpr(path ? path->ExprFlag : 0) {}
    ~TPathFlagsGuard() {
        if (!FPath) return;
        FPath->Flags = FFlags;
        FPath->ResolverMark = FMark;
        FPath->ResolverMode = FMode;
        FPath->ExprFlag = FExpr;
    }
    TPathFlagsGuard(const TPathFlagsGuard&) = delete;
    TPathFlagsGuard& operator=(const TPathFlagsGuard&) = delete;

private:
    TLangsPathInfo* FPath;
    uint32_t FFlags;
    bool FMark, FMode;
    uint8_t FExpr;
};

// A whole locate record, put back unless Keep was called.
class TLocateRestore {
public:
    explicit TLocateRestore(TLangsLocateRec& rec) : FRec(rec), FSaved(rec) {}
    ~TLocateRestore() {
        if (!FKeep) FRec = FSaved;
    }
    void Keep() { FKeep = true; }
    const TLangsLocateRec& Saved() const { return FSaved; }
    TLocateRestore(const TLocateRestore&) = delete;
    TLocateRestore& operator=(const TLocateRestore&) = delete;

private:
    TLangsLocateRec& FRec;
    TLangsLocateRec FSaved;
    bool FKeep = false;
};

// Points the context's locate record elsewhere for as long as the scope lives.
class TLocateSwap {
public:
    TLocateSwap(TLangsItemInfo& ii, TLangsLocateRec* rec) : FInfo(ii), FSaved(ii.CurLocate) {
        if (rec) FInfo.CurLocate = rec;
    }
    ~TLocateSwap() { FInfo.CurLocate = FSaved; }
    TLocateSwap(const TLocateSwap&) = delete;
    TLocateSwap& operator=(const TLocateSwap&) = delete;

private:
    TLangsItemInfo& FInfo;
    TLangsLocateRec* FSaved;
};

// Any value restored at scope exit.
template <class T>
class TValueGuard {
public:
    explicit TValueGuard(T& ref) : FRef(ref), FSaved(ref) {}
    ~TValueGuard() { FRef = FSaved; }
    TValueGuard(const TValueGuard&) = delete;
    TValueGuard& operator=(const TValueGuard&) = delete;

private:
    T& FRef;
    T FSaved;
};

// Stores (items, index) among the locate record's found places at the step counter (one further
// during a member lookup) and as the context's last found item.
void RecordFoundPlace(TLangsItemInfo& ii, const IPtr<ILangsFileItems>& items, int32_t index);
// The store of scope file FileIndex, nil when out of range.
IPtr<ILangsFileItems> ScopeFile(TLangsItemInfo& ii, int32_t fileIndex);
// The members of the located item, sorted for the options at the caret.
TIntArray LocatedMemberIndexes(TLangsItemInfo& ii);
// FindInSortedMembers on a given store (which need not be a scope file; FileIndex is recorded).
bool FindInSortedMembersOf(const IPtr<ILangsFileItems>& items, int32_t fileIndex, TLangsItemInfo& ii,
                           const TIntArray& indexes);
// The top-level names of a store (its language's index, then its classes).
bool FindTopLevelName(const IPtr<ILangsFileItems>& items, int32_t fileIndex, TLangsItemInfo& ii);
// ASCII case-insensitive equality.
bool SameTextNoCase(const std::string& a, const std::string& b);
// 1-based position of Upper(Text) in Table; 0 when not there (or Text is empty).
size_t PosInTable(const std::string& text, const std::string& table);

}  // namespace orvik::resolver

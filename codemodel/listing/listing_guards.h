// Scope guards of the listings: the lookup record and the position of a lookup context are put
// back when a listing ends, also when an error passes through it.
#pragma once

#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"

namespace orvik {

class TLocateRecordGuard {
public:
    explicit TLocateRecordGuard(TLangsItemInfo& itemInfo)
        : FInfo(itemInfo), FTarget(itemInfo.CurLocate), FSaved(*itemInfo.CurLocate) {}
    ~TLocateRecordGuard() {
        FInfo.CurLocate = FTarget;
        *FTarget = std::move(FSaved);
    }
    TLocateRecordGuard(const TLocateRecordGuard&) = delete;
    TLocateRecordGuard& operator=(const TLocateRecordGuard&) = delete;

private:
    TLangsItemInfo& FInfo;
    TLangsLocateRec* FTarget;
    TLangsLocateRec FSaved;
};

class TPositionGuard {
public:
    explicit TPositionGuard(TLangsItemInfo& itemInfo) : FInfo(itemInfo), FPos(itemInfo.CaretPos) {}
    ~TPositionGuard() {
        if (FInfo.CaretPos != FPos) FInfo.MoveTo(FPos);
    }
    TPositionGuard(const TPositionGuard&) = delete;
    TPositionGuard& operator=(const TPositionGuard&) = delete;

private:
    TLangsItemInfo& FInfo;
    int32_t FPos;
};

}  // namespace orvik

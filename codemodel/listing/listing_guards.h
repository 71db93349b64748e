// Scope guard of the listings: the lookup record of a lookup context is put back when a listing
// ends, also when an error passes through it. The position is put back by the resolver's guard.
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

}  // namespace orvik

// Small helpers the caret questions share: an item of a store by index, and the guard that puts
// the current locate record back.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <memory>

namespace orvik {

class ILangsFileItems;
struct TLangsItemInfo;
struct TLangsLocateRec;
struct TLangsVarInfRec;

// Item Index of Items; nil for no store or an index that is not an item.
TLangsVarInfRec* CaretItemOf(const IPtr<ILangsFileItems>& items, int32_t index);

// Puts the current locate record back as it was, also when an error passes.
class TLocateSaver {
public:
    explicit TLocateSaver(TLangsItemInfo& itemInfo);
    ~TLocateSaver();
    TLocateSaver(const TLocateSaver&) = delete;
    TLocateSaver& operator=(const TLocateSaver&) = delete;

private:
    TLangsLocateRec* FTarget;
    std::unique_ptr<TLangsLocateRec> FSaved;
};

}  // namespace orvik

// An optional observer of item stores, told about a store before it is cleared or dropped (for
// example by the parsed-file cache at its end). The module that keeps one installs it here.
#pragma once

#include "foundation/core/base.h"

namespace orvik {

class ILangsFileItems;

class IItemsObserver {
public:
    virtual ~IItemsObserver() = default;
    virtual void ItemsReleasing(const IPtr<ILangsFileItems>& items) = 0;
};

// Nil when none is installed. The installer keeps the object alive while it is installed.
IItemsObserver* GetItemsObserver();
void SetItemsObserver(IItemsObserver* observer);

}  // namespace orvik

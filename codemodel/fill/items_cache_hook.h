// The items cache: an outside store of filled items that can stand in for a parse. The code model
// has no cache of its own; the module that keeps one installs it here.
#pragma once

#include "foundation/core/base.h"

namespace orvik {

class ILangsFile;
class ILangsFileItems;

class IItemsCacheHook {
public:
    virtual ~IItemsCacheHook() = default;
    virtual bool Store(const IPtr<ILangsFileItems>& items) = 0;
    virtual bool Load(const IPtr<ILangsFileItems>& items) = 0;
    // Forgets what it keeps of File and of the files linked to it.
    virtual void Forget(const IPtr<ILangsFile>& file) = 0;
};

// Nil when none is installed. The installer keeps the object alive while it is installed.
IItemsCacheHook* GetItemsCacheHook();
void SetItemsCacheHook(IItemsCacheHook* hook);

}  // namespace orvik

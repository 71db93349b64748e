// File helpers: objects attached to well-known definition files that act before and after their
// fill, the registry that names a helper class per file name, and the shared default helper.
#pragma once

#include "foundation/core/base.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;

class ILangsFileHelper : public virtual IInterface {
public:
    virtual bool BeforeFill(const IPtr<ILangsFileItems>& items) = 0;
    virtual bool AfterFill(const IPtr<ILangsFileItems>& items) = 0;
    virtual void HelperHook(TObject* obj) = 0;
};

// The base helper: lets every fill run and keeps nothing of its file.
class TILangsFileHelper : public TInterfacedObject, public virtual ILangsFileHelper {
public:
    explicit TILangsFileHelper(const IPtr<ILangsFile>& file) {}
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override { return true; }
    bool AfterFill(const IPtr<ILangsFileItems>& items) override { return true; }
    void HelperHook(TObject* obj) override {}
};

// In place of a class reference: makes a helper of one class for a file.
using TLangsFileHelperClass = std::function<IPtr<ILangsFileHelper>(const IPtr<ILangsFile>& file)>;

// Helper classes per definition-file name (names compare the program's way).
class TLangsGlobalProcs {
public:
    void SetFileData(const std::string& fileName, TLangsFileHelperClass helperClass);
    // A new helper of the class registered for File's name; false (Helper nil) when none.
    bool CreateFileHelper(const IPtr<ILangsFile>& file, IPtr<ILangsFileHelper>& helper);

private:
    std::mutex FLock;
    std::vector<std::pair<std::string, TLangsFileHelperClass>> FEntries;
};

TLangsGlobalProcs* GetLangsGlobalProcs();
IPtr<ILangsFileHelper> GetDefaultFileHelper();

}  // namespace orvik

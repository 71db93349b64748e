// File helpers: objects attached to well-known definition files that act before and after their
// fill; the registry that names, per definition-file name, a procedure that fills the file instead
// of a parse and a helper class; the shared default helper; the global definition files per host.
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
class TThreadStringListUTF8;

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

// Fills the items of a definition file instead of a parse.
using TLangsFileProc = std::function<void(const IPtr<ILangsFileItems>& items)>;

// Procedures and helper classes per definition-file name (names compare the program's way).
class TLangsGlobalProcs {
public:
    void SetFileProc(const std::string& fileName, TLangsFileProc proc);
    void SetFileData(const std::string& fileName, TLangsFileHelperClass helperClass);
    bool FindFileProc(const std::string& fileName, TLangsFileProc& proc);
    // A new helper of the class registered for File's name; false (Helper nil) when none.
    bool CreateFileHelper(const IPtr<ILangsFile>& file, IPtr<ILangsFileHelper>& helper);

private:
    struct TEntry {
        std::string FileName;
        TLangsFileProc FillProc;
        TLangsFileHelperClass HelperClass;
    };
    TEntry& EntryOf(const std::string& fileName);  // under the lock; added when missing
    std::mutex FLock;
    std::vector<TEntry> FEntries;
};

TLangsGlobalProcs* GetLangsGlobalProcs();
void FreeLangsGlobalProcs();
IPtr<ILangsFileHelper> GetDefaultFileHelper();
// Lets the shared default helper go (the code model's shutdown); a later request makes a new one.
void ReleaseDefaultFileHelper();

// The global definition files: each entry a file name (or the name of a virtual definition file)
// with its host kind as the object. Unsorted; names compare the program's way.
TThreadStringListUTF8* GetGlobalFilesList();
void FreeGlobalFilesList();

}  // namespace orvik

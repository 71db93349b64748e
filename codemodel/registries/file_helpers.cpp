// File helpers and their registry.
#include "codemodel/registries/file_helpers.h"

#include "codemodel/files/parsed_file.h"
#include "foundation/files/files.h"

namespace orvik {

void TLangsGlobalProcs::SetFileData(const std::string& fileName, TLangsFileHelperClass helperClass) {
    std::lock_guard lock(FLock);
    for (auto& e : FEntries)
        if (IsSameFileName(e.first, fileName)) {
            e.second = std::move(helperClass);
            return;
        }
    FEntries.emplace_back(fileName, std::move(helperClass));
}

bool TLangsGlobalProcs::CreateFileHelper(const IPtr<ILangsFile>& file, IPtr<ILangsFileHelper>& helper) {
    helper = nullptr;
    if (!file) return false;
    std::string name = file->GetFileName();
    TLangsFileHelperClass cls;
    {
        std::lock_guard lock(FLock);
        for (auto& e : FEntries)
            if (IsSameFileName(e.first, name)) cls = e.second;
    }
    if (cls) helper = cls(file);  // made outside the lock: a helper's constructor may mark its file
    return bool(helper);
}

TLangsGlobalProcs* GetLangsGlobalProcs() {
    static auto* procs = new TLangsGlobalProcs;
    return procs;
}

IPtr<ILangsFileHelper> GetDefaultFileHelper() {
    static auto* helper = new IPtr<ILangsFileHelper>(new TILangsFileHelper(nullptr));
    return *helper;
}

}  // namespace orvik

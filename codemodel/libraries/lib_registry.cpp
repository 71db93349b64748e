// The registry of library models and the file-name masks of known libraries.
#include "codemodel/libraries/lang_library.h"

#include "codemodel/registries/lazy_object.h"
#include "foundation/files/files.h"

#include <algorithm>

namespace orvik {

// Keeps two process-wide registries: one of library classes with the instances made from them on
// request, the other of file masks that lead to a class. A file name yields a class through its
// mask, GetLib turns the class into its instance, and that instance carries the file type it is
// the default for. Names, instances, defaults and masks have a lock each. SetDefaultLib takes the
// instances lock while it holds the defaults lock, so the two must not be taken in the reverse
// order.
TLangsLibList::TLangsLibList() = default;

TLangsLibList::~TLangsLibList() {
    std::vector<std::unique_ptr<TCustomLangLib>> instances;
    {
        // The instances are moved out under the lock and destroyed after it is released, so a
        // library destructor that asks this list finds it empty and does not wait for the lock.
        std::lock_guard lock(FInstancesLock);
        instances.swap(FInstances);
    }
    instances.clear();
}

void TLangsLibList::RegisterLibClass(TLangLibClass libClass) {
    if (!libClass) return;
    std::lock_guard lock(FNamesLock);
    // FNames stays sorted by ClassName with no name twice; a second class under a known name is
    // ignored.
    auto at = std::lower_bound(FNames.begin(), FNames.end(), libClass,
                               [](TLangLibClass a, TLangLibClass b) { return a->ClassName < b->ClassName; });
    if (at != FNames.end() && (*at)->ClassName == libClass->ClassName) return;
    FNames.insert(at, libClass);
}

bool TLangsLibList::FindLibClass(const std::string& className, TLangLibClass& libClass) {
    std::lock_guard lock(FNamesLock);
    for (TLangLibClass c : FNames)
        if (c->ClassName == className) {
            libClass = c;
            return true;
        }
    libClass = nullptr;
    return false;
}

TCustomLangLib* TLangsLibList::GetLib(TLangLibClass libClass) {
    if (!libClass) return nullptr;
    // Held across look-up, creation and insertion: two first requests get one instance.
    std::lock_guard lock(FInstancesLock);
    // The dynamic type has to equal Type exactly, so Create must make an object of just that type,
    // or each request would add another instance.
    for (auto& l : FInstances)
        if (std::type_index(typeid(*l)) == libClass->Type) return l.get();
    FInstances.emplace_back(libClass->Create());
    return FInstances.back().get();
}

bool TLangsLibList::FindLib(TLangLibClass libClass, TCustomLangLib*& lib) {
    lib = nullptr;
    if (!libClass) return false;
    std::lock_guard lock(FInstancesLock);
    for (auto& l : FInstances)
        if (std::type_index(typeid(*l)) == libClass->Type) {
            lib = l.get();
            return true;
        }
    return false;
}

bool TLangsLibList::FindDefaultLib(uint8_t fileType, TCustomLangLib*& lib) {
    lib = nullptr;
    std::lock_guard lock(FInstancesLock);
    for (auto& l : FInstances)
        if (l->DefaultFileType == fileType) {
            lib = l.get();
            return true;
        }
    return false;
}

void TLangsLibList::SetDefaultLib(uint8_t fileType, TLangLibClass libClass) {
    if (!libClass) return;
    std::lock_guard lock(FDefaultsLock);  // one default per file type, also when two threads set one
    TCustomLangLib* current;
    if (FindDefaultLib(fileType, current)) return;
    FDefaults.push_back(libClass);
    GetLib(libClass)->DefaultFileType = fileType;
}

void TLibInfo::AddFileMask(TLangLibClass libClass, const std::string& mask) {
    std::lock_guard lock(FLock);
    FMasks.emplace_back(mask, libClass);
}

bool TLibInfo::GetLibClassForFile(const std::string& fileName, TLangLibClass& libClass) {
    std::string name = GetFileName(fileName);
    std::lock_guard lock(FLock);
    // Masks are tried in the order they were added and the first match wins, so a narrow mask has
    // to be added before a broad one.
    for (auto& m : FMasks)
        if (MatchesMask(name, m.first)) {
            libClass = m.second;
            return true;
        }
    libClass = nullptr;
    return false;
}

namespace {
TLazyObject<TLangsLibList> GLibList;
TLazyObject<TLibInfo> GLibInfo;
}  // namespace

TLangsLibList* GetLangsLibList() { return GLibList.Get(); }
TLibInfo* GetLibInfo() { return GLibInfo.Get(); }
void FreeLangsLibList() { GLibList.Free(); }
void FreeLibInfo() { GLibInfo.Free(); }

}  // namespace orvik

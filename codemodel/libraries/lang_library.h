// Library models: the built-in knowledge of a language or framework that completion adds to a file.
// One shared instance per model class, made on first use by the library registry; each prepares
// the stores it serves before a fill (module root, "export", "default", the holder and its own
// predefined items, built once and copied into later stores) and answers the completion resolver.
// Also the registry of model classes and the file-name masks that tie files to models.
#pragma once

#include "codemodel/libraries/lib_data.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/base.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace orvik {

class ILangsFileItems;
class ILangsFile;
class TCustomLangLib;
class TStatementInfo;
class TLangsFillFileItems;
class TLangsProc;
struct TCodeCompletionRec;
struct TCodeCompletionListData;
struct TLangsItemInfo;
struct TLangsVarInfRec;

// In place of a class reference: the class's name, its type, its virtual constructor and its class
// operation GetLibForFile.
struct TLangLibClassRec {
    std::string ClassName;
    std::type_index Type;
    TCustomLangLib* (*Create)();
    TCustomLangLib* (*GetLibForFile)(const TLangLibClassRec* cls, const IPtr<ILangsFile>& file);
};
using TLangLibClass = const TLangLibClassRec*;

// The class's name without namespaces (a readable form of the type's name).
std::string LibClassNameOf(const std::type_info& type);

// The class record of model class T. A class may declare its own static ClassGetLibForFile.
template <class T>
TLangLibClass LibClassOf() {
    static const TLangLibClassRec rec{LibClassNameOf(typeid(T)), std::type_index(typeid(T)),
                                      []() -> TCustomLangLib* { return new T(); }, &T::ClassGetLibForFile};
    return &rec;
}

// Filter of a version text printed by a program (PurgeVersionCache).
using TVersionTextFilter = std::function<void(std::string& text)>;

class TCustomLangLib {
public:
    TCustomLangLib();
    virtual ~TCustomLangLib();
    TCustomLangLib(const TCustomLangLib&) = delete;
    TCustomLangLib& operator=(const TCustomLangLib&) = delete;

    uint8_t LangKind = 0;
    // The file type for which the registry made this instance the default library; 0 when none.
    std::atomic<uint8_t> DefaultFileType{0};
    std::string Text1;  // the library's text: a store that takes the library in lists it
    std::string Text2;

    // ---- virtual operations; the base does what a model without knowledge of its own does ----
    // Whether the model has predefined items (Name: a shared definition set, else AddLibDefinitions).
    virtual bool GetSharedDefinitions(ILangsFileItems* items, uint8_t& kind, std::string& name);
    virtual bool SelectCompletionEntry(TLangsItemInfo& itemInfo, const TCodeCompletionListData* entry) {
        return false;
    }
    virtual void BeforeFill(TLangsItemInfo& itemInfo) {}
    virtual void AddLibDefinitions(TLangsItemInfo& itemInfo) {}
    virtual void AddGlobalItems(TLangsItemInfo& itemInfo) {}
    virtual void AfterFill(TLangsItemInfo& itemInfo) {}
    // May move a new item (its parent and flags) before the store makes it.
    virtual void PrepareNewItem(ILangsFileItems* items, int32_t& parent, uint8_t kind, uint32_t& flags);
    virtual bool ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind);
    virtual bool ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) { return false; }
    // The body hook: may take the statements of the scope of Proc that Filler walks; true when it did.
    virtual bool HandleBody(TLangsFillFileItems* filler, TLangsProc* proc) { return false; }
    virtual bool CustomizeItem(TObject* data, const void* node, const TCustomizeContext* context) { return false; }
    // Larger order numbers first.
    virtual int32_t CompareItemOrder(int32_t a, int32_t b);
    virtual std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items);
    virtual int32_t AcceptsFile(const IPtr<ILangsFile>& file) { return 1; }
    virtual void ItemAdded(ILangsFileItems* items, int32_t index) {}
    // Whether the model takes an item of that name and kind (an object database asks before adding).
    virtual bool AcceptsItem(ILangsFileItems* items, const std::string& name, uint8_t kind) { return true; }
    // A store took in the library of a linked store.
    virtual void LinkedFileAdded(ILangsFileItems* items, TCustomLangLib* otherLib, const IPtr<ILangsFile>& otherFile) {}
    virtual bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
    virtual bool SetupCompletionFilter(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) { return false; }
    virtual void FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
    virtual void CompleteStringArgument(TLangsItemInfo& itemInfo);
    virtual bool GetCallTargetItem(TLangsItemInfo& itemInfo, TLangsVarInfRec& item) { return false; }
    // The members of the current lookup record's item, in the case order of the lookup's options.
    virtual TIntArray GetMemberIndexes(TLangsItemInfo& itemInfo);
    // May name the module Name stands for (Text starts as Name with "." turned into "_").
    virtual bool ResolveModuleName(const std::string& name, std::string& text, const IPtr<ILangsFile>& file) {
        return false;
    }
    // Whether item Index of Items stands for a module member; the base knows none.
    virtual bool IsLibModuleItem(ILangsFileItems* items, int32_t index) { return false; }
    // The module (and library) item Index comes from; false with both texts empty in the base.
    virtual bool GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                                   std::string& libName) {
        moduleName.clear();
        libName.clear();
        return false;
    }
    // The number of predefined items kept for copying into stores.
    virtual int32_t GetCachedItemCount();
    virtual int32_t GetCachedItemCount(ILangsFileItems* items) { return GetCachedItemCount(); }
    virtual bool ResolveWellKnownGlobal(TLangsVarInfRec& item, TLangsItemInfo& itemInfo) { return false; }
    // May rewrite the text of an encoded reference of kind Kind ('F': the whole decoded text).
    virtual void MapImageIndex(const IPtr<ILangsFile>& file, char kind, size_t pos, std::string& text) {}
    // Classes made by the class lookup are hidden when this is true.
    virtual bool HidesClasses() { return false; }
    virtual void ResetItemCache() {}
    // Points the lookup record at what the scope range at the caret stands for; false when there is
    // no scope there or the scope stands for nothing this model knows.
    virtual bool EnterScopeAt(TLangsItemInfo& itemInfo);
    // Kind 10 is entered as it is (the record gets the scope's store), kind 2 by its item, kinds 8
    // and 9 by the object they carry (the scope's store and item). The record keeps the scope's
    // index and kind.
    virtual bool EnterScope(TLangsItemInfo& itemInfo, const TScopeRangeRec& scope);

    // The class operation GetLibForFile of the base: the registry's instance of the class.
    static TCustomLangLib* ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>& file);

    // ---- operations of every model ----
    // Prepares the store of ItemInfo for a fill (or for a definition file instead of a parse).
    void InitFileItems(TLangsItemInfo& itemInfo);
    void FinishFill(TLangsItemInfo& itemInfo);
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }
    // Where the code explorer lists Item; false for the module root.
    bool GetItemListOwner(ILangsFileItems* items, const TLangsVarInfRec& item, uint32_t flags, int32_t& owner);
    int32_t CompareItemsBySequence(ILangsFileItems* items, int32_t a, int32_t b);
    void PrepareStringArgCompletion(TLangsItemInfo& itemInfo);
    bool CustomizeNewItem(ILangsFileItems* items, TObject* data, const void* node, const TCustomizeContext* context);
    bool SelectEntry(TLangsItemInfo& itemInfo, const TCodeCompletionListData* entry);
    // SelectEntry with the completion entry that the completion popup holds for the lookup's position.
    bool SelectEntryAtCaret(TLangsItemInfo& itemInfo);
    bool SelectModuleExports(TLangsItemInfo& itemInfo, const IPtr<ILangsFileItems>& items,
                             const std::string& moduleName);
    bool ResolveCallKind(TLangsItemInfo& itemInfo, int32_t pos);
    // Removes the per-version subfolders of CacheDir whose "exe.txt" names no program any more, or a
    // program that now prints another version (run with VersionSwitch) than the folder's name.
    static void PurgeVersionCache(const std::string& cacheDir, const std::string& versionSwitch,
                                  const TVersionTextFilter& filter);

    // The predefined items kept by the first InitFileItems (a copy).
    TLangsVarInfArray GetCachedItems();

private:
    std::recursive_mutex FLock;
    // The cache of predefined items: built once, under its own lock, by the first store that needs it.
    std::recursive_mutex FCacheLock;
    bool FCacheBuilt = false;
    TLangsVarInfArray FCachedItems;
    TIntArray FCachedGlobalIndex1, FCachedGlobalIndex2;
    TVarNameIndexRec FCachedClassIndex;
};

// The completion entry of the completion popup at the lookup's position; installed by the popup.
using TEntryAtCaretHook = std::function<const TCodeCompletionListData*(TLangsItemInfo& itemInfo)>;
extern TEntryAtCaretHook EntryAtCaretHook;

// The shared-definitions loader of the completion resolver: copies the definition set Name into
// Items; false when the set is unknown.
using TSharedDefinitionsLoader = bool (*)(const IPtr<ILangsFileItems>& items, const std::string& name,
                                          uint8_t highlighterKind, bool flag, bool definition);
extern TSharedDefinitionsLoader SharedDefinitionsLoader;

// The model registry: one instance per class, the registered classes by name and the classes made
// default for a file type.
class TLangsLibList {
public:
    TLangsLibList();
    virtual ~TLangsLibList();
    TLangsLibList(const TLangsLibList&) = delete;
    TLangsLibList& operator=(const TLangsLibList&) = delete;

    void RegisterLibClass(TLangLibClass libClass);
    bool FindLibClass(const std::string& className, TLangLibClass& libClass);
    // The instance of LibClass, made on the first request (two threads asking at once get one).
    TCustomLangLib* GetLib(TLangLibClass libClass);
    template <class T>
    T* GetLib() {
        return static_cast<T*>(GetLib(LibClassOf<T>()));
    }
    // The instance whose class is exactly LibClass.
    bool FindLib(TLangLibClass libClass, TCustomLangLib*& lib);
    bool FindDefaultLib(uint8_t fileType, TCustomLangLib*& lib);
    // Makes LibClass the default of FileType unless the file type has one.
    void SetDefaultLib(uint8_t fileType, TLangLibClass libClass);

private:
    std::mutex FInstancesLock;
    std::vector<std::unique_ptr<TCustomLangLib>> FInstances;
    std::mutex FDefaultsLock;
    std::vector<TLangLibClass> FDefaults;
    std::mutex FNamesLock;
    std::vector<TLangLibClass> FNames;  // sorted by class name
};

// File-name masks that tie copies of known libraries to their models.
class TLibInfo {
public:
    void AddFileMask(TLangLibClass libClass, const std::string& mask);
    // The class of the first mask, in registration order, that the file's name part matches.
    bool GetLibClassForFile(const std::string& fileName, TLangLibClass& libClass);

private:
    std::mutex FLock;
    std::vector<std::pair<std::string, TLangLibClass>> FMasks;
};

// The registries, made once on first use (also when threads ask at once); the Free routines are the
// code model's shutdown steps.
TLangsLibList* GetLangsLibList();
TLibInfo* GetLibInfo();
void FreeLangsLibList();
void FreeLibInfo();

}  // namespace orvik

// The per-file side of a library model: one object per store, made by the store's primary library.
// It knows the module root, "export" and "default" of its store, numbers items when asked, groups
// items for the code explorer, answers questions about module exports and finds the file behind a
// module name (declaration files under "node_modules", relative files with the language's
// extensions, package folders, the program's own declaration files).
#pragma once

#include "foundation/core/base.h"
#include "foundation/core/types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TCustomSourceMap;
class TJsonValue;
class TLangsFillFileItems;
class TLangsProc;
class TStatementInfo;
class TThread;
struct TCodeCompletionRec;
struct TLangsItemInfo;
struct TLangsVarInfRec;
struct TScopeRangeRec;

// What a parser hands to item customisation: the store and item its statement targets, if any.
struct TCustomizeContext {
    IPtr<ILangsFileItems> TargetItems;
    int32_t TargetIndex = -1;
};

class TCustomLangLibData : public TObject {
public:
    // Counts itself as an internal reference of Items and holds a reference to it while it lives.
    explicit TCustomLangLibData(ILangsFileItems* items);
    ~TCustomLangLibData() override;
    TCustomLangLibData(const TCustomLangLibData&) = delete;
    TCustomLangLibData& operator=(const TCustomLangLibData&) = delete;

    bool Enabled = false;
    int32_t ExportIndex = -1;
    int32_t DefaultIndex = -1;
    std::string DefaultExt;
    int32_t FirstOwnIndex = 0;
    std::string Version;
    int32_t SequenceCounter = 0;  // numbering runs while this is not 0; a fill does not reset it
    int32_t ModuleIndex = -1;
    int32_t MainFunctionIndex = -1;  // the file's main function (the syntax-tree reader records it)
    uint8_t Options = 0;
    std::vector<std::string> ExtraExts;
    TIntArray SequenceNumbers;
    // Set while the library prepares this store; new items are then left where they are.
    std::atomic<bool> Initialising{false};

    ILangsFileItems* GetItems() const { return FItems.get(); }
    // The store's file (the store names it without keeping it alive, and so does the data).
    IPtr<ILangsFile> GetFile() const;

    // ---- virtual operations ----
    virtual void BeginFill() {}
    virtual void EnabledChanged() {}
    virtual void SetVersion(const std::string& version) { Version = version; }
    virtual void NumberItem(int32_t index);
    virtual bool GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags);
    virtual int32_t GetItemCategory(const TLangsVarInfRec& item);
    virtual bool IsExportItem(const TLangsVarInfRec& item) { return false; }
    virtual bool AcceptsContext(void* context, TLangsItemInfo& itemInfo) { return false; }
    virtual bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
        kind = 0;
        return false;
    }
    virtual bool CustomizeItem(TObject* data, const void* node, const TCustomizeContext* context) { return false; }
    virtual void HandleStringArg(TLangsItemInfo& itemInfo) {}
    virtual bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) { return false; }
    virtual bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) { return false; }
    // Makes the source map of the store's file; the base makes none.
    virtual bool CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map);
    virtual bool ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) {
        fileName.clear();
        return false;
    }
    virtual void InitSpecialItems() {}
    virtual bool FindModuleFile(const std::string& moduleName, const std::string& baseDir, void* reserved,
                                std::string& fileName);
    virtual bool FindPackageFile(const std::string& path, std::string& fileName) {
        fileName.clear();
        return false;
    }
    virtual void InitRootItem() {}
    virtual void LocateSpecialItems() {}
    // The statement hook: may take the statement a filler is about to handle; true when it did.
    virtual bool HandleStatement(TStatementInfo* statement) { return false; }
    // The body hook: may take the statements of the scope of Proc that Filler walks; true when it did.
    virtual bool HandleBody(TLangsFillFileItems* filler, TLangsProc* proc) { return false; }
    virtual void ItemAdded(int32_t index, TLangsVarInfRec& item);
    virtual bool ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) { return defaultAnswer; }
    // ItemCompleted with the value the item was given: the syntax-tree reader's node (or nil) and its kind.
    virtual bool ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode, int32_t valueKind) {
        return ItemCompleted(index, item, false);
    }
    virtual void ItemReplaced(TLangsVarInfRec& oldItem, TLangsVarInfRec& newItem) {}
    virtual void ScopeAdded(TScopeRangeRec& scope) {}
    // Points the lookup record at the store's root item ("export", or what it links to).
    virtual bool LocateRootItem(TLangsItemInfo& itemInfo);
    // Locates Word among the root's names (following the root's link into another store).
    virtual bool LocateWordInRoot(TLangsItemInfo& itemInfo, const std::string& word);

    // ---- operations of every data object ----
    // Resets the data for a new fill.
    void InitData();
    void SetEnabled(bool value);
    void SetOption(uint8_t bit, bool value);
    // The thread of the filler that fills the store now; nil when none runs.
    TThread* GetLibFileObject();
    void CompleteStringArg(TLangsItemInfo& itemInfo);
    // The record of "export"; nil when the store has none.
    TLangsVarInfRec* GetExportItemRec();
    bool GetRootMembers(TIntArray& members, IPtr<ILangsFileItems>& memberItems, bool caseSensitive);
    bool HasRootMembers();
    bool FindExportMember(const std::string& name, bool caseSensitive, IPtr<ILangsFileItems>& memberItems,
                          int32_t& index);
    bool SelectExportMember(TLangsItemInfo& itemInfo, const std::string& name);
    bool SelectExportItem(TLangsItemInfo& itemInfo);
    void SetExportMembers(bool caseSensitive, const TIntArray& indexes);
    void AddRootMember(int32_t index, bool caseSensitive);
    void ExportGlobals(class TCustomLangOpts* opts, bool skipAliases, bool skipUnderscored);
    // "default" becomes an alias of (TargetIndex, TargetItems); kind 0 when that fails.
    bool LinkExportItem(int32_t targetIndex, const IPtr<ILangsFileItems>& targetItems, bool caseSensitive,
                        bool addToExport);
    bool GetDefaultExport(int32_t& index, IPtr<ILangsFileItems>& exportItems);
    bool HasDefaultExport();
    bool CompleteModuleNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
    bool ResolveModuleFile(const std::string& moduleName, std::string& fileName, const std::string& baseDir);
    bool FindTypeDeclaration(const std::string& moduleName, std::string& fileName, bool resolve);
    bool FindModuleInFolder(const std::string& name, const std::string& folder, std::string& fileName);

    // Lets go of the store (the store is being discarded and keeps its data).
    void DropStore();

private:
    IPtr<ILangsFileItems> FItems;
};

// The thread of a running filler; the fill framework installs it.
using TFillerThreadHook = std::function<TThread*(void* filler)>;
extern TFillerThreadHook FillerThreadHook;

// The declaration file of a module name: under the active project's "node_modules" (the package's
// own, its "@types" for project and data files), else the program's "d.ts" folder.
bool FindNodeModuleTypings(const std::string& moduleName, std::string& fileName, TCustomLangLibData* data);

}  // namespace orvik

// The file items store: the code items of one parsed file, their sorted member indexes, the
// global items per language, classes, modules, exports and anonymous holders, copying and the
// reference counting with the internal references of the library data.
#pragma once

#include "codemodel/completion/completion_entries.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/file_items_intf.h"

#include <atomic>
#include <typeinfo>
#include <memory>
#include <mutex>

namespace orvik {

class TLangsVarInfList;
class THeldVarInfRecs;
class IFPThreadStringList;
class TLangsDescInfoList;
class TRefItemList;
struct TLangsDescInfoRec;

class TILangsFileItems : public TInterfacedObjectEx, public virtual ILangsFileItems {
public:
    // A new store for File (its current store, if any, lends its linked files), cleared and
    // read-only. File may be nil for a store of no file.
    static IPtr<ILangsFileItems> Create(const IPtr<ILangsFile>& file);
    ~TILangsFileItems() override;

    // ILangsFileItems
    TVarNameIndexRec GetClassIndex() override;
    TLangsGlobalVarsArray GetGlobalVars() override;
    THLRangeArray GetLangRanges() override;
    TIntArray GetModuleIndexes() override;
    TIntArray GetLinkItemIndexes() override;
    std::string GetFileName() override { return FFileName; }
    uint64_t GetInstanceId() override { return FInstanceId; }
    std::string GetInstanceIdText() override { return FInstanceIdText; }
    std::string GetDocTypePrefix() override { return FDocTypePrefix; }
    TLangsFileItemsInfo GetInfo() override;
    bool GetLinksChanged() override { return FLinksChanged; }
    uint8_t GetStateByte() override { return FStateByte; }
    uint32_t GetTextStamp() override { return uint32_t(FTextStamp); }
    IPtr<ILangsFile> GetFile() override;
    TILangsFileItems* GetObject() override { return this; }
    void* GetFileObject() override;
    TScopeRangeRecArray GetScopes() override;
    int32_t GetScopeCount() override;
    const char* GetSourceChars() override;
    TLangsVarInfRec* GetItem(int32_t index) override;
    void* GetFiller() override { return FFiller; }
    IPtr<IFPInterfaceList> GetChainFiles() override;
    TCustomLangLib* GetLib() override;
    TCustomLangLibData* GetLibData() override;
    TLangsLinkedFileArray GetLinkedFiles() override;
    TIntArray GetTopScopes() override;
    std::string GetSourceText() override;
    std::shared_ptr<const std::string> GetSharedSourceText() override;
    void SetFiller(void* filler) override { FFiller = filler; }
    void SetLinksChanged(bool value) override { FLinksChanged = value; }
    void SetSourceText(const std::string& text) override;
    void ReleaseReferences() override;
    void Clear() override;
    int32_t Count() override;
    TIntArray GetGlobalIndex(TCustomLangOpts* opts) override;
    void AddLib(TCustomLangLib* lib, bool replace) override;
    bool AddChildByParent(int32_t itemIndex, int32_t parentIndex, bool caseSensitive) override;
    bool AddChildSorted(int32_t itemIndex, TVarNameIndexRec& index, bool caseSensitive) override;
    void AddChildrenSorted(TVarNameIndexRec& index, bool caseSensitive, const TIntArray& indexes) override;
    int32_t AddItem(const std::string& name, int32_t parentIndex, TCustomLangOpts* opts, uint8_t kind,
                    uint32_t flags = 0, bool noIndex = false) override;
    int32_t AddAliasItem(const std::string& name, int32_t parentIndex, TCustomLangOpts* opts, int32_t targetIndex,
                         const IPtr<ILangsFileItems>& targetItems) override;
    int32_t FindOrAddClass(std::string& name, TCustomLangOpts* opts, int32_t parentIndex, uint32_t flags,
                           bool inParent) override;
    int32_t FindOrAddModule(const std::string& name, TCustomLangOpts* opts, bool& found, int32_t parentIndex = -1,
                            uint32_t flags = 0) override;
    int32_t AddExport(const std::string& name, int32_t startPos, TCustomLangOpts* opts, int32_t parentIndex,
                      uint32_t flags) override;
    bool FindGlobal(const std::string& name, TCustomLangOpts* opts, int32_t& index) override;
    bool FindItem(const std::string& name, bool caseSensitive, int32_t& index, int32_t parentIndex) override;
    bool FindMember(const std::string& name, bool caseSensitive, const TLangsVarInfRec* parent,
                    int32_t& index) override;
    bool FindPath(TLangsPathInfo& path, bool caseSensitive, int32_t startIndex, int32_t& index) override;
    bool FindName(const std::string& name, int32_t& pos, bool caseSensitive, const TIntArray& indexes) override;
    int32_t FindClassNamed(const std::string& name, bool last) override;
    bool FindNameRec(const std::string& name, TLangsVarInfRec*& rec, bool caseSensitive,
                     const TIntArray& indexes) override;
    void AddLinkItem(int32_t itemIndex) override;
    int32_t IndexOfLinkedFile(const IPtr<ILangsFile>& file) override;
    bool IsFileLinked(const IPtr<ILangsFile>& file) override;
    bool GetLinkedFileRec(const IPtr<ILangsFile>& file, TLangsLinkedFileRec& rec) override;
    bool SetLinkedFileRec(const TLangsLinkedFileRec& rec) override;
    int32_t LinkFile(const IPtr<ILangsFile>& file, bool isExplicit) override;
    void NewFuncName(std::string& name) override;
    void LoadCompletionEntries(const std::vector<std::string>& lines, bool caseSensitive) override;
    bool FindCompletionEntry(const std::string& name, bool caseSensitive, bool& found,
                             TCodeCompletionEntryTypeInfo& info) override;
    bool GetAllTypedItems(TIntArray& indexes) override;
    bool IsValidIndex(int32_t index) override;
    bool TryGetItem(int32_t index, TLangsVarInfRec*& rec) override;
    bool FindItemByFlags(uint32_t flags, TLangsVarInfRec*& rec) override;
    void CopyFrom(const IPtr<ILangsFileItems>& source) override;
    void Clone(IPtr<ILangsFileItems>& copy) override;
    void SetItems(const TLangsVarInfArray& items) override;
    void GetItems(TLangsVarInfArray& items) override;
    int32_t AddScopeRange(int32_t parentScope, int32_t itemIndex, uint8_t kind,
                          const IPtr<ILangsFileItems>& scopeItems, int32_t value, int32_t startPos, int32_t endPos,
                          const IPtr<IInterface>& data) override;
    TScopeRangeRec* FindScopeAt(int32_t pos) override;
    TScopeRangeRec* GetParentScope(const TScopeRangeRec* scope) override;
    TScopeRangeRec* GetScopeRec(int32_t index) override;
    bool TryGetScope(int32_t index, TScopeRangeRec*& scope) override;
    bool GetScopeVarNames(std::vector<std::string>& names, int32_t pos) override;
    bool GetScopeVarNamesAt(std::vector<std::string>& names, int32_t line, int32_t column) override;
    void AddLangRange(uint8_t langKind, int32_t startPos, int32_t endPos, int32_t value) override;
    int32_t FindLangRangeIndex(int32_t pos) override;
    bool FindLangRange(int32_t pos, const THLRangeRec*& range) override;
    uint8_t GetLanguageKindAt(int32_t pos) override;
    TCustomLangLib* GetLibForLanguage(uint8_t langKind) override;
    int32_t GetCachedItemCount() override;
    void AddLinkedStoreLib(const IPtr<ILangsFileItems>& items) override;
    bool ResolveModuleName(const std::string& name, std::string& text) override;
    bool GetLibTexts(std::vector<std::string>& texts) override;
    bool UnlinkFile(const IPtr<ILangsFile>& file, bool isExplicit) override;
    bool UnlinkFileAt(int32_t index, bool isExplicit) override;
    void ReleaseChainLinks() override;
    bool FindLinkTo(int32_t targetIndex, const IPtr<ILangsFileItems>& targetItems, int32_t& itemIndex) override;
    bool GetLanguageStores(uint8_t langKind, TLangsFileItemsArray& stores) override;
    bool GetLinkedStores(uint8_t langKind, TLangsFileItemsArray& stores) override;
    bool GetVisibleStores(int32_t pos, TLangsFileItemsArray& stores) override;
    void SetItemDescription(const std::string& text, TLangsVarInfRec& item) override;
    void SetItemDescriptionByIndex(int32_t itemIndex, const std::string& text) override;
    void ShareItemDescription(TLangsVarInfRec& item, const TLangsVarInfRec& source) override;
    bool GetItemDescription(const TLangsVarInfRec& item, std::string& text) override;
    bool GetFileDescription(std::string& text) override;
    void SetItemParamList(int32_t itemIndex, const std::string& paramsText,
                          const std::vector<std::string>& lines) override;
    bool GetParamDocs(int32_t itemIndex, std::vector<std::string>& texts) override;
    bool GetParamDoc(int32_t itemIndex, int32_t paramIndex, std::string& text) override;
    void SetItemDocTypeText(const std::string& text, TLangsVarInfRec& item) override;
    bool GetDocTypeText(int32_t itemIndex, std::string& text) override;

    // Outside the interface.
    static void AppendScopeText(TScopeRangeRec* scope, const std::string& text);
    static bool ScopeTextContains(const TScopeRangeRec* scope, const std::string& text);
    // Binds the registry's instance of library class T.
    template <class T>
    void AddLibByClass(bool replace) {
        AddLib(GetLangsLibList()->template GetLib<T>(), replace);
    }
    bool FindLibByClass(const std::type_info& libClass, TCustomLangLib*& lib);
    bool HasLibClass(const std::type_info& libClass);
    // The secondary libraries, in the order they were added.
    std::vector<TCustomLangLib*> GetSecondaryLibs();
    void RefreshLinkStamps();
    void SortLinkedFiles();
    bool PackLinkedFiles();
    // Moves links into superseded stores to the current stores of their files where the target
    // still stands at the same index under the same name.
    void RelinkSuperseded();
    TRefItemList& RefItems() { return *FRefItems; }
    TLangsDescInfoList& Descriptions() { return *FDescriptions; }
    void SetDocTypePrefix(const std::string& prefix) { FDocTypePrefix = prefix; }
    // The first global-variables entry takes LangKind and the two member arrays (a library's cached
    // predefined items are put in place with them).
    void SetFirstGlobalIndex(uint8_t langKind, const TIntArray& sensitive, const TIntArray& insensitive);
    void SetClassIndex(const TVarNameIndexRec& index);

    // Outside the interface (filing).
    // The member array asked for; rebuilt (under the store's lock) from the other one when shorter.
    const TIntArray& SortedChildIndexes(TVarNameIndexRec& rec, bool caseSensitive);
    // The same, for filing into: makes the member index when the item has none yet.
    TIntArray& EditSortedChildIndexes(TVarNameIndexRec& rec, bool caseSensitive);
    // The sorted top-level arrays in place: a name lookup must not copy a definition file's index.
    const TIntArray& GlobalIndexRef(TCustomLangOpts* opts);
    const TIntArray& ClassIndexRef(bool caseSensitive) { return SortedChildIndexes(FInfo.Classes, caseSensitive); }
    TLangsGlobalVarsArray& GlobalVarsRef() { return FInfo.GlobalVars; }
    void SortMemberIndexes(TIntArray& indexes, bool caseSensitive);
    int32_t GetAnonymousItem(bool isNew, TCustomLangOpts* opts, bool reset);
    TLangsVarInfRec* GetAnonymousRec(bool isNew, TCustomLangOpts* opts, bool reset);
    TLangsVarInfRec* GetSharedAnonymousRec(TCustomLangOpts* opts);
    bool FindClassByQualifiedName(const std::string& name, TLangsVarInfRec*& rec);
    void Discard(bool keepLibData);
    // After a fill: the item list and the scope list give back the room they grew into.
    void TrimCapacity();
    // Records a type index of an item during a fill (not while read-only).
    void AddTypedItem(int32_t typeIndex);
    // The list of stores this one links into (kept alive while linked).
    IPtr<IFPInterfaceList> GetLinkedItemsList();
    // Puts a copy of Rec in place of item Index; the old record goes to Holder.
    void ReplaceItemRec(int32_t index, const TLangsVarInfRec& rec, THeldVarInfRecs& holder);
    // Adds a reference unless the count already reached 0.
    bool TryAddRef() noexcept;
    void AddInternalRef() { Threshold.fetch_add(1); }
    void ReleaseInternalRef() { Threshold.fetch_sub(1); }
    int InternalRefs() const { return Threshold.load(); }
    std::recursive_mutex& Lock() { return FLock; }

    bool ReadOnly = true;
    bool Superseded = false;
    int32_t FillStartCount = 0;
    // Set once a fill of this store parsed (the items cache may stand in for the first one only).
    bool FilledOnce = false;
    int32_t AnonIndex = -1;

    // The number of live stores (for tests and checks at exit).
    static size_t LiveCount();

    // A cleared record of the store that is no item (index -1), for a name typed from elsewhere; it
    // keeps its address while the store lives and is reset by each call.
    TLangsVarInfRec* GetScratchItem(TCustomLangOpts* opts);

protected:
    explicit TILangsFileItems(const IPtr<ILangsFile>& file);
    // Called at the end of Clear.
    virtual void Cleared() {}
    // Only the library data hold the store now: free them, so their references go.
    void ReleaseHook() noexcept override;

private:
    void Init(const IPtr<ILangsFile>& file);
    TIntArray& GlobalArray(uint8_t langKind, bool caseSensitive);
    void FileIndex(TIntArray& arr, int32_t itemIndex, bool caseSensitive, bool always);
    uint8_t FileLangKind();
    TCustomLangOpts* OptsOrDefault(TCustomLangOpts* opts);
    void FreeLibData();
    struct TLibEntry {
        TCustomLangLib* Lib = nullptr;
        std::unique_ptr<TCustomLangLibData> Data;
    };

    std::recursive_mutex FLock;
    std::string FFileName;
    // Shared with the readers at the caret; the lock guards the pointer, never the text.
    std::mutex FSourceLock;
    std::shared_ptr<const std::string> FSourceText;
    std::unique_ptr<TLangsVarInfList> FItemList;
    TILangsFile::TWeak FFile;  // the file's store does not keep its file alive
    TCodeCompletionEntry FCompletionEntry;
    int32_t FFuncCounter = 0;
    uint16_t FLinkOrder = 0, FExplicitLinkOrder = 0;
    std::atomic<bool> FLinksChanged{false};  // read without the lock by GetLinkedStores
    uint8_t FStateByte = 0;
    void* FFiller = nullptr;
    IPtr<IFPInterfaceList> FChainFiles;
    TLangsLinkedFileArray FLinkedFiles;
    std::vector<TLibEntry> FLibEntries;
    std::vector<TCustomLangLib*> FLibs;  // secondary libraries of linked stores
    TCustomLangLib* FLib = nullptr;
    TCustomLangLibData* FLibData = nullptr;
    std::string FDocTypePrefix;
    TLangsVarInfRec* FAnonRec = nullptr;
    uint64_t FInstanceId = 0;
    std::string FInstanceIdText;
    uint64_t FTextStamp = 0;
    TLangsFileItemsInfo FInfo;
    IPtr<IFPInterfaceList> FLinkedItems;
    TLangsVarInfRec FSpareRec;
    IPtr<IFPThreadStringList> FClassNames;
    std::unique_ptr<TLangsDescInfoList> FDescriptions;
    IPtr<IFPThreadStringList> FDocTypeTexts;
    std::unique_ptr<TRefItemList> FRefItems;

    // The item's own entry (SharedIndex followed once), or its position; under the list's lock.
    TLangsDescInfoRec* DescEntry(int32_t itemIndex, bool follow);
    int DescPosition(int32_t itemIndex, bool add);
};

// Live stores: only a pointer to a store that exists now counts.
bool IsLiveItems(const void* p);
IPtr<ILangsFileItems> ItemsFromObject(const void* p);

// Member arrays of one index record.
TIntArray GetSortedChildIndexes(TVarNameIndexRec& rec, ILangsFileItems* items, bool caseSensitive);
void SetChildIndexes(TVarNameIndexRec& rec, bool caseSensitive, const TIntArray& arr);
// The first array when it is not empty, else the second; CaseSensitive tells which.
const TIntArray& GetChildIndexes(const TVarNameIndexRec& rec, bool& caseSensitive);
int GetChildIndexCount(const TVarNameIndexRec& rec);
// The names' order: bytes, or the bytes of the upper-cased names.
int CompareItemNames(const std::string& a, const std::string& b, bool caseSensitive);

}  // namespace orvik

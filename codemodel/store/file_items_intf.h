// The interface of a file items store and the records it hands out: the index lists, the linked
// files and the library entries.
#pragma once

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/item_text.h"
#include "codemodel/items/made_on_write.h"
#include "codemodel/items/small_int_array.h"
#include "foundation/core/types.h"
#include "foundation/lists/containers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TCustomLangOpts;
class TCustomLangLib;
class TCustomLangLibData;
class TILangsFileItems;
class TLangsPathInfo;
class IFPInterfaceList;
struct TCodeCompletionEntryTypeInfo;
struct TLangsVarInfRec;
using TLangsVarInfArray = std::vector<TLangsVarInfRec>;

// A member index: the members in case-sensitive name order and in case-insensitive order. Most
// items have no members: the index is made on the first write (see TMadeOnWrite). An index is
// mostly filed in the order of its language only: the array of the order first written is made
// with it, the other when it is first written.
struct TVarNameIndexArrays {
    explicit TVarNameIndexArrays(bool firstSensitive = true) : FirstSensitive(firstSensitive) {}
    TIntArray First;
    TMadeOnWrite<TIntArray> Second;
    bool FirstSensitive;
};
class TVarNameIndexRec {
public:
    const TIntArray& Sensitive() const noexcept { return Get(true); }
    const TIntArray& Insensitive() const noexcept { return Get(false); }
    TIntArray& EditSensitive() { return Edit(true); }
    TIntArray& EditInsensitive() { return Edit(false); }
    bool Made() const noexcept { return F.Made(); }

private:
    TMadeOnWrite<TVarNameIndexArrays> F;

    const TIntArray& Get(bool caseSensitive) const noexcept {
        const TVarNameIndexArrays& a = F.Get();
        return a.FirstSensitive == caseSensitive ? a.First : a.Second.Get();
    }
    TIntArray& Edit(bool caseSensitive) {
        TVarNameIndexArrays& a = F.Edit(caseSensitive);
        return a.FirstSensitive == caseSensitive ? a.First : a.Second.Edit();
    }
};

// The top-level items of one language.
struct TLangsGlobalVarsRec {
    uint8_t LangKind = 0;
    TVarNameIndexRec Index;
};
using TLangsGlobalVarsArray = std::vector<TLangsGlobalVarsRec>;

// A range of the text written in another language; both ends included.
struct THLRangeRec {
    uint8_t LangKind = 0;
    int32_t StartPos = 0, EndPos = 0;
    int32_t Value = 0;
};
using THLRangeArray = std::vector<THLRangeRec>;

// A scope's entry list: made the first time it is asked for, as most scopes never get an entry.
// A copy made before that gets a list of its own.
class TScopeEntries {
public:
    TScopeEntries() = default;
    TScopeEntries(const TScopeEntries& other);
    TScopeEntries& operator=(const TScopeEntries& other);
    TScopeEntries& operator=(const IPtr<IFPList>& list);
    IFPList* get() const;
    IFPList* operator->() const { return get(); }
    explicit operator bool() const noexcept { return true; }

private:
    mutable IPtr<IFPList> FList;
};

// The fields of a scope that almost every scope leaves unset.
struct TScopeRangeRare {
    TItemText Text;
    IPtr<ILangsFileItems> ScopeItems;
    IPtr<IInterface> Data;  // what the fill attached (a destructuring pattern's bindings)
    int32_t Value = 0;
};

// One scope of the text; both ends belong to it. Kind 0: a code block whose opening item's members
// are its local variables.
// The fields are grouped by size (no padding): a fill makes one per function. The rarely set ones
// are read through Rare() and set through EditRare().
struct TScopeRangeRec {
    TScopeEntries Entries;
    TSmallIntArray ChildScopes;
    TMadeOnWrite<TScopeRangeRare> RareFields;
    int32_t Index = -1;
    int32_t ItemIndex = -1;
    int32_t ParentScope = -1;
    int32_t StartPos = 0, EndPos = 0;
    uint8_t Kind = 0;

    const TScopeRangeRare& Rare() const noexcept { return RareFields.Get(); }
    TScopeRangeRare& EditRare() { return RareFields.Edit(); }
    bool HasRare() const noexcept { return RareFields.Made(); }
};
using TScopeRangeRecArray = std::vector<TScopeRangeRec>;

struct TLangsFileItemsInfo {
    TLangsGlobalVarsArray GlobalVars;
    TVarNameIndexRec Classes;
    TIntArray Modules;
    TIntArray LinkItems;
    THLRangeArray LangRanges;
    TIntArray TopScopes;
    TScopeRangeRecArray Scopes;
    std::vector<std::string> LibTexts;
    TIntArray TypedItems;
};

// Where a store's linked file is in its life (a byte).
enum class TLinkedFileState : uint8_t {
    New = 0,
    Linked = 1,
    Released = 2,  // waiting to be packed
    PackedAway = 3,
};

// One linked file of a store.
struct TLangsLinkedFileRec {
    IPtr<ILangsFile> File;
    TLinkedFileState State = TLinkedFileState::New;
    uint16_t Order = 0;
    uint16_t ExplicitCount = 0;
    double Stamp = 0;
    bool Parsing = false;
};
using TLangsLinkedFileArray = std::vector<TLangsLinkedFileRec>;
using TLangsFileItemsArray = std::vector<IPtr<ILangsFileItems>>;

class ILangsFileItems : public virtual IInterface {
public:
    virtual TVarNameIndexRec GetClassIndex() = 0;
    virtual TLangsGlobalVarsArray GetGlobalVars() = 0;
    virtual THLRangeArray GetLangRanges() = 0;
    virtual TIntArray GetModuleIndexes() = 0;
    virtual TIntArray GetLinkItemIndexes() = 0;
    virtual std::string GetFileName() = 0;
    // A process-wide number never given to another store, and its decimal text.
    virtual uint64_t GetInstanceId() = 0;
    virtual std::string GetInstanceIdText() = 0;
    virtual std::string GetDocTypePrefix() = 0;
    virtual TLangsFileItemsInfo GetInfo() = 0;
    virtual bool GetLinksChanged() = 0;
    virtual uint8_t GetStateByte() = 0;
    virtual uint32_t GetTextStamp() = 0;
    virtual IPtr<ILangsFile> GetFile() = 0;
    virtual TILangsFileItems* GetObject() = 0;
    virtual void* GetFileObject() = 0;
    virtual TScopeRangeRecArray GetScopes() = 0;
    virtual int32_t GetScopeCount() = 0;
    virtual const char* GetSourceChars() = 0;
    // The record of item Index, not bounds-checked; it keeps its address while items are added.
    virtual TLangsVarInfRec* GetItem(int32_t index) = 0;
    virtual void* GetFiller() = 0;
    virtual IPtr<IFPInterfaceList> GetChainFiles() = 0;
    virtual TCustomLangLib* GetLib() = 0;
    virtual TCustomLangLibData* GetLibData() = 0;
    virtual TLangsLinkedFileArray GetLinkedFiles() = 0;
    virtual TIntArray GetTopScopes() = 0;
    virtual std::string GetSourceText() = 0;
    // The same text without a copy of it (null when there is none): readers of a large text at the
    // caret keep it alive while they scan, whatever the store takes meanwhile.
    virtual std::shared_ptr<const std::string> GetSharedSourceText() = 0;
    virtual void SetFiller(void* filler) = 0;
    virtual void SetLinksChanged(bool value) = 0;
    virtual void SetSourceText(const std::string& text) = 0;
    virtual void ReleaseReferences() = 0;
    virtual void Clear() = 0;
    virtual int32_t Count() = 0;
    virtual TIntArray GetGlobalIndex(TCustomLangOpts* opts) = 0;
    virtual void AddLib(TCustomLangLib* lib, bool replace) = 0;
    virtual bool AddChildByParent(int32_t itemIndex, int32_t parentIndex, bool caseSensitive) = 0;
    virtual bool AddChildSorted(int32_t itemIndex, TVarNameIndexRec& index, bool caseSensitive) = 0;
    virtual void AddChildrenSorted(TVarNameIndexRec& index, bool caseSensitive, const TIntArray& indexes) = 0;
    virtual int32_t AddItem(const std::string& name, int32_t parentIndex, TCustomLangOpts* opts, uint8_t kind,
                            uint32_t flags = 0, bool noIndex = false) = 0;
    virtual int32_t AddAliasItem(const std::string& name, int32_t parentIndex, TCustomLangOpts* opts,
                                 int32_t targetIndex, const IPtr<ILangsFileItems>& targetItems) = 0;
    virtual int32_t FindOrAddClass(std::string& name, TCustomLangOpts* opts, int32_t parentIndex, uint32_t flags,
                                   bool inParent) = 0;
    virtual int32_t FindOrAddModule(const std::string& name, TCustomLangOpts* opts, bool& found,
                                    int32_t parentIndex = -1, uint32_t flags = 0) = 0;
    virtual int32_t AddExport(const std::string& name, int32_t startPos, TCustomLangOpts* opts, int32_t parentIndex,
                              uint32_t flags) = 0;
    virtual bool FindGlobal(const std::string& name, TCustomLangOpts* opts, int32_t& index) = 0;
    virtual bool FindItem(const std::string& name, bool caseSensitive, int32_t& index, int32_t parentIndex) = 0;
    virtual bool FindMember(const std::string& name, bool caseSensitive, const TLangsVarInfRec* parent,
                            int32_t& index) = 0;
    virtual bool FindPath(TLangsPathInfo& path, bool caseSensitive, int32_t startIndex, int32_t& index) = 0;
    // Binary search of Indexes; Pos is the found place or where the name belongs.
    virtual bool FindName(const std::string& name, int32_t& pos, bool caseSensitive, const TIntArray& indexes) = 0;
    virtual bool FindNameRec(const std::string& name, TLangsVarInfRec*& rec, bool caseSensitive,
                             const TIntArray& indexes) = 0;
    // A class item named exactly Name, looked for in the class index as it stands (its case-sensitive
    // list, then its case-insensitive one): the first or the last of a list's matches; -1 when none.
    virtual int32_t FindClassNamed(const std::string& name, bool last) = 0;
    virtual void AddLinkItem(int32_t itemIndex) = 0;
    virtual int32_t IndexOfLinkedFile(const IPtr<ILangsFile>& file) = 0;
    virtual bool IsFileLinked(const IPtr<ILangsFile>& file) = 0;
    virtual bool GetLinkedFileRec(const IPtr<ILangsFile>& file, TLangsLinkedFileRec& rec) = 0;
    virtual bool SetLinkedFileRec(const TLangsLinkedFileRec& rec) = 0;
    virtual int32_t LinkFile(const IPtr<ILangsFile>& file, bool isExplicit) = 0;
    virtual void NewFuncName(std::string& name) = 0;
    virtual void LoadCompletionEntries(const std::vector<std::string>& lines, bool caseSensitive) = 0;
    virtual bool FindCompletionEntry(const std::string& name, bool caseSensitive, bool& found,
                                     TCodeCompletionEntryTypeInfo& info) = 0;
    virtual bool GetAllTypedItems(TIntArray& indexes) = 0;
    virtual bool IsValidIndex(int32_t index) = 0;
    virtual bool TryGetItem(int32_t index, TLangsVarInfRec*& rec) = 0;
    virtual bool FindItemByFlags(uint32_t flags, TLangsVarInfRec*& rec) = 0;
    virtual void CopyFrom(const IPtr<ILangsFileItems>& source) = 0;
    virtual void Clone(IPtr<ILangsFileItems>& copy) = 0;
    virtual void SetItems(const TLangsVarInfArray& items) = 0;
    virtual void GetItems(TLangsVarInfArray& items) = 0;

    // Scopes. Scope pointers stay valid until the next scope is added (scopes change only in a fill).
    virtual int32_t AddScopeRange(int32_t parentScope, int32_t itemIndex, uint8_t kind,
                                  const IPtr<ILangsFileItems>& scopeItems, int32_t value, int32_t startPos,
                                  int32_t endPos, const IPtr<IInterface>& data) = 0;
    virtual TScopeRangeRec* FindScopeAt(int32_t pos) = 0;
    virtual TScopeRangeRec* GetParentScope(const TScopeRangeRec* scope) = 0;
    virtual TScopeRangeRec* GetScopeRec(int32_t index) = 0;
    virtual bool TryGetScope(int32_t index, TScopeRangeRec*& scope) = 0;
    virtual bool GetScopeVarNames(std::vector<std::string>& names, int32_t pos) = 0;
    // Line and column count from 1.
    virtual bool GetScopeVarNamesAt(std::vector<std::string>& names, int32_t line, int32_t column) = 0;

    // Language ranges.
    virtual void AddLangRange(uint8_t langKind, int32_t startPos, int32_t endPos, int32_t value) = 0;
    virtual int32_t FindLangRangeIndex(int32_t pos) = 0;
    virtual bool FindLangRange(int32_t pos, const THLRangeRec*& range) = 0;
    virtual uint8_t GetLanguageKindAt(int32_t pos) = 0;

    // Libraries.
    virtual TCustomLangLib* GetLibForLanguage(uint8_t langKind) = 0;
    virtual int32_t GetCachedItemCount() = 0;
    virtual void AddLinkedStoreLib(const IPtr<ILangsFileItems>& items) = 0;
    virtual bool ResolveModuleName(const std::string& name, std::string& text) = 0;
    virtual bool GetLibTexts(std::vector<std::string>& texts) = 0;

    // Linked files.
    virtual bool UnlinkFile(const IPtr<ILangsFile>& file, bool isExplicit) = 0;
    virtual bool UnlinkFileAt(int32_t index, bool isExplicit) = 0;
    virtual void ReleaseChainLinks() = 0;
    virtual bool FindLinkTo(int32_t targetIndex, const IPtr<ILangsFileItems>& targetItems, int32_t& itemIndex) = 0;
    virtual bool GetLanguageStores(uint8_t langKind, TLangsFileItemsArray& stores) = 0;
    virtual bool GetLinkedStores(uint8_t langKind, TLangsFileItemsArray& stores) = 0;
    virtual bool GetVisibleStores(int32_t pos, TLangsFileItemsArray& stores) = 0;

    // Descriptions and documentation types.
    virtual void SetItemDescription(const std::string& text, TLangsVarInfRec& item) = 0;
    virtual void SetItemDescriptionByIndex(int32_t itemIndex, const std::string& text) = 0;
    virtual void ShareItemDescription(TLangsVarInfRec& item, const TLangsVarInfRec& source) = 0;
    virtual bool GetItemDescription(const TLangsVarInfRec& item, std::string& text) = 0;
    virtual bool GetFileDescription(std::string& text) = 0;
    virtual void SetItemParamList(int32_t itemIndex, const std::string& paramsText,
                                  const std::vector<std::string>& lines) = 0;
    virtual bool GetParamDocs(int32_t itemIndex, std::vector<std::string>& texts) = 0;
    virtual bool GetParamDoc(int32_t itemIndex, int32_t paramIndex, std::string& text) = 0;
    virtual void SetItemDocTypeText(const std::string& text, TLangsVarInfRec& item) = 0;
    virtual bool GetDocTypeText(int32_t itemIndex, std::string& text) = 0;
};

}  // namespace orvik

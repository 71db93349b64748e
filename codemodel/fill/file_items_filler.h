// The fill framework: the request of one fill, the base class of every filler with the fill driver
// (prepare the store, parse, hand the store to its file, announce each step), the cheaper pass that
// only resolves the recorded references again when a file's text did not change, imports and base
// types by name, linked files; and the two small records a filler keeps while it fills.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TCustomLangOpts;
class TILangsFile;
class TILangsFileItems;
class TLangsFillFileItems;
class TLangsPathInfo;
class TRefItemList;
class TThread;
struct TLangsItemInfo;
struct TLangsLocateRec;
struct TLangsVarInfRec;
struct TRefItemRec;

// Request flags.
enum : uint32_t {
    ffLibraryFill = 0x1,  // a library's definition store: not handed to a file, no file helper
    ffDeferDefinitions = 0x4,  // the host's and the language's standard definition files are not linked
    ffKeepTimes = 0x8,    // the file's fill time is not set and linked files are not refreshed
    ffNoHandOver = 0x200, // the filled store is not handed to the file
    ffPriority = 0x1000   // a priority parse (the resolver's queue handles it)
};

// The file-model flag of a store filled with ffDeferDefinitions: a blank text filled in the
// background leaves the definition files' models unloaded until a priority parse (a completion)
// or a parse of some content needs them.
inline constexpr uint8_t lfDefinitionsDeferred = 21;

// Fill states, announced with both fill-state events.
enum : uint8_t { fsFillStarted = 1, fsLibFillStarted = 2, fsFillEnded = 3, fsLibFillEnded = 4 };

struct TLangsFillFileItemsRec {
    int32_t Value1 = 0;
    int32_t TextLength = 0;  // 0: the whole text of the target store (the driver sets it)
    int32_t Value3 = 0;
    uint32_t Flags = 0;
    uint8_t HighlighterKind = 0;
    IPtr<ILangsFileItems> Items;   // the store to fill
    TThread* Thread = nullptr;     // the worker that runs the fill; nil on the main thread
    IPtr<ILangsFileItems> FromItems;  // the store of the file that asked for this fill, or nil
    int32_t Value4 = 0;
};

// Every field zero or nil.
void ClearFillFileItemsRec(TLangsFillFileItemsRec& rec);

// The statement being filled: its kind, node, range, member-access path, walk pass and export kind
// (0 none, 1 named export, 2 default export, 3 import).
class TStatementInfo : public TObject {
public:
    TStatementInfo();
    ~TStatementInfo() override;
    int32_t Kind = 0;
    IPtr<IInterface> Data;  // the statement's node, when a filler hands one out
    std::unique_ptr<TLangsPathInfo> Path;
    int32_t Pass = 0;
    int32_t EndPos = 0, StartPos = 0;
    int32_t ExportKind = 0;
    // Clears Path with its segments and every other field.
    virtual void Clear();
};

// The scope record of a procedure during a fill: its text range, the item it belongs to and the
// item whose members its declarations become, the item that takes its first typed return value,
// the enclosing scope's record and the scope range made for it.
class TLangsProc : public TObject {
public:
    explicit TLangsProc(const IPtr<ILangsFileItems>& items);
    IPtr<ILangsFileItems> Items;
    IPtr<ILangsFile> File;
    int32_t Start = 0, End = 0;
    int32_t ScopeItem = -1;
    int32_t Item = -1;
    int32_t ReturnItem = -1;
    TLangsProc* ParentProc = nullptr;
    int32_t ScopeIndex = -1;
    uint8_t Kind = 0;
    std::string ItemName, QualifiedName;
    IPtr<ILangsFileItems> OtherItems;  // the items of another file whose scope this is, or nil
    int32_t Tag = 0;
    uint8_t ReturnTyped = 0;
};

using TFillEvent = std::function<bool(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler)>;

class TLangsFillFileItems : public TObject {
public:
    explicit TLangsFillFileItems(const TLangsFillFileItemsRec& request);
    ~TLangsFillFileItems() override;
    TLangsFillFileItems(const TLangsFillFileItems&) = delete;
    TLangsFillFileItems& operator=(const TLangsFillFileItems&) = delete;

    uint8_t CaseSensitive = 0;
    std::string FileExt;
    TILangsFileItems* ItemsObject = nullptr;
    TFillEvent OnFill;
    TFillEvent OnFillProc;
    std::string Text2;
    std::string FileName;
    std::string ShortName;
    uint32_t Flags = 0;
    std::unique_ptr<TLangsItemInfo> ItemInfo;
    IPtr<ILangsFileItems> Items;
    TCustomLangOpts* Options = nullptr;
    TLangsPathInfo* Path = nullptr;  // the path of StatementInfo while the driver runs
    TLangsLocateRec* CurrentRef = nullptr;
    IPtr<ILangsFile> File;
    TILangsFile* FileObject = nullptr;
    std::string Folder;
    TRefItemList* RefItems = nullptr;
    uint8_t FillState = 0;
    std::unique_ptr<TStatementInfo> StatementInfo;
    TThread* Thread = nullptr;
    TLangsFillFileItemsRec Request;
    std::string Text;
    const char* TextBuffer = "";
    uint8_t LineBreak = 1;  // 0 LF, 1 CR LF, 2 CR
    int32_t LineBreakLength = 2;
    uint8_t ReResolving = 0;

    // ---- virtual operations ----
    virtual void BeginFill() {}
    // True for every subclass; the base class only with OnFill or OnFillProc.
    virtual bool CanFill();
    virtual bool Fill(TLangsFillFileItemsRec& request);
    virtual void FinishFill() {}
    virtual std::unique_ptr<TStatementInfo> CreateStatementInfo();
    virtual std::unique_ptr<TLangsProc> CreateProc();
    virtual bool ResolveTypeName(const std::string& name);
    virtual bool BindImport(const TRefItemRec& ref, TLangsVarInfRec& item);
    virtual bool LinkFile(const std::string& fileName, bool addLinkItem, IPtr<ILangsFileItems>& linkedItems,
                          const std::string& caption);
    virtual bool GetModuleLibFile(const std::string& moduleName, std::string& fileName,
                                  const IPtr<ILangsFileItems>& items) {
        fileName.clear();
        return false;
    }

    // ---- the driver and its helpers ----
    bool RunFill();
    void SetItems(const IPtr<ILangsFileItems>& items);
    void SetCurrentPos(int32_t pos);
    int32_t GetCurrentPos() const;
    void SetFillState(uint8_t value);
    void AddItemBaseTypes(TLangsVarInfRec& item, const std::vector<std::string>& names);
    // At most 20 comma-separated names (double quotes keep commas in a name).
    void AddItemBaseTypesFromText(const std::string& text, TLangsVarInfRec& item);
    void LinkFiles(const std::string& fileNames, bool addLinkItems);
    bool ReResolveReferences(TLangsFillFileItemsRec& request);

private:
    bool ReResolveEntry(const TRefItemRec& ref, TLangsVarInfRec& copy);
    void EndFill(bool libFill);
};

}  // namespace orvik

// The JavaScript and TypeScript syntax-tree reader: fills the code items of a script (a whole file
// or a script range of another document) from the tree the parser tool sends. One reader per fill.
// The walk (scopes and statements) lives in parsers/jstree/; the handlers of declarations, values,
// classes, doc comments and modules are the reader's operations in parsers/jsitems/.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codemodel/scanners/inline_doc.h"
#include "foundation/core/types.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/json_ast_filler.h"

namespace orvik {

class TAcornFillFileItems;
class TCustomJsLib;
class TCustomLangLibData;
struct TLangsVarInfRec;

// Proc kinds (also the kinds of the scope ranges made for them).
enum : uint8_t {
    pkFunction = 0, pkModule = 2, pkNamespace = 3, pkBoundLiteral = 4, pkArgLiteral = 5, pkDeclareOnly = 6,
    pkClassBody = 7, pkBraces = 8, pkPattern = 9, pkDocComment = 10, pkFile = 11
};

// Callbacks a library model may set on a pending scope's proc.
using TJsPropertyFilter = std::function<void(TAcornFillFileItems* filler, const std::string& name, bool& skip,
                                             int valueKind, TJsonValue* valueNode)>;
using TJsPropertyAdded = std::function<void(TAcornFillFileItems* filler, const std::string& name, int32_t memberIndex,
                                            TJsonValue* member, int valueKind, TJsonValue* valueNode)>;
using TJsValueAssigned = std::function<void(TAcornFillFileItems* filler, TJsonValue* valueNode, TASTScope* pending,
                                            int32_t itemIndex, int valueKind)>;

class TAcornProc : public TLangsProc {
public:
    explicit TAcornProc(const IPtr<ILangsFileItems>& items);
    ~TAcornProc() override;

    uint8_t IsClass = 0;
    int32_t ClassIndex = -1;  // the class made for a constructor function
    std::string ThisNames = ",this,";
    uint8_t NewTarget = 0;
    uint8_t ParamProperties = 0;
    uint8_t OptionsByte = 0;
    TIntArray MemberIndexes;  // names assigned in the function before a declaration
    TJsPropertyFilter PropertyFilter;
    TJsPropertyAdded PropertyAdded;
    TJsValueAssigned ValueAssigned;

    // ClassIndex := Index; IsClass when that item is a class.
    void SetClassIndex(int32_t index);

    static int LiveCount();
};

class TJsStatementInfo : public TASTStatementInfo {
public:
    TJsonValue* Node = nullptr;
    TAcornFillFileItems* Filler = nullptr;  // the reader, for library models
    void Clear() override;
};

// The tree of a text: by default the parser tool's; tests put recorded trees in its place.
using TJsTreeParser = std::function<bool(const std::string& text, const std::string& fileName, IPtr<IJsonObject>& tree)>;
void SetJsTreeParser(TJsTreeParser parser);
TJsTreeParser GetJsTreeParser();

// The file-model flag that keeps the JavaScript library the file's items hold (nothing sets it yet).
inline constexpr uint8_t lfReuseJsLibrary = 20;

// Registers the reader as the filler of JavaScript and TypeScript, and its node typing hook.
void RegisterJsTreeReader();
void UnregisterJsTreeReader();

class TAcornFillFileItems : public TJsonASTFillFileItems {
public:
    explicit TAcornFillFileItems(const TLangsFillFileItemsRec& request);
    ~TAcornFillFileItems() override;

    IPtr<IJsonObject> Root;
    IPtr<TJsonValue> RootValue;  // Root's node
    int32_t RootShift = 0;
    TCustomJsLib* Lib = nullptr;
    TCustomLangLibData* LibData = nullptr;
    TInlineDoc Doc;
    int32_t SourceOffset = 0;
    int32_t SegmentStart = 0, SegmentEnd = 0;
    TJsonValue* StatementNode = nullptr;
    TAcornProc* CurrentProcRef = nullptr;
    uint8_t JQuerySwitch = 0;
    uint8_t ContinueCache = 0;
    uint8_t TypeScriptFile = 0;

    // ---- the fill ----
    bool Fill(TLangsFillFileItemsRec& request) override;
    std::unique_ptr<TStatementInfo> CreateStatementInfo() override;
    std::unique_ptr<TLangsProc> CreateProc() override;
    TJsStatementInfo* JsStatement() const { return static_cast<TJsStatementInfo*>(StatementInfo.get()); }
    // True while the pass may go on: the code model's continue callback, its True reused for 100 ms.
    bool CanContinue();

    // ---- nodes ----
    int NodeKind(const TJsonValue* node) const { return JsKind(node); }
    // "start"/"end" as document byte offsets.
    int32_t NodeStart(const TJsonValue* node) const;
    int32_t NodeEnd(const TJsonValue* node) const;
    // The document text of the node.
    std::string NodeSourceText(const TJsonValue* node) const;
    void SetItemPos(const TJsonValue* node, TLangsVarInfRec& item, bool startOnly);
    // Child := Node[Key] ("id" for an empty Key); true when it has Kind and an identifier name.
    bool GetChildName(const TJsonValue* node, TJsonValue*& child, int kind, std::string_view key, std::string& name);
    // The "name" of an identifier; false for a missing name, "" or the tool's missing-name mark
    // (the single byte 0xE2). Three leading underscores lose one.
    bool IdentifierName(const TJsonValue* node, std::string& name) const;

    // ---- the walk ----
    void WalkScope(TASTScope& scope);
    // False when the pass stopped (the continue check).
    bool WalkBody(TJsonValue* statements);
    void HandleStatement(TJsonValue* node, int pass, TJsonValue* exportNode, uint8_t exportKind, int kind);
    void WalkSubStatement(TJsonValue* child, int pass);
    // One expression of an expression statement: calls, functions, assignments.
    void HandleExpression(TJsonValue* expr);
    // A return statement types the proc's return item while it has no type.
    void HandleReturn(TJsonValue* node);
    // The index of the new pending scope.
    int32_t AddPendingScope(TJsonValue* body, TLangsProc* parentProc, TJsonValue* params, int32_t item, int32_t tag,
                            const IPtr<ILangsFileItems>& otherItems, uint8_t kind, int32_t end, int32_t start,
                            int32_t scopeItem);
    void WalkPendingScopes();
    TAcornProc* ProcOf(const TASTScope& scope) const { return static_cast<TAcornProc*>(scope.Proc); }
    // The proc kind that sorts statements: the current proc's kind when it has a parent, else 0.
    uint8_t WalkProcKind() const;
    // Resets the statement information and sets kind, node, pass, range and export kind.
    void SetStatementInfo(TJsonValue* node, int kind, int pass, uint8_t exportKind);

    // Nesting deeper than this is skipped like an unknown node.
    static constexpr int MaxNesting = 400;
    // The number of statements handled so far in this pass (tests watch a pass stop).
    int64_t HandledStatements = 0;

    // ---- handlers of the statements (the Parts' handlers; no-ops until they land) ----
    virtual void DeclareParams(TASTScope& scope);
    virtual void HandleVarDeclaration(TJsonValue* node);
    virtual void HandleFunctionDeclaration(TJsonValue* node);
    virtual void HandleFunctionStatement(TJsonValue* node);
    virtual void HandleAssignment(TJsonValue* node);
    virtual bool CallStatement(TJsonValue* node, int32_t itemIndex, bool& resolved);
    // Result codes: 1 typed, 2 no value node, 3 the path did not resolve yet, 4 no type.
    virtual int ReadValue(TJsonValue* node, int32_t itemIndex, int mode, TJsonValue* valueNode,
                          std::string_view valueKey);
    virtual void ApplyScopeCopies(TAcornProc* proc);
    virtual void ApplyWaitingCopies(int32_t sourceIndex);
    virtual void ReadDocComments(TJsonValue* node);
    virtual void ReadDirectives();
    virtual void ReadExportSpecifiers(TJsonValue* node);
    virtual void HandleModuleStatement(TJsonValue* node, int kind);
    virtual void HandleDefaultExportExpression(TJsonValue* node, int kind);
    virtual void HandleClass(TJsonValue* node, int kind);
    virtual void HandleNamespace(TJsonValue* node);
    virtual void HandleInterface(TJsonValue* node);
    virtual void HandleTypeAlias(TJsonValue* node);
    virtual void ReadObjectLiteralProperty(TJsonValue* node);
    virtual void ReadClassMember(TJsonValue* node);
    virtual void ApplyPatternBindings(TASTScope& scope);

protected:
    void ScopePopped(TScopeStackInfo& info) override;

private:
    bool SelectLibrary(bool wholeFile);
    void LinkStandardDefinitions();
    bool PrepareTree(TLangsFillFileItemsRec& request, bool wholeFile, std::string& text);
    void RecordLanguageRanges(const std::string& text);

    TJsOffsetMap FOffsets;
    std::vector<std::unique_ptr<TAcornProc>> FPendingProcs;  // procs of PendingScopes until walked
    uint64_t FContinueStamp = 0;
    int FNesting = 0;
};

}  // namespace orvik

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
#include <unordered_map>
#include <vector>

#include "codemodel/scanners/inline_doc.h"
#include "foundation/core/types.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/json_ast_filler.h"

namespace orvik {

class TAcornFillFileItems;
class TCustomJsLib;
struct TRefItemRec;
class TCustomLangLibData;
struct TLangsItemInfo;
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

// The file types whose whole text the reader fills: JavaScript, TypeScript and declaration files.
inline constexpr bool IsJsTreeFileType(uint8_t fileType) { return fileType == 11 || fileType == 13 || fileType == 14; }

// The file-model flag that keeps the JavaScript library the file's items hold (nothing sets it yet).
inline constexpr uint8_t lfReuseJsLibrary = 20;

// A doc-comment type mapped to the code model's names ("string" is "String"; unions part by part; a
// type ending in "[]" is "Array").
std::string MapDocTypeName(const std::string& type);

// Registers the reader as the filler of JavaScript and TypeScript, and its node typing hook.
void RegisterJsTreeReader();
void UnregisterJsTreeReader();

// The base class of a heritage node ("superClass") and its other names (interfaces, type
// arguments); True when a base name was read.
bool HeritageNames(TAcornFillFileItems& r, TJsonValue* heritage, std::string& baseName,
                   std::vector<std::string>& otherNames);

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

    // ---- declarations: variables, parameters, functions (parsers/jsitems/) ----
    // Modes of DeclareName.
    enum : int { dmVariable = 0, dmParameter = 1, dmConstant = 2, dmAssignment = 3 };
    // Declares or finds the name of NameNode ("this" without one when ValueNode is given) and reads
    // its value (not with Flags 4). The item index, -1 when nothing was declared.
    int32_t DeclareName(TJsonValue* node, TJsonValue* nameNode, int flags, TJsonValue* valueNode,
                        std::string_view valueKey, int mode);
    // Options of DeclareFunction.
    enum : uint32_t { dfAnonymous = 2, dfMethod = 4, dfOwnerMethod = 8, dfNew = 0x40, dfHidden = 0x80 };
    int32_t DeclareFunction(TJsonValue* node, int32_t itemIndex, bool asValue, int32_t returnItem, uint32_t options);
    int32_t DeclareParam(TJsonValue* param, TJsonValue* argNode);
    std::string ParamListText(TJsonValue* params, bool noParens);
    // The function's parameter text with each typed parameter written "name: type".
    std::string TypedParamText(TJsonValue* params, int32_t functionItem);
    void DestructurePattern(TJsonValue* declarator, TJsonValue* pattern, int mode);

    // ---- classes, interfaces, namespaces, object literals, member assignments ----
    // The index of the pending scope made for the literal's properties, -1 when it has none.
    int32_t ReadObjectLiteral(TJsonValue* node, int32_t itemIndex, uint8_t optionsByte, uint8_t kind);
    int32_t AddMember(TJsonValue* valueNode, const std::string& ownerName, bool noReuse, std::string_view valueKey,
                      int mode, uint32_t flags, int32_t parentIndex, const std::string& name);
    int32_t AssignToMemberPath(TJsonValue* node, const std::string& pathText, std::string_view valueKey, int mode);
    bool ResolveMemberPathItem(const std::string& pathText, int32_t& itemIndex);
    int32_t CopyForeignClassOwner(const std::string& path);
    // Flags -1: the node's "modifiers"; 0x10 gives 0x8000, else 0x20 gives 0x1000.
    void SetModifierFlags(TLangsVarInfRec& item, TJsonValue* node, int32_t flags);
    // The class item made (or found) for an item; -1 when none.
    int32_t MakeClassForItem(int32_t itemIndex, bool force, const std::string& name, bool onlyExisting,
                             const std::string& className);
    void RetargetThis(int32_t thisIndex, int32_t classIndex);
    // The index of the "this" item of a function item (the item after its instance object), or -1.
    int32_t ThisItemOf(int32_t functionIndex);

    // ---- expression paths and the types of values ----
    // Paths build on the lookup context's current path: with Top (not Nested) it is cleared first and
    // gets the built text; Nested builds the text only.
    bool IdentifierPath(TJsonValue* node, std::string& text);
    bool CallPath(TJsonValue* node, std::string& text, bool nested, bool top);
    bool MemberPath(TJsonValue* node, std::string& text, TJsonValue* callNode, bool nested, bool top);
    // The argument texts of a call, joined with ","; unless ArgsOnly each argument's record goes on
    // segment SegmentIndex.
    std::string CallArgs(TJsonValue* callNode, int segmentIndex, bool argsOnly);
    // A conditional or logical value replaced by one of its branches (Kind is the value's kind).
    void PickBranch(TJsonValue*& node, int& kind, bool allowPaths);
    bool MemberPathText(TJsonValue* node, std::string& text);
    // The path of a type text (a doc comment's reference): the text parsed alone.
    bool ParseTypeExpression(const std::string& text, std::string& pathText);

    // ---- type transfer ----
    bool AssignTypeFromItem(int32_t target, int32_t sourceIndex, bool keep, const std::string& text, uint32_t flags,
                            const IPtr<ILangsFileItems>& sourceItems);
    bool AssignTypeByItem(int32_t target, int32_t sourceIndex, const std::string& text, uint32_t flags,
                          const IPtr<ILangsFileItems>& sourceItems);
    // After a value's path was built: 1 typed, 3 unresolved, 4 located without a type.
    virtual int TypeFromPath(int32_t itemIndex, int mode, bool resolved);
    bool ResolveClassName(std::string& name, bool& qualified);
    void ApplyUnionBaseTypes(int32_t itemIndex);
    void ApplyWaitingLinks(int32_t sourceIndex);
    bool BindScopeToItem(TAcornProc* proc, int32_t itemIndex, uint8_t kind);
    bool BindScopeToItemEx(TAcornProc* proc, int32_t itemIndex, uint8_t optionsByte, uint8_t kind);
    // Applies the call pattern of the path's last segment (types 1 to 6).
    bool ApplyCallPattern(int32_t itemIndex);

    struct TPendingCopy {
        int32_t Target, Source;
        TAcornProc* Proc;
    };
    struct TPendingLink {
        int32_t Target, Source;
        uint32_t Flags;
    };
    std::vector<TPendingCopy> PendingTypeCopies;
    std::vector<TPendingLink> PendingTypeLinks;
    // Set while the parameters of a scope are declared (their values are the caller's arguments).
    uint8_t ParamWalk = 0;
    // The type of a literal ("RegExp", "Number", "String" with the text in double quotes...).
    bool LiteralType(TJsonValue* node, std::string& typeName, std::string& valueText);
    // The type of an operator expression: Boolean for comparisons, else a literal operand's.
    bool OperatorType(TJsonValue* node, std::string& typeName);

    // ---- doc comments and directives (parsers/jsitems/docs/) ----
    // The descriptions, parameter lines, tag flags and help text of Doc given to the item.
    virtual void ApplyDoc(TLangsVarInfRec& item);
    // The type of Doc given to the item (a constant keeps ConstText as its value text).
    virtual bool ApplyDocType(TLangsVarInfRec& item, const std::string& constText);
    // Flag 4 and a class for the item; the class (or the item) index.
    int32_t ApplyInterfaceTag(int32_t itemIndex);
    // The text range of the comment whose "jsDoc" entry starts at Start (its opener searched near it).
    bool LocateDocComment(int32_t start, int32_t length, int32_t& textStart, int32_t& textEnd) const;
    // Reads one comment text (without "/**" and "*/") at document offset Start into Doc.
    void ParseDocComment(std::string_view text, int32_t start);
    void ReadLinkedFiles(const std::string& key, bool resolve);
    // Loads a file as a linked file of the items without parsing it now, with a link item.
    bool LinkFileWithoutParse(const std::string& path, const std::string& caption);

    // ---- TypeScript annotations ----
    virtual bool ApplyTypeAnnotation(TJsonValue* node, int32_t itemIndex);
    // The name and "typeKind" of one type node.
    bool TypeNodeName(TJsonValue* type, std::string& name, int& typeKind);
    // The first union member that gives a name.
    bool UnionMemberName(TJsonValue* unionNode, std::string& name);
    // A base class name resolved: prefixed in module bodies, module-qualified when its module's data
    // is enabled; Params is the found base's parameter text.
    bool QualifyBaseName(std::string& name, std::string& params);

    // ---- modules (parsers/jsitems/modules/) ----
    virtual void ExportModifiers(int32_t itemIndex, bool notDefault, const std::string& aliasName);
    // Export kind 1 (named) or 2 (default) of an item, through an alias named AliasName when given.
    void ExportItem(int32_t itemIndex, uint8_t exportKind, bool notDefault, const std::string& aliasName);
    // An identifier's name or a string literal's value.
    bool SpecifierName(TJsonValue* node, std::string& name) const;
    void HandleImport(TJsonValue* node);
    void HandleExportAll(TJsonValue* node);
    // The module file of a string-literal source, resolved by the library data and linked.
    bool LinkModuleSource(TJsonValue* source, IPtr<ILangsFileItems>& module);
    // The range between an import's braces that lists the module's names.
    void AddModuleNamesRange(TJsonValue* node, TJsonValue* source, const IPtr<ILangsFileItems>& module);
    // Binds Item to what Module exports by Style: 1 bound, 2 the module has no root members, 0 not bound.
    int BindImportStyle(const IPtr<ILangsFileItems>& module, TLangsVarInfRec& item, const std::string& name,
                        uint8_t style);
    bool LinkFile(const std::string& fileName, bool addLinkItem, IPtr<ILangsFileItems>& linkedItems,
                  const std::string& caption) override;
    bool GetModuleLibFile(const std::string& moduleName, std::string& fileName,
                          const IPtr<ILangsFileItems>& items) override;
    bool ResolveTypeName(const std::string& name) override;
    bool BindImport(const TRefItemRec& ref, TLangsVarInfRec& item) override;

    // ---- operations for library and tool models ----
    bool PropertyKeyName(TJsonValue* property, std::string& name, TJsonValue** keyNode = nullptr);
    // Follows a "/"-separated path of property names through nested object literals.
    bool FindObjectLiteralValue(TJsonValue* object, const std::string& path, TJsonValue*& value);
    bool LastPendingScope(TASTScope*& scope);
    bool GetPendingScope(int32_t index, TASTScope*& scope);
    bool BindPendingScope(int32_t itemIndex, const IPtr<ILangsFileItems>& items, int32_t pending);
    bool BindPendingScopeToPath(const std::string& pathText, int32_t pending);
    // Declares a dotted path as nested items; Last is the last item.
    bool DeclareDottedPath(const std::string& pathText, int32_t& last);
    bool DeclareClassPath(const std::string& pathText, const std::string& className, int32_t& cls);
    // The item of the name's definition (copied in from another file), else a new class item.
    int32_t EnsureClassItem(const std::string& name);
    // An item of another file re-created in this file (by its qualified name); its index or -1.
    int32_t EnsurePathItems(const IPtr<ILangsFileItems>& sourceItems, int32_t sourceIndex);
    bool DeclarePathItems(const std::string& pathText, int32_t& parent, uint32_t flags, bool& allFound);

    // The path of an expression text parsed alone, built into the current path (its text only).
    bool BuildExpressionPath(const std::string& text, std::string& pathText);
    // The file name under which expression texts are parsed.
    static constexpr const char* ExpressionFileName = "typeexpr.js";
    int32_t SourceLength = 0;  // the length of the script's text (from SourceOffset)

    TLangsVarInfRec* Rec(int32_t index) const;
    // The item of Name in the file scope under Parent (a root marker below 0): -1 when none.
    int32_t FindInFileScope(const std::string& name, int32_t parent);
    // Whether Name resolves through the linked files and libraries at the file level; the lookup
    // position is put back afterwards.
    bool ResolvesAtFileLevel(const std::string& name);
    // Whether a proc kind declares members of a module or namespace item.
    static bool IsModuleBody(uint8_t procKind) { return procKind == pkModule || procKind == pkNamespace; }

protected:
    void ScopePopped(TScopeStackInfo& info) override;

private:
    bool SelectLibrary(bool wholeFile);
    void LinkStandardDefinitions();
    bool PrepareTree(TLangsFillFileItemsRec& request, bool wholeFile, std::string& text);
    void RecordLanguageRanges(const std::string& text);

    TJsOffsetMap FOffsets;
    std::unordered_map<std::string, IPtr<IJsonObject>> FExpressionTrees;
    std::vector<std::unique_ptr<TAcornProc>> FPendingProcs;  // procs of PendingScopes until walked
    uint64_t FContinueStamp = 0;
    int FNesting = 0;
};

// The item's filler when it is the syntax-tree reader's; else nil.
TAcornFillFileItems* AcornFillerOf(const TLangsItemInfo& ii);

}  // namespace orvik

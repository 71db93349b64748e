// The code-model filler of the languages read by the highlighter-token parser: it runs the
// language's parser over the file, walks the tree scope by scope and turns its nodes into items
// (functions and methods with their receiver, classes with constructor and bases, enumerations,
// variables, constants, parameters and properties, aliases for imports and part files), scope
// ranges for bodies, descriptions from documentation blocks and the effects of tag comments.
// Value types come from declared types, literals, configured entry types, known names, or from
// resolving the initializer in the code model.
#pragma once

#include "codemodel/fill/file_items_filler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class THLAstDocs;
class THLAstFunction;
class THLAstNode;
class THLAstScopeNode;
class THLParser;

// Scope kinds of the token parser's fills.
enum : uint8_t { skFunctionBody = 0, skClassBody = 7, skImportNames = 8 };
// Group ids of top-level items.
enum : int32_t { gidOther = -3, gidFunction = -4, gidClass = -5, gidConst = -6 };

class THLFillFileItems : public TLangsFillFileItems {
public:
    explicit THLFillFileItems(const TLangsFillFileItemsRec& request);
    ~THLFillFileItems() override;

    THLAstNode* ActiveNode = nullptr;
    std::string ModuleSeparator = "/";
    // "@varType " texts waiting to be handed to the items.
    std::vector<std::string> PendingLinks;
    std::string ReceiverName;
    // Names of known value type (value type per name), compared as the options say.
    std::vector<std::pair<std::string, uint8_t>> KnownValueTypes;

    bool Fill(TLangsFillFileItemsRec& request) override;
    bool BindImport(const TRefItemRec& ref, TLangsVarInfRec& item) override;

    // ---- language hooks ----
    virtual bool HasReceiver(const TLangsVarInfRec* parentItem);
    virtual bool ResolveCallType(TLangsVarInfRec& item, TLangsPathInfo& path) { return false; }
    virtual bool MakeAlias(TLangsVarInfRec& item, const TLangsVarInfRec& target,
                           const IPtr<ILangsFileItems>& targetItems);
    virtual bool AssignValueFrom(TLangsVarInfRec& item, TLangsVarInfRec* source,
                                 const IPtr<ILangsFileItems>& sourceItems);
    virtual bool ResolveValueType(TLangsVarInfRec& item, THLAstNode* node, std::string name);
    virtual void ItemAdded(TLangsVarInfRec& item) {}
    virtual void FillAssignment(THLAstNode* node);
    virtual std::unique_ptr<THLParser> CreateParser();

    // The known value type of Name; 0 when it is not known.
    uint8_t KnownValueType(const std::string& name) const;
    void AddKnownValueType(const std::string& name, uint8_t valueType);

protected:
    void FillChildren(THLAstNode* node);
    void FillNode(THLAstNode* node);
    void FillTagComment(THLAstNode* node);
    // A function item for Node (kind 10), or Node filled into Existing (an item typed by an
    // anonymous function).
    void FillFunction(THLAstFunction* node, int32_t existing = -1);
    void FillClass(THLAstNode* node);
    void FillVariable(THLAstNode* node);
    void FillImport(THLAstNode* node);
    void FillPart(THLAstNode* node);
    void AttachDocs(TLangsVarInfRec& item, THLAstDocs* docs, TLangsVarInfRec* shareWith);
    bool ResolveBaseName(const std::string& name, TLangsLocateRec& found);
    bool ResolvePathValue(TLangsVarInfRec& item, THLAstNode* node);
    // Entry types of the completion configuration (or the file's own "@varType" entries).
    bool ApplyEntryTypes(TLangsVarInfRec& item, const std::string& name);
    void HandPendingLinks();

    // The parent of a new item: the current scope's item, else Group.
    int32_t CurrentParent(int32_t group) const;
    TLangsVarInfRec* Rec(int32_t index) const;
    // The class item of this file named Name (module-qualified as the store files it); -1 when none.
    int32_t FindClassIndex(const std::string& name) const;
    // The current node's range; inside a function body the item is seen there.
    void SetPositions(TLangsVarInfRec& item) const;
    // Enters the scope range of Node (or of its linked node); else the top level.
    void EnterScopeOf(THLAstNode* node);
    void SetScope(int32_t scopeIndex);
    // Whether the filling must stop (the code model's parse-continue answer).
    bool Aborted() const;

    std::unique_ptr<THLAstScopeNode> FRoot;
    int32_t FScopeIndex = -1;       // the current scope range; -1 for the top level
    uint8_t FScopeKind = 11;        // 11: no scope
    int32_t FScopeStart = 0, FScopeEnd = 0;
    int32_t FNodeStart = 0, FNodeEnd = 0;
    std::vector<THLAstNode*>* FPending = nullptr;  // the current scope's late-typed nodes
};

// Node kinds sort the children of a scope: imports first, then tag comments, functions,
// classes, enumerations, variables, assignments, calls, parts.
bool HLNodeFillsBefore(const THLAstNode* a, const THLAstNode* b);

}  // namespace orvik

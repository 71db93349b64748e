/*
 * Turns the syntax tree of one file into items, scopes, types and links in that file's item store.
 * Fill parses the text and walks the tree scope by scope: the direct children of a node become
 * items first, and only then are their own children visited, so a nested body can see names
 * declared later in the scope around it. The walk keeps its place (scope, node positions, list of
 * late nodes) in fields that the methods for the node kinds read. Values are typed by
 * ResolveValueType, and variables that stay without a type are tried once more when their scope is
 * complete.
 */
#include "parsers/tokenparser/hl_filler.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/completion/completion_entries.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "parsers/tokenparser/hl_parser.h"
#include "parsers/tokenparser/syntax_tree.h"

#include <algorithm>

namespace orvik {

namespace {

// Besides parameters, the receiver items of FillFunction and the aliases of FillPart carry this
// flag.
constexpr uint32_t ifParameter = 0x8000000;
constexpr uint32_t ifPrivate = 0x8000;
// Flag bit value 2 of a class node: no constructor item.
constexpr int32_t nfNoConstructor = 2;

// Decides whether a new item becomes a method or property rather than a free function or variable.
// A null parent, as at file level, gives false.
bool IsMemberParent(const TLangsVarInfRec* parent) {
    return parent && (parent->Kind == ikProperty || parent->Kind == ikVar || parent->Kind == ikClass);
}

// Every byte up to 32 counts as blank, line breaks and control characters included. The unsigned
// cast keeps bytes above 127, as in UTF-8 letters, from comparing as negative and being cut off.
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= 32) ++b;
    while (e > b && (unsigned char)s[e - 1] <= 32) --e;
    return s.substr(b, e - b);
}

// A copy of Path without its last segment.
void CopyOwnerPath(const TLangsPathInfo& path, TLangsPathInfo& owner) {
    std::string text;
    // Stops before the last segment: "a.b(x).c" gives the segments a and b(x) and the text
    // "a.b(x)", and a path of one segment gives an empty owner.
    for (int i = 0; i < path.LastIndex(); ++i) {
        std::string name, args;
        path.GetSegmentName(i, name);
        path.GetSegmentArgs(i, args);
        const char bracket = path.GetSegmentBracket(i);
        owner.InsertSegment(name, args, -1, bracket);
        if (!text.empty()) text += '.';
        text += name;
        if (bracket) text += "(" + args + ")";
    }
    owner.SetText(text);
}

// Pushes a path on the context for the life of the guard.
class TPathGuard {
public:
    // The context gets a pointer to the path, so declare the path before its guard; it is then
    // destroyed after the pop.
    TPathGuard(TLangsItemInfo& info, TLangsPathInfo* path) : FInfo(info) { FInfo.PushPath(path); }
    ~TPathGuard() { FInfo.PopPath(); }
    // Copying is barred because the copy would pop a path that it never pushed.
    TPathGuard(const TPathGuard&) = delete;
    TPathGuard& operator=(const TPathGuard&) = delete;

private:
    TLangsItemInfo& FInfo;
};

}  // namespace

// The numeric order of the node kinds decides what is filled first in a scope, so reordering those
// constants changes the walk. Index decides between nodes of one kind.
bool HLNodeFillsBefore(const THLAstNode* a, const THLAstNode* b) {
    if (a->Kind != b->Kind) return a->Kind < b->Kind;
    return a->Index < b->Index;
}

THLFillFileItems::THLFillFileItems(const TLangsFillFileItemsRec& request) : TLangsFillFileItems(request) {}

THLFillFileItems::~THLFillFileItems() = default;

// Fill accepts a null parser: no tree is walked then, but the library's InitFileItems and
// FinishFill still run.
std::unique_ptr<THLParser> THLFillFileItems::CreateParser() { return std::make_unique<THLParser>(FileName); }

bool THLFillFileItems::HasReceiver(const TLangsVarInfRec*) { return !ReceiverName.empty(); }

// Compares by the language's rule for names when Options is set, and exactly otherwise. The result
// 0 means the name is not known, and ResolveValueType then looks it up as an expression.
uint8_t THLFillFileItems::KnownValueType(const std::string& name) const {
    for (const auto& entry : KnownValueTypes)
        if (Options ? Options->SameName(entry.first, name) : entry.first == name) return entry.second;
    return 0;
}

// Matches exactly, unlike KnownValueType. Two spellings that differ in case are therefore two
// entries, and where SameName treats them as equal the earlier one is found.
void THLFillFileItems::AddKnownValueType(const std::string& name, uint8_t valueType) {
    for (auto& entry : KnownValueTypes)
        if (entry.first == name) {
            entry.second = valueType;
            return;
        }
    KnownValueTypes.emplace_back(name, valueType);
}

// The class index is sorted by the current case rule and searched for the name qualified with this
// file's module. FindName gives a place in that sorted list, which must be turned back into an
// item index before it is returned.
int32_t THLFillFileItems::FindClassIndex(const std::string& name) const {
    std::string qualified;
    EncodeModuleQualifiedName(name, Items.get(), qualified);
    TVarNameIndexRec classes = Items->GetClassIndex();
    const TIntArray indexes = GetSortedChildIndexes(classes, Items.get(), Options->CaseSensitive);
    int32_t pos = 0;
    if (!Items->FindName(qualified, pos, Options->CaseSensitive, indexes)) return -1;
    return indexes[size_t(pos)];
}

// Null when there is no store or no item at the index. Callers rely on this to test an index such
// as -1 from FindClassIndex.
TLangsVarInfRec* THLFillFileItems::Rec(int32_t index) const {
    TLangsVarInfRec* rec = nullptr;
    if (Items) Items->TryGetItem(index, rec);
    return rec;
}

// Asked between the nodes of the walk. When parsing this file is no longer allowed, the walk ends
// early, the items made so far stay, and Fill still calls FinishFill.
bool THLFillFileItems::Aborted() const { return !ParseAllowed(File); }

// ---- the walk ----

bool THLFillFileItems::Fill(TLangsFillFileItemsRec&) {
    std::unique_ptr<THLParser> parser = CreateParser();
    TCustomLangLib* lib = Items->GetLib();
    if (lib) lib->InitFileItems(*ItemInfo);
    ItemInfo->RefreshAt(-1);
    FRoot = parser ? parser->Parse(Text) : nullptr;
    // The walk needs the tree and Text, from which the docs are cut, but no longer the parser.
    parser.reset();
    if (FRoot) {
        if (FRoot->Docs) {
            TCustomLangLibData* data = Items->GetLibData();
            // Docs of the root node describe the module item; without library data or such an item
            // they are dropped.
            TLangsVarInfRec* module = data ? Rec(data->ModuleIndex) : nullptr;
            if (module) AttachDocs(*module, FRoot->Docs, nullptr);
        }
        FillChildren(FRoot.get());
        // "@varType" texts after the last declaration are handed over too.
        HandPendingLinks();
    }
    // Called even when there was no tree or the walk stopped early, so InitFileItems is followed
    // by FinishFill either way.
    if (lib) lib->FinishFill(*ItemInfo);
    FRoot.reset();
    return true;
}

void THLFillFileItems::SetScope(int32_t scopeIndex) {
    TScopeRangeRec* scope = nullptr;
    // A negative or unknown index means file level. FScopeIndex is then -1, which makes
    // CurrentParent answer with the group id.
    if (scopeIndex >= 0 && Items->TryGetScope(scopeIndex, scope) && scope) {
        FScopeIndex = scopeIndex;
        FScopeKind = scope->Kind;
        FScopeStart = scope->StartPos;
        FScopeEnd = scope->EndPos;
        SetCurrentPos(scope->StartPos);
    } else {
        FScopeIndex = -1;
        FScopeKind = 11;
        FScopeStart = FScopeEnd = 0;
    }
}

void THLFillFileItems::EnterScopeOf(THLAstNode* node) {
    auto scopeIndexOf = [](THLAstNode* n) {
        auto* s = dynamic_cast<THLAstScopeNode*>(n);
        return s ? s->ScopeIndex : -1;
    };
    int32_t index = scopeIndexOf(node);
    // A variable or assignment that holds a function has its scope on the linked function node,
    // where FillFunction stored it. With no scope on either node the children are filled at file
    // level.
    if (index < 0 && node->Linked) index = scopeIndexOf(node->Linked);
    SetScope(index);
}

// Works in three passes: make the items of the direct children, go into each child, then retry the
// late nodes. With "a = b" ahead of "b = 1", a finds no type in the first pass and takes the
// number type from b in the last.
void THLFillFileItems::FillChildren(THLAstNode* node) {
    if (node->Children.empty() || Aborted()) return;
    EnterScopeOf(node);
    // Going into the children changes the scope fields, so this scope is remembered and entered
    // again for the last pass.
    const int32_t scope = FScopeIndex;
    std::vector<THLAstNode*> pending;
    FPending = &pending;
    std::vector<THLAstNode*> order;
    order.reserve(node->Children.size());
    for (auto& child : node->Children) order.push_back(child.get());
    // Only this list of pointers is sorted; the tree keeps its own order.
    std::stable_sort(order.begin(), order.end(), HLNodeFillsBefore);
    for (THLAstNode* child : order) {
        if (Aborted()) return;
        FillNode(child);
    }
    for (THLAstNode* child : order) {
        if (Aborted()) return;
        FillChildren(child);
    }
    // Names typed by later nodes of the scope are there now.
    SetScope(scope);
    // A nested call ends by clearing FPending, so this scope's own list is put back before its
    // late nodes are resolved.
    FPending = &pending;
    for (THLAstNode* late : pending)
        if (late->Item) ResolveValueType(*late->Item, late, "");
    FPending = nullptr;
}

// Loads the gathered "@varType" texts in one go. They must be in before the top-level declarations
// are typed, because ApplyEntryTypes searches these entries by name. An empty list costs nothing,
// so FillNode can call this for node after node.
void THLFillFileItems::HandPendingLinks() {
    if (PendingLinks.empty()) return;
    Items->LoadCompletionEntries(PendingLinks, Options->CaseSensitive);
    PendingLinks.clear();
}

void THLFillFileItems::FillNode(THLAstNode* node) {
    // The sort has put the top-level tag comments ahead of these kinds, so their texts are
    // complete here. Texts from nested scopes are gathered later and wait for the call at the end
    // of Fill.
    if (node->Parent == FRoot.get() && node->Kind > nkTagComment) HandPendingLinks();
    ActiveNode = node;
    // Kept in fields because SetPositions reads them, and some methods narrow them to a part of
    // the node before they add items.
    FNodeStart = node->StartPos;
    FNodeEnd = node->EndPos;
    switch (node->Kind) {
        case nkImport: FillImport(node); break;
        case nkTagComment: FillTagComment(node); break;
        case nkFunction: FillFunction(static_cast<THLAstFunction*>(node)); break;
        case nkClass:
        case nkEnum: FillClass(node); break;
        case nkVar: FillVariable(node); break;
        case nkAssignment: FillAssignment(node); break;
        case nkPart: FillPart(node); break;
        default: break;
    }
}

// The item that owns the current scope is the parent. The group id serves at file level and for a
// scope that no item owns.
int32_t THLFillFileItems::CurrentParent(int32_t group) const {
    if (FScopeIndex < 0) return group;
    TScopeRangeRec* scope = nullptr;
    if (Items->TryGetScope(FScopeIndex, scope) && scope && scope->ItemIndex >= 0) return scope->ItemIndex;
    return group;
}

void THLFillFileItems::SetPositions(TLangsVarInfRec& item) const {
    item.StartPos = FNodeStart;
    item.EndPos = FNodeEnd;
}

// ---- tag comments ----

void THLFillFileItems::FillTagComment(THLAstNode* node) {
    const std::string& text = node->Name;
    if (text.compare(0, 9, "@require ") == 0) {
        // Skips the nine characters of the tag, so the links cover the file names alone: a node
        // start of 20 becomes 29.
        FNodeStart += 9;
        if (StatementInfo) {
            StatementInfo->StartPos = FNodeStart;
            StatementInfo->EndPos = FNodeEnd;
        }
        LinkFiles(text.substr(9), true);
    } else if (text.compare(0, 9, "@varType ") == 0) {
        std::string rest = TrimBlanks(text.substr(9));
        if (!rest.empty()) PendingLinks.push_back(rest);
    } else if (text.compare(0, 9, "@helpBase") == 0) {
        // The prefix is the text after the first blank; a tag without a blank changes nothing.
        const size_t blank = text.find(' ');
        if (blank != std::string::npos) ItemsObject->SetDocTypePrefix(TrimBlanks(text.substr(blank + 1)));
    }
}

// ---- functions ----

void THLFillFileItems::FillFunction(THLAstFunction* node, int32_t existing) {
    // An index in existing means that the item is there already, as when ResolveValueType finds a
    // function as the value of a variable. Only parameters, scope and receiver are added to it
    // then; name, positions and docs stay.
    const int32_t parentIndex = CurrentParent(gidFunction);
    TLangsVarInfRec* parent = Rec(parentIndex);
    int32_t index = existing;
    if (index < 0) {
        const uint8_t kind = IsMemberParent(parent) ? ikMethod : ikFunction;
        index = Items->AddItem(node->Name, parentIndex, Options, kind);
        TLangsVarInfRec* rec = Rec(index);
        SetPositions(*rec);
        ResolveValueType(*rec, node, "");
        ItemAdded(*rec);
        AttachDocs(*rec, node->Docs, nullptr);
    }
    TLangsVarInfRec* rec = Rec(index);
    if (!rec) return;
    rec->Params = node->Params;
    // A body without a known start begins at the end of the node, and one without a known end runs
    // to the end of the text. The std::max below keeps a range from running backwards: 120 to 100
    // is stored as 120 to 120.
    const int32_t start = node->ScopeStart != NoScopePos ? node->ScopeStart : node->EndPos;
    const int32_t end = node->ScopeEnd != NoScopePos ? node->ScopeEnd : int32_t(Text.size());
    node->ScopeIndex = Items->AddScopeRange(FScopeIndex, index, skFunctionBody, nullptr, 0, start, std::max(start, end),
                                            nullptr);
    // FillAssignment searches this scope text to recognise the receiver. With the receiver name
    // "self", an assignment to "self.x" directly in this scope adds no property there.
    if (!ReceiverName.empty())
        TILangsFileItems::AppendScopeText(Items->GetScopeRec(node->ScopeIndex), ReceiverName);
    parent = Rec(parentIndex);
    if (HasReceiver(parent)) {
        // In a class the receiver is an object of that class and leads to the class's position.
        // Elsewhere the function stands as the type: a method of class C gets a receiver of type
        // C, a free function f one of type f.
        const bool ofClass = parent && parent->Kind == ikClass;
        std::string typeName = ofClass ? parent->Name : rec->Name;
        const int32_t defStart = ofClass ? parent->StartPos : rec->StartPos;
        const int32_t defEnd = ofClass ? parent->EndPos : rec->EndPos;
        const int32_t self = Items->AddItem(ReceiverName, index, Options, ikVar, ifParameter);
        if (TLangsVarInfRec* v = Rec(self)) {
            v->ValueType = vtObject;
            v->TypeName = typeName;
            v->StartPos = defStart;
            v->EndPos = defEnd;
        }
    }
}

// ---- classes and enumerations ----

void THLFillFileItems::FillClass(THLAstNode* node) {
    auto* cls = static_cast<THLAstClass*>(node);
    const bool isEnum = node->Kind == nkEnum;
    if (isEnum) cls->Params.clear();
    TLangsVarInfRec* ctor = nullptr;
    // The name is filed twice: here as a function (for an enumeration, a variable) whose type is
    // the class, so that it can be used in expressions, and below as the class item that owns the
    // body. The flag leaves out the first of the two.
    if (!(node->Flags & nfNoConstructor)) {
        const int32_t parentIndex = CurrentParent(isEnum ? gidOther : gidFunction);
        const int32_t index = Items->AddItem(node->Name, parentIndex, Options, isEnum ? ikVar : ikFunction);
        ctor = Rec(index);
        SetItemObjectType(*ctor, node->Name);
        ctor->Params = cls->Params;
        SetPositions(*ctor);
        ItemAdded(*ctor);
    }
    std::string name = node->Name;
    // May give a class item that exists already, for instance from an earlier declaration of the
    // name. That item then takes the positions and docs of this node and gets a further body
    // scope.
    const int32_t classIndex =
        Items->FindOrAddClass(name, Options, CurrentParent(gidClass), isEnum ? 8 : 0, FScopeIndex >= 0);
    TLangsVarInfRec* clsRec = Rec(classIndex);
    if (!clsRec) return;
    TLangsLocateRec found;
    if (ResolveBaseName(cls->BaseName, found) && found.Rec && found.Items) {
        std::string qualified;
        // The base is qualified with the module of the file it was found in, not with this file's,
        // so that it can be told from a class of the same name here.
        EncodeModuleQualifiedName(found.Rec->Name, found.Items.get(), qualified);
        SetItemClassName(*Rec(classIndex), qualified, Items.get());
    }
    clsRec = Rec(classIndex);
    SetPositions(*clsRec);
    for (const std::string& base : cls->BaseNames) {
        TLangsLocateRec b;
        // Bases are kept as references to an item in its file; a name that does not resolve is
        // passed over without stopping the others.
        if (ResolveBaseName(base, b) && b.Items) AddItemBaseRef(*Rec(classIndex), Items.get(), b.Items, b.ItemIndex);
    }
    const int32_t start = cls->ScopeStart != NoScopePos ? cls->ScopeStart : node->EndPos;
    const int32_t end = cls->ScopeEnd != NoScopePos ? cls->ScopeEnd : int32_t(Text.size());
    cls->ScopeIndex =
        Items->AddScopeRange(FScopeIndex, classIndex, skClassBody, nullptr, 0, start, std::max(start, end), nullptr);
    // The constructor item shares the class's docs; ctor is null when the flag left it out, and
    // AttachDocs allows for that.
    AttachDocs(*Rec(classIndex), node->Docs, ctor);
}

// On true, Items, ItemIndex and Rec of found agree on the resolved item. On false found may be
// partly filled, so its fields count only after true.
bool THLFillFileItems::ResolveBaseName(const std::string& name, TLangsLocateRec& found) {
    ClearLangsLocateRec(found);
    if (name.empty()) return false;
    bool ok;
    // A dotted name needs its owner resolved first and goes through the expression resolver; a
    // plain name is looked up as a definition.
    if (name.find('.') != std::string::npos) ok = ResolveExpression(name, *ItemInfo, 0, -2, -1, &found, 0);
    else ok = FindDefinitionInFiles(name, *ItemInfo, 0, 0, -1, &found, true);
    if (!ok || !found.Items) return false;
    // An alias stands for what it refers to.
    IPtr<ILangsFileItems> items;
    int32_t index;
    if (!ResolveLocateRec(found, items, index)) return false;
    TLangsVarInfRec* rec = nullptr;
    if (!items || !items->TryGetItem(index, rec)) return false;
    found.Items = items;
    found.ItemIndex = index;
    found.Rec = rec;
    return true;
}

// ---- variables ----

void THLFillFileItems::FillVariable(THLAstNode* node) {
    auto* var = dynamic_cast<THLAstVar*>(node);
    // A node that is no THLAstVar counts as a plain variable. This matters because FillAssignment
    // passes its nodes here too.
    const uint8_t varKind = var ? var->VarKind : vkVariable;
    const int32_t parentIndex = CurrentParent(varKind == vkConstant ? gidConst : gidOther);
    TLangsVarInfRec* parent = Rec(parentIndex);
    int32_t index = -1;
    const bool cs = Options->CaseSensitive;
    // A library that files the top level under its module item has the name there.
    TLangsVarInfRec* owner = parent;
    if (!owner && parentIndex < -1) {
        TCustomLangLibData* data = Items->GetLibData();
        if (data && data->Enabled) owner = Rec(data->ModuleIndex);
    }
    if (owner) {
        // An item of that name under the same owner is used again. After "x = 1" and "x = 2" there
        // is one item, which keeps the positions of the first.
        if (!Items->FindMember(node->Name, cs, owner, index)) index = -1;
    } else if (Items->FindGlobal(node->Name, Options, index)) {
        TLangsVarInfRec* r = Rec(index);
        // A global of the same name under another parent is a different item and must not be taken
        // over.
        if (!r || r->ParentIndex != parentIndex) index = -1;
    } else {
        index = -1;
    }
    if (index < 0) {
        const uint8_t kind = IsMemberParent(parent) ? ikProperty : varKind == vkConstant ? ikConst : ikVar;
        index = Items->AddItem(node->Name, parentIndex, Options, kind, varKind == vkParameter ? ifParameter : 0);
        TLangsVarInfRec* rec = Rec(index);
        SetPositions(*rec);
        ItemAdded(*rec);
    }
    TLangsVarInfRec* rec = Rec(index);
    if (varKind == vkConstant) {
        // A constant shows its value; a declared type stays its type.
        if (!node->Value.empty() || rec->HasRare()) rec->EditRare().DefText = node->Value;
        // Without a declared type the value text serves as the type name: a constant with the
        // value 10 gets the type name "10".
        rec->TypeName = !node->TypeName.empty() ? node->TypeName : node->Value;
        // The item may be one found above as a variable from an earlier statement.
        if (rec->Kind == ikVar) rec->Kind = ikConst;
    } else if (!ResolveValueType(*rec, node, "")) {
        // Without a value there is nothing to try again. Otherwise the record is kept on the node
        // for the last pass of FillChildren, when names declared later in the scope exist.
        if (node->ValueKind != hvNone && FPending) {
            node->Item = rec;
            FPending->push_back(node);
        }
    }
    AttachDocs(*rec, node->Docs, nullptr);
}

// ---- assignments ----

void THLFillFileItems::FillAssignment(THLAstNode* node) {
    auto* asg = static_cast<THLAstAssignment*>(node);
    TLangsPathInfo* target = asg->TargetPath.get();
    // A bare name, or no path at all, declares a variable instead of a property.
    if (!target || target->SegmentCount() <= 1) {
        FillVariable(node);
        return;
    }
    std::string name;
    target->GetSegmentName(target->LastIndex(), name);
    // Only a target of two segments is checked against the scope text: "self.x" can stop here,
    // while "self.a.b" goes on to the owner lookup.
    if (target->SegmentCount() == 2) {
        std::string first;
        target->GetSegmentName(0, first);
        TScopeRangeRec* scope = nullptr;
        if (FScopeIndex >= 0 && Items->TryGetScope(FScopeIndex, scope) &&
            TILangsFileItems::ScopeTextContains(scope, first))
            return;
    }
    TLangsPathInfo owner;
    CopyOwnerPath(*target, owner);
    TLangsLocateRec found;
    {
        // With reUsePath the resolver takes the path pushed here in place of the empty text, so
        // the guard has to live through the call. For "a.b.c" it resolves "a.b".
        TPathGuard guard(*ItemInfo, &owner);
        if (!ResolveExpression("", *ItemInfo, 0, -2, -1, &found, reUsePath)) return;
    }
    IPtr<ILangsFileItems> ownerItems;
    int32_t ownerIndex;
    // Properties are added to items of this file only; an owner that resolves to another file is
    // left as it is.
    if (!ResolveLocateRec(found, ownerItems, ownerIndex) || ownerItems.get() != Items.get()) return;
    TLangsVarInfRec* ownerRec = Rec(ownerIndex);
    if (!ownerRec) return;
    // A value of a class of this file takes the property on its class.
    if (ownerRec->Kind != ikClass && !ownerRec->TypeName.empty()) {
        // When the type has no class in this file, the property goes on the value itself.
        const int32_t classIndex = FindClassIndex(ownerRec->TypeName);
        if (Rec(classIndex)) {
            ownerIndex = classIndex;
            ownerRec = Rec(classIndex);
        }
    }
    int32_t existing;
    // The first assignment makes the property; a later one to the same member changes neither its
    // type nor its positions.
    if (Items->FindMember(name, Options->CaseSensitive, ownerRec, existing)) return;
    const int32_t index = Items->AddItem(name, ownerIndex, Options, ikProperty);
    TLangsVarInfRec* rec = Rec(index);
    SetPositions(*rec);
    ResolveValueType(*rec, node, "");
    ItemAdded(*rec);
    AttachDocs(*rec, node->Docs, nullptr);
}

// ---- imports and parts ----

void THLFillFileItems::FillImport(THLAstNode* node) {
    auto* imp = static_cast<THLAstImport*>(node);
    const std::string& moduleName = node->Name;
    TCustomLangLibData* data = Items->GetLibData();
    if (StatementInfo) {
        StatementInfo->StartPos = node->StartPos;
        StatementInfo->EndPos = node->EndPos;
    }
    std::string fileName;
    IPtr<ILangsFileItems> module;
    bool linked;
    // A name the library can map to a file is linked by that file, searched from this file's
    // folder; otherwise the name itself is linked as written.
    if (data && data->ResolveModuleFile(moduleName, fileName, Folder)) {
        linked = LinkFile(fileName, true, module, moduleName);
    } else {
        fileName = moduleName;
        linked = LinkFile(moduleName, false, module, std::string());
    }
    if (!linked || !module) {
        // The module may still be in the files cache under its name. If it is not, the import adds
        // no items at all.
        IPtr<ILangsFileItems> loaded;
        TLangsFilesList* cache = GetLangsFilesList();
        if (!cache || !cache->FindFileItems(moduleName, loaded) || !loaded) return;
        module = loaded;
        fileName = module->GetFileName();
    }
    TCustomLangLibData* moduleData = module->GetLibData();
    const bool moduleHasRoot = moduleData && moduleData->HasRootMembers();
    IPtr<ILangsFile> moduleFile = module->GetFile();
    // The import named a package folder: the module file lies in that folder.
    std::string tail = moduleName;
    if (ModuleSeparator != "/") tail = StringReplaceUTF8(tail, ModuleSeparator, "/", rfReplaceAll);
    const std::string moduleDir = ExcludeTrailingPathDelimiter(GetFileDir(module->GetFileName()));
    // True when the module's folder ends in "/" and the imported name. For "pkg/sub" in
    // "/lib/pkg/sub" the compare starts at 12 - 7 - 1 = 4 and finds "/pkg/sub". The size test
    // keeps that start from going below zero, and names with a leading dot are relative and do not
    // count.
    const bool packageImport = !tail.empty() && tail[0] != '.' && moduleDir.size() > tail.size() &&
                               moduleDir.compare(moduleDir.size() - tail.size() - 1, std::string::npos, "/" + tail) == 0;
    const int32_t parentIndex = CurrentParent(gidOther);
    // The name for the whole module becomes an alias of the module's export item, so its members
    // are those of the module.
    if (!node->Value.empty() && moduleData && module->IsValidIndex(moduleData->ExportIndex)) {
        const int32_t index = Items->AddItem(node->Value, parentIndex, Options, ikVar);
        TLangsVarInfRec* rec = Rec(index);
        SetPositions(*rec);
        MakeItemAliasByIndex(Items.get(), *rec, moduleData->ExportIndex, module);
        if (RefItems) AddItemReference(*RefItems, moduleFile, 3, moduleName, Rec(index), false);
    }
    // The text range of the name list becomes a scope tied to the module's export item. A scope
    // takes an owning item, and an anonymous one serves here.
    if (imp->ScopeStart != NoScopePos && moduleData) {
        const int32_t holder = ItemsObject->GetAnonymousItem(false, Options, false);
        imp->ScopeIndex = Items->AddScopeRange(FScopeIndex, holder, skImportNames, module, moduleData->ExportIndex,
                                               imp->ScopeStart, std::max(imp->ScopeStart, imp->ScopeEnd), nullptr);
    }
    for (const THLImportName& entry : imp->Names) {
        // From here on positions are those of the single name, so each item leads to its own entry
        // and not to the whole statement.
        FNodeStart = entry.StartPos;
        FNodeEnd = entry.EndPos;
        std::string subFile;
        IPtr<ILangsFile> sub;
        // In a package the folder is tried first: a name with a module file of its own is bound to
        // that file, ahead of an export of the same name in the package's module.
        if (packageImport && data && data->FindModuleInFolder(entry.Name, moduleDir, subFile) && LoadLinkedFileHook &&
            LoadLinkedFileHook(subFile, Items, sub, true, false, false) && sub) {
            IPtr<ILangsFileItems> subItems;
            sub->GetItems(subItems);
            TCustomLangLibData* subData = subItems ? subItems->GetLibData() : nullptr;
            const int32_t index = Items->AddItem(entry.Alias, parentIndex, Options, ikVar);
            SetPositions(*Rec(index));
            // Without an export item in that file the name still stays as a plain variable.
            if (subData && subItems->IsValidIndex(subData->ExportIndex))
                MakeItemAliasByIndex(Items.get(), *Rec(index), subData->ExportIndex, subItems);
            if (RefItems)
                AddItemReference(*RefItems, sub, 3, moduleName + ModuleSeparator + entry.Name, Rec(index), false);
            continue;
        }
        IPtr<ILangsFileItems> memberItems;
        int32_t member = -1;
        // A name that the module does not export gets no item.
        if (moduleHasRoot && moduleData->FindExportMember(entry.Name, Options->CaseSensitive, memberItems, member)) {
            const int32_t index = Items->AddItem(entry.Alias, parentIndex, Options, ikVar);
            SetPositions(*Rec(index));
            MakeItemAliasByIndex(Items.get(), *Rec(index), member, memberItems);
            if (RefItems) AddItemReference(*RefItems, moduleFile, 1, entry.Name, Rec(index), false);
        }
    }
}

// Shows the globals of a part file here as aliases, so that each keeps its definition in the part.
// Private and hidden ones are left out, and a part that cannot be linked adds nothing.
void THLFillFileItems::FillPart(THLAstNode* node) {
    IPtr<ILangsFileItems> part;
    if (!LinkFile(node->Name, false, part, std::string()) || !part) return;
    if (IPtr<ILangsFile> file = part->GetFile()) Items->LinkFile(file, true);
    for (int32_t index : part->GetGlobalIndex(Options)) {
        TLangsVarInfRec* target = nullptr;
        if (!part->TryGetItem(index, target) || !target || (target->Flags & ifPrivate)) continue;
        if (target->Flags & 0x10000000) continue;  // the module's own hidden items
        // The alias goes under the parent index that its target has in the part.
        const int32_t alias = Items->AddItem(target->Name, target->ParentIndex, Options, ikAlias, ifParameter);
        TLangsVarInfRec* rec = Rec(alias);
        SetPositions(*rec);
        MakeItemAliasByIndex(Items.get(), *rec, index, part);
    }
}

// ---- docs ----

void THLFillFileItems::AttachDocs(TLangsVarInfRec& item, THLAstDocs* docs, TLangsVarInfRec* shareWith) {
    if (!docs) return;
    // Positions are clamped to the text before the cut. A range that is empty, or blank after
    // trimming, leaves the item's description as it was.
    const int32_t start = std::max(0, docs->StartPos);
    const int32_t end = std::min(int32_t(Text.size()), docs->EndPos);
    if (end <= start) return;
    const std::string text = TrimBlanks(Text.substr(size_t(start), size_t(end - start)));
    if (text.empty()) return;
    Items->SetItemDescription(text, item);
    if (shareWith) Items->ShareItemDescription(*shareWith, item);
}

// ---- value types ----

bool THLFillFileItems::ApplyEntryTypes(TLangsVarInfRec& item, const std::string& name) {
    // When the hook is set its answer is final: even after false the store's own entries are not
    // searched.
    if (FindEntryTypesHook) return FindEntryTypesHook(name, item, Options->LangKind, Items);
    TCodeCompletionEntryTypeInfo entry;
    bool own = false;
    if (!Items->FindCompletionEntry(name, Options->CaseSensitive, own, entry) || !own) return false;
    SetItemObjectType(item, entry.TypeName);
    item.SetTypeIndex(entry.TypeLibIndex);
    return true;
}

bool THLFillFileItems::ResolveValueType(TLangsVarInfRec& item, THLAstNode* node, std::string name) {
    // Only a type name settles the type. An item with just a value type goes through again, so
    // after "x = 1" a later "x = 's'" turns x from number to string.
    if (!item.TypeName.empty()) return true;
    if (name.empty()) name = item.Name;
    // The order is a rule: a declared type comes before the entry for the name, and that before
    // the assigned value.
    if (!node->TypeName.empty()) {
        item.ValueType = vtObject;
        item.TypeName = node->TypeName;
    } else if (ApplyEntryTypes(item, name)) {
        return true;
    } else {
        switch (node->ValueKind) {
            case hvName: {
                // Known names come before the lookup, so an item of the same name in the code does
                // not override them.
                if (const uint8_t known = KnownValueType(node->Value)) {
                    item.ValueType = known;
                    break;
                }
                TLangsLocateRec found;
                // In "x = x" the lookup can give the item itself, which has no type to copy.
                if (ResolveExpression(node->Value, *ItemInfo, 0, -2, -1, &found, 0) && found.Rec &&
                    found.Rec != &item)
                    CopyItemType(Items.get(), item, *found.Rec);
                break;
            }
            case hvPath: ResolvePathValue(item, node); break;
            case hvBoolean: item.ValueType = vtBoolean; break;
            case hvNumber: item.ValueType = vtNumber; break;
            case hvString: item.ValueType = vtString; break;
            case hvArray: item.ValueType = vtArray; break;
            case hvObject: item.ValueType = vtObject; break;
            case hvFunction:
                if ((node->Kind == nkVar || node->Kind == nkAssignment) && node->Linked &&
                    node->Linked->Kind == nkFunction) {
                    // The variable becomes the function: its own index is passed on, so parameters
                    // and scope land on this item and no second one is made.
                    item.Kind = ikFunction;
                    FillFunction(static_cast<THLAstFunction*>(node->Linked), item.Index);
                }
                break;
            default: break;
        }
    }
    return !item.TypeName.empty() || item.ValueType != vtNone;
}

bool THLFillFileItems::ResolvePathValue(TLangsVarInfRec& item, THLAstNode* node) {
    TLangsPathInfo path;
    auto* var = dynamic_cast<THLAstVar*>(node);
    auto* fn = dynamic_cast<THLAstFunction*>(node);
    TLangsPathInfo* source = var ? var->ValuePath.get() : fn ? fn->ResultPath.get() : nullptr;
    // Pushed while still empty: ParseExpressionPath fills the path through the context, and the
    // calls below read it there.
    TPathGuard guard(*ItemInfo, &path);
    if (source) {
        path.Assign(*source);
    } else if (!ParseExpressionPath(node->Value, *ItemInfo, false)) {
        return false;
    }
    // The type of a call gets the first try; only when that gives nothing is the path resolved to
    // an item.
    if (!ResolveCallType(item, path)) {
        TLangsLocateRec found;
        if (!ResolveExpression("", *ItemInfo, 0, -2, -1, &found, reUsePath) || !found.Rec) return false;
        // A path that leads back to this item cannot type it.
        if (found.Rec == &item) return false;
        AssignValueFrom(item, found.Rec, found.Items);
    }
    // Reached only when the value was resolved, and skipped while resolving again, so that a
    // repeated run does not add the usage a second time.
    if (RefItems && !ReResolving) AddItemUsage(*RefItems, *ItemInfo, &item, false, rkUsage);
    return true;
}

bool THLFillFileItems::MakeAlias(TLangsVarInfRec& item, const TLangsVarInfRec& target,
                                 const IPtr<ILangsFileItems>& targetItems) {
    MakeItemAlias(Items.get(), item, target, targetItems, "", amLinked);
    return true;
}

// Chooses between a type and an alias by the path on the context. In "x = make()" the path has
// brackets and x takes the type recorded on make; in "x = make" x becomes an alias of make itself.
// A class item takes the alias in both cases.
bool THLFillFileItems::AssignValueFrom(TLangsVarInfRec& item, TLangsVarInfRec* source,
                                       const IPtr<ILangsFileItems>& sourceItems) {
    if (!source) return false;
    if (ItemInfo->Path && ItemInfo->Path->HasBrackets && item.Kind != ikClass) {
        IPtr<ILangsFileItems> items = sourceItems;
        // The type is to be read from the item behind an alias; when that cannot be found, the
        // item stays unchanged.
        if (source->Kind == ikAlias) {
            int32_t index;
            if (!ResolveItemElsewhere(source, *ItemInfo, 0, index, items) || !items || !items->TryGetItem(index, source))
                return false;
        }
        // Here the type is itself a link to another item, so the alias is made to that target and
        // not to source.
        if (source->ValueType == vtLinked) {
            TLangsVarInfRec* target;
            IPtr<ILangsFileItems> targetItems;
            if (GetAliasTarget(*source, target, targetItems) && target)
                MakeItemAlias(Items.get(), item, *target, targetItems, "", amLinked);
        } else if (source->ValueType > vtVariant) {
            // Value types up to vtVariant are not copied, yet the result is true all the same.
            CopyItemType(Items.get(), item, *source);
        }
        return true;
    }
    return MakeAlias(item, *source, sourceItems);
}

// ---- imports bound again ----

bool THLFillFileItems::BindImport(const TRefItemRec& ref, TLangsVarInfRec& item) {
    // Kinds from rkImport up are bound by the base class. Lower ones hold an expression in Text,
    // which is parsed and resolved again in the same steps as in ResolvePathValue.
    if (ref.Kind >= rkImport) return TLangsFillFileItems::BindImport(ref, item);
    TLangsPathInfo path;
    TPathGuard guard(*ItemInfo, &path);
    // From here on the result is true whether or not anything was found; an expression that fails
    // leaves the item as it was.
    if (!ParseExpressionPath(ref.Text, *ItemInfo, false)) return true;
    if (ResolveCallType(item, path)) return true;
    TLangsLocateRec found;
    if (ResolveExpression("", *ItemInfo, 0, -2, -1, &found, reUsePath) && found.Rec && found.Rec->Index != item.Index)
        AssignValueFrom(item, found.Rec, found.Items);
    return true;
}

}  // namespace orvik

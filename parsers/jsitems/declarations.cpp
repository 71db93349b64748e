// Names the script declares: variables (with destructuring patterns) and parameters.
#include <algorithm>

#include "codemodel/completion/completion_entries.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jsitems/pattern_data.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Turns the names a script binds into item records. DeclareName is the common path: it finds an
// existing record or adds one, then types it from a value, an annotation, the library or a doc
// comment. Variable declarations and parameter lists feed it one identifier at a time.
// Destructuring declares its names untyped and links them to members of the initializer, at once
// if possible, else through a pending scope that is bound later. The methods share Items, the
// current location in ItemInfo and CurrentProcRef, so the lookups here save that location and put
// it back.
constexpr uint32_t kDeclaredOnly = 0x1;
constexpr uint32_t kUntyped = 0x2;
constexpr uint32_t kAssignedFirst = 0x20000;
constexpr uint32_t kParameter = 0x8000000;
constexpr uint32_t kDefaultProps = 0x200000;

// An alias counts as typed even when its type name is empty, and the untyped flag overrides both
// cases.
bool HasOwnType(const TLangsVarInfRec& r) {
    return !(r.Flags & kUntyped) && (!r.TypeName.empty() || r.Kind == ikAlias);
}

}  // namespace

// Gives null when there is no store or the store refuses the index, so callers test the pointer
// and not the index. DeclareName calls it again after steps that can add items and does not hold
// on to an older pointer.
TLangsVarInfRec* TAcornFillFileItems::Rec(int32_t index) const {
    TLangsVarInfRec* r;
    return Items && Items->TryGetItem(index, r) ? r : nullptr;
}

// Answers only with an index into this file's own Items. A hit in another store gives -1, because
// its index would point at an unrelated record here.
int32_t TAcornFillFileItems::FindInFileScope(const std::string& name, int32_t parent) {
    if (name.empty()) return -1;
    // The search writes its hit into the shared location, so a copy is restored whether or not the
    // name was found. A caller in the middle of its own lookup depends on that.
    TLangsLocateRec saved = *ItemInfo->CurLocate;
    int32_t found = -1;
    if (FindNameInFileScope(name, 0, parent, false, *ItemInfo) && ItemInfo->CurLocate->Items == Items)
        found = ItemInfo->CurLocate->ItemIndex;
    *ItemInfo->CurLocate = saved;
    return found;
}

// A trial lookup of which only the yes or no is kept. DeclareName uses it to avoid adding a second
// item for an assigned name that is already known.
bool TAcornFillFileItems::ResolvesAtFileLevel(const std::string& name) {
    // The reading position is saved apart from the location record, and both are put back, so the
    // walk in progress goes on where it was.
    int32_t pos = GetCurrentPos();
    TLangsLocateRec saved = *ItemInfo->CurLocate;
    ItemInfo->MoveTo(-1);
    bool found = ResolveNameAt(name, *ItemInfo, 0, -1);
    *ItemInfo->CurLocate = saved;
    SetCurrentPos(pos);
    return found;
}

// ---- names ----

int32_t TAcornFillFileItems::DeclareName(TJsonValue* node, TJsonValue* nameNode, int flags, TJsonValue* valueNode,
                                         std::string_view valueKey, int mode) {
    // Returns the index of the item, or -1 when nothing was declared. A name node gives the name,
    // a value alone declares "this", and with neither there is nothing to declare.
    std::string name;
    if (nameNode) {
        if (!IdentifierName(nameNode, name)) return -1;
    } else if (valueNode) {
        name = "this";
    } else {
        return -1;
    }
    TAcornProc* proc = CurrentProcRef;
    if (!proc) return -1;
    const bool hasParent = proc->ParentProc != nullptr;
    // Real declarations inside a function belong to that function's scope item. A plain assignment
    // there is not one of them: it first looks outward for an existing name.
    const bool inProc = hasParent && (mode == dmVariable || mode == dmParameter || mode == dmConstant);
    const bool moduleBody = hasParent && IsModuleBody(proc->Kind);
    // Outside that case the parent is a fixed file-level slot, RootShift - 6 for constants and
    // RootShift - 3 for other names. An assignment in a function that finds no target lands there
    // too.
    const int32_t parent = inProc ? proc->ScopeItem : RootShift + (mode == dmConstant ? -6 : -3);
    TJsonValue* posNode = nameNode ? nameNode : valueNode;

    int32_t index = -1;
    bool isNew = false;
    if (inProc || !hasParent) {
        // Declaring the same name twice in one function finds the first record here and reuses it,
        // so no duplicate is added.
        index = FindInFileScope(name, parent);
        if (index < 0 && hasParent && (mode == dmVariable || mode == dmConstant)) {
            // A name assigned earlier in the function becomes its local.
            for (size_t i = 0; i < proc->MemberIndexes.size(); ++i) {
                TLangsVarInfRec* r = Rec(proc->MemberIndexes[i]);
                if (!r || r->Name != name) continue;
                index = proc->MemberIndexes[i];
                // The entry leaves the list so that a later declaration cannot take it over again.
                // Erasing inside the loop works because the break below ends the loop at once.
                proc->MemberIndexes.erase(proc->MemberIndexes.begin() + long(i));
                // The item was added under a file-level parent, so both its own parent and the
                // child entry under the function have to be set.
                SetItemParent(*r, parent);
                Items->AddChildByParent(index, parent, CaseSensitive);
                r->Flags &= ~kAssignedFirst;
                // Names in a module body carry the range -1 to -1, while those of other functions
                // span the function from start to end. New items further down follow the same
                // rule.
                if (moduleBody) r->VisStart = r->VisEnd = -1;
                else {
                    r->VisStart = proc->Start;
                    r->VisEnd = proc->End;
                }
                SetItemPos(posNode, *r, false);
                ResolveItemDeclaredType(*ItemInfo, index);
                break;
            }
        }
    } else {
        // An assignment inside a function: the enclosing scopes, innermost first.
        TLangsLocateRec saved = *ItemInfo->CurLocate;
        const TScopeRangeRec* scope = Items->GetScopeRec(proc->ScopeIndex);
        if (FindNameInScopeChain(name, 0, scope, *ItemInfo)) {
            TLangsLocateRec& loc = *ItemInfo->CurLocate;
            // Only a hit in this file's store goes on to the value step, which reads records
            // through Rec and therefore through Items.
            if (loc.Items == Items) index = loc.ItemIndex;
            else if (loc.TypeIndex >= 0) {
                int32_t located = loc.ItemIndex;
                *ItemInfo->CurLocate = saved;
                return located;
            }
        }
        *ItemInfo->CurLocate = saved;
    }

    if (index < 0) {
        // Declarations in a function skip both tests, since a local may shadow a file-level name.
        // For other names, a declare-only procedure adds nothing, and neither does a name that
        // already resolves at file level.
        if (!inProc) {
            if (proc->Kind == pkDeclareOnly) return -1;
            if (ResolvesAtFileLevel(name)) return -1;
        }
        // Inside a namespace a name becomes a property whatever its mode, so a const there is not
        // stored as a constant.
        uint8_t kind = (hasParent && proc->Kind == pkNamespace) ? ikProperty : mode == dmConstant ? ikConst : ikVar;
        index = Items->AddItem(name, parent, Options, kind, 0, false);
        isNew = true;
        ExportModifiers(index, false, std::string());
        TLangsVarInfRec* r = Rec(index);
        if (!r) return -1;
        // The new record starts without a type name, so HasOwnType stays false until a later step
        // types it or turns it into an alias.
        r->TypeName.clear();
        SetItemPos(posNode, *r, false);
        if (mode == dmParameter) r->Flags |= kParameter;
        if (Doc.HasDefaultProps) r->Flags |= kDefaultProps;
        if (inProc) {
            if (moduleBody) {
                r->VisStart = r->VisEnd = -1;
            } else {
                r->VisStart = proc->Start;
                r->VisEnd = proc->End;
                ResolveItemDeclaredType(*ItemInfo, index);
            }
        }
        r = Rec(index);
        if (hasParent && mode == dmAssignment) {
            // Remembers the name in case a declaration follows. For x = 1 and then var x in one
            // function, the assignment adds x at file level and lists it here; the var finds no x
            // under the function, takes this entry and moves it there.
            r->Flags |= kAssignedFirst;
            proc->MemberIndexes.push_back(index);
        }
    } else {
        TLangsVarInfRec* r = Rec(index);
        if (!r) return -1;
        // A record that already has a position keeps it, so the first place seen stays the item's
        // place. Only one without a position takes this node's.
        if (r->StartPos <= 0 && r->EndPos <= 0) SetItemPos(posNode, *r, false);
        // A declared-only record that is not marked untyped is final: the value neither retypes it
        // nor is reported to the library data.
        if ((r->Flags & kDeclaredOnly) && !(r->Flags & kUntyped)) return index;
    }
    // DestructurePattern passes 4 to get an item without a type, because BindPattern later links
    // it to a member of the initializer.
    if (flags == 4) return index;

    // The value.
    TLangsVarInfRec* r = Rec(index);
    const bool bareParameter = mode == dmParameter && !valueNode;
    // An existing item with a type keeps it, and its new value is only reported to the library
    // data. A "this" with a value and a parameter without one are let through to the typing steps
    // even when they already have a type.
    if (!bareParameter && !isNew && HasOwnType(*r) && !(name == "this" && valueNode)) {
        if (LibData) LibData->ItemCompletedWithValue(index, *r, valueNode, JsKind(valueNode));
    } else {
        // A parameter without a value is typed by its annotation, the library or the doc comment.
        int result = bareParameter ? 2 : ReadValue(node, index, flags, valueNode, valueKey);
        r = Rec(index);
        if (result == 1) {
            if (name == "this" && proc) proc->SetClassIndex(index);
            ApplyDoc(*r);
        } else {
            bool typed = false;
            // The fallbacks run in a fixed order and the first that gives a type wins. For a new
            // parameter that is the annotation, then the library, then the doc comment's parameter
            // types, then the completion entries. A parameter that already existed skips the
            // annotation.
            if (isNew && mode == dmParameter) typed = ApplyTypeAnnotation(nameNode ? nameNode : node, index);
            else if (isNew) {
                ApplyDoc(*Rec(index));
                // A declaration without a value that gave a type is typed by the comment's type tag.
                if (mode != dmParameter && ApplyDocType(*Rec(index), std::string())) typed = true;
            }
            r = Rec(index);
            if (!typed && mode == dmParameter) {
                if (Lib && Lib->TypeParameter(*r, *ItemInfo)) typed = true;
                else if (IPtr<TJsonValue> types = CurrentScope.DocParamTypes) {
                    TJsonValue* t = types->Find(name);
                    if (t && t->Kind() == jkString && !t->StringValue().empty()) {
                        SetItemObjectType(*r, t->StringValue());
                        r->Flags |= 0x10;
                        typed = true;
                    }
                }
            }
            // Finding the name among the completion entries writes nothing to the record. It only
            // sets typed, which keeps the redo mark below from being set.
            if (!typed && isNew && !HasOwnType(*r)) {
                TCodeCompletionEntryTypeInfo info;
                bool found = false;
                if (Items->FindCompletionEntry(name, CaseSensitive, found, info) && found) typed = true;
            }
            if (bareParameter && LibData) LibData->ItemCompletedWithValue(index, *Rec(index), nullptr, 0);
            TJsStatementInfo* info = JsStatement();
            // Asks for the statement to be handled again when its value gave no type yet. The mark
            // is set only while Pass is 1, so a later pass does not ask again.
            if (!typed && result == 3 && info && info->Pass == 1 && flags == 0 && mode == dmVariable && node)
                if (TJsonValue* stmt = StatementNode) stmt->Set("__RedoVar", TJsonValue::NewBoolean(true));
        }
    }

    // TypeScript parameter properties: the constructor's marked parameters are class members too.
    r = Rec(index);
    if (mode == dmParameter && proc && proc->ParamProperties && nameNode &&
        (JsInt(nameNode, "modifiers") & 0x80) && proc->ClassIndex >= 0) {
        // A parameter that was typed as a function becomes a method of the class, and one of
        // another kind becomes a property.
        uint8_t kind = (r->Kind == ikMethod || r->Kind == ikFunction || r->Kind == ikSub) ? ikMethod : ikProperty;
        int32_t member = Items->AddItem(name, proc->ClassIndex, Options, kind, 0, false);
        if (TLangsVarInfRec* m = Rec(member)) {
            // The parameter is looked up again here, so the copy does not rely on r staying valid
            // across AddItem.
            TLangsVarInfRec* p = Rec(index);
            CopyItemType(Items.get(), *m, *p);
            SetItemPos(nameNode, *m, false);
            SetModifierFlags(*m, nameNode, -1);
        }
    }
    return index;
}

// ---- variable declarations ----

void TAcornFillFileItems::HandleVarDeclaration(TJsonValue* node) {
    // The kinds var and let share one mode and are treated alike from here on. A kind other than
    // these and const declares nothing.
    const std::string& kind = JsString(node, "kind");
    int mode;
    if (kind == "const") mode = dmConstant;
    else if (kind == "var" || kind == "let") mode = dmVariable;
    else return;
    TJsonValue* decls = JsArray(node, "declarations");
    for (int i = 0; decls && i < decls->Count(); ++i) {
        TJsonValue* d = decls->Item(i);
        if (JsKind(d) != jnDeclarator) continue;
        TJsonValue* id = JsObject(d, "id");
        switch (JsKind(id)) {
            case jnIdentifier:
                // The value node is left null, so ReadValue gets the declarator itself and finds
                // the value from there.
                DeclareName(d, id, 0, nullptr, {}, mode);
                break;
            case jnObjectPattern:
                DestructurePattern(d, id, mode);
                break;
            // Other targets, array patterns among them, declare no names.
            default:
                break;
        }
        // Tested after each declarator, so a long list can be stopped part way. The names declared
        // up to then stay.
        if (!CanContinue()) return;
    }
}

// ---- destructuring ----

namespace {

// The key name of a pattern property: its "key" identifier, else the value's own name.
std::string PatternKey(const TAcornFillFileItems& r, TJsonValue* prop, const std::string& fallback) {
    std::string key;
    TJsonValue* k = JsObject(prop, "key");
    if (JsKind(k) == jnIdentifier && r.IdentifierName(k, key)) return key;
    // A quoted key such as { 'a-b': c } gives a-b. A numeric key gives the fallback, which for a
    // plain binding is the bound name.
    if (JsKind(k) == jnLiteral) {
        TJsonValue* v = JsChild(k, "value");
        if (v && v->Kind() == jkString) return v->StringValue();
    }
    return fallback;
}

}  // namespace

namespace {
bool BindPattern(TAcornFillFileItems& r, TIObjectPatternData& data);
}

// Declares the pattern's names and records, for each, the keys that lead to its member in the
// initializer. Names are declared before the initializer is looked at, so they exist even if the
// binding fails or has to wait.
void TAcornFillFileItems::DestructurePattern(TJsonValue* declarator, TJsonValue* pattern, int mode) {
    auto data = MakeIntf<TIObjectPatternData>();
    data->Declarator = IPtr<TJsonValue>(declarator);
    TJsonValue* props = JsArray(pattern, "properties");
    for (int i = 0; props && i < props->Count(); ++i) {
        TJsonValue* prop = props->Item(i);
        TJsonValue* value = JsObject(prop, "value");
        if (JsKind(value) == jnIdentifier) {
            int32_t item = DeclareName(declarator, value, 4, nullptr, {}, mode);
            if (item < 0) continue;
            std::string own;
            IdentifierName(value, own);
            data->Records.push_back({item, PatternKey(*this, prop, own), {}});
        } else if (JsKind(value) == jnObjectPattern) {
            // A nested pattern of one property per level: the keys form a member path.
            std::vector<std::string> path{PatternKey(*this, prop, std::string())};
            TJsonValue* inner = value;
            TJsonValue* leaf = nullptr;
            while (JsKind(inner) == jnObjectPattern) {
                TJsonValue* list = JsArray(inner, "properties");
                // A level with several properties, or with none, has no single path. The walk
                // stops without a leaf and the whole outer property is skipped.
                if (!list || list->Count() != 1) break;
                TJsonValue* p = list->Item(0);
                TJsonValue* v = JsObject(p, "value");
                std::string own;
                if (JsKind(v) == jnIdentifier && IdentifierName(v, own)) {
                    path.push_back(PatternKey(*this, p, own));
                    leaf = v;
                    break;
                }
                path.push_back(PatternKey(*this, p, std::string()));
                inner = v;
            }
            if (!leaf) continue;
            int32_t item = DeclareName(declarator, leaf, 4, nullptr, {}, mode);
            if (item < 0) continue;
            std::string key = path.front();
            path.erase(path.begin());
            data->Records.push_back({item, key, path});
        }
    }
    if (data->Records.empty()) return;
    // Set before the first attempt because ApplyPatternBindings later hands it on to the scope
    // record.
    data->Items = Items;
    if (BindPattern(*this, *data)) return;
    // A kind-9 scope over the pattern: its body is the declarator's value, walked to bind the names.
    auto body = TJsonValue::NewArray();
    // Without an initializer the body stays an empty array, and the scope is still added.
    if (TJsonValue* init = JsObject(declarator, "init")) body->Append(IPtr<TJsonValue>(init));
    data->Body = body;
    int32_t pending = AddPendingScope(body.get(), CurrentProc, nullptr, -1, data->SourceIndex, nullptr, pkPattern,
                                      NodeEnd(pattern), NodeStart(pattern), -1);
    // The data is attached twice: to the pending scope, where ApplyPatternBindings looks for it,
    // and to the stored scope record.
    PendingScopes[size_t(pending)].ParamsData = data;
    if (TScopeRangeRec* scope = Items->GetScopeRec(ProcOf(PendingScopes[size_t(pending)])->ScopeIndex))
        scope->EditRare().Data = data;
}

namespace {

// Binds the pattern's names to the members of the declarator's value; true when all are bound.
bool BindPattern(TAcornFillFileItems& r, TIObjectPatternData& data) {
    TJsonValue* value = JsObject(data.Declarator.get(), "init");
    if (!value) return false;
    // The source stays in the data between calls, so a second attempt does not read the
    // initializer again once it has been found.
    if (data.SourceIndex < 0) {
        // The initializer is read into an anonymous item just to see what it refers to. It gives a
        // source only when that item becomes an alias of a variable, property or export in this
        // file that holds an object.
        int32_t anon = r.ItemsObject->GetAnonymousItem(true, r.Options, false);
        if (r.ReadValue(nullptr, anon, 0, value, {}) == 1 || r.Rec(anon)) {
            TLangsVarInfRec* a = r.Rec(anon);
            if (a && a->Kind == ikAlias && a->Alias().LinkItems == r.Items) {
                TLangsVarInfRec* s = r.Rec(a->LinkIndex());
                if (s && (s->Kind == ikVar || s->Kind == ikProperty || s->Kind == ikExport) &&
                    s->ValueType == vtObject)
                    data.SourceIndex = a->LinkIndex();
            }
        }
    }
    if (data.SourceIndex < 0) return false;
    bool all = true;
    for (TPatternBinding& b : data.Records) {
        // A record is set to -1 once it is linked, so a second attempt works only on those still
        // open.
        if (b.Item < 0) continue;
        int32_t member = r.FindInFileScope(b.Key, data.SourceIndex);
        // Goes down one key at a time and stops at the first one missing. With key a and path b, c
        // it looks for a under the source, b under a and c under b.
        for (size_t i = 0; member >= 0 && i < b.Path.size(); ++i) member = r.FindInFileScope(b.Path[i], member);
        TLangsVarInfRec* item = r.Rec(b.Item);
        if (member >= 0 && item && MakeItemAliasByIndex(r.Items.get(), *item, member, r.Items)) b.Item = -1;
        else all = false;
    }
    // Dropping the declarator marks the pattern as done, and ApplyPatternBindings then returns at
    // once.
    if (all) data.Declarator = nullptr;
    return all;
}

}  // namespace

// The second attempt at a pattern that could not be fully bound when it was declared. Names that
// still find no member keep their items without a link, and the pattern's scope is pointed at the
// source, which may be -1.
void TAcornFillFileItems::ApplyPatternBindings(TASTScope& scope) {
    auto* data = dynamic_cast<TIObjectPatternData*>(scope.ParamsData.get());
    if (!data || !data->Declarator) return;
    BindPattern(*this, *data);
    if (TScopeRangeRec* range = scope.Proc ? Items->GetScopeRec(scope.Proc->ScopeIndex) : nullptr) {
        range->ItemIndex = data->SourceIndex;
        // The rare part is created only when there is something to store. An existing one is
        // written even with empty Items, so that no earlier value stays behind.
        if (data->Items || range->HasRare()) range->EditRare().ScopeItems = data->Items;
    }
}

// ---- parameters ----

std::string TAcornFillFileItems::ParamListText(TJsonValue* params, bool noParens) {
    // Works from the tree alone, so it needs no declared items. For (a, {b}, c = 1, ...d) it gives
    // (a, ###, c = 1, ...d), where ### stands for a parameter without a plain name.
    std::string text;
    for (int i = 0; params && i < params->Count(); ++i) {
        TJsonValue* p = params->Item(i);
        std::string part, name;
        switch (JsKind(p)) {
            case jnIdentifier:
                part = IdentifierName(p, name) ? name : "###";
                break;
            case jnParamDefault: {
                TJsonValue* left = JsObject(p, "left");
                TJsonValue* right = JsObject(p, "right");
                if (JsKind(left) != jnIdentifier || !IdentifierName(left, name)) {
                    part = "###";
                    break;
                }
                part = name;
                switch (JsKind(right)) {
                    case jnObject: part += " = {}"; break;
                    case jnArray: part += " = []"; break;
                    case jnLiteral: part += " = " + JsString(right, "raw"); break;
                    // A default of another kind, such as a call, is left out, so c = f() shows as
                    // c.
                    default: break;
                }
                break;
            }
            case jnRest: {
                TJsonValue* arg = JsObject(p, "argument");
                part = JsKind(arg) == jnIdentifier && IdentifierName(arg, name) ? "..." + name : "###";
                break;
            }
            default:
                part = "###";
        }
        if (!text.empty()) text += ", ";
        text += part;
    }
    return noParens ? text : "(" + text + ")";
}

int32_t TAcornFillFileItems::DeclareParam(TJsonValue* param, TJsonValue* argNode) {
    // Doc and the statement info are reset for each parameter, so that nothing read for the one
    // before is applied to this one.
    Doc = TInlineDoc();
    if (TJsStatementInfo* info = JsStatement()) {
        info->Clear();
        info->Pass = 2;
    }
    switch (JsKind(param)) {
        case jnIdentifier:
            return DeclareName(param, param, 0, argNode, {}, dmParameter);
        case jnParamDefault: {
            TJsonValue* left = JsObject(param, "left");
            if (JsKind(left) != jnIdentifier) return -1;
            // A known argument outranks the default. For a = 1 with the argument "x", the type is
            // read from "x".
            return DeclareName(param, left, 0, argNode ? argNode : JsObject(param, "right"), {}, dmParameter);
        }
        case jnRest: {
            TJsonValue* arg = JsObject(param, "argument");
            if (JsKind(arg) != jnIdentifier) return -1;
            int32_t index = DeclareName(param, arg, 0, argNode, {}, dmParameter);
            // Set after DeclareName so that it replaces whatever type the matched argument gave: a
            // rest parameter is an array in the function body.
            if (TLangsVarInfRec* r = Rec(index)) SetItemObjectType(*r, "Array");
            return index;
        }
        default:
            return -1;
    }
}

// Reads the types back from the parameters' items, so it has to run after they are declared. A
// parameter without a found type shows its name alone, as in (a: String, b).
std::string TAcornFillFileItems::TypedParamText(TJsonValue* params, int32_t functionItem) {
    std::string text;
    TLangsVarInfRec* fn = Rec(functionItem);
    int32_t instance = -1;
    if (fn) GetItemInstanceIndex(Items.get(), functionItem, instance);
    for (int i = 0; params && i < params->Count(); ++i) {
        TJsonValue* p = params->Item(i);
        TJsonValue* id = p;
        if (JsKind(p) == jnParamDefault) id = JsObject(p, "left");
        else if (JsKind(p) == jnRest) id = JsObject(p, "argument");
        std::string name;
        if (JsKind(id) != jnIdentifier || !IdentifierName(id, name)) name = "###";
        std::string part = name;
        int32_t item = instance >= 0 ? FindInFileScope(name, instance) : -1;
        if (TLangsVarInfRec* r = Rec(item)) {
            std::string type = r->Kind == ikAlias ? r->Alias().AliasText : r->TypeName;
            if (!type.empty()) {
                std::string decoded;
                DecodeItemText(type, false, decoded);
                // Text that decodes to nothing is shown as it is stored.
                part += ": " + (decoded.empty() ? type : decoded);
            }
        }
        if (!text.empty()) text += ", ";
        text += part;
    }
    return "(" + text + ")";
}

// The top-level procedure has no parent and therefore no parameters to declare.
void TAcornFillFileItems::DeclareParams(TASTScope& scope) {
    TAcornProc* proc = ProcOf(scope);
    if (!proc || !proc->ParentProc) return;
    TJsonValue* params = scope.Params;
    TJsonValue* args = scope.Args;
    int argIndex = 0;
    // Here the first argument is the value of "this". It is declared without a name node, and the
    // rest shift by one, so parameter 0 takes argument 1.
    if (args && scope.ThisTyped && args->Count() > 0) {
        ParamWalk = 1;
        DeclareName(args->Item(0), nullptr, 0, args->Item(0), {}, dmParameter);
        ParamWalk = 0;
        argIndex = 1;
    }
    int declared = 0;
    ParamWalk = 1;
    for (int i = 0; params && i < params->Count(); ++i) {
        // This leaves the loop and not the method, so ParamWalk is still reset below.
        if (!CanContinue()) break;
        // A parameter beyond the last argument gets null, and DeclareName then falls back on its
        // default, annotation or doc comment.
        TJsonValue* arg = args && argIndex + i < args->Count() ? args->Item(argIndex + i) : nullptr;
        if (DeclareParam(params->Item(i), arg) >= 0) ++declared;
    }
    ParamWalk = 0;
    // Built after the loop because the text needs the finished types. When no parameter was
    // declared, Params keeps its old value.
    if (declared > 0)
        if (TLangsVarInfRec* fn = Rec(scope.Proc->Item)) fn->Params = TypedParamText(params, scope.Proc->Item);
}

}  // namespace orvik

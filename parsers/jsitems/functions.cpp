// Functions: declarations, expressions and arrows as items with an instance object and "this",
// their scopes, classes made for constructor functions and "this" pointed at a class.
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
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Turns functions in the syntax tree into items of the store. DeclareFunction finds or adds the
// item, gives it an instance object with a "this" child, works out its class and return type, and
// queues the body as a pending scope instead of walking it. MakeClassForItem supplies the class
// when a function acts as a constructor, and RetargetThis then points "this" and its aliases at
// that class. The steps share the item store, the Doc record and PendingScopes. Items are passed
// by index and often looked up again after calls that change the store.
constexpr uint32_t kParameter = 0x8000000;
constexpr uint32_t kAnonymousFunction = 0x10000000;
constexpr uint32_t kValueFunction = 0x400;

// Methods, functions and subs are treated alike when a value turns an item into a function and
// when its class is worked out.
bool IsFunctionKind(uint8_t kind) { return kind == ikMethod || kind == ikFunction || kind == ikSub; }

// "exports", "require" and "module" as the first three parameters (in any order): a module wrapper.
bool IsModuleWrapper(const TAcornFillFileItems& r, TJsonValue* params) {
    // Further parameters may follow the three; only the first three are checked, and each must be
    // a plain identifier.
    if (!params || params->Count() < 3) return false;
    for (int i = 0; i < 3; ++i) {
        std::string name;
        if (JsKind(params->Item(i)) != jnIdentifier || !r.IdentifierName(params->Item(i), name)) return false;
        if (name != "exports" && name != "require" && name != "module") return false;
    }
    return true;
}

}  // namespace

// Goes from the function to its instance object's "this" and checks the name, so a result of 0 or
// more is an item really called "this". The result is -1 otherwise.
int32_t TAcornFillFileItems::ThisItemOf(int32_t functionIndex) {
    int32_t thisIndex;
    if (!GetItemThisIndex(Items.get(), functionIndex, thisIndex)) return -1;
    TLangsVarInfRec* r = Rec(thisIndex);
    return r && r->Name == "this" ? thisIndex : -1;
}

// With a negative itemIndex the function gets its own item, found by name or added; otherwise the
// given item is turned into the function. The result is the item's index, or -1 when it has no
// record. A returnItem of 0 or more is handed on to the scope of the body.
int32_t TAcornFillFileItems::DeclareFunction(TJsonValue* node, int32_t itemIndex, bool asValue, int32_t returnItem,
                                             uint32_t options) {
    TAcornProc* proc = CurrentProcRef;
    // The outermost scope has no ParentProc, so code directly in the file counts as having no
    // parent and its functions go under RootShift - 4.
    const bool hasParent = proc && proc->ParentProc;
    const uint8_t procKind = hasParent ? proc->Kind : uint8_t(pkFunction);
    const bool moduleBody = IsModuleBody(procKind);
    TJsonValue* id = JsObject(node, "id");
    std::string name;
    // The identifier is read first so that name is filled even for a given item. Only a function
    // with neither a name nor an item gets a generated name and becomes anonymous.
    if (!(JsKind(id) == jnIdentifier && IdentifierName(id, name)) && itemIndex < 0) {
        Items->NewFuncName(name);
        options |= dfAnonymous;
    }
    const bool anonymous = (options & dfAnonymous) != 0;

    // The class name and the constructor tag.
    std::string className = "Object";
    bool constructor = !anonymous && Doc.IsConstructor;
    if (constructor && !Doc.TypeText.empty()) className = Doc.TypeText;

    // The parent.
    int32_t parent;
    // A function given as a value is filed one scope further out than a declaration. With the file
    // holding f and f holding g, a value inside g goes under f's scope item, and a value inside f
    // goes under RootShift - 4.
    if (asValue) {
        TAcornProc* outer = proc && proc->ParentProc ? static_cast<TAcornProc*>(proc->ParentProc) : nullptr;
        parent = outer && outer->ParentProc ? outer->ScopeItem : RootShift - 4;
        if (proc && proc->ParentProc && !outer) parent = RootShift - 4;
    } else {
        parent = hasParent ? proc->ScopeItem : RootShift - 4;
    }

    // The item.
    int32_t index = -1;
    if (itemIndex < 0) {
        // A second declaration of the same name in the same parent reuses the first item, which
        // keeps its position. A generated name is never looked up.
        if (!anonymous) index = FindInFileScope(name, parent);
        if (index < 0) {
            uint8_t kind = procKind == pkNamespace && hasParent ? ikMethod : ikFunction;
            index = Items->AddItem(name, parent, Options, kind, 0, anonymous);
            if (TLangsVarInfRec* r = Rec(index)) {
                if (JsKind(id) == jnIdentifier) SetItemPos(id, *r, false);
                else SetItemPos(node, *r, true);
            }
        }
    } else {
        index = itemIndex;
        TLangsVarInfRec* r = Rec(index);
        if (!r) return -1;
        if (r->Kind != ikFunction && !IsFunctionKind(r->Kind)) {
            // The marker is read again when the class is worked out: such a function takes its
            // owner from one level above its parent. The old type is cleared below because it
            // described the variable's former value.
            if (r->Kind == ikVar) r->SetMarker(1);  // a variable made a function
            r->Kind = ikFunction;
            r->TypeName.clear();
            r->ValueType = vtNone;
        }
    }
    TLangsVarInfRec* r = Rec(index);
    if (!r) return -1;

    // The instance object and "this".
    int32_t instance;
    // Done once per item; a repeated declaration keeps its instance object, its "this" and any
    // "super" it has.
    if (!GetItemInstanceIndex(Items.get(), index, instance)) {
        instance = Items->AddItem(name, parent, Options, ikInstance, 0, true);
        int32_t thisIndex = Items->AddItem("this", instance, Options, ikVar, kParameter, false);
        // Fetched again after the two AddItem calls above.
        r = Rec(index);
        SetItemInstance(*r, 1, instance, false);
        if (TLangsVarInfRec* t = Rec(thisIndex)) {
            t->StartPos = r->StartPos;
            t->EndPos = r->StartPos;
        }
        // A method of a class whose base is defined in this file gets "super".
        for (TAcornProc* p = proc; p; p = static_cast<TAcornProc*>(p->ParentProc)) {
            // The walk goes outwards to the nearest class body and stops there, so a function
            // nested inside a method is served too. A class with no class name, or with "Object",
            // has no base to offer and gets no "super".
            if (p->Kind != pkClassBody) continue;
            TLangsVarInfRec* cls = Rec(p->ScopeItem);
            if (!cls || cls->Alias().ClassName.empty() || cls->Alias().ClassName == "Object") break;
            std::string baseName;
            DisplayName(cls->Alias().ClassName, baseName);
            int32_t base = FindInFileScope(baseName, RootShift - 4);
            int32_t baseClass = -1;
            if (TLangsVarInfRec* b = Rec(base)) {
                std::string bname = b->Name;
                baseClass = Items->FindOrAddClass(bname, Options, -1, 0, false);
            }
            if (Rec(base)) {
                // "super" takes the position of the base's definition, not of the method, and is
                // an alias of the base's class.
                int32_t super = Items->AddItem("super", instance, Options, ikVar, kParameter, false);
                TLangsVarInfRec* s = Rec(super);
                TLangsVarInfRec* b = Rec(base);
                s->StartPos = b->StartPos;
                s->EndPos = b->EndPos;
                if (Rec(baseClass)) MakeItemAliasByIndex(Items.get(), *Rec(super), baseClass, Items);
            }
            break;
        }
    }
    r = Rec(index);
    int32_t thisIndex = ThisItemOf(index);
    if (TLangsVarInfRec* t = Rec(thisIndex)) {
        // For a module body the range stays at -1 and -1; the code that sets the function's range
        // further down leaves this case out as well.
        if (moduleBody) t->VisStart = t->VisEnd = -1;
    }

    // Only the statement's own function is exported, not a function given as a value in it.
    if (JsStatement() && JsStatement()->Node == node) ExportModifiers(index, false, std::string());
    if (options & dfHidden) Rec(index)->Flags |= kParameter;

    // The function's class.
    int32_t cls = -1;
    r = Rec(index);
    if (IsFunctionKind(r->Kind)) {
        int32_t owner = r->ParentIndex;
        TLangsVarInfRec* o = Rec(owner);
        // A function inside an anonymous one gets no owner from it, so its "this" does not become
        // the anonymous function.
        if (o && o->Kind != ikClass && (o->Flags & kAnonymousFunction)) owner = -1;
        if (r->Marker() == 1 && o) owner = o->ParentIndex;
        o = Rec(owner);
        // Either the constructor tag or the library's own list of class names makes the function a
        // constructor. Anonymous functions are left out of both tests, as their names are
        // generated.
        bool isConstructor = constructor || (Lib && !anonymous && Lib->IsClassName(false, name));
        if (isConstructor) {
            // The constructor tag's type names the class.
            const std::string tagName = constructor && className != "Object" ? className : std::string();
            cls = MakeClassForItem(index, false, tagName, false, "Object");
        } else if (anonymous) {
            Rec(index)->Flags |= kAnonymousFunction;
            // An anonymous function belongs to its owner only when the caller says it is a method.
            if (options & (dfMethod | dfOwnerMethod)) {
                Rec(index)->Flags |= kParameter;
                if (o) cls = owner;
            }
        } else if (o) {
            // The owner may be something other than a class; the code that sets up "this" tells
            // the two cases apart.
            cls = owner;
        }
    }

    // Visibility from the parent item.
    r = Rec(index);
    TLangsVarInfRec* clsRec = Rec(cls);
    if (!moduleBody && hasParent && r->ParentIndex >= 0 && procKind != pkBoundLiteral &&
        !(clsRec && clsRec->Kind == ikClass) && !(options & dfMethod)) {
        // A nested function is visible only where its parent is, up to the parent's EndMarker.
        // Methods and members of a class are excluded by the condition above and keep their own
        // range.
        if (TLangsVarInfRec* p = Rec(r->ParentIndex)) {
            r->VisStart = p->VisStart;
            r->VisEnd = p->EndMarker;
        }
    }
    if (JsBool(node, "generator")) SetItemObjectType(*r, "Generator");

    // The return type.
    uint8_t returnTyped = 0;
    // A constructor returns its class, so neither an annotation nor a doc type is consulted. For
    // other functions the annotation comes first, and the doc type is tried only if it gives
    // nothing.
    if (constructor && clsRec) {
        r->ValueType = vtObject;
        r->TypeName = clsRec->Name;
    } else if (ApplyTypeAnnotation(node, index) || ApplyDocType(*Rec(index), std::string())) {
        returnTyped = 1;
    } else if (!anonymous) {
        TCodeCompletionEntryTypeInfo info;
        bool found = false;
        Items->FindCompletionEntry(name, CaseSensitive, found, info);
    }

    r = Rec(index);
    TJsonValue* params = JsArray(node, "params");
    // Must come before ApplyDoc, which combines this list with the parameter lines of the comment.
    r->Params = params ? ParamListText(params, false) : "()";
    if (itemIndex < 0) ApplyDoc(*Rec(index));

    TJsonValue* body = JsObject(node, "body");
    r = Rec(index);
    if (!body) {
        if (r->Params.empty() || r->Params == "()") {
            // Without a body the text of the source gives the parameters.
            size_t start = size_t(std::max(r->StartPos, 0));
            size_t open = Text.find('(', start);
            std::string p = "()";
            if (open != std::string::npos) {
                // Depth counting lets defaults such as "(a = f(1), b)" reach the right closing
                // parenthesis. Each run of blanks and line breaks becomes one space; if no
                // matching parenthesis is found the list stays "()".
                int depth = 0;
                for (size_t i = open; i < Text.size(); ++i) {
                    if (Text[i] == '(') ++depth;
                    else if (Text[i] == ')' && --depth == 0) {
                        std::string raw = Text.substr(open, i - open + 1), collapsed;
                        bool blank = false;
                        for (char c : raw) {
                            if (static_cast<unsigned char>(c) <= ' ') blank = true;
                            else {
                                if (blank && !collapsed.empty()) collapsed += ' ';
                                blank = false;
                                collapsed += c;
                            }
                        }
                        p = collapsed;
                        break;
                    }
                }
            }
            r->Params = p;
        }
    } else {
        TJsonValue* firstParam = params && params->Count() > 0 ? params->Item(0) : nullptr;
        // Steps one character back from the first parameter to take in the opening parenthesis: a
        // parameter at 10 gives a start of 9. Without parameters the range starts at the body.
        int32_t start = firstParam ? NodeStart(firstParam) - 1 : NodeStart(body);
        int32_t end = NodeEnd(body);
        r->EndMarker = end + 1;
        if (asValue) r->Flags |= kValueFunction;
        TLangsProc* parentProc = CurrentProc;
        // The body is only queued here. The scope starts with the instance object as its item, and
        // the settings below must be on it before it is processed.
        int32_t pending = AddPendingScope(JsArray(body, "body"), parentProc, params, index, 0, nullptr, pkFunction,
                                          end, start, instance);
        TAcornProc* p = ProcOf(PendingScopes[size_t(pending)]);
        p->OptionsByte = uint8_t(options);
        if (returnItem >= 0) p->ReturnItem = returnItem;
        p->NewTarget = (options & dfNew) ? 1 : 0;
        p->ReturnTyped = returnTyped;
        // Doc is one record shared by the reader, so the parameter types travel with the scope for
        // use when the body is read.
        if (Doc.ParamTypes) PendingScopes[size_t(pending)].DocParamTypes = IPtr<TJsonValue>(Doc.ParamTypes->GetJsonObject());
        if (TLangsVarInfRec* ins = Rec(instance)) {
            ins->VisStart = start;
            ins->VisEnd = end;
        }
        if (TLangsVarInfRec* t = Rec(ThisItemOf(index)); t && !moduleBody) {
            t->VisStart = start;
            t->VisEnd = end;
        }
        // "this" of the function.
        TLangsVarInfRec* t = Rec(ThisItemOf(index));
        if (t && Rec(cls) && Rec(cls)->Kind == ikClass) {
            // Needed even after MakeClassForItem: that call ran before this scope was queued, so
            // its own loop over the pending scopes could not reach it. It also leaves "this" alone
            // when it finds an existing class, which the next line makes up for.
            p->SetClassIndex(cls);
            if (t->Kind != ikAlias || t->LinkIndex() != cls) RetargetThis(ThisItemOf(index), cls);
        } else if (t && Rec(cls) && cls >= 0) {
            // A method of an owner that is no class: "this" is the owner.
            MakeItemAliasByIndex(Items.get(), *t, cls, Items);
        } else if (t && t->Kind != ikAlias) {
            // Only a "this" that is not yet an alias gets the plain type, so a target set earlier
            // is kept.
            SetItemObjectType(*t, "Object");
        }
    }
    r = Rec(index);
    if (!params) r->Params = "()";

    // The main function of the file: the first one with more than one parameter.
    if (LibData && LibData->MainFunctionIndex < 0 && params && params->Count() > 1 &&
        (JsKind(id) == jnIdentifier || itemIndex >= 0)) {
        bool extend = Rec(index)->Name == "extend";
        std::string own;
        // An item called "extend" is passed over unless a function expression with that same name
        // was assigned to it: "extend = function extend(a, b)" qualifies, a plain declaration does
        // not. Once set, the index is not replaced here.
        if (!extend || (itemIndex >= 0 && IdentifierName(id, own) && own == "extend")) LibData->MainFunctionIndex = index;
    }
    return index;
}

void TAcornFillFileItems::HandleFunctionDeclaration(TJsonValue* node) { DeclareFunction(node, -1, false, -1, 0); }

void TAcornFillFileItems::HandleFunctionStatement(TJsonValue* node) {
    const bool arrow = JsKind(node) == jnArrow;
    const bool topLevel = !(CurrentProcRef && CurrentProcRef->ParentProc);
    TLangsVarInfRec none;
    bool nodeLib = Lib && LibClassNameOf(typeid(*Lib)) == NodeJsLibClassName;
    if (topLevel && nodeLib) {
        // A module wrapper's body is the file's own code; any other such statement adds nothing.
        if (IsModuleWrapper(*this, JsArray(node, "params")))
            if (TJsonValue* body = JsObject(node, "body")) WalkBody(JsArray(body, "body"));
        return;
    }
    DeclareFunction(node, -1, false, -1, arrow ? uint32_t(dfAnonymous) : 0u);
}

// ---- classes for functions ----

int32_t TAcornFillFileItems::MakeClassForItem(int32_t itemIndex, bool force, const std::string& name,
                                              bool onlyExisting, const std::string& className) {
    TLangsVarInfRec* r = Rec(itemIndex);
    if (!r) return -1;
    // An item that is a class already is its own answer; only its class name may change.
    if (r->Kind == ikClass) {
        if (!className.empty()) SetItemClassName(*r, className, Items.get());
        return itemIndex;
    }
    std::string clsName = name;
    // The name is the given one, else the item's qualified name, else its plain name.
    if (clsName.empty()) GetItemQualifiedName(*r, Items.get(), true, clsName);
    if (clsName.empty()) clsName = r->Name;
    // A definition of that name in this file is the class.
    int32_t existing = Items->FindClassNamed(clsName, true);
    if (existing >= 0 && existing != itemIndex) {
        TLangsVarInfRec* c = Rec(existing);
        // Flag 0x4 on the class blocks the move; otherwise an existing class is put under the item
        // it now belongs to.
        if (!(c->Flags & 0x4) && c->ParentIndex != itemIndex) SetItemParent(*c, itemIndex);
        if (!className.empty()) SetItemClassName(*c, className, Items.get());
        r = Rec(itemIndex);
        // Without force, properties and variables keep the type they have; other kinds take the
        // class as their object type.
        if (force || (r->Kind != ikProperty && r->Kind != ikVar)) SetItemObjectType(*r, clsName);
        return existing;
    }
    (void)onlyExisting;
    uint32_t flags = 0;
    int32_t parent = itemIndex;
    if (r->Flags & 0x4) {
        flags |= 0x4;
        if (Doc.HasDefaultProps) flags |= 0x200000;
        if (r->Flags & kParameter) parent = RootShift - 8;
    }
    int32_t cls = Items->FindOrAddClass(clsName, Options, parent, flags, false);
    r = Rec(itemIndex);
    if (force || (r->Kind != ikProperty && r->Kind != ikVar)) SetItemObjectType(*r, clsName);
    if (IsFunctionKind(r->Kind)) ApplyWaitingCopies(itemIndex);
    TLangsVarInfRec* c = Rec(cls);
    if (!c) return -1;
    if (LibData) LibData->ItemCompleted(cls, *c, false);
    c = Rec(cls);
    if (!className.empty()) SetItemClassName(*c, className, Items.get());
    r = Rec(itemIndex);
    // The position has to be set before RetargetThis runs, because that method copies the class's
    // position onto "this".
    c->StartPos = r->StartPos;
    c->EndPos = r->EndPos;
    // "this" of the item now stands for the class, and so does the item's scope.
    int32_t thisIndex = ThisItemOf(itemIndex);
    if (thisIndex >= 0) RetargetThis(thisIndex, cls);
    // Scopes of this function that are already queued must learn the class too, or their bodies
    // would be read without it.
    for (TASTScope& s : PendingScopes)
        if (TAcornProc* p = ProcOf(s); p && p->Item == itemIndex && p->Kind == pkFunction) p->SetClassIndex(cls);
    return cls;
}

// Makes "this" an alias of the class. It does nothing when the item is not named "this", has no
// parent or already points at the class, so repeated calls do no harm.
void TAcornFillFileItems::RetargetThis(int32_t thisIndex, int32_t classIndex) {
    TLangsVarInfRec* t = Rec(thisIndex);
    if (!t || t->Name != "this" || t->ParentIndex < 0) return;
    if (t->Kind == ikAlias && t->LinkIndex() == classIndex) return;
    // A "this" that is no alias yet counts as its own target. With "this" at 12 and a sibling
    // "self" linked to 12, moving to class 40 links both to 40; a later move to 55 compares
    // against 40 and takes both along again.
    int32_t oldTarget = t->Kind == ikAlias ? t->LinkIndex() : thisIndex;
    // Aliases among its siblings that pointed where "this" pointed follow it.
    TLangsVarInfRec* parent = Rec(t->ParentIndex);
    if (parent) {
        TIntArray siblings = GetItemSortedChildren(*parent, Items.get(), CaseSensitive);
        for (int32_t s : siblings) {
            TLangsVarInfRec* sr = Rec(s);
            if (s != thisIndex && sr && sr->Kind == ikAlias && sr->LinkIndex() == oldTarget)
                MakeItemAliasByIndex(Items.get(), *sr, classIndex, Items);
        }
    }
    t = Rec(thisIndex);
    MakeItemAliasByIndex(Items.get(), *t, classIndex, Items);
    if (TLangsVarInfRec* c = Rec(classIndex)) {
        std::string qualified;
        GetItemQualifiedName(*c, Items.get(), false, qualified);
        t = Rec(thisIndex);
        // "this" is a value of the class (an alias of target kind 14), not the class itself.
        t->EditAlias().LinkKind = ikVar;
        // Set after the alias is made, falling back on the plain name when the class has no
        // qualified one.
        t->EditAlias().AliasText = qualified.empty() ? c->Name : qualified;
        if (c->Kind == ikClass) t->StartPos = c->StartPos, t->EndPos = c->EndPos;
    }
}

}  // namespace orvik

// Object literals and the values that declare: a function, an object literal or a class
// expression given to a name. Typing values from paths, literals and operators is the expression
// reading's (later).
#include <algorithm>

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "codemodel/items/member_access_paths.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Given to AddMember for the extra get_ or set_ function item of an accessor; the property item
// itself is added with 0.
constexpr uint32_t kAccessorFunction = 0x19000000;
// Scope option: while such a scope is current, ReadValue takes only a doc type or an object
// literal and leaves before its switch over the kinds.
constexpr uint8_t kBoundMembers = 0x10;
// Scope option: the properties of the literal describe ScopeItem and do not become members of
// their own.
constexpr uint8_t kDescriptor = 0x20;

// Bytes from 0x80 up pass, so UTF-8 names are accepted without decoding. A digit may come first:
// "2x" is a word here, "a-b" and the empty text are not.
bool IsWordText(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c >= 0x80))
            return false;
    return true;
}

}  // namespace

// The key name of a property node: an identifier's name or a literal's word value.
bool PropertyWordKey(TAcornFillFileItems& r, TJsonValue* prop, std::string& name, TJsonValue** keyNode = nullptr) {
    name.clear();
    TJsonValue* key = JsObject(prop, "key");
    // Set before the key is judged, so the caller has the node even when the result is false.
    if (keyNode) *keyNode = key;
    if (JsKind(key) == jnIdentifier) return r.IdentifierName(key, name);
    if (JsKind(key) == jnLiteral) {
        TJsonValue* v = JsChild(key, "value");
        // A quoted key counts only when it is a word: "foo" gives foo, while "foo-bar" gives false
        // and ReadObjectLiteralProperty passes over that property.
        if (v && v->Kind() == jkString && IsWordText(v->StringValue())) {
            name = v->StringValue();
            return true;
        }
        if (v && v->Kind() == jkNumber) {
            // The source spelling is the name, not the number: a key written 0x10 stays "0x10".
            name = JsString(key, "raw");
            return !name.empty();
        }
    }
    return false;
}

// Reads no property itself: it queues a scope over the property list and returns the index of that
// scope in PendingScopes, or -1 when the node has no list.
int32_t TAcornFillFileItems::ReadObjectLiteral(TJsonValue* node, int32_t itemIndex, uint8_t optionsByte,
                                               uint8_t kind) {
    TJsonValue* props = JsArray(node, "properties");
    if (!props) return -1;
    int32_t item = itemIndex;
    // An index that names no item, such as the -1 passed for a literal nested in an argument, gets
    // an anonymous item, so the members have an owner.
    if (!Rec(item)) item = ItemsObject->GetAnonymousItem(true, Options, false);
    // The scope lies inside the braces: a literal from 10 to 20 gives the bounds 11 and 19.
    int32_t pending = AddPendingScope(props, CurrentProc, nullptr, item, 0, nullptr, kind, NodeEnd(node) - 1,
                                      NodeStart(node) + 1, item);
    // ReadObjectLiteralProperty and ReadValue decide by these bits of the current scope, so they
    // must be set before the scope's properties are read.
    ProcOf(PendingScopes[size_t(pending)])->OptionsByte = optionsByte;
    return pending;
}

// The order of the tests matters: a descriptor scope, the filter and an argument literal can each
// end the reading before a member is made. A property without a kind, a value or a word key is
// passed over.
void TAcornFillFileItems::ReadObjectLiteralProperty(TJsonValue* prop) {
    TAcornProc* proc = CurrentProcRef;
    if (!proc) return;
    const std::string& propKind = JsString(prop, "kind");
    std::string name;
    TJsonValue* key = nullptr;
    TJsonValue* value = JsObject(prop, "value");
    if (propKind.empty() || !value || !PropertyWordKey(*this, prop, name, &key)) return;
    SetCurrentPos(NodeStart(value));
    ReadDocComments(prop);
    const int valueKind = JsKind(value);
    if (proc->OptionsByte & kDescriptor) {
        // For {value: 5, writable: true} the 5 types ScopeItem as Number and "writable" is
        // ignored; a "get" function is declared on the same item.
        if (name == "value") ReadValue(prop, proc->ScopeItem, 0, value, {});
        else if (name == "get") DeclareFunction(value, -1, true, proc->ScopeItem, 6);
        return;
    }
    if (proc->PropertyFilter) {
        bool skip = false;
        // The filter sees argument literals too, but not descriptors, which have returned above.
        proc->PropertyFilter(this, name, skip, valueKind, value);
        if (skip) return;
    }
    if (proc->Kind == pkArgLiteral) {
        // An argument literal adds no members; only its nested objects and functions are read. The
        // nested object is queued as pkBoundLiteral, so its own properties do become members.
        if (valueKind == jnObject) ReadObjectLiteral(value, -1, 0, pkBoundLiteral);
        else if (valueKind == jnFunctionExpr || valueKind == jnArrow) DeclareFunction(value, -1, false, -1, 2);
        return;
    }
    const bool accessor = (propKind == "get" || propKind == "set") &&
                          (valueKind == jnFunctionExpr || valueKind == jnArrow);
    // Only an "init" property names "value" here. The function of a getter or setter goes to the
    // second member below.
    int32_t member = AddMember(prop, proc->QualifiedName, false, propKind == "init" ? "value" : "", -1, 0, proc->Item,
                               name);
    if (accessor) {
        size_t before = PendingScopes.size();
        // "get size() {}" makes the member size and beside it get_size; "set size(v) {}" makes
        // set_size.
        AddMember(prop, proc->QualifiedName, false, "value", -1, kAccessorFunction, proc->Item, propKind + "_" + name);
        // The count shows that the last scope was queued by the AddMember just above; without that
        // test another function's scope could be changed. With the property as ReturnItem, what
        // the getter returns types the property.
        if (propKind == "get" && PendingScopes.size() > before) ProcOf(PendingScopes.back())->ReturnItem = member;
    }
    if (TLangsVarInfRec* m = Rec(member)) {
        if (key) SetItemPos(key, *m, false);
        // The start is counted back from the end by the length of the name: an end of 30 and the
        // name "size" give 26. It does not go below 0.
        m->StartPos = std::max(m->EndPos - int32_t(name.size()), 0);
        if (proc->PropertyAdded) proc->PropertyAdded(this, name, member, prop, valueKind, value);
    }
}

bool TAcornFillFileItems::LiteralType(TJsonValue* node, std::string& typeName, std::string& valueText) {
    typeName.clear();
    valueText.clear();
    // Must come before the value is looked at: JSON has no form for a regular expression, so its
    // "value" could not tell the type.
    if (JsObject(node, "regex")) {
        typeName = "RegExp";
        valueText = JsString(node, "raw");
        return true;
    }
    TJsonValue* v = JsChild(node, "value");
    if (!v) return false;
    switch (v->Kind()) {
        case jkNumber: typeName = "Number"; break;
        case jkString:
            typeName = "String";
            // Rebuilt with double quotes whichever the source used. Even an empty string gives two
            // quote characters, so the fallback to "raw" below does not replace it.
            valueText = "\"" + v->StringValue() + "\"";
            break;
        case jkBoolean: typeName = "Boolean"; break;
        case jkArray: typeName = "Array"; break;
        case jkObject: typeName = "Object"; break;
        // A null literal ends here or at the missing value above; ReadValue then returns 4.
        default: return false;
    }
    // Numbers and booleans keep their source spelling, so 0x10 is shown as 0x10.
    if (valueText.empty()) valueText = JsString(node, "raw");
    return true;
}

bool TAcornFillFileItems::OperatorType(TJsonValue* node, std::string& typeName) {
    typeName.clear();
    const std::string& op = JsString(node, "operator");
    // Comparisons give a Boolean whatever they compare ("<" and ">" are no arithmetic).
    if (op == "in" || op == "instanceof" || op == "<" || op == ">" || (op.size() > 1 && op.back() == '=')) {
        typeName = "Boolean";
        return true;
    }
    // Other operators take the type of the first side that settles one, left before right. In x *
    // 2 + y the left side is itself binary, and its literal 2 gives Number; a + b gives false.
    for (const char* side : {"left", "right"}) {
        TJsonValue* n = JsObject(node, side);
        std::string text;
        if (JsKind(n) == jnLiteral && LiteralType(n, typeName, text)) return true;
        if (JsKind(n) == jnBinary && OperatorType(n, typeName)) return true;
    }
    return false;
}

// Returns 1 when the value was taken, 2 when it was left alone before the switch, 3 when its type
// stays undetermined and 4 when a function, literal or reference gave nothing usable; TypeFromPath
// supplies its own result. The early returns skip the hooks at the end.
int TAcornFillFileItems::ReadValue(TJsonValue* node, int32_t itemIndex, int mode, TJsonValue* valueNode,
                                   std::string_view valueKey) {
    if (!Rec(itemIndex) || mode == 2) return 2;
    // A written type wins over the value, which is then not read here at all.
    if (node && ApplyTypeAnnotation(node, itemIndex)) return 1;
    // A node given by the caller comes first; otherwise the property called valueKey is taken, or
    // "init" when that is empty.
    TJsonValue* value = valueNode ? valueNode : JsObject(node, valueKey.empty() ? std::string_view("init") : valueKey);
    if (!IsJsObject(value)) return 2;
    int kind = JsKind(value);
    TLangsVarInfRec* r = Rec(itemIndex);
    const bool declaredOnly = (r->Flags & 0x1) && r->ValueType != 255;
    // An item whose type is already declared keeps it. These four kinds are still read, because
    // they bring members, function scopes or an inner assignment. The kind is tested before
    // PickBranch, so a conditional value returns here.
    if (declaredOnly && kind != jnObject && kind != jnFunctionExpr && kind != jnAssign && kind != jnArrow) return 2;
    TAcornProc* proc = CurrentProcRef;
    if (proc && (proc->OptionsByte & kBoundMembers)) {
        if (ApplyDocType(*r, std::string())) return 1;
        if (kind == jnObject) {
            // Each property of such a scope holds a descriptor: in {size: {value: 5}} the inner
            // literal is queued with kDescriptor, so its "value" types size.
            ReadObjectLiteral(value, itemIndex, kDescriptor, pkBoundLiteral);
            return 1;
        }
        return 2;
    }
    // A conditional or logical value stands for one of its branches; "new" of a function expression
    // is that function, constructed.
    bool constructed = false;
    PickBranch(value, kind, true);
    // "new Foo()" has no function as its callee; it stays jnNew and is typed by its path below.
    if (kind == jnNew) {
        TJsonValue* callee = JsObject(value, "callee");
        if (JsKind(callee) == jnFunctionExpr || JsKind(callee) == jnArrow) {
            value = callee;
            kind = JsKind(callee);
            constructed = true;
        }
    }
    // The values of parameters are the caller's arguments: they are read where the call is.
    int32_t savedPos = GetCurrentPos();
    const bool paramWalk = ParamWalk != 0;
    if (paramWalk) {
        TAcornProc* saved = static_cast<TAcornProc*>(SavedScope.Proc);
        // Names in an argument must be resolved from the place of the call, not from inside the
        // function. Each way out after this has to put savedPos back.
        ItemInfo->MoveTo(saved ? saved->Start : -1);
    }
    r = Rec(itemIndex);
    int result = 3;
    switch (kind) {
        case jnObject: {
            // In mode 1 the object becomes a class of its own, and itemIndex moves to it, so the
            // members, the doc type and the closing hooks all concern that class.
            if (mode == 1 && !(proc && proc->NewTarget) && r->Kind != ikClass) {
                int32_t cls = MakeClassForItem(itemIndex, false, std::string(), false, "Object");
                if (cls >= 0) itemIndex = cls;
            } else if (!declaredOnly) {
                SetItemObjectType(*r, "Object");
            }
            ReadObjectLiteral(value, itemIndex, 0, pkBoundLiteral);
            ApplyDocType(*Rec(itemIndex), std::string());
            result = 1;
            break;
        }
        case jnFunctionExpr:
        case jnArrow: {
            const bool arrow = kind == jnArrow;
            // A function passed as an argument is only declared; the parameter's item keeps its
            // kind.
            if (paramWalk && !constructed) {
                DeclareFunction(value, -1, true, -1, dfAnonymous);
                result = 1;
                break;
            }
            if (constructed) {
                DeclareFunction(value, -1, false, -1, dfAnonymous);
                // In "var a = new function() { this.x = 1; }" the item a is the object
                // constructed. The scope just queued gets a as its class and its "this" is
                // redirected there, so x belongs to a.
                if (!PendingScopes.empty()) {
                    TAcornProc* p = ProcOf(PendingScopes.back());
                    p->SetClassIndex(itemIndex);
                    p->ClassIndex = itemIndex;
                    RetargetThis(ThisItemOf(p->Item), itemIndex);
                    if (p->NewTarget) p->ReturnItem = itemIndex;
                }
                if (!declaredOnly) SetItemObjectType(*Rec(itemIndex), Rec(itemIndex)->TypeName.empty() ? "Object" : Rec(itemIndex)->TypeName);
                result = 1;
                break;
            }
            if (mode == 1) {
                // The function stays an anonymous item and only its type is copied. This returns
                // directly, so the position is restored here and the closing hooks do not run.
                int32_t fn = DeclareFunction(value, -1, false, -1, dfAnonymous);
                if (TLangsVarInfRec* f = Rec(fn)) CopyItemType(Items.get(), *Rec(itemIndex), *f);
                if (paramWalk) SetCurrentPos(savedPos);
                return 1;
            }
            // Kept from before the declaration, since it decides the kind afterwards: a property
            // or method becomes a method, as in {f: function() {}}, and a variable becomes a
            // function.
            uint8_t before = r->Kind;
            int32_t fn = DeclareFunction(value, itemIndex, false, -1, arrow ? (dfAnonymous | dfMethod) : dfMethod);
            if (fn < 0) {
                result = 4;
                break;
            }
            if (!declaredOnly) {
                TLangsVarInfRec* f = Rec(itemIndex);
                if (before == ikProperty || before == ikMethod) f->Kind = ikMethod;
                else f->Kind = ikFunction;
            }
            result = 1;
            break;
        }
        case jnClassExpr: {
            // If HandleClass adds nothing, the count is unchanged and no alias is made.
            size_t before = Items->Count();
            HandleClass(value, kind);
            // The class function is the first item the expression made.
            if (int32_t(before) < Items->Count()) {
                TLangsVarInfRec* fn = Rec(int32_t(before));
                if (fn && fn->Kind == ikFunction) MakeItemAliasByIndex(Items.get(), *Rec(itemIndex), int32_t(before), Items);
            }
            result = 1;
            break;
        }
        case jnReference: {
            // An item of another parsed file: "file" is its number in the file list, "var" its index.
            result = 4;
            if (TLangsFilesList* files = GetLangsFilesList()) {
                IPtr<ILangsFile> other;
                files->GetFileByIndex(int(JsInt(value, "file", -1)), other);
                IPtr<ILangsFileItems> otherItems;
                if (other) other->GetItems(otherItems);
                int32_t target = int32_t(JsInt(value, "var", -1));
                // The index comes from the tree, so it is checked against the other file's items
                // before an alias is made; a failure leaves the result at 4.
                if (otherItems && otherItems->IsValidIndex(target) &&
                    MakeItemAliasByIndex(Items.get(), *Rec(itemIndex), target, otherItems)) {
                    if (RefItems) AddItemReference(*RefItems, other, 3, std::string(), Rec(itemIndex), false);
                    result = 1;
                }
            }
            break;
        }
        case jnIdentifier:
        case jnCall:
        case jnMember:
        case jnNew: {
            // Leaving here keeps the result at 3, so ValueAssigned is not called and flag 0x2
            // stays set.
            if (mode == 3 || ApplyDocType(*Rec(itemIndex), std::string())) break;
            std::string text;
            bool resolved = false, built = false;
            if (kind == jnIdentifier) {
                built = IdentifierPath(value, text);
            } else if (kind == jnMember) {
                built = MemberPath(value, text, nullptr, false, true);
            } else {
                // CallStatement may settle the item alone; otherwise the path in ItemInfo is typed
                // like any other.
                if (CallStatement(value, itemIndex, resolved)) {
                    result = 1;
                    break;
                }
                text = ItemInfo->Path ? ItemInfo->Path->Text : std::string();
                built = !text.empty();
            }
            if (!built) break;
            // The jQuery switch: an immediately invoked function's "$" given jQuery.
            const bool jQueryWrapper = paramWalk && text == "jQuery" && Rec(itemIndex)->Name == "$" &&
                                       CurrentProcRef && CurrentProcRef->ParentProc &&
                                       !CurrentProcRef->ParentProc->ParentProc;
            if (jQueryWrapper && JQuerySwitch) {
                // Cleared before the library is looked up, so the switch is tried once even if the
                // library is not found.
                JQuerySwitch = 0;
                TLangLibClass cls;
                if (GetLangsLibList()->FindLibClass(JQueryLibClassName, cls))
                    if (auto* jq = dynamic_cast<TCustomJsLib*>(GetLangsLibList()->GetLib(cls))) {
                        Lib = jq;
                        Items->AddLib(jq, true);
                        LibData = Items->GetLibData();
                    }
            }
            // A text that begins with _@_func_ has no path to look up unless the call already
            // resolved it. Without a dot, the last queued scope gets this item as its ReturnItem,
            // so the function's result reaches it; mode 1 passes on the current function's own
            // ReturnItem.
            if (resolved || text.rfind("_@_func_", 0) != 0) {
                result = TypeFromPath(itemIndex, mode, resolved);
                // The wrapper's "$" is the jQuery function itself (so "$.fn" and the statics are
                // found), not the class or the object that a call of it gives.
                if (jQueryWrapper && ItemInfo->CurLocate && ItemInfo->CurLocate->Items) {
                    IPtr<ILangsFileItems> owner = ItemInfo->CurLocate->Items;
                    for (int32_t i = 0; i < owner->Count(); ++i) {
                        const TLangsVarInfRec* fn = owner->GetItem(i);
                        if (fn->Kind != ikFunction || fn->Name != "jQuery") continue;
                        if (MakeItemAliasByIndex(Items.get(), *Rec(itemIndex), i, owner)) result = 1;
                        break;
                    }
                }
                if (RefItems && !ItemsObject->ReadOnly) AddItemUsage(*RefItems, *ItemInfo, Rec(itemIndex), false, 0);
            } else if (text.find('.') == std::string::npos && !PendingScopes.empty()) {
                TAcornProc* p = ProcOf(PendingScopes.back());
                p->ReturnItem = mode == 1 && CurrentProcRef ? CurrentProcRef->ReturnItem : itemIndex;
                result = 1;
            }
            break;
        }
        case jnArray:
            SetItemObjectType(*r, "Array");
            result = 1;
            break;
        case jnUnary:
            // A negation is a Boolean.
            if (JsString(value, "operator") == "!") {
                SetItemObjectType(*r, "Boolean");
                result = 1;
            }
            break;
        case jnTemplate:
            SetItemObjectType(*r, "String");
            result = 1;
            break;
        case jnLiteral: {
            std::string type, text;
            if (LiteralType(value, type, text)) {
                SetItemObjectType(*r, type);
                // Only properties, constants and variables keep the literal's text; other items
                // get just the type.
                if (r->Kind == ikProperty || r->Kind == ikConst || r->Kind == ikVar) r->SetAliasText(text);
                result = 1;
            } else {
                result = 4;
            }
            break;
        }
        case jnBinary: {
            std::string type;
            if (OperatorType(value, type)) {
                SetItemObjectType(*r, type);
                result = 1;
            }
            break;
        }
        case jnAssign: {
            // In a = b = 5 the inner assignment is read first, so b has its type before a takes it
            // over.
            HandleAssignment(value);
            TJsonValue* left = JsObject(value, "left");
            int32_t assigned = -1;
            std::string path;
            if (JsKind(left) == jnIdentifier && IdentifierName(left, path)) assigned = FindInFileScope(path, RootShift - 3);
            else if (MemberPathText(left, path)) ResolveMemberPathItem(path, assigned);
            // An item is not typed from itself, and a declared type is kept although the inner
            // assignment has been read.
            if (!declaredOnly && assigned >= 0 && assigned != itemIndex && AssignTypeByItem(itemIndex, assigned, path, 0, Items))
                result = 1;
            break;
        }
        case jnThis: {
            int32_t thisItem = -1;
            if (proc && proc->Kind == pkFunction && proc->ParentProc && !paramWalk) {
                thisItem = ThisItemOf(proc->Item);
            } else {
                // The lookup of "this" writes into CurLocate, so the earlier content is put back
                // afterwards. A result from another file is refused, because its index would mean
                // a different item in Items.
                TLangsLocateRec saved = *ItemInfo->CurLocate;
                if (ResolveNameAt("this", *ItemInfo, 0, NodeStart(value)) && ItemInfo->CurLocate->Items == Items)
                    thisItem = ItemInfo->CurLocate->ItemIndex;
                *ItemInfo->CurLocate = saved;
            }
            if (TLangsVarInfRec* t = Rec(thisItem)) {
                // Mode 1 copies the type index but leaves the result at 3.
                if (mode == 1) SetItemTypeIndex(*Rec(itemIndex), t->TypeIndex(), Items.get());
                else if (AssignTypeByItem(itemIndex, thisItem, std::string(), 0, Items)) result = 1;
            }
            break;
        }
        default:
            result = 3;
            break;
    }
    if (paramWalk) SetCurrentPos(savedPos);
    // The hook gets the value and kind as they stand after PickBranch and the unwrapping of "new",
    // not those first found.
    if (result == 1 && mode == 1 && proc && proc->ValueAssigned)
        proc->ValueAssigned(this, value, PendingScopes.empty() ? nullptr : &PendingScopes.back(), itemIndex, kind);
    if (result == 1)
        if (TLangsVarInfRec* t = Rec(itemIndex)) t->Flags &= ~uint32_t(0x2);
    // Called in mode 0 whatever the result is, after the item's type and flags have been settled.
    if (mode == 0 && LibData) LibData->ItemCompletedWithValue(itemIndex, *Rec(itemIndex), value, kind);
    return result;
}

}  // namespace orvik

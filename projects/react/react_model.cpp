// The React model over the items of a JSX file.
#include "projects/react/react_model.h"

#include <set>
#include <vector>

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/store/file_items_intf.h"
#include "editor/completion/completion_item_text.h"
#include "foundation/files/encodings.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

constexpr const char* kComponentBase = "React.Component";
constexpr int kMaxBaseDepth = 16;

bool IsComponentClass(const TLangsVarInfRec& item) {
    return item.Alias().ClassName.rfind(kComponentBase, 0) == 0 && (item.Kind == ikFunction || item.Kind == ikClass);
}

// The module object that holds a module's top-level items (its name is an internal one).
bool IsModuleItem(ILangsFileItems* items, int32_t index) {
    const TLangsVarInfRec* rec = items->GetItem(index);
    if (rec->Kind == ikModule || (!rec->Name.empty() && rec->Name[0] == '\x01')) return true;
    for (int32_t m : items->GetModuleIndexes())
        if (m == index) return true;
    return false;
}

// The top-level items (every language's index, case-sensitive order).
std::vector<int32_t> TopLevelItems(ILangsFileItems* items) {
    std::vector<int32_t> r;
    for (const TLangsGlobalVarsRec& g : items->GetGlobalVars())
        for (int32_t i : g.Index.Sensitive()) r.push_back(i);
    return r;
}

// An alias of this store followed to its target (several steps at most); -1 when it cannot be.
int32_t FollowAlias(ILangsFileItems* items, int32_t index) {
    for (int step = 0; step < 8; ++step) {
        TLangsVarInfRec* rec = nullptr;
        if (!items->TryGetItem(index, rec)) return -1;
        if (rec->Kind != ikAlias) return index;
        if (rec->Alias().LinkItems && rec->Alias().LinkItems.get() != items) return -1;
        if (rec->LinkIndex() < 0 || rec->LinkIndex() == index) return -1;
        index = rec->LinkIndex();
    }
    return -1;
}

void AddComponent(ILangsFileItems* items, int32_t index, const std::string& name, TStringListUTF8& list,
                  bool formatted) {
    const TLangsVarInfRec* rec = items->GetItem(index);
    if (formatted) list.Add(FormatCompletionItem(name, rec->Alias().ClassName, ""));
    else list.Add(name);
}

// Name or "Obj.Member" among the top-level items; -1 when none.
int32_t FindComponentItem(ILangsFileItems* items, const std::string& name) {
    const size_t dot = name.find('.');
    const std::string head = name.substr(0, dot);
    int32_t found = -1;
    for (int32_t i : TopLevelItems(items))
        if (items->GetItem(i)->Name == head && !IsModuleItem(items, i)) {
            found = i;
            break;
        }
    if (found < 0 || dot == std::string::npos) return found;
    int32_t member = -1;
    if (!items->FindMember(name.substr(dot + 1), true, items->GetItem(found), member)) return -1;
    return member;
}

// The class item (kind 30) that holds a function item's members; the item itself otherwise.
int32_t ClassItemOf(ILangsFileItems* items, int32_t index) {
    const TLangsVarInfRec* rec = items->GetItem(index);
    if (rec->Kind == ikClass) return index;
    if (!rec->TypeName.empty()) {
        const int32_t cls = items->FindClassNamed(rec->TypeName, false);
        if (cls >= 0) return cls;
    }
    return index;
}

// The class item named Name in this store or, failing that, in its linked stores.
bool FindBaseClass(ILangsFileItems* items, const std::string& name, IPtr<ILangsFileItems>& where, int32_t& index) {
    index = items->FindClassNamed(name, false);
    if (index >= 0) {
        where = IPtr<ILangsFileItems>(items);
        return true;
    }
    for (const TLangsLinkedFileRec& linked : items->GetLinkedFiles()) {
        if (!linked.File) continue;
        IPtr<ILangsFileItems> other;
        linked.File->GetItems(other);
        if (!other) continue;
        index = other->FindClassNamed(name, false);
        if (index < 0) {
            // A class exported under its own name: its function item, then its class.
            int32_t fn = -1;
            if (other->FindItem(name, true, fn, -1) && fn >= 0) index = ClassItemOf(other.get(), FollowAlias(other.get(), fn));
        }
        if (index >= 0) {
            where = other;
            return true;
        }
    }
    return false;
}

// The text of a prop's value: its definition (the source from its start to the end of its
// definition) after the first "=".
std::string PropValueText(ILangsFileItems* items, const TLangsVarInfRec& prop) {
    std::string text = prop.Rare().DefText;
    if (text.empty()) {
        // The declaration as written: from the name to the end of its statement. A store that
        // keeps no text (a linked file not open in the editor) reads its file.
        std::string source = items->GetSourceText();
        if (source.empty()) ReadFileToString(items->GetFileName(), source);
        if (prop.StartPos >= 0 && size_t(prop.StartPos) < source.size()) {
            const size_t end = source.find_first_of(";\r\n", size_t(prop.StartPos));
            text = source.substr(size_t(prop.StartPos),
                                 (end == std::string::npos ? source.size() : end) - size_t(prop.StartPos));
        }
        if (text.find('=') == std::string::npos) text = prop.Alias().AliasText;
    }
    const size_t eq = text.find('=');
    if (eq != std::string::npos) text.erase(0, eq + 1);
    return text;
}

void CollectProps(ILangsFileItems* items, int32_t cls, std::set<std::string>& seen, TStringListUTF8& list,
                  const std::string& propName, int depth) {
    if (depth > kMaxBaseDepth || cls < 0) return;
    const TLangsVarInfRec* rec = items->GetItem(cls);
    for (int32_t m : rec->Members.Sensitive()) {
        const TLangsVarInfRec* member = items->GetItem(m);
        if (member->Kind != ikProperty || !seen.insert(member->Name).second) continue;
        if (propName.empty()) {
            std::string type;
            LangsItemTypeName(*member, true, type);
            list.Add(FormatCompletionItem(member->Name, type, ""));
        } else if (member->Name == propName) {
            list.Add(PropValueText(items, *member));
        }
    }
    const std::string base = items->GetItem(cls)->Alias().ClassName;
    if (!base.empty() && base.rfind(kComponentBase, 0) != 0) {
        IPtr<ILangsFileItems> where;
        int32_t baseIndex = -1;
        if (FindBaseClass(items, base, where, baseIndex))
            CollectProps(where.get(), baseIndex, seen, list, propName, depth + 1);
    }
    // The items linked to the class, in order, up to the first that cannot be reached (not those of
    // a class deriving from React.Component itself: they are React's own).
    if (base.rfind(kComponentBase, 0) == 0) return;
    if (const TLangsRefrenceArray refs = GetItemBaseRefs(*items->GetItem(cls)))
        for (const TLangsRefrence& ref : *refs) {
            if (!ref.Items || !ref.Items->IsValidIndex(ref.Index)) break;
            CollectProps(ref.Items.get(), ClassItemOf(ref.Items.get(), ref.Index), seen, list, propName, depth + 1);
        }
}

// The prop Name of class Cls, of its base classes or their linked files (the first found).
bool FindProp(ILangsFileItems* items, int32_t cls, const std::string& name, IPtr<ILangsFileItems>& where,
              int32_t& index, int depth) {
    if (depth > kMaxBaseDepth || cls < 0) return false;
    for (int32_t m : items->GetItem(cls)->Members.Sensitive()) {
        const TLangsVarInfRec* member = items->GetItem(m);
        if (member->Kind == ikProperty && member->Name == name) {
            where = IPtr<ILangsFileItems>(items);
            index = m;
            return true;
        }
    }
    const std::string base = items->GetItem(cls)->Alias().ClassName;
    IPtr<ILangsFileItems> baseItems;
    int32_t baseIndex = -1;
    if (!base.empty() && base.rfind(kComponentBase, 0) != 0 && FindBaseClass(items, base, baseItems, baseIndex) &&
        FindProp(baseItems.get(), baseIndex, name, where, index, depth + 1))
        return true;
    if (base.rfind(kComponentBase, 0) == 0) return false;
    if (const TLangsRefrenceArray refs = GetItemBaseRefs(*items->GetItem(cls)))
        for (const TLangsRefrence& ref : *refs) {
            if (!ref.Items || !ref.Items->IsValidIndex(ref.Index)) break;
            if (FindProp(ref.Items.get(), ClassItemOf(ref.Items.get(), ref.Index), name, where, index, depth + 1))
                return true;
        }
    return false;
}

}  // namespace

std::unique_ptr<TCustomLangLibData> TReactLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TReactLibData>(items);
}

TReactLib* ReactLib() { return GetLangsLibList()->GetLib<TReactLib>(); }

void ListReactComponents(ILangsFileItems* items, TStringListUTF8& list, bool formatted) {
    if (!items) return;
    for (int32_t i : TopLevelItems(items)) {
        if (IsModuleItem(items, i)) continue;
        const TLangsVarInfRec* rec = items->GetItem(i);
        if (IsComponentClass(*rec)) {
            AddComponent(items, i, rec->Name, list, formatted);
            continue;
        }
        // One level deeper: the member classes of an object.
        for (int32_t m : rec->Members.Sensitive()) {
            const int32_t target = FollowAlias(items, m);
            if (target >= 0 && IsComponentClass(*items->GetItem(target)))
                AddComponent(items, target, rec->Name + "." + items->GetItem(m)->Name, list, formatted);
        }
    }
}

void GetReactComponentProps(const std::string& tagName, ILangsFileItems* items, TStringListUTF8& list,
                            const std::string& propName) {
    if (!items || tagName.empty()) return;
    int32_t index = FindComponentItem(items, tagName);
    if (index < 0) return;
    index = FollowAlias(items, index);
    if (index < 0) return;
    std::set<std::string> seen;
    CollectProps(items, ClassItemOf(items, index), seen, list, propName, 0);
}

bool FindReactComponent(const std::string& name, TLangsItemInfo& itemInfo) {
    ILangsFileItems* items = itemInfo.FileItems.get();
    if (!items) return false;
    int32_t index = FindComponentItem(items, name);
    if (index >= 0) index = FollowAlias(items, index);
    if (index < 0) return false;
    SetItemRef(*itemInfo.CurLocate, index, itemInfo.FileItems, 0);
    return true;
}

bool FindReactProp(const std::string& tagName, const std::string& propName, TLangsItemInfo& itemInfo) {
    ILangsFileItems* items = itemInfo.FileItems.get();
    if (!items || tagName.empty() || propName.empty()) return false;
    int32_t index = FindComponentItem(items, tagName);
    if (index >= 0) index = FollowAlias(items, index);
    if (index < 0) return false;
    IPtr<ILangsFileItems> where;
    int32_t prop = -1;
    if (!FindProp(items, ClassItemOf(items, index), propName, where, prop, 0)) return false;
    SetItemRef(*itemInfo.CurLocate, prop, where, 0);
    return true;
}

}  // namespace orvik

// Following aliases.
#include "codemodel/resolver/item_references.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/resolver/resolver_state.h"

namespace orvik {

using namespace resolver;

namespace {

// The items Item links to, when they are in scope: they become the located item.
bool FollowLinkedItems(const TLangsVarInfRec& item, TLangsItemInfo& ii, bool keepPath) {
    IPtr<ILangsFileItems> linked;
    GetItemLinkedItems(item, linked);
    // A negative index means that the target's file is not among the context's linked files; path
    // and locate record are then left untouched.
    int32_t f = linked ? ii.IndexOfLinkedFile(linked) : -1;
    if (f < 0) return false;
    if (!keepPath && !ii.ResolverBool && ii.Path) ii.Path->Clear(false);
    SetItemRef(*ii.CurLocate, item.LinkIndex(), linked, f);
    return true;
}

}  // namespace

// The link kinds write their target into the current locate record and set result; the common end
// then follows a target that is itself an alias. A false answer can come after the record has
// changed, so a caller that needs the old one must save it.
bool ResolveItemReference(const TLangsVarInfRec* item, TLangsItemInfo& ii, int32_t depth, bool keepPath,
                          uint8_t mode) {
    if (depth > 3 || !item) return false;
    TLangsLocateRec& cur = *ii.CurLocate;
    if (item->ValueType == vtLinked) return FollowLinkedItems(*item, ii, keepPath);
    if (item->Kind != ikAlias || item->Alias().AliasMode == alNone) return false;
    // the bracket of the step is put back whatever the nested lookups do with the record
    TValueGuard<uint8_t> savedByte(cur.Mode);
    cur.Chooser = (item->Flags & ifWithStatic) != 0;
    bool result = false;
    // True while the target may be another alias that the end of the function should follow; the
    // cases that finish at a type or at the end of a chain clear it.
    bool tail = true;
    switch (item->Alias().AliasMode) {
        case alModule: {
            IPtr<ILangsFile> file;
            TLangsFilesList* cache = GetLangsFilesList();
            IPtr<ILangsFileItems> items;
            // A missing cache, file, store or library makes the answer false.
            if (cache && cache->FindFile(item->Alias().AliasText, file) && file) file->GetItems(items);
            TCustomLangLib* lib = items ? items->GetLib() : nullptr;
            result = lib && lib->SelectModuleExports(ii, items, std::string());
            break;
        }
        case alDirectType:
            cur.TypeIndex = item->TypeIndex();
            cur.TypeName = item->TypeName;
            result = true;
            tail = false;
            break;
        case alExpression: {
            // The bracket at the place of use is added to the alias's expression: for the
            // expression f, a use with '(' resolves f() and one with '[' resolves f[].
            std::string text = item->TypeName;
            if (cur.Mode == '[') text += "[]";
            else if (cur.Mode != 0) text += "()";
            int32_t pos = ii.CaretPos;
            if (item->Tag > 0) {
                std::string qualified = item->Name;
                if (cur.Rec == item && cur.Items) GetItemQualifiedName(*item, cur.Items.get(), false, qualified);
                // An item whose expression is its own name is resolved from just before its Tag
                // position, 39 for a Tag of 40, instead of from the caret.
                if (ii.Opts->SameName(qualified, text)) pos = item->Tag - 1;
            }
            // Worked out before ResolveExpression, which clears and refills this same locate
            // record.
            const bool instance = cur.Mode == 0 && item->Params.empty();
            result = ResolveExpression(text, ii, 0, pos, -1, nullptr, 0);
            // A value made by "new" on a constructor function is of the class made for that function.
            if (result && instance) SelectClassMadeForFunction(cur, -1);
            break;
        }
        case alChain: {
            if (mode == 1) {
                result = FollowLinkedItems(*item, ii, keepPath);
                tail = false;
                break;
            }
            const TLangsVarInfRec* chain = item;
            // Following a link moves cur to the next item, and chain goes along. From depth 0 the
            // loop stops after six links with tail still set, so a target that is still an alias
            // is refused by the nested call's depth test.
            while (true) {
                bool done = chain->Kind != ikAlias ||
                            (mode == 2 && chain == cur.Rec && ItemHasMembers(*chain));
                if (done) {
                    result = true;
                    tail = false;
                    break;
                }
                ++depth;
                if (!FollowLinkedItems(*chain, ii, keepPath) || !cur.Rec) {
                    result = false;
                    break;
                }
                chain = cur.Rec;
                if (depth > 5) {
                    result = true;
                    break;
                }
            }
            break;
        }
        case alTypeName: {
            // The const is cast away to store the type-library index in the item, so a ProgId that
            // was mapped once is not mapped again. If the index is still -1, the name is looked up
            // as a definition in the files.
            auto* rec = const_cast<TLangsVarInfRec*>(item);
            if (rec->TypeIndex() == -1) rec->SetTypeIndex(MapProgIdToTypeLib(rec->TypeName));
            if (rec->TypeIndex() == -1) {
                result = FindDefinitionInFiles(rec->TypeName, ii, 0, -1, -1, nullptr, true);
            } else {
                // a COM type: the record now stands for a value of that type
                cur.TypeIndex = rec->TypeIndex();
                cur.TypeName = rec->TypeName;
                result = true;
                tail = false;
            }
            break;
        }
        default:
            if (item->Alias().AliasMode >= 0) {
                IPtr<ILangsFileItems> items = ScopeFile(ii, cur.Scope);
                // An index that does not fit the store leaves result false.
                if (!items || !items->IsValidIndex(item->Alias().AliasMode)) break;
                SetItemRef(cur, item->Alias().AliasMode, items, -1);
                if (!keepPath && !ii.ResolverBool && ii.Path) ii.Path->Clear(false);
                result = true;
            }
            break;
    }
    if (!result || !tail) return result;
    cur.Resolved = true;
    // An alias that led back to itself is no answer; without this test the next line would follow
    // it again until the depth limit.
    if (cur.Rec == item) return false;
    // The nested call keeps the path even when this one was free to clear it.
    if (cur.Rec && cur.Rec->Kind == ikAlias) return ResolveItemReference(cur.Rec, ii, depth + 1, true, 0);
    return true;
}

}  // namespace orvik

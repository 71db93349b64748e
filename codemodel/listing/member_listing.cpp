// Member listing for completion.
#include "codemodel/listing/member_listing.h"

#include "codemodel/resolver/item_references.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/completion/completion_type_data.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/completion_filters.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/listing/listing_guards.h"
#include "codemodel/listing/root_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/resolver/resolver_state.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "platform/com/type_libraries.h"

#include <algorithm>
#include <set>

namespace orvik {

// Lists the members for a caret after a dot and fills the type chooser. ListMembersAfterDot
// evaluates the path before the dot and takes one of several routes: the members of a COM type,
// those of a located value, or those of the class a type name leads to. Code items pass through
// ListLocatedMembers to AddCompletionCodeItem, which filters and adds them. The routes share the
// locate record in itemInfo, which lookups overwrite and guards put back, and
// request.VisitedClasses, which keeps a base from being listed twice. StoredCompletionTypeHook may
// be unset and is a last resort, asked when evaluation gave nothing.
TStoredTypeHook StoredCompletionTypeHook;

namespace {

bool IsTypeScriptFile(TLangsItemInfo& itemInfo) {
    if (!itemInfo.File) return false;
    uint8_t type = itemInfo.File->GetFileType();
    return type == 13 || type == 14;
}

// The key of a class in VisitedClasses: its store's file name and the item's index.
std::string ClassKey(ILangsFileItems* items, int32_t index) {
    // Item 12 of the store for DOM.js has the key DOM.js#12; a null store gives an empty file name
    // and so #12.
    return (items ? items->GetFileName() : std::string()) + "#" + std::to_string(index);
}

// Appends the entries of a COM or WMI listing.
void AddComEntries(TCodeCompletionRec& request, const TComList& entries) {
    TStringListUTF8& list = request.List();
    for (const TComListEntry& e : entries) list.AddObject(e.Text, IntToObj(e.Object));
}

// The rest of ListClassMembers: the class at the locate record and its chain.
void WalkClassChain(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    for (;;) {
        TLangsVarInfRec* rec = ref.Rec;
        if (!rec || !ref.Items) return;
        std::string key = ClassKey(ref.Items.get(), ref.ItemIndex);
        int at;
        // A class already met ends the walk. This stops A deriving from B deriving from A, and
        // because nested walks through ListMembersOfBases use the same set, a base reached by two
        // ways is listed once.
        if (request.VisitedClasses->Find(key, at)) return;
        request.VisitedClasses->Add(key);
        // Base name, file index and start position are copied now, since the searches for later
        // parts move the record away from this class.
        std::string baseName = rec->Alias().ClassName;
        int32_t fileIndex = ref.Scope;
        int32_t startPos = rec->StartPos;
        ListMembersOfBases(itemInfo, request);
        ListLocatedMembers(itemInfo, request);
        // Later files may continue the declaration.
        if (ref.Global) {
            std::string name = rec->Name;
            int32_t next = fileIndex + 1;
            // Each search starts one file after the last part found, so the loop must end: a class
            // in file 2 with a part in file 5 is searched from 3 and then from 6. With file index
            // -1, next is 0 and the loop does not run.
            while (next >= 1 && FindDefinitionInFiles(name, itemInfo, next, -1, -1, nullptr, true)) {
                TLangsLocateRec& found = *itemInfo.CurLocate;
                if (found.Scope < next || !found.Rec) break;
                next = found.Scope + 1;
                ListMembersOfBases(itemInfo, request);
                ListLocatedMembers(itemInfo, request);
                if (found.Global) continue;
                // The first part that is not global ends the search, and lends its base name when
                // the earlier parts gave none.
                if (baseName.empty()) baseName = found.Rec->Alias().ClassName;
                break;
            }
        }
        if (baseName.empty()) return;
        // For a class in file 0 the position moves to its start, so that the base is looked up
        // from there and not from the caret. ListClassMembers puts the position back.
        if (fileIndex == 0 && startPos >= 0) itemInfo.MoveTo(startPos);
        // The base stands before the class as a rule; a definition file of the host may also keep
        // it in a later file (HTML.js's elements derive from DOM.js's Element).
        if (!FindDefinitionInFiles(baseName, itemInfo, 0, fileIndex, std::max(fileIndex, 0), nullptr, true) &&
            !(fileIndex >= 0 && FindDefinitionInFiles(baseName, itemInfo, fileIndex + 1, fileIndex, -1, nullptr, true)))
            return;
    }
}

// Whether the caret context has a dot with no object text before it (a member of a With object).
bool DotWithoutObject(TLangsItemInfo& itemInfo) {
    // Looks left from the word being typed, over blanks, for a dot. For .Na with WordStart 1 it
    // finds the dot at index 0. A negative WordStart, or one beyond the text, counts as the end of
    // the text.
    const TLangsDefInfoRec& def = itemInfo.DefInfo;
    if (!def.ObjectName.empty()) return false;
    const std::string& text = itemInfo.LineText;
    size_t end = def.WordStart >= 0 ? size_t(def.WordStart) : text.size();
    if (end > text.size()) end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return end > 0 && text[end - 1] == '.';
}

// The object text before the dot: the recorded object, else the statement text before the dot.
std::string ObjectTextBeforeDot(TLangsItemInfo& itemInfo) {
    const TLangsDefInfoRec& def = itemInfo.DefInfo;
    if (!def.ObjectName.empty()) return def.ObjectName;
    const std::string& text = itemInfo.LineText;
    size_t end = def.WordStart >= 0 && size_t(def.WordStart) <= text.size() ? size_t(def.WordStart) : text.size();
    // For doc.body.cl with WordStart 9 the search goes back from index 8 and finds the dot there,
    // which leaves doc.body. Whatever stands earlier in the statement stays in the result.
    size_t dot = text.rfind('.', end == 0 ? 0 : end - 1);
    if (dot == std::string::npos) return std::string();
    return Trim(std::string_view(text).substr(0, dot));
}

// MemberKinds is read from the request as it stands, so a caller that needs certain kinds must set
// it first.
void ListTypeLibMembers(TCodeCompletionRec& request, int32_t libIndex, const std::string& typeName) {
    TComList entries;
    ListTypeLibTypeMembers(libIndex, typeName, entries, request.MemberKinds);
    AddComEntries(request, entries);
}

}  // namespace

// Returns false when the index is invalid or a filter refuses the item. A ValueType of 0 and an
// empty ItemFilter let everything through.
bool AddCompletionCodeItem(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, const IPtr<ILangsFileItems>& items,
                           int32_t index, int32_t fileIndex, bool hidePrivate) {
    TLangsVarInfRec* rec;
    if (!items || !items->TryGetItem(index, rec)) return false;
    bool typeScript = request.TypeScriptMode || IsTypeScriptFile(itemInfo);
    if (!FilterCompletionItem(*rec, hidePrivate, request.KeepInterfaces, request.ExcludedNames.get(), typeScript))
        return false;
    if (request.ValueType != 0 && rec->ValueType != request.ValueType) return false;
    if (request.ItemFilter && !request.ItemFilter(*rec)) return false;
    std::string text;
    GetItemCompletionText(*rec, text, items.get());
    TStringListUTF8& list = request.List();
    // The object number tells the file: base plus 0 is the context's own file, base plus 3 is
    // linked file 3. The store and index in the entry's data lead back to the item.
    int at = list.AddObject(text, IntToObj(CompletionFileObjectBase + fileIndex));
    if (TCodeCompletionListData* data = CompletionListData(&list, at)) {
        data->Kind = fileIndex == 0 ? ceStoreItem : ceLinkedItem;
        data->Items = items;
        data->Index = index;
    }
    return true;
}

void GetItemCompletionText(const TLangsVarInfRec& item, std::string& text, ILangsFileItems* items) {
    std::string kindText;
    GetItemKindText(item, kindText);
    if (item.Kind == ikClass) {
        std::string name;
        DecodeItemText(item.Name, false, name);
        text = FormatCompletionItemExProc(kindText, name, std::string(), std::string());
        return;
    }
    text = FormatCompletionItemExProc(kindText, item.Name, item.Params, std::string());
    std::string typeText;
    LangsItemTypeName(item, true, typeText);
    if (!typeText.empty()) text += " : " + typeText;
}

void ListLocatedMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec& ref = *itemInfo.CurLocate;
    TLangsVarInfRec* located;
    if (!ref.Items || !ref.Items->TryGetItem(ref.ItemIndex, located)) return;
    IPtr<ILangsFileItems> items = ref.Items;
    int32_t fileIndex = ref.Scope;
    TCustomLangLib* lib = items->GetLib();
    TIntArray members = lib ? lib->GetMemberIndexes(itemInfo)
                            : GetSortedChildIndexes(located->Members, items.get(), itemInfo.Opts->CaseSensitive);
    // Private items are hidden only when they come from another file, and not when the request
    // wants all members or the located item is an export.
    bool hidePrivate = fileIndex != 0 && !request.AllMembers && located->Kind != ikExport;
    for (int32_t m : members) {
        TLangsVarInfRec* rec;
        if (!items->TryGetItem(m, rec) || rec->Rare().OwnerIndex > 0) continue;
        AddCompletionCodeItem(itemInfo, request, items, m, fileIndex, hidePrivate);
    }
}

void ListMembersOfBases(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    if (!ref.Rec) return;
    TLangsRefrenceArray bases = GetItemBaseRefs(*ref.Rec);
    if (!bases || bases->empty()) return;
    // The record is pointed at each base in turn; the guard then puts back the derived item, which
    // callers go on to list.
    TLocateRecordGuard guard(itemInfo);
    for (const TLangsRefrence& base : *bases) {
        int32_t fileIndex = itemInfo.IndexOfLinkedFile(base.Items);
        if (fileIndex < 0) continue;
        SetItemRef(*itemInfo.CurLocate, base.Index, base.Items, fileIndex);
        // False keeps the visited set of the running walk; clearing it here would let a cycle of
        // bases recurse without end.
        ListClassMembers(itemInfo, request, false);
    }
}

// Does nothing unless the record is on a class. With clearVisited the set is emptied before and
// after the walk, the latter by TClearAfter so that it also happens when an error passes through.
void ListClassMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, bool clearVisited) {
    const TLangsLocateRec& ref = *itemInfo.CurLocate;
    if (!ref.Rec || ref.Rec->Kind != ikClass) return;
    if (clearVisited) request.VisitedClasses->Clear();
    struct TClearAfter {
        TCodeCompletionRec& Request;
        bool Clear;
        ~TClearAfter() {
            if (Clear) Request.VisitedClasses->Clear();
        }
    } clearAfter{request, clearVisited};
    resolver::TPositionGuard position(itemInfo);
    TLocateRecordGuard locate(itemInfo);
    WalkClassChain(itemInfo, request);
}

// The search leaves the record on the definition it finds, and ListClassMembers restores it to
// that point, not to where the caller had it.
void ListMembersOfDefinition(const std::string& name, TLangsItemInfo& itemInfo, TCodeCompletionRec& request,
                             bool clearVisited) {
    if (name.empty()) return;
    if (FindDefinitionInFiles(name, itemInfo, 0, -1, -1, nullptr, true))
        ListClassMembers(itemInfo, request, clearVisited);
}

// Unlike ListClassMembers this accepts an item of any kind. An external item is gathered from each
// linked file that holds it or a link to it; any other is listed itself and then followed along
// class names.
void ListMembersOfLocated(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    TLocateRecordGuard locate(itemInfo);
    resolver::TPositionGuard position(itemInfo);
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    if (!ref.Items || !ref.Items->IsValidIndex(ref.ItemIndex)) return;
    if (ref.External) {
        IPtr<ILangsFileItems> original = ref.Items;
        int32_t originalIndex = ref.ItemIndex;
        TLangsFileItemsArray files = itemInfo.GetLinkedFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            const IPtr<ILangsFileItems>& items = files[i];
            if (!items) continue;
            int32_t index = -1;
            if (items.get() == original.get()) index = originalIndex;
            else if (!items->FindLinkTo(originalIndex, original, index)) continue;
            SetItemRef(*itemInfo.CurLocate, index, items, int32_t(i));
            ListMembersOfBases(itemInfo, request);
            ListLocatedMembers(itemInfo, request);
        }
        return;
    }
    // Along the class names; the keys of the items met end a cycle of names.
    std::set<std::string> visited;
    for (;;) {
        TLangsLocateRec& cur = *itemInfo.CurLocate;
        TLangsVarInfRec* rec = cur.Rec;
        if (!rec || !cur.Items) return;
        if (!visited.insert(ClassKey(cur.Items.get(), cur.ItemIndex)).second) return;
        // Copied before the searches below move the record, because the step to the next item
        // needs the class name of this one.
        std::string className = rec->Alias().ClassName;
        ListMembersOfBases(itemInfo, request);
        ListLocatedMembers(itemInfo, request);
        if (cur.Global) {
            std::string qualified;
            GetItemQualifiedName(*rec, cur.Items.get(), false, qualified);
            int32_t next = cur.Scope + 1;
            if (next < 1 || !ParseExpressionPath(qualified, itemInfo, false)) return;
            for (;;) {
                if (!ParseExpressionPath(qualified, itemInfo, false)) return;
                if (!ResolveExpression(qualified, itemInfo, next, -2, -1, nullptr, 0x20008)) return;
                TLangsLocateRec& found = *itemInfo.CurLocate;
                if (found.Scope < next || !found.Rec) return;
                // The next search begins after the file just found, so no file is listed twice and
                // the loop ends.
                next = found.Scope + 1;
                ListMembersOfBases(itemInfo, request);
                ListLocatedMembers(itemInfo, request);
                if (!found.Global) break;
            }
        }
        if (className.empty() || !ResolveNameAt(className, itemInfo, 0, -2)) return;
    }
}

// TypeName is both the wanted choice and a result: when it matches an entry it comes back in the
// entry's spelling. TypeLibIndex receives the library of a matching type library entry.
void FillTypeChooser(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, std::string& typeName, bool namesOnly,
                     int32_t& typeLibIndex) {
    TStringListUTF8& chooser = *request.TypeChooser;
    TCodeCompletionTypeDataList& data = *request.TypeChooserData;
    chooser.Clear();
    data.Clear();
    auto add = [&](const std::string& shown, const std::string& name, uint8_t kind, const IPtr<ILangsFile>& file,
                   int32_t libIndex) {
        // The chooser row carries the index of its data record, and the selection further down is
        // matched by that number, so both lists must be filled together here.
        int at = data.Add(name);
        TCodeCompletionTypeData* rec = data.TypeData(at);
        rec->Kind = kind;
        rec->File = file;
        rec->TypeLibIndex = libIndex;
        chooser.AddObject(shown, IntToObj(at));
    };
    // Added first, so the chooser is not empty and this row stays selected when no type matches.
    add("__NONE__", "__NONE__", 0, nullptr, 0);
    bool caseSensitive = itemInfo.Opts && itemInfo.Opts->CaseSensitive;
    TLangsFileItemsArray files = itemInfo.GetLinkedFiles();
    for (size_t i = 1; i < files.size(); ++i) {
        const IPtr<ILangsFileItems>& items = files[i];
        IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
        if (!file || !(file->GetDefinition() || file->GetLibraryDefinition())) continue;
        std::string display;
        GetFileDisplayName(file, display);
        if (display.empty() || IsAbsolutePath(display)) continue;
        TIntArray roots = GetRootItemIndexes(items.get(), 0, caseSensitive);
        bool first = true;
        for (int32_t index : roots) {
            TLangsVarInfRec* rec;
            if (!items->TryGetItem(index, rec)) continue;
            // Only the first valid root of each file is left out for ifHidden2; later ones with
            // that flag go on to the tests below.
            bool skipFirst = first && (rec->Flags & ifHidden2);
            first = false;
            if (skipFirst || (rec->Flags & 0x10100000u) || rec->Name.empty()) continue;
            bool hasMembers = GetChildIndexCount(rec->Members) > 0;
            // An item is worth choosing when it has members or at least a class name to follow. In
            // language 6 one without members whose class is just Object is dropped as well.
            if (!hasMembers && rec->Alias().ClassName.empty()) continue;
            if (!hasMembers && rec->LangKind == 6 && rec->Alias().ClassName == "Object") continue;
            std::string name;
            DecodeItemText(rec->Name, false, name);
            add(namesOnly ? name : name + " : " + display, name, 0, file, 0);
        }
    }
    // The types of the type libraries the file uses, and of the located value's library.
    TIntArray libs;
    if (itemInfo.FileItems) itemInfo.FileItems->GetAllTypedItems(libs);
    int32_t located = itemInfo.CurLocate->TypeIndex;
    // A located library not yet in the list goes to the front. The duplicate test below keeps the
    // first type of a name, so this library then wins over the others.
    if (located >= 0 && std::find(libs.begin(), libs.end(), located) == libs.end()) libs.insert(libs.begin(), located);
    for (int32_t lib : libs) {
        if (lib < 0) continue;
        TComList types;
        ListTypeLibTypes(lib, types, 0);
        for (const TComListEntry& t : types) {
            if (t.Object != tkInterface && t.Object != tkDispatch && t.Object != tkCoClass) continue;
            if (data.IndexOf(t.Text) >= 0) continue;
            add(t.Text, t.Text, 1, nullptr, lib);
        }
    }
    request.SelectedType = 0;
    typeLibIndex = -1;
    if (chooser.Count() == 0) return;
    int at = typeName.empty() ? -1 : data.IndexOf(typeName);
    if (at >= 0) {
        typeName = data.Get(at);
        for (int i = 0; i < chooser.Count(); ++i)
            if (ObjToInt(chooser.GetObject(i)) == at) request.SelectedType = i;
        const TCodeCompletionTypeData* chosen = data.TypeData(at);
        if (chosen->Kind == 1) {
            typeLibIndex = chosen->TypeLibIndex;
            return;
        }
    }
    // Reached when no entry matched or the match came from a definition file: the name is then
    // tried as a ProgID, and an empty one gives -1.
    typeLibIndex = typeName.empty() ? -1 : MapProgIdToTypeLib(typeName);
}

void ListMembersAfterDot(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, uint8_t mode) {
    int32_t chosenLib = -1;
    bool chooser = false;
    std::string typeName;
    // In language 5 a bare dot refers to the object of a With block, so mode 3 replaces the
    // caller's mode.
    if (itemInfo.LangKind == 5 && DotWithoutObject(itemInfo)) mode = 3;
    bool evaluated = EvaluateCaretPath(itemInfo, mode, 0, 0x20000);
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    if (evaluated && ref.TypeIndex != -1) {
        if (ref.Chooser) {
            chooser = true;
            typeName = ref.TypeName;
            int32_t ignored;
            // Here the chooser is only shown: its library answer is dropped and typeName is read
            // from the record again, since the value's own type library decides the list.
            FillTypeChooser(itemInfo, request, typeName, chooser, ignored);
        }
        typeName = ref.TypeName;
        // 55 is 23 plus 32, so a request for object values sets one more bit in the mask that
        // ListTypeLibMembers passes on.
        request.MemberKinds = request.ValueType == vtObject ? 55 : 23;
        ListTypeLibMembers(request, ref.TypeIndex, typeName);
        ListWmiObjectMembers(itemInfo, request);
        return;
    }
    if (evaluated) {
        if (ref.Chooser) {
            typeName = ref.TypeName;
            FillTypeChooser(itemInfo, request, typeName, chooser, chosenLib);
        }
        if (chosenLib != -1) {
            ListTypeLibMembers(request, chosenLib, typeName);
            return;
        }
        if (ref.Value) {
            // An alias without members of its own lists those of what it stands for (a variable
            // bound to another module's exports).
            if (ref.Rec && ref.Rec->Kind == ikAlias && GetChildIndexCount(ref.Rec->Members) == 0)
                ResolveItemReference(ref.Rec, itemInfo, itemInfo.ResolveDepth, true, 0);
            // The list may hold entries already, so growth is measured against this count.
            // ListMembersOfLocated restores the record, so the item examined next is still the
            // value.
            int before = request.List().Count();
            ListMembersOfLocated(itemInfo, request);
            if (TLangsVarInfRec* rec = itemInfo.CurLocate->Rec) {
                // In JavaScript the members of functions follow those of a function value; a value
                // that had members of its own ends here; one without goes on with its type.
                uint8_t kind = GetItemEffectiveKind(*rec);
                if (rec->LangKind == 6 && (kind == ikFunction || kind == ikMethod || kind == ikClass))
                    typeName = "Function";
                else if (request.List().Count() > before)
                    return;
            }
        }
        if (typeName.empty()) typeName = itemInfo.CurLocate->TypeName;
        if (typeName.empty()) return;
        if (FindDefinitionInFiles(typeName, itemInfo, 0, itemInfo.CurLocate->Scope, -1, nullptr, true))
            ListClassMembers(itemInfo, request, true);
        return;
    }
    if (ref.Chooser) {
        // The record asks for a chooser although evaluation failed, so the path is evaluated again
        // with the definition search; if that fails too, nothing is listed.
        if (!EvaluateCaretPath(itemInfo, mode, 0, epDefinitionSearch)) return;
        typeName = itemInfo.CurLocate->TypeName;
        FillTypeChooser(itemInfo, request, typeName, chooser, chosenLib);
        if (chosenLib != -1) ListTypeLibMembers(request, chosenLib, typeName);
        else ListMembersOfDefinition(typeName, itemInfo, request, true);
        return;
    }
    ref.Chooser = true;
    std::string objectText = ObjectTextBeforeDot(itemInfo);
    std::string stored;
    // The stored type is fetched before the chooser is filled so that the chooser can select it.
    // Without a hook, an object text or a stored type the name stays empty, and
    // ListMembersOfDefinition lists nothing.
    if (StoredCompletionTypeHook && !objectText.empty()) StoredCompletionTypeHook(itemInfo, objectText, stored);
    ref.TypeName = stored;
    typeName = stored;
    FillTypeChooser(itemInfo, request, typeName, chooser, chosenLib);
    ListMembersOfDefinition(typeName, itemInfo, request, true);
}

}  // namespace orvik

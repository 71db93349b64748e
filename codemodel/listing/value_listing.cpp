// Value lists for completion.
#include "codemodel/listing/value_listing.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"

#include <fstream>

namespace orvik {

namespace {

// Offers values for the argument or the assignment at the caret. Both entry points first locate
// the called or assigned member, by name or through the object path before it, and then read a
// value specification from the item found. Values whose type comes from a type library take their
// entries from there instead, and assignments can also use WMI value maps. The specification is
// turned into entries in one place, which may move the current locate record, so callers copy what
// they still need beforehand.
constexpr intptr_t ProgIdChooserKind = 11;  // the object of "..": the value kind of the ProgID chooser

// Sets the list to the comma-separated values; a value with a '#' after its first character
// becomes an entry with the text after the '#' in its type column.
void SetValues(TStringListUTF8& list, const std::string& values) {
    TStringListUTF8 parts;
    parts.Delimiter = ',';
    parts.QuoteChar = '"';
    parts.StrictDelimiter = true;
    parts.SetDelimitedText(values);
    list.Clear();
    for (int i = 0; i < parts.Count(); ++i) {
        std::string value = Trim(parts.Get(i));
        // The search starts at the second character, so "#abc" stays one plain value, while
        // "right#Side" is split into "right" and "Side".
        size_t hash = value.find('#', 1);
        if (value.size() > 1 && hash != std::string::npos)
            value = FormatCompletionItemProc(value.substr(0, hash), value.substr(hash + 1), nullptr);
        list.Add(value);
    }
}

// The current (innermost open) call of the caret context; nil when the caret is in none.
const TLangsParamsInf* CurrentCall(const TLangsDefInfoRec& def) {
    // A lone entry at the bottom of the stack does not count as a call, so two are needed before
    // the last one is taken.
    if (def.CallStack.size() < 2) return nullptr;
    return &def.CallStack.back();
}

void AddComEntries(TStringListUTF8& list, const TComList& entries) {
    for (const TComListEntry& e : entries) list.AddObject(e.Text, IntToObj(e.Object));
}

}  // namespace

// Reads "kind=values" or a bare list such as "left,right". A bare list returns before Handled is
// set; a kind sets it even when no entry results, for example when the type named after "O=" is
// not found.
void FillValueList(const std::string& spec, TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    if (spec.empty()) return;
    TStringListUTF8& list = request.List();
    size_t eq = spec.find('=');
    if (eq == std::string::npos) {
        SetValues(list, spec);
        return;
    }
    std::string kind = Trim(std::string_view(spec).substr(0, eq));
    std::string values = Trim(std::string_view(spec).substr(eq + 1));
    if (kind.empty()) return;
    // A leading quote asks for quoted values and is then dropped. For "\"=a,b" the kind becomes
    // empty, passes the tests below and ends as the plain list a, b.
    if (kind[0] == '"') {
        request.QuotedValues = true;
        kind.erase(0, 1);
    }
    if (kind == "_" || kind == ".") return;
    request.Handled = true;
    if (kind == "b") {
        list.Add("true");
        list.Add("false");
    } else if (kind == "O") {
        if (!values.empty() && FindDefinitionInFiles(values, itemInfo, 0, -1, -1, nullptr, true))
            ListClassMembers(itemInfo, request, true);
    } else if (kind == "X") {
        request.QuotedValues = true;
        LoadActiveXList(list, true);
    } else {
        SetValues(list, values);
    }
}

void CompleteArgumentValue(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsParamsInf* call = CurrentCall(itemInfo.DefInfo);
    if (!call || call->CallName.empty()) return;
    std::string callName = call->CallName;
    // Arguments count from 1 here, and a caret before any counted argument is treated as being in
    // the first.
    int32_t argIndex = std::max(itemInfo.DefInfo.ArgIndex, 1);
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    ref.ExprFlag = 1;
    if (call->ObjectName.empty()) {
        if (itemInfo.Path) itemInfo.Path->ExprFlag = 1;
        ref.Mode = '(';
        if (!ResolveNameAt(callName, itemInfo, 0, -2) || !itemInfo.CurLocate->Rec) return;
    } else {
        if (!EvaluateCaretPath(itemInfo, 2, 0, 0)) return;
        TLangsLocateRec& value = *itemInfo.CurLocate;
        if (value.TypeIndex != -1) {
            // The type library call counts arguments from 0, so argument 2 is passed as 1. Its
            // answer is final, even when it is empty.
            TComList entries;
            ListTypeLibMemberDetails(value.TypeIndex, value.TypeName, callName, argIndex - 1, entries, 11);
            AddComEntries(request.List(), entries);
            return;
        }
        if (!LocateContextName(itemInfo, 2) || !itemInfo.CurLocate->Rec) return;
    }
    const TLangsLocateRec& found = *itemInfo.CurLocate;
    std::string text = found.Rec->Rare().ExtraText1;
    // A text that starts with "_=" counts as no text, which hands the completion to the item's
    // library.
    if (StartsWith("_=", text)) text.clear();
    if (text.empty()) {
        if (TCustomLangLib* lib = found.Items ? found.Items->GetLib() : nullptr) lib->FillSpecialCompletion(itemInfo, request);
        return;
    }
    int32_t wanted = argIndex;
    if (text[0] == '*') {
        text.erase(0, 1);
        wanted = 1;
    }
    TStringListUTF8 lines;
    lines.SetTextStr(text);
    TStringListUTF8& list = request.List();
    list.Clear();
    if (lines.Count() < wanted) return;
    FillValueList(lines.Get(wanted - 1), itemInfo, request);
}

void CompleteAssignedValue(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsDefInfoRec& def = itemInfo.DefInfo;
    std::string name = def.AssignName;
    TStringListUTF8& list = request.List();
    if (def.AssignObject.empty()) {
        itemInfo.CurLocate->Mode = '(';
        if (name.empty() || !ResolveNameAt(name, itemInfo, 0, -2)) return;
    } else {
        if (!EvaluateCaretPath(itemInfo, 1, 0, 0)) return;
        TLangsLocateRec& value = *itemInfo.CurLocate;
        // Tries the type library first, then the WMI map if the list is still empty, and falls
        // through to the ordinary lookup when neither gives a result.
        if (value.TypeIndex != -1) {
            TComList entries;
            if (ListTypeLibMemberDetails(value.TypeIndex, value.TypeName, name, -1, entries, 11)) {
                AddComEntries(list, entries);
                return;
            }
            std::string className = value.Rec ? value.Rec->Alias().AliasText : value.AliasText;
            if (list.Count() == 0 && !className.empty() && value.ObjectRef != 0) {
                entries.clear();
                // ObjectRef is stored one higher than the index, so that 0 can mean none: 1 stands
                // for index 0.
                ListWmiPropertyValueMap(int(value.ObjectRef) - 1, className, name, entries);
                if (!entries.empty()) {
                    AddComEntries(list, entries);
                    request.QuotedValues = true;
                    return;
                }
            }
        }
        if (!LocateContextName(itemInfo, 1)) return;
    }
    const TLangsVarInfRec* rec = itemInfo.CurLocate->Rec;
    if (!rec) return;
    // Copied before the fill, since an "O=" specification looks up another definition and so
    // changes the current locate record.
    std::string typeName = rec->TypeName;
    FillValueList(rec->Rare().ExtraText2, itemInfo, request);
    // The item's own specification goes first; that of its declared type is a fallback for when
    // the list is still empty.
    if (list.Count() == 0 && !typeName.empty() && FindDefinitionInFiles(typeName, itemInfo, 0, -1, -1, nullptr, true))
        if (const TLangsVarInfRec* def2 = itemInfo.CurLocate->Rec)
            FillValueList(def2->Rare().ExtraText2, itemInfo, request);
}

std::string GetActiveXListFileName() { return GetVendorCommonFolder(false) + "ActiveX.txt"; }

// Replaces the list with the lines of the file. If the file is missing, the list stays empty apart
// from "..", which goes in last so that it stands above the loaded entries.
void LoadActiveXList(TStringListUTF8& list, bool addParent) {
    list.Clear();
    std::string folder = GetVendorCommonFolder(true);
    std::string fileName = folder + "ActiveX.txt";
    if (CheckFileExists(fileName)) {
        list.LoadFromFile(fileName);
    } else if (!folder.empty()) {
        std::ofstream created(fileName, std::ios::binary);  // an empty list for the user to fill
    }
    if (addParent) list.InsertObject(0, "..", IntToObj(ProgIdChooserKind));
}

}  // namespace orvik

// Completion list filling.
#include "codemodel/listing/completion_filling.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/completion_filters.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/listing/listing_guards.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/listing/name_listing.h"
#include "codemodel/listing/value_listing.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

#include <exception>

namespace orvik {

namespace {

// Fills the completion list for a scanned caret context, and completes an accepted name with
// brackets, an assignment or quotes. FillResolverCompletion tries its sources in a fixed order and
// stops at the first that settles the request, so moving one changes which names the user sees.
// The sources share the locate record in itemInfo, which is reset between stages because a lookup
// may leave it elsewhere. DecorateAcceptedName reads the same record for the accepted name and
// puts it back.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::string_view(set).find(c) != std::string_view::npos; }

}  // namespace

// The module's file is found through the current file's library data, but its submodules are
// listed by the module's own. Any failure on the way returns false, and the caller goes on with
// its ordinary sources.
bool CompleteImportNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsDefInfoRec& def = itemInfo.DefInfo;
    if (def.FirstKeyword != "from" || def.Keyword != "import") return false;
    std::string word;
    GetWord(itemInfo.LineText, word, 2, "#");
    std::string moduleName;
    TrimQuotes(word, moduleName);
    request.NoDecoration = true;
    TCustomLangLibData* data = itemInfo.FileItems ? itemInfo.FileItems->GetLibData() : nullptr;
    std::string fileName;
    if (moduleName.empty() || !data || !data->ResolveModuleFile(moduleName, fileName, std::string())) return false;
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> file;
    if (!cache || !cache->FindFile(fileName, file) || !file) return false;
    IPtr<ILangsFileItems> moduleItems;
    file->GetItems(moduleItems);
    TCustomLangLibData* moduleData = moduleItems ? moduleItems->GetLibData() : nullptr;
    if (!moduleData) return false;
    // The module name stands before the typed word for the submodule lookup only: with pkg and jo
    // it sees pkg.jo, and cutting up to the last dot leaves jo again.
    itemInfo.DirectiveText = moduleName + "." + itemInfo.DirectiveText;
    moduleData->CompleteModuleNames(itemInfo, request);
    size_t dot = itemInfo.DirectiveText.rfind('.');
    if (dot != std::string::npos) itemInfo.DirectiveText.erase(0, dot + 1);
    if (moduleData->LocateRootItem(itemInfo)) ListMembersOfLocated(itemInfo, request);
    return request.List().Count() > 0;
}

void FillResolverCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    request.NoDecoration = false;
    request.List().Clear();
    const TLangsDefInfoRec& def = itemInfo.DefInfo;
    bool newMode = false;
    switch (itemInfo.LangKind) {
        case 5:
            newMode = SameText(def.Keyword, "SET") && def.CallDepth == 0;
            break;
        case 6: {
            request.TypeScriptMode = itemInfo.File && HasFileExt(itemInfo.File->GetFileName(), ".ts");
            bool extends = def.Keyword == "extends" || def.Keyword == "implements";
            if (!extends) {
                if (def.Keyword != "from") {
                    newMode = def.Keyword == "new" && def.CallDepth == 0;
                } else if (StartsWith("import", itemInfo.LineText) || StartsWith("export", itemInfo.LineText)) {
                    TCustomLangLibData* data = itemInfo.FileItems ? itemInfo.FileItems->GetLibData() : nullptr;
                    if (data && data->CompleteModuleNames(itemInfo, request)) return;
                }
                break;
            }
            // A qualified base, with the caret after the dot of ns. for example, is listed from
            // the object's members; a bare one from globals and scope names that pass
            // IsClassLikeItem.
            if (!def.ObjectName.empty()) {
                request.TypeScriptMode = true;
                request.ItemFilter = IsFunctionOrClassItem;
                ListMembersAfterDot(itemInfo, request, 0);
                return;
            }
            request.ItemFilter = IsClassLikeItem;
            ListGlobalNames(itemInfo, request, false, false);
            ListScopeNames(itemInfo, request);
            return;
        }
        case 9:
            if (CompleteImportNames(itemInfo, request)) return;
            break;
        default:
            break;
    }
    request.QuotedValues = false;
    request.ValueType = 0;
    newMode = newMode && def.AfterOperator;
    itemInfo.ResetLocate(true);
    if (newMode) {
        request.ItemFilter = IsObjectValueItem;
        ListTypeOrScope(itemInfo, request);
        return;
    }
    TCustomLangLib* lib = itemInfo.FileItems ? itemInfo.FileItems->GetLib() : nullptr;
    if (lib && lib->EnterScopeAt(itemInfo) && itemInfo.CurLocate->Items) {
        // Kinds 8 and 9 list the members of the scope and 10 the globals. For other scopes the
        // library of the scope's store may answer, and setting Handled keeps the later sources
        // from adding to its list.
        switch (itemInfo.CurLocate->ScopeRangeKind) {
            case 8:
            case 9:
                request.AllMembers = true;
                request.NoDecoration = true;
                ListMembersOfLocated(itemInfo, request);
                return;
            case 10:
                ListGlobalNames(itemInfo, request, true, false);
                return;
            default:
                if (TCustomLangLib* own = itemInfo.CurLocate->Items->GetLib()) own->FillMembers(itemInfo, request);
                if (request.Handled) return;
                break;
        }
    }
    // The scope attempt may have moved the record, so it is reset before the path or the names are
    // looked up.
    itemInfo.ResetLocate(false);
    if (def.EmptyDotSegment || !def.ObjectName.empty()) {
        ListMembersAfterDot(itemInfo, request, 0);
        return;
    }
    // Inside a call only Handled ends the search, even if values were added; after an operator a
    // non-empty list does.
    if (def.CallDepth > 0) {
        CompleteArgumentValue(itemInfo, request);
        if (request.Handled) return;
    } else if (def.AfterOperator) {
        CompleteAssignedValue(itemInfo, request);
        if (request.List().Count() > 0) return;
    }
    ListScopeNames(itemInfo, request);
    ListGlobalNames(itemInfo, request, false, true);
    if (def.PropertyName.empty()) CompleteKeywords(itemInfo, request);
}

// The result reflects the whole list, so entries present before the call make it true even with a
// null store.
bool ListItemNamesOfKind(ILangsFileItems* items, TStringListUTF8& list, uint8_t kind, const std::string& prefix) {
    if (items) {
        try {
            int32_t count = items->Count();
            for (int32_t i = 0; i < count; ++i) {
                TLangsVarInfRec* rec;
                if (items->TryGetItem(i, rec) && rec->Kind == kind) list.Add(prefix + rec->Name);
            }
        } catch (const std::exception&) {
            // The names read so far stay.
        }
    }
    return list.Count() > 0;
}

void DecorateAcceptedName(std::string& text, int32_t& caretBack, TLangsItemInfo& itemInfo, char key, char nextChar) {
    caretBack = 0;
    uint8_t kind;
    bool hasParams;
    {
        // The guard ends with this block, so the record moved by the alias lookup is back before
        // the text is built; only kind and hasParams are carried out.
        TLocateRecordGuard guard(itemInfo);
        const TLangsLocateRec& ref = *itemInfo.CurLocate;
        if (ref.TypeIndex != -1) {
            kind = itemInfo.ItemKind;
            hasParams = itemInfo.HasParams;
        } else {
            const TLangsVarInfRec* rec = ref.Rec;
            if (!rec) return;
            if (rec->Kind == ikAlias) {
                if (!ResolveItemReference(rec, itemInfo, 0, true, 0) || !itemInfo.CurLocate->Rec) return;
                rec = itemInfo.CurLocate->Rec;
            }
            kind = rec->Kind;
            hasParams = itemInfo.HasParams || (!rec->Params.empty() && rec->Params != "()");
        }
    }
    const uint8_t lang = itemInfo.LangKind;
    std::string pair;
    if (kind == ikMethod || kind == ikFunction || kind == ikSub) {
        // Brackets already after the caret are not doubled. In language 5 a call without
        // parameters, or one accepted with a space, stays bare.
        if (nextChar == '(' || (lang == 5 && (!hasParams || key == ' '))) return;
        text += "()";
        if (IsOneOf(key, " ,.=")) return;
        caretBack = 1;
    } else {
        bool returnStatement = (lang == 3 || lang == 6 || lang == 8 || lang == 13) &&
                               itemInfo.DefInfo.FirstKeyword == "RETURN";
        // No assignment is added in a return statement, after an operator, or when the key or the
        // next character already continues the expression.
        if (returnStatement || itemInfo.DefInfo.AfterOperator || IsOneOf(nextChar, " ,.=()<>[]{}") ||
            IsOneOf(key, " ,.="))
            return;
        text += " = ";
        if (key == '(') {
            pair = "()";
            caretBack = 1;
        }
    }
    switch (key) {
        case '"':
        case '\'':
            pair = std::string(2, key);
            ++caretBack;
            break;
        case '[':
            pair = "[]";
            ++caretBack;
            break;
        case '{':
            pair = "{}";
            ++caretBack;
            break;
        default:
            break;
    }
    // CaretBack is 2 only when brackets and a pair were both added: Foo() accepted with a double
    // quote becomes Foo("") with the caret between the quotes. Without brackets the pair goes to
    // the end, as in x = "" with the caret one back.
    if (caretBack == 2 && !text.empty()) text.insert(text.size() - 1, pair);
    else text += pair;
}

}  // namespace orvik

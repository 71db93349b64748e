// Start-up and finalisation of the completion resolver.
#include "codemodel/startup/resolver_startup.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/links/linked_files_by_type.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/objectdb/object_database.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/resolver/resolver_hooks.h"
#include "codemodel/scriptlangs/help_index_map.h"
#include "codemodel/valueeditors/value_editors.h"
#include "foundation/system/urls_and_programs.h"
#include "platform/com/type_libraries.h"

#include <memory>

namespace orvik {

namespace {
// Installs the completion resolver's hooks, creates its shared objects, and takes them down again.
// GStarted makes the full start-up run once; a repeated call only updates the item-text builders.
// Shutdown clears the flag, so a later start runs in full again. The flag has no lock, so start
// and shutdown must not overlap.
bool GStarted = false;
// Shutdown leaves this set, unlike GStarted, so a restart does not register the handler twice.
bool GValueEditorRegistered = false;
std::unique_ptr<TLangsItemInfo> GItemInfos[3];

bool EditValueHandler(int kind, std::string& value, const std::string& text1, const std::string& text2) {
    return EditValueByKind(kind, value, text1, text2);
}

bool LoadSharedDefinitions(const IPtr<ILangsFileItems>& items, const std::string& name, uint8_t langKind, bool append,
                           bool) {
    // The hook's last flag is ignored, and the database loader gets a fixed 0 as its final
    // argument.
    return LoadObjectDatabase(items, name, langKind, append, 0);
}

void SetItemTextBuilders(const TResolverItemTextBuilders& builders) {
    // A builder left empty keeps the current procedure, so a start without builders does not wipe
    // those set before.
    if (builders.FormatItemEx) FormatCompletionItemExProc = builders.FormatItemEx;
    if (builders.FormatItem) FormatCompletionItemProc = builders.FormatItem;
}

void SetHooks(const TResolverItemTextBuilders& builders) {
    SetItemTextBuilders(builders);
    SharedDefinitionsLoader = &LoadSharedDefinitions;
    ResolveItemReferenceHook = &ResolveItemReference;
    // the name locator and the definition search
    InstallResolverHooks();
    // objects made by calls ("new ActiveXObject(...)", "CreateObject(...)") get their types
    InstallAssignedValueHooks();
    // one registration per process: the handler list has no removal
    if (!GValueEditorRegistered) {
        GValueEditorRegistered = true;
        RegisterValueEditHandler(&EditValueHandler, false);
    }
    TypeLibNotify = [](TTypeLibInfo& info, uint8_t event) { BindTypeLibraryDefinitions(info, event); };
    // the declaration lookup, the VBScript filler and the member listing ask the completion settings
    FindEntryTypesHook = [](const std::string& name, TLangsVarInfRec& item, uint8_t language,
                            const IPtr<ILangsFileItems>& items) {
        // The helper is looked up on each call instead of being captured, so the hook answers
        // false when there is none and never keeps a freed one.
        TCodeCompletionHelper* helper = GetCodeCompletionHelper();
        return helper && helper->FindEntryTypes(name, item, language, items);
    };
    StoredCompletionTypeHook = [](TLangsItemInfo& itemInfo, const std::string& objectText, std::string& typeName) {
        TCodeCompletionHelper* helper = GetCodeCompletionHelper();
        return helper && helper->FindEntryTypeName(objectText, typeName, itemInfo.LangKind, itemInfo.FileItems);
    };
}

void CreateSharedObjects() {
    // An existing files list is kept, while the item infos below are replaced by new ones.
    if (!GetLangsFilesList()) CreateLangsFilesList();
    for (auto& info : GItemInfos) info = std::make_unique<TLangsItemInfo>(true);
    CreateCodeCompletionHelper();
    GetCheckDefsQueue();
}
}  // namespace

void ResolverStartUp(const TResolverItemTextBuilders& builders) {
    if (GStarted) {
        // an early start-up (the scanners') ran without the editor's builders
        SetItemTextBuilders(builders);
        return;
    }
    // Set before the work starts, so a nested call made during start-up takes the short path above
    // instead of starting over.
    GStarted = true;
    // Hooks go in first, so they are in place while the shared objects are being made.
    SetHooks(builders);
    CreateSharedObjects();
}

void ResolverShutDown() {
    // Makes a second shutdown, or one without a start, do nothing.
    if (!GStarted) return;
    ClearHelpIndexMap();
    // The published interface is cleared before the list is freed, so it is not left referring to
    // a destroyed list.
    SetLangsFilesIntf(nullptr);
    FreeLangsFilesList();
    FreeLinkedFilesByFileTypeList();
    FreeCheckDefsQueue();
    // The slots stay but hold null, so GetSharedItemInfo returns null until the next start.
    // Pointers handed out earlier end here.
    for (auto& info : GItemInfos) info.reset();
    FreeCodeCompletionHelper();
    // Fills after the shut-down read their own completion entries again, as before the start-up.
    FindEntryTypesHook = nullptr;
    StoredCompletionTypeHook = nullptr;
    ReleaseParseRequestLists();
    GStarted = false;
}

bool IsResolverStarted() { return GStarted; }

// Null for an index outside 0 to 2, and also while the resolver is not started.
TLangsItemInfo* GetSharedItemInfo(int index) { return index >= 0 && index < 3 ? GItemInfos[index].get() : nullptr; }

TLangsDefInfoRec* GetSharedDefInfo(int index) {
    // Accepts only 0 and 1: index 2 gives null although that slot has an item info. The result
    // points into the item info and lives as long as it does.
    TLangsItemInfo* info = index >= 0 && index < 2 ? GItemInfos[index].get() : nullptr;
    return info ? &info->DefInfo : nullptr;
}

}  // namespace orvik

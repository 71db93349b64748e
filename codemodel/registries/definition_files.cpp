// Definition files and the small services around library models.
#include "codemodel/registries/definition_files.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"

#include <mutex>

namespace orvik {

namespace {

std::mutex gLoadingHookLock;
TDefinitionModelsLoadingProc gLoadingHook;

// The host kind as the file's setter stores it (Modified included), without its fixed-host test.
void SetHostKindDirect(const IPtr<ILangsFile>& file, TLangsFileInfo& info, uint8_t hostKind) {
    // An unchanged kind returns early, so marking the same file twice does not set Modified.
    if (info.HostKind == hostKind) return;
    info.HostKind = hostKind;
    if (!info.Parsing) file->SetModified(true);
}

// A store made writable for a fill for as long as the scope lives.
class TWritableStore {
public:
    explicit TWritableStore(const IPtr<ILangsFileItems>& items) : FItems(items) { FItems->GetObject()->ReadOnly = false; }
    // The store ends up read-only however the scope is left, also by an exception from the fill.
    // The flag is set to true, not put back to its former value.
    ~TWritableStore() { FItems->GetObject()->ReadOnly = true; }
    TWritableStore(const TWritableStore&) = delete;
    TWritableStore& operator=(const TWritableStore&) = delete;

private:
    IPtr<ILangsFileItems> FItems;
};

}  // namespace

bool MarkDefinitionFile(const IPtr<ILangsFile>& file, int32_t priority) {
    if (!file) return false;
    // The file stays locked across both setters, so another holder of the lock does not see the
    // definition mark without its priority.
    TLockedFile locked(file);
    file->SetDefinition(true);
    file->SetDefinitionPriority(priority);
    return true;
}

bool MarkDefinitionFileWithHost(const IPtr<ILangsFile>& file, uint8_t hostKind, int32_t priority) {
    if (!file) return false;
    TLockedFile locked(file);
    SetHostKindDirect(file, locked.Info, hostKind);
    file->SetDefinition(true);
    file->SetDefinitionPriority(priority);
    return true;
}

bool MarkLibraryDefinitionFile(const IPtr<ILangsFile>& file, uint8_t hostKind, int32_t priority) {
    if (!file) return false;
    {
        // The inner block ends this lock before MarkDefinitionFile takes its own.
        TLockedFile locked(file);
        SetHostKindDirect(file, locked.Info, hostKind);
        file->SetLibraryDefinition(true);
    }
    return MarkDefinitionFile(file, priority);
}

bool MarkDefinitionFileAndRefresh(const IPtr<ILangsFile>& file, uint8_t hostKind, int32_t priority) {
    bool result = MarkLibraryDefinitionFile(file, hostKind, priority);
    if (file) file->SetFlag(11, true);
    return result;
}

bool InitLibDefinitionFile(const IPtr<ILangsFile>& file, TLangLibClass libClass, int32_t priority) {
    bool result = MarkDefinitionFile(file, priority);
    // Without a library class the file is only marked and its present items stay.
    if (!file || !libClass) return result;
    // A new store is cleared already; the library is bound afterwards, since clearing binds the base.
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    TCustomLangLib* lib = GetLangsLibList()->GetLib(libClass);
    items->AddLib(lib, true);
    {
        TWritableStore writable(items);
        TLangsItemInfo info;
        info.SetFileItems(items);
        // The library starts its fill positioned on item 0 of the new store.
        info.MoveTo(0);
        lib->InitFileItems(info);
        lib->FinishFill(info);
    }
    // The store is handed over once it is complete and read-only again. If the library throws
    // during the fill, the file keeps its old items.
    file->SetNewItems(items, nullptr);
    return result;
}

bool ApplyGlobalProc(const IPtr<ILangsFile>& file) {
    if (!file) return false;
    // A file being parsed counts as handled: the result is true, yet no procedure is looked up or
    // run.
    if (file->GetParsing()) return true;
    TLangsFileProc proc;
    if (!GetLangsGlobalProcs()->FindFileProc(file->GetFileName(), proc)) return false;
    // Cleared before the procedure runs, so this line cannot wipe a change that is reported during
    // the fill.
    file->SetChanged(false);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    {
        TWritableStore writable(items);
        proc(items);
    }
    file->SetNewItems(items, nullptr);
    return true;
}

TCustomLangLib* GetLibForFile(const IPtr<ILangsFile>& file, TLangLibClass defaultLibClass) {
    TLangLibClass cls;
    // A mask match wins over the default class. A null file skips the match and is passed on to
    // the default class, if there is one.
    if (file && GetLibInfo()->GetLibClassForFile(file->GetFileName(), cls)) return GetLangsLibList()->GetLib(cls);
    if (!defaultLibClass) return nullptr;
    return defaultLibClass->GetLibForFile(defaultLibClass, file);
}

bool GetFileFromModule(const std::string& moduleName, const std::string& baseName, std::string& fileName) {
    TGetFileFromModuleSender sender{moduleName, baseName, std::string()};
    // The sender lives on this stack and is read right after the call, so a handler has to fill
    // FileName before it returns and must not keep the pointer.
    if (FireAppEvent(LangsFileFromModuleEvent(), &sender) != 0) {
        fileName = sender.FileName;
        return true;
    }
    // A failed lookup empties the caller's string, so an earlier name in it cannot pass for a
    // result.
    fileName.clear();
    return false;
}

bool StripShebangLine(std::string& text, int32_t& offset) {
    offset = 0;
    if (text.compare(0, 2, "#!") != 0) return false;
    size_t brk = text.find_first_of("\r\n");
    // A lone "#!" line without a break stays in the text. Offset is then 0, a value a removal
    // cannot give: the shortest one, "#!" and a line feed, gives 2.
    if (brk == std::string::npos) return false;
    size_t end = brk + 1;
    // For "#!/bin/sh", CR, LF, "x" the CR is at 9, so end goes from 10 to 11; 11 characters are
    // removed, Offset is 10 and "x" remains.
    if (text[brk] == '\r' && end < text.size() && text[end] == '\n') ++end;
    text.erase(0, end);
    offset = int32_t(end) - 1;
    return true;
}

void StripShebang(const std::string& text, int32_t& offset, std::string& rest) {
    // The text is copied first, so rest holds the whole of it when there is no line to remove.
    rest = text;
    StripShebangLine(rest, offset);
}

void SetDefinitionModelsLoadingHook(TDefinitionModelsLoadingProc hook) {
    std::lock_guard g(gLoadingHookLock);
    gLoadingHook = std::move(hook);
}

void NoteDefinitionModelsLoading(bool loading) {
    TDefinitionModelsLoadingProc hook;
    {
        std::lock_guard g(gLoadingHookLock);
        // Copied under the lock and called without it, so the hook may itself install another
        // hook.
        hook = gLoadingHook;
    }
    if (hook) hook(loading);
}

}  // namespace orvik

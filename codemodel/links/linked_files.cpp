// The linked-file loader of the parsed-file cache: a file referenced from another file's items
// (an include, a script of a page, a required module, a host's definition file) gets its model,
// is parsed when it needs it and is linked into the referencing items.
#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/cache/definition_cache.h"

#include "codemodel/fill/file_items_filler.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/base.h"
#include "foundation/core/scope_guard.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/settings/app_folders.h"

#include <algorithm>

namespace orvik {

namespace {

IPtr<ILangsFileItems> ItemsOf(const IPtr<ILangsFile>& file) {
    IPtr<ILangsFileItems> items;
    if (file) file->GetItems(items);
    return items;
}

IPtr<ILangsFile> AsFile(const IPtr<IInterface>& p) { return IPtr<ILangsFile>(dynamic_cast<ILangsFile*>(p.get())); }

// A model needs a parse when it is outdated, and also when it was never filled: a model that was
// just made is not marked changed, yet a file brought in for the first time must be read.
// A fill that failed is not tried again until the file changes.
bool NeedsParse(const IPtr<ILangsFile>& file) {
    if (file->IsOutdated()) return true;
    {
        TLockedFile locked(file);
        if (locked.Info.Parsing || locked.Info.FillFailed || locked.Info.FillTime != 0) return false;
    }
    IPtr<ILangsFileItems> items = ItemsOf(file);
    return items && items->Count() <= items->GetObject()->FillStartCount;
}

// A library definition file serves every host; other files only hosts that fit theirs.
bool HostKindsFit(uint8_t linked, uint8_t target) { return linked == 0 || target == 0 || linked == target; }

// The walk over items objects of one LoadLinkedFile: no items object is copied from twice.
class TLinkCopier {
public:
    TLinkCopier(const IPtr<ILangsFileItems>& fromItems, TLangsFillFileItems* filler)
        : FFromItems(fromItems), FFiller(filler) {}

    void Copy(const IPtr<ILangsFileItems>& source, const IPtr<ILangsFileItems>& target, bool counted) {
        if (!source || !target || IsSameFileName(source->GetFileName(), target->GetFileName())) return;
        if (std::find(FVisited.begin(), FVisited.end(), source.get()) != FVisited.end()) return;
        FVisited.push_back(source.get());
        if (FFiller && !ParseAllowed(FFromItems->GetFile())) return;
        IPtr<ILangsFile> targetFile = target->GetFile();
        uint8_t targetHost = targetFile ? targetFile->GetHostKind() : 0;
        for (const TLangsLinkedFileRec& rec : source->GetLinkedFiles()) {
            const IPtr<ILangsFile>& f = rec.File;
            if (rec.State != TLinkedFileState::Linked || !f) continue;
            bool library = f->GetDefinition();
            if ((counted && library) || f->GetLibraryDefinition()) continue;
            if (!library && !HostKindsFit(f->GetHostKind(), targetHost)) continue;
            if (target->IndexOfLinkedFile(f) >= 0 && target->IsFileLinked(f)) continue;
            target->LinkFile(f, counted);
        }
    }

private:
    IPtr<ILangsFileItems> FFromItems;
    TLangsFillFileItems* FFiller;
    std::vector<const ILangsFileItems*> FVisited;
};

}  // namespace

bool TLangsFilesList::LoadLinkedFile(const std::string& fileName, const IPtr<ILangsFileItems>& fromItems,
                                     IPtr<ILangsFile>& file, bool linkItems, bool noParse, bool withLibs) {
    file.reset();
    std::string name = CacheFileName(fileName);
    if (name.empty() || !fromItems) return false;
    bool global = HasGlobalFileProc(name);
    IPtr<ILangsFile> fromFile = fromItems->GetFile();
    auto* filler = static_cast<TLangsFillFileItems*>(fromItems->GetFiller());
    bool exists = CheckFileExists(name);
    if (!global && !(exists && !(filler && (filler->Flags & 0x2)))) return false;
    if (IsSameFileName(name, fromFile ? fromFile->GetFileName() : fromItems->GetFileName())) return false;
    try {
        GetFile(name, 0, file);
        if (!file) return false;
        TThread* checker = filler ? filler->Thread : nullptr;
        TLinkCopier copier(fromItems, filler);
        if (withLibs) {
            IPtr<ILangsFileItems> items = ItemsOf(file);
            std::vector<IPtr<IInterface>> libs = fromItems->GetChainFiles()->ToArray();
            for (const IPtr<IInterface>& p : libs) {
                IPtr<ILangsFile> lib = AsFile(p);
                if (!lib || !items) continue;
                if (!NeedsParse(file) && items->IndexOfLinkedFile(lib) < 0) file->SetChanged(true);
                items->LinkFile(lib, true);
                copier.Copy(ItemsOf(lib), items, true);
            }
        }
        if (!noParse && NeedsParse(file)) {
            // The program's own definition files take a while to fill: the window says so.
            const bool definition = IsCachedDefinitionFile(name);
            if (definition) NoteDefinitionModelsLoading(true);
            TScopeGuard loaded([definition] {
                if (definition) NoteDefinitionModelsLoading(false);
            });
            if (global && !exists) {
                ApplyGlobalProc(file);
            } else {
                ParseFileItems(file, 0, checker, fromItems);
            }
        }
        if (linkItems) copier.Copy(ItemsOf(file), fromItems, false);
        fromItems->LinkFile(file, false);
        if (filler && filler->ItemInfo) filler->ItemInfo->RefreshAt(-1);
    } catch (...) {
        // A file that cannot be read or parsed keeps what was found; the caller goes on.
    }
    return bool(file);
}

void TLangsFilesList::LinkHostLibraryFiles(const IPtr<ILangsFileItems>& items, uint32_t flags) {
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    if (!file || file->GetDefinition() || (flags & ffDeferDefinitions)) return;
    switch (file->GetFileType()) {
        case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 13: case 14: break;
        default: return;
    }
    uint8_t host = file->GetHostKind();
    std::vector<std::string> names;
    if (host == 1) {
        std::string data = GetDataFolder();
        names = {data + "DOM.js", data + "HTML.js"};
    } else {
        names = GetGlobalFilesList()->Locked()->ToArrayOfObject(IntToObj(host));
    }
    std::shared_ptr<void> ahead;
    if (ParseAheadHook && names.size() > 1) {
        std::vector<IPtr<ILangsFile>> files;
        for (const std::string& name : names) {
            IPtr<ILangsFile> f;
            std::string cached = CacheFileName(name);
            if (cached.empty() || !CheckFileExists(cached)) continue;
            GetFile(cached, 0, f);
            if (f && NeedsParse(f)) files.push_back(f);
        }
        if (files.size() > 1) ahead = ParseAheadHook(files);
    }
    for (const std::string& name : names) {
        IPtr<ILangsFile> linked;
        LoadLinkedFile(name, items, linked, true, false, false);
    }
}

void TLangsFilesList::OnFillState(void* data, bool&, int&) {
    auto* filler = static_cast<TLangsFillFileItems*>(data);
    if (!filler || filler->FillState != fsFillStarted || (filler->Flags & 0x1) || !filler->Items) return;
    LinkHostLibraryFiles(filler->Items, filler->Flags);
    IPtr<ILangsFile> file = filler->Items->GetFile();
    if (!file) return;
    std::string name = file->GetFileName();
    bool run = (file->GetDefinition() && CheckFileExists(name)) || HasGlobalFileProc(name);
    TLangsFileProc proc;
    if (run && GetLangsGlobalProcs()->FindFileProc(name, proc) && proc) proc(filler->Items);
}

}  // namespace orvik

// The recheck queue of the parsed-file cache: models whose library links may have changed wait
// here for the definitions checker, which parses them again (state bit 2) or attaches the
// standard library models of their type again (state bit 1).
#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/files/parsed_file.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/text/strings.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

constexpr uint32_t RecheckBits = (1u << 1) | (1u << 2);

IPtr<IInterface> AsItem(const IPtr<ILangsFile>& file) { return IPtr<IInterface>(file.get()); }

}  // namespace

void TLangsFilesList::CheckFileLibraries(const IPtr<ILangsFile>& file, bool force) {
    if (!file) return;
    RecheckQueue->Remove(AsItem(file));
    bool inProject, held, queue = false;
    {
        // The decision is taken under the model's lock; the queue's lock is taken after it is left,
        // since PopRecheckFile reads models' flags while it holds the queue's lock.
        TLockedFile locked(file);
        inProject = file->HasFlag(4);
        held = file->HasFlag(12);
        uint8_t type = locked.Info.FileType;
        std::string name = locked.Info.FileName;
        if (!held && IsExcludedFile(name, type)) return;
        bool pageOrStyle = type == 3 || type == 4 || type == 5 || type == 9;
        if (locked.Info.Changed && inProject && (pageOrStyle || held) && !SameText(GetFileName(name), "gulpfile.js")) {
            file->SetFlag(2, true);
            queue = true;
        }
        switch (type) {
            case 3: case 4: case 5: case 9: case 11: case 13: case 14: case 29: case 30:
                if (inProject || held) {
                    file->SetFlag(1, true);
                    queue = true;
                }
                break;
            default: break;
        }
    }
    if (!queue) return;
    RecheckQueue->Lock();
    TScopeGuard unlock([this] { RecheckQueue->Unlock(); });
    RecheckQueue->Remove(AsItem(file));
    if (force) {
        RecheckQueue->Insert(0, AsItem(file));
    } else if (inProject || held) {
        // Behind the entry the checker is working on.
        RecheckQueue->Insert(RecheckQueue->GetCount() == 0 ? 0 : 1, AsItem(file));
    } else {
        RecheckQueue->Add(AsItem(file));
    }
}

bool TLangsFilesList::PopRecheckFile(IPtr<ILangsFile>& file) {
    file.reset();
    RecheckQueue->Lock();
    TScopeGuard unlock([this] { RecheckQueue->Unlock(); });
    while (RecheckQueue->GetCount() > 0) {
        IPtr<IInterface> first = RecheckQueue->First();
        RecheckQueue->Delete(0);
        IPtr<ILangsFile> f(dynamic_cast<ILangsFile*>(first.get()));
        if (f && (f->GetFlags() & RecheckBits)) {
            file = f;
            break;
        }
    }
    return bool(file);
}

bool TLangsFilesList::HasRecheckFiles() { return RecheckQueue->GetCount() > 0; }

void TLangsFilesList::ClearRecheckQueue() { RecheckQueue->Clear(); }

}  // namespace orvik

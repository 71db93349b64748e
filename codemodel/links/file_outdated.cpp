#include "codemodel/links/file_outdated.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

void SetOutdated(const IPtr<ILangsFile>& file, bool value) {
    if (!file) return;
    if (!value) {
        file->SetChanged(false);
        return;
    }
    if (!CheckFileExists(file->GetFileName())) return;
    // As an edit marks it: the next fill parses the text instead of resolving the old references again.
    file->SetModified(false);
    file->SetModified(true);
    file->SetFlag(2, true);
    TLangsFilesList* files = GetLangsFilesList();
    if (!files) return;
    IPtr<IInterface> entry(file.get());
    files->RecheckQueue->Lock();
    TScopeGuard unlock([files] { files->RecheckQueue->Unlock(); });
    files->RecheckQueue->Remove(entry);
    files->RecheckQueue->Insert(0, entry);
}

}  // namespace orvik

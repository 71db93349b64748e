// The loading-files list.
#include "codemodel/registries/loading_files.h"

#include "foundation/lists/containers.h"

#include <mutex>

namespace orvik {

namespace {
// Shares one list, made on first request under the lock; releasing drops this reference after
// unlocking, and callers still holding the old list keep it alive.
std::mutex GLoadingLock;
IPtr<IFPInterfaceList> GLoadingFiles;
}  // namespace

IPtr<IFPInterfaceList> GetLoadingFilesList() {
    std::lock_guard lock(GLoadingLock);
    if (!GLoadingFiles) GLoadingFiles = NewInterfaceList();
    return GLoadingFiles;
}

void ReleaseLoadingFilesList() {
    IPtr<IFPInterfaceList> list;
    std::lock_guard lock(GLoadingLock);
    list.swap(GLoadingFiles);
}

}  // namespace orvik

// The loading-files list.
#include "codemodel/registries/loading_files.h"

#include "foundation/lists/containers.h"

namespace orvik {

IPtr<IFPInterfaceList> GetLoadingFilesList() {
    static auto* list = new IPtr<IFPInterfaceList>(NewInterfaceList());
    return *list;
}

}  // namespace orvik

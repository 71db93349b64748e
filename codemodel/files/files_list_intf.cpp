// The place where the parsed-file cache installs itself.
#include "codemodel/files/files_list_intf.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<ILangsFilesList*> GFilesList{nullptr};
}  // namespace

ILangsFilesList* GetLangsFilesIntf() { return GFilesList.load(std::memory_order_acquire); }
void SetLangsFilesIntf(ILangsFilesList* list) { GFilesList.store(list, std::memory_order_release); }

}  // namespace orvik

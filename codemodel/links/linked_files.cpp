// The linked-file loader of the parsed-file cache.
#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/files/parsed_file.h"

namespace orvik {

bool TLangsFilesList::LoadLinkedFile(const std::string&, const IPtr<ILangsFileItems>&, IPtr<ILangsFile>& file, bool,
                                     bool, bool) {
    file.reset();
    return false;
}
void TLangsFilesList::LinkHostLibraryFiles(const IPtr<ILangsFileItems>&, uint32_t) {}
void TLangsFilesList::OnFillState(void*, bool&, int&) {}

}  // namespace orvik

// The recheck queue of the parsed-file cache.
#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/files/parsed_file.h"

namespace orvik {

void TLangsFilesList::CheckFileLibraries(const IPtr<ILangsFile>&, bool) {}
bool TLangsFilesList::PopRecheckFile(IPtr<ILangsFile>& file) {
    file.reset();
    return false;
}
bool TLangsFilesList::HasRecheckFiles() { return false; }
void TLangsFilesList::ClearRecheckQueue() {}

}  // namespace orvik

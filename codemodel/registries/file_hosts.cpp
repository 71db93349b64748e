// Host kinds of files.
#include "codemodel/registries/file_hosts.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/registries/host_info.h"

namespace orvik {

uint8_t DefaultHostKind(uint8_t fileType) {
    switch (fileType) {
    case 3: case 4: case 5: case 6: case 11: case 13: case 14:
        return 1;
    case 7: case 8: case 10:
        return 3;
    case 17:
        return 5;
    default:
        return 0;
    }
}

uint8_t DefaultHostKindForFileType(uint8_t fileType) { return DefaultHostKind(fileType); }

void InitFileHostKind(const IPtr<ILangsFile>& file) {
    if (!file) return;
    TLangsFileInfo& info = file->Lock();
    try {
        if (!file->IsHostKindFixed()) {
            uint8_t hostKind = 0;
            if (!info.HostKindFromMask && GetHostInfo()->GetHostKindForFile(info.FileName, hostKind)) {
                file->SetHostKind(hostKind);
                file->SetHostKindFromMask(true);
            } else {
                file->SetHostKind(DefaultHostKindForFileType(info.FileType));
            }
        }
    } catch (...) {
        file->Unlock();
        throw;
    }
    file->Unlock();
}

}  // namespace orvik

// Files linked into every model of one file type and host kind (a library model names them): the
// one list, made on first use, emptied when a project closes.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;

struct TLinkedFilesByFileTypeData {
    uint8_t FileType = 0;
    uint8_t HostKind = 0;
    uint8_t Language = 0;  // of the linked file, when the entry was made
    IPtr<ILangsFile> File;
};

class TLinkedFilesByFileTypeList {
public:
    TLinkedFilesByFileTypeList();
    ~TLinkedFilesByFileTypeList();
    TLinkedFilesByFileTypeList(const TLinkedFilesByFileTypeList&) = delete;
    TLinkedFilesByFileTypeList& operator=(const TLinkedFilesByFileTypeList&) = delete;

    // The index of the new entry; -1 when File is nil or an equal entry (File, FileType, HostKind)
    // exists. A new entry marks the project's models of that type and host for a full parse.
    int AddLinkedFile(const IPtr<ILangsFile>& file, uint8_t fileType, uint8_t hostKind);
    int AddLinkedFileByName(const std::string& fileName, uint8_t fileType, uint8_t hostKind);
    // Removes every entry of File; with Unlink the cached models whose items link File lose the
    // link and are marked changed.
    void RemoveLinkedFile(const IPtr<ILangsFile>& file, bool unlink);
    void RemoveLinkedFileByName(const std::string& fileName, bool unlink);
    // Links every file whose entry matches the file type and host kind of Items' file; true when
    // an entry matched.
    bool ApplyLinkedFiles(const IPtr<ILangsFileItems>& items);
    // A copy of the entries.
    std::vector<TLinkedFilesByFileTypeData> GetEntries();
    int Count();
    void Clear();

private:
    std::recursive_mutex FLock;
    std::vector<TLinkedFilesByFileTypeData> FEntries;
};

TLinkedFilesByFileTypeList* GetLinkedFilesByFileTypeList();
void FreeLinkedFilesByFileTypeList();

}  // namespace orvik

// Packing a folder into a .zip archive with names relative to a base folder, and unpacking one.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

class EZipError : public Exception {
public:
    using Exception::Exception;
};

// The zip writer: collects (disk file, archive name) entries and writes them in one go.
class TZipper {
public:
    TZipper() = default;
    virtual ~TZipper() = default;
    TZipper(const TZipper&) = delete;
    TZipper& operator=(const TZipper&) = delete;

    std::string FileName;  // the archive to write

    struct TEntry {
        std::string DiskFileName;
        std::string ArchiveFileName;  // empty: derived from the disk name when zipped
    };
    std::vector<TEntry> Entries;

    void AddEntry(const std::string& diskFileName, const std::string& archiveFileName = "");
    // Writes the archive (replacing an older one only once it is complete). Raises EZipError.
    void ZipAllFiles();

protected:
    // Decides the archive name of one entry; by default the disk name without its leading "/".
    virtual void ZipOneFile(TEntry& entry);
};

class TqxZipper : public TZipper {
public:
    TqxZipper() = default;

    // Kept with a trailing "/".
    std::string BasePath;
    bool CaseSensitive = false;
    void SetBasePath(const std::string& path);

protected:
    // An entry under BasePath is named by the rest of its disk name after BasePath.
    void ZipOneFile(TEntry& entry) override;
};

// Zips every file under Folder into ZipFileName (Folder + ".zip" when empty), names relative to
// BasePath. Raises EZipError when a file cannot be read or the archive cannot be written.
bool ZipFolder(const std::string& folder, const std::string& zipFileName, const std::string& basePath);

// Extracts every entry into Folder (created with its parents). Never raises: false when the
// folder cannot be made, the archive is damaged, or an entry was refused. Entries whose names are
// absolute or climb out of Folder, and symbolic links, are refused; nothing is written outside Folder.
bool UnzipToFolder(const std::string& zipFileName, const std::string& folder);

}  // namespace orvik

// Walking folder trees with include and exclude masks, a depth limit and stop codes.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvik {

class TStringList;

// One entry as the walk sees it.
struct TSearchRec {
    std::string Name;
    uint32_t Attr = 0;   // read-only 1, hidden 2 (a name starting with "."), folder 16, archive 32 (files)
    int64_t Size = 0;
    double Time = 0;     // modification time (TDateTime)
};

// Stop codes a callback may set.
enum : int { esContinue = 0, esStop = 1, esSkipDir = 2 };

// Options of a walk.
enum : uint8_t {
    efNoFiles = 1,      // files are not reported (folders only)
    efNoDirs = 2,       // folders are not reported (they are still entered)
    efInvertFiles = 4,  // report files that do not match IncludeMask
    efInvertDirs = 8,   // enter and report folders that do not match ExcludeMask (else only matching ones)
    efFullPath = 16,    // list entries are full paths
    efSlashes = 32,     // list entries use "/" (always so here)
    efNoExt = 64,       // list entries have their extension removed
    efRelative = 128,   // relative paths for the list and the callbacks, also with efFullPath
};

// Folder: the entry's folder, full with a trailing "/", or relative to the root with efRelative
// (empty for the root itself).
using TEnumFilesProc = void (*)(const TSearchRec& rec, const std::string& folder, int& stop, void* data);
using TEnumFilesMethod = std::function<void(const TSearchRec& rec, const std::string& folder, int& stop)>;

class TPelmoraEnumFiles {
public:
    int32_t Attr = 63;
    std::string ExcludeMask;        // ";"-separated folder masks
    std::string IncludeMask = "*.*";  // ";"-separated file masks
    int32_t MaxDepth = INT32_MAX;   // the roots are level 0
    uint8_t Options = 0;
    TStringList* Strings = nullptr;
    std::vector<std::string> Dirs;
    TEnumFilesProc Proc = nullptr;
    void* ProcData = nullptr;
    TEnumFilesMethod Method;
    // Regular files are taken from the folder listing alone, without looking each one up: their
    // Size and Time stay 0 and the read-only bit is not set. Links and folders are looked up.
    bool ListingOnly = false;

    TPelmoraEnumFiles() = default;
    virtual ~TPelmoraEnumFiles() = default;

    void AddDir(const std::string& dir);
    void AddDirs(const std::vector<std::string>& dirs);
    void SetIncludeMask(const std::string& masks) { IncludeMask = masks; }
    void SetExcludeMask(const std::string& masks) { ExcludeMask = masks; }

    // Clears Strings unless Append, then adds each reported entry.
    void EnumToStrings(TStringList& strings, bool append = false);
    void EnumWithProc(TEnumFilesProc proc, void* data);
    void EnumWithMethod(TEnumFilesMethod method);

protected:
    // Reports one entry (to the list or a callback); a subclass may take over.
    virtual void Report(const TSearchRec& rec, const std::string& fullFolder, const std::string& relative, int& stop);

private:
    void Run();
    int Walk(const std::string& folder, const std::string& root, int level, std::vector<std::pair<uint64_t, uint64_t>>& chain);
    bool FileMatches(const std::string& name) const;
    bool DirMatches(const std::string& name) const;
};

// One run over Dir (when it exists) with the method callback.
void EnumFiles(const std::string& dir, TEnumFilesMethod method, const std::string& includeMask = "*.*",
               int32_t maxDepth = INT32_MAX, uint8_t options = 0, const std::string& excludeMask = "", int32_t attr = 63);
// One run over all folders of Dirs (nothing for an empty array).
void EnumFilesInDirs(const std::vector<std::string>& dirs, TEnumFilesMethod method, const std::string& includeMask = "*.*",
                     int32_t maxDepth = INT32_MAX, uint8_t options = 0, const std::string& excludeMask = "",
                     int32_t attr = 63);
// One run over Dir into List (cleared first unless Append); a missing Dir only clears List.
void EnumFilesToList(const std::string& dir, TStringList& list, const std::string& includeMask = "*.*",
                     int32_t maxDepth = INT32_MAX, uint8_t options = 0, const std::string& excludeMask = "",
                     int32_t attr = 63, bool append = false);

}  // namespace orvik

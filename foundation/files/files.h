// Paths and files: name parts, the program's one file-name comparison, existence tests, creating,
// copying, renaming and deleting files and folders, unique and temporary file names.
// Paths use "/"; a path is absolute when it starts with "/". File names compare case-sensitively
// (two names that differ in case are two files here); extensions compare without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

// ---- The file-name comparison ------------------------------------------------------------------

// The one comparison of file names that every list, cache and test of file names uses:
// negative, 0 or positive. Byte order of the UTF-8 text, which is code point order.
int CompareFileNames(std::string_view a, std::string_view b) noexcept;
using TFileNameCompare = int (*)(std::string_view, std::string_view) noexcept;
inline constexpr TFileNameCompare FileNameCompare = &CompareFileNames;

bool IsSameFileName(std::string_view a, std::string_view b) noexcept;
// FileName begins with Prefix (used to test that a file lies in a folder).
bool FileNameStartsWith(std::string_view prefix, std::string_view fileName) noexcept;
bool FileNameEndsWith(std::string_view suffix, std::string_view fileName) noexcept;

// Extensions and file masks compare without regard to case (".JS" is ".js"): Unicode case folding.
int CompareFileExts(std::string_view a, std::string_view b);
bool IsSameFileExt(std::string_view a, std::string_view b);

// ---- Name parts ----------------------------------------------------------------------------------

// The folder part without a trailing "/" ("/" itself keeps it); empty when there is none.
std::string GetFileDir(std::string_view fileName);
// The folder part with its trailing "/"; empty when there is none.
std::string GetFilePath(std::string_view fileName);
// The part after the last "/".
std::string GetFileName(std::string_view fileName);
// The extension with its dot, from the last "." after the last "/"; empty when none.
std::string GetFileExt(std::string_view fileName);
// The path without that extension.
std::string StripFileExt(std::string_view fileName);
std::string RemoveFileExt(std::string_view fileName);
std::string ReplaceFileExt(std::string_view fileName, std::string_view ext);
// The file name without folder and extension; with CutAtFirstDot only the (trimmed) part before its first ".".
std::string ExtractFileNameOnly(std::string_view path, bool cutAtFirstDot = false);
// Appends "/" unless the path already ends with one (an empty path stays empty).
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);

// Empty FileName: false. Empty Ext: the file has any extension. Else its extension equals Ext (with dot).
bool HasFileExt(std::string_view fileName, std::string_view ext);
// FileName when its extension equals Ext; FileName + Ext when it has none, or has another and
// KeepOtherExt is false; FileName unchanged when it has another and KeepOtherExt is true.
std::string EnsureFileExt(std::string_view fileName, std::string_view ext, bool keepOtherExt = false);

bool IsAbsolutePath(std::string_view path) noexcept;
// Expands a relative name against the current folder and removes "." and ".." steps.
std::string GetFullPath(std::string_view fileName);
// Path made absolute against the folder Base (relative Base: against the current folder), with
// "." and ".." steps removed; a URL (with "://") comes back unchanged, an empty Path gives Base.
std::string ResolveRelativeFileName(std::string_view path, std::string_view base);
std::string GetCurrentFolder();
// Path := its folder part; true when that made it shorter.
bool StepUpDir(std::string& path);

// ---- Masks -----------------------------------------------------------------------------------------

// Matches a name against one file mask: "*" any run, "?" one character, "[a-z]" / "[!a-z]" one of
// (or none of) a set. Letter case is ignored. "*.*" and "*" match every name, also one without a dot.
bool MatchesMask(std::string_view name, std::string_view mask);
// Any mask of a ";"-separated list matches; an empty list matches every name.
bool MatchesMaskList(std::string_view name, std::string_view maskList);

// ---- Messages ----------------------------------------------------------------------------------------

// The texts this unit shows; each takes the file or folder name.
enum class TFileMessage { NotExists, CreateDirFailed, DeleteFailed, RenameFailed, CopyFailed, ReadFailed, WriteDenied,
                          SaveFailed };
// Shows the text of Msg filled with Name in the error box.
void ReportFileError(TFileMessage msg, std::string_view name);
// Shows Text (the system's error text) in the error box.
void ReportErrorText(const std::string& text);

// ---- Existence and attributes ----------------------------------------------------------------------

using TDateTime = double;  // days since 1899-12-30, local time

// True when FileName is not empty and names an existing file that is not a folder (links followed).
bool CheckFileExists(const std::string& fileName, bool reportErrors = false);
bool CheckDirExists(const std::string& dir, bool reportErrors = false);
// The full name of the first entry of Dir matching Mask; false when none.
bool FindFirstFileInDir(std::string_view mask, const std::string& dir, std::string& fileName);
// True when Dir has no entries (or cannot be listed); with IgnoreEmptySubDirs empty sub-folders
// (under the same rule) do not count.
bool IsDirEmpty(const std::string& dir, bool ignoreEmptySubDirs = false);
// The entries of Dir (not recursive); folders only count with IncludeDirs.
int CountDirEntries(const std::string& dir, bool includeDirs = false);
// The file has no write permission bits, or this user may not write it.
bool IsFileReadOnly(const std::string& fileName);
// Size in bytes; -1 when the file is missing.
int64_t GetFileSize(const std::string& fileName);
// Modification time; 0 when the file is missing.
TDateTime GetFileDateTime(const std::string& fileName);
bool SetFileDateTime(const std::string& fileName, TDateTime dateTime);
// The same as a packed date (date in the high 16 bits, time in the low: the classic DOS form); -1 when missing.
int32_t GetFileAge(const std::string& fileName);
bool SetFileAge(const std::string& fileName, int32_t age);

// ---- Creating, deleting, copying, renaming ----------------------------------------------------------

// An open file descriptor that closes itself.
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(int fd) noexcept : FFd(fd) {}
    TFileHandle(TFileHandle&& o) noexcept : FFd(o.Release()) {}
    TFileHandle& operator=(TFileHandle&& o) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle() { Close(); }

    int Fd() const noexcept { return FFd; }
    bool IsOpen() const noexcept { return FFd >= 0; }
    int Release() noexcept { int fd = FFd; FFd = -1; return fd; }
    void Close() noexcept;

private:
    int FFd = -1;
};

// Creates Dir and its missing parents; true when it exists afterwards; an empty Dir fails.
bool ForceDirs(const std::string& dir, bool reportErrors = false);
// Creates one folder (its parent must exist).
bool CreateDirMsg(const std::string& dir, bool reportErrors = false);
// Creates the folder, then the file, empty (an existing file is emptied).
bool CreateEmptyFile(const std::string& fileName, bool reportErrors = false);
// True when the file exists; otherwise creates its folder and an empty file.
bool EnsureFileExists(const std::string& fileName, bool reportErrors = false);
// Opens the file with the open(2) Flags; with O_CREAT a missing file is made first (folder too).
bool FileOpenOrCreate(const std::string& fileName, TFileHandle& handle, int flags, bool reportErrors = false);
// With Confirm asks "Delete ...?" first (declined: false, no message).
bool DeleteFileMsg(const std::string& fileName, bool reportErrors = false, bool confirm = false);
// True at once when Dir does not exist; deletes the tree (or what is inside it). Links inside are
// removed, never followed.
bool DeleteDir(const std::string& dir, bool onlyContents = false, bool confirm = false, bool reportErrors = false);
// Renames; fails (rather than replace it) when NewName already exists.
bool RenameFileMsg(const std::string& oldName, const std::string& newName, bool reportErrors = false);

// Flags of CopyFileWithFlags.
enum : uint32_t {
    cfFailIfExists = 1,   // fail when Dest exists (silently)
    cfCreateDir = 2,      // create Dest's folder
    cfKeepTime = 4,       // keep Source's modification time
    cfReportErrors = 8,   // show a failure
    cfIfNewerVersion = 16 // when Dest exists, copy only when Source's program version is higher
};
bool CopyFileWithFlags(const std::string& source, const std::string& dest, uint32_t flags);
// The version comparison for cfIfNewerVersion: <0, 0 or >0 for Source against Dest. By default
// the programs' own version records (CompareProgramVersions without parameters); null restores it.
using TFileVersionCompare = int (*)(const std::string& source, const std::string& dest);
void SetFileVersionCompare(TFileVersionCompare compare) noexcept;
// The attribute filter of folder listings: an entry passes when its hidden (a name starting with
// ".") and folder attributes are among those in Attr (read-only 1, hidden 2, system 4, folder 16).
bool EntryPassesAttrFilter(std::string_view name, bool isDir, uint32_t attr);
// Copies the entries of SourceDir matching Mask with attributes Attr (folder bit 16 to recurse;
// folders whose names start with "." are not copied). 0 on success, -1 when SourceDir is missing
// or DestDir cannot be made.
int CopyDirTree(const std::string& sourceDir, const std::string& destDir, uint32_t copyFlags = 0,
                uint32_t attr = 63, std::string_view mask = "*.*");

// ---- Links, temporary files, folders -------------------------------------------------------------------

// The nearest ancestor of Path (its parent first, never Path itself) that is a symbolic link (or
// a file with more than one hard link); false with an empty Ancestor when there is none.
bool FindExistingParent(const std::string& path, std::string& ancestor);
// The target of the symbolic link Path; true only when it names an existing file or folder.
bool GetReparseTarget(const std::string& path, std::string& target);
// Path with a linked ancestor (or Path itself) replaced by its target.
bool ResolvePathLinks(const std::string& path, std::string& realPath);
void ResolvePathLinksInPlace(std::string& path);

// Dir + Prefix + N + Ext for the first N from 1 for which neither a file nor a folder exists;
// without FullPath only Prefix + N + Ext.
std::string GetUniqueFileName(const std::string& dir, std::string_view ext, std::string_view prefix = "",
                              bool fullPath = true);
std::string GetUniqueTempFileName(std::string_view ext, std::string_view prefix = "", bool fullPath = true);
// Creates a new empty file Dir/Prefix<N>Ext (Dir defaults to the program's temporary folder).
// With an owner, the file is deleted when the owner is destroyed (see TTempFileOwner), or at the
// latest when the program ends.
bool CreateTempFile(std::string& fileName, const void* owner = nullptr, std::string_view ext = ".tmp",
                    const std::string& dir = "", std::string_view prefix = "");
// Tells the temporary-file deleter that Owner is gone: its files are deleted, newest first.
void NotifyTempFileOwnerDestroyed(const void* owner);
// A base for owners of temporary files: its destruction deletes them.
class TTempFileOwner {
public:
    TTempFileOwner() = default;
    TTempFileOwner(const TTempFileOwner&) = delete;
    TTempFileOwner& operator=(const TTempFileOwner&) = delete;
    virtual ~TTempFileOwner() { NotifyTempFileOwnerDestroyed(this); }
};

// The program file's folder with a trailing "/".
std::string GetAppFolder();
// The user's private temporary folder (0700, owned by the user) under $XDG_RUNTIME_DIR or $TMPDIR,
// with a trailing "/"; empty when no safe folder can be had. A hook may replace it.
std::string GetSystemTempFolder();
using TTempFolderHook = std::string (*)();
void SetTempFolderHook(TTempFolderHook hook) noexcept;
// The system temporary folder + the program file's name + this process's id + "/": one per process.
std::string GetAppTempFolder(bool forceCreate = false);
// The user's profile folder ($HOME), documents folder ($XDG_DOCUMENTS_DIR or ~/Documents) and the
// folder of add-on programs, each with a trailing "/".
std::string GetUserProfileFolder();
std::string GetMyDocumentsFolder();
std::string GetProgramFilesFolderWithDelim();

}  // namespace orvik

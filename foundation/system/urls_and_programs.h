// Telling URLs from file names, splitting, combining and relativising them; finding programs and
// files; a few list, number and handler utilities that several editors share.
//
// Paths use "/"; the file-name comparison is the program's one (case-sensitive). Folder lists are
// ":"-separated, like PATH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

class TStringList;
class TStringListUTF8;
class IFPStringListUTF8;

// ---- URLs ------------------------------------------------------------------------------------

// 0 plain path, 1 http, 2 https, 3 ftp, 4 mailto:, 5 file URL, 6 any other "scheme://".
enum : uint8_t { ukPath = 0, ukHttp = 1, ukHttps = 2, ukFtp = 3, ukMailto = 4, ukFile = 5, ukOther = 6 };

struct TUrlInfo {
    std::string Url;        // the input; SplitUrl cuts its fragment off in place
    uint8_t Kind = 0;
    std::string Host;       // as written, "www." put before a host with exactly one dot
    std::string Domain;     // the last two labels; the whole host for an IPv4 address or "localhost"
    std::string Subdomain;  // the labels before Domain; "www" when none (not for a local host)
    std::string Folder;     // from the path's first "/" up to its last "/"; "/" when none
    std::string Port;       // after the last ":" of the host part; kept from before when the URL has no path
    std::string Document;   // after the path's last "/", query included
    std::string Extension;  // of Document without its query, dot included
    std::string Query;      // after the first "?" of Document
    int32_t Tag = 0;        // free for the caller
};

uint8_t GetUrlKind(std::string_view s);
bool IsUrl(std::string_view s);
std::string GetUrlSchemePrefix(uint8_t kind);
// Exactly three dots, a digit first and a number last; a loose test, not a full parse.
bool IsIPv4Address(std::string_view s);
// "localhost" (ASCII case ignored) or exactly "127.0.0.1".
bool IsLoopbackHost(std::string_view host);
// True when Info.Url is an http URL; fills the parts.
bool SplitUrl(TUrlInfo& info);
std::string GetUrlSchemeHost(const TUrlInfo& info);
// The scheme and host with "/"; on a loopback host also the first folder below it. Empty when
// the URL is not an http URL.
std::string GetUrlRoot(const std::string& url);
// Rel resolved against the folder (or URL folder) Base. A Rel with a scheme stays as it is, and so
// does an absolute path when Base is a plain path.
std::string CombineUrl(const std::string& base, const std::string& rel);
// Empty Path gives Base; a URL or an absolute path stays; a relative one is combined with Base.
std::string ResolvePathOrUrl(const std::string& path, const std::string& base);
// Path relative to the folder Base when it lies at most MaxUp folders above; else Path. A path
// that is Base's own ancestor gives the ".." form.
std::string MakeRelativeUrl(const std::string& path, const std::string& base, int maxUp);
// FileName unchanged when it has "://"; else MakeRelativeUrl with MaxUp 2.
std::string MakeRelativeFileName(const std::string& fileName, const std::string& baseFolder);
// The file name of a file URL (decoded, without its query). This platform has no short names, so
// ShortName changes nothing.
std::string UrlToFilePath(const std::string& url, bool shortName = false);
std::string FileNameToEncodedUrl(const std::string& fileName);
// Without "://": doubled "/" become one. With it: "\" become "/".
std::string CleanPathOrUrl(const std::string& s);

// ---- programs and folders ----------------------------------------------------------------------

// The registry key (under the user's and the machine's root) where programs register their path.
std::string GetAppPathsKey();
// A name with "/" is checked as it stands (against the current folder when relative); a bare name
// is looked up on PATH, then in App Paths; never in the current folder. A trailing ".exe", ".cmd"
// or ".bat" of a bare name is dropped: programs have no such extension here.
bool FindProgramFile(const std::string& name, std::string& fullPath);
// Name becomes the full path when FindProgramFile finds it.
bool ResolveProgramPathInPlace(std::string& name);
// Writes the App Paths entry of the program (its real path and folder) under the user's root.
bool RegisterAppPath(const std::string& fileName);
// The two folders where add-on programs are installed: "/opt/" and "/usr/local".
bool GetProgramFilesFolders(std::vector<std::string>& folders);
// RelPath ("bin/node") found through FindProgramFile, or inside a folder matching FolderMask
// ("nodejs*") in one of the program folders; InstallDir is that folder (empty in the first case).
bool FindInstalledProgram(const std::string& relPath, std::string& fullPath, std::string& installDir,
                          const std::string& folderMask);
// Looks for Name (masks allowed) in StartDir and its parents; the root folder "/" is never searched.
bool FindFileInParentFolders(const std::string& name, const std::string& startDir, std::string& fullPath);
bool FindFileInParentFoldersEx(const std::string& name, const std::string& startDir, std::string& fullPath,
                               std::string& folder);
// The first folder of the ":"-separated list that holds the file Name.
bool FindFileInFolderList(const std::string& name, const std::string& folderList, std::string& folder);
bool FileIsInFolder(const std::string& fileName, const std::string& folder);
bool FileIsDirectlyInFolder(const std::string& fileName, const std::string& folder);
std::string RemoveFileNameTail(const std::string& s, const std::string& tail);
std::string RemoveFileNamePrefix(const std::string& s, const std::string& prefix);
// Creates a new folder Folder/Prefix<N> (the temporary folder when Folder is empty) for the first
// free N; the name is taken by the creation itself, so two callers never get the same folder.
bool MakeUniqueFileName(std::string& name, const std::string& folder, const std::string& prefix);
// Opens the folder of FileName in the desktop's file manager.
bool ShowInExplorer(const std::string& fileName);

// ---- lists, texts, numbers ---------------------------------------------------------------------

// A new list (the caller owns it) loaded from the file; with CreateIfMissing a missing file is
// created empty.
TStringListUTF8* LoadListFile(const std::string& fileName, bool createIfMissing);
std::string ReplaceTextIgnoreCase(const std::string& s, const std::string& oldStr, const std::string& newStr,
                                  bool all);
// The names and values of Source's "name=value" lines, sorted by name when Sort.
void ListToNamesValues(std::vector<std::string>& names, std::vector<std::string>& values, const TStringList& source,
                       bool sort, bool caseSensitive);
void LoadNamesValuesFile(std::vector<std::string>& names, std::vector<std::string>& values,
                         const std::string& fileName, bool sort, bool caseSensitive);
// Names[i] = the name of line i; Target gets each comma-separated item of the value with object i.
void SplitNameItemLists(const TStringList& source, std::vector<std::string>& names, IFPStringListUTF8* target,
                        bool sort, bool caseSensitive);

// A fixed-point number: a count of ten-thousandths.
using TCurrency = int64_t;
inline double CurrencyToDouble(TCurrency c) { return double(c) / 10000.0; }
// The number of Value (with "." as the decimal separator) without the unit of UnitsText (one per
// line; the first that ends the value wins); -1.0000 when it is not a number.
TCurrency ParseValueWithUnit(std::string& unitName, const std::string& unitsText, const std::string& value);
// Value in the general float format with Sep as the decimal separator.
std::string FloatToStrWithSep(char sep, double value);

using TValueEditHandler = bool (*)(int kind, std::string& value, const std::string& text1, const std::string& text2);
// Calls the handlers in order until one returns true.
bool CallValueEditHandlers(int kind, std::string& value, const std::string& text1, const std::string& text2);
void RegisterValueEditHandler(TValueEditHandler handler, bool atFront);
// Frees the handler list (at the program's end).
void FinalizeValueEditHandlers();

// ---- asking the user, the Internet ------------------------------------------------------------

// On the main thread only: asks whether to download Name from Url and opens Url in the browser.
bool OfferDownload(const std::string& name, const std::string& url);
bool AskNotInstalled(const std::string& name, const std::string& extra);
// True when a network interface other than loopback is up with an address.
bool IsInternetConnected();
bool CheckInternetConnection(bool report, const std::string& caption);

}  // namespace orvik

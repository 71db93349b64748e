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
std::string GetCurrentFolder();
// Path := its folder part; true when that made it shorter.
bool StepUpDir(std::string& path);

}  // namespace orvik

// System helpers: the system's version, special folders, the search path, opening files through
// the desktop, the registry store (platform/registry) and window queries of other processes.
// Strings are UTF-8; the few routines that callers use on UTF-16 text have a W form.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/system/process.h"
#include "platform/registry/registry.h"

namespace orvik {

// ---- system information and folders ----

// Text in the legacy code page (the setting of the text-file routines, windows-1252 by default)
// converted to UTF-8; S unchanged when it cannot be converted.
std::string OemToUTF8(const std::string& s);

// The kernel's major.minor version as a number (6.1 for "6.1.0-...").
double GetOSVersionNumber();
// 0 when GetOSVersionNumber and V differ by at most 0.001; 1 when the system's is larger; else -1.
int CompareOSVersion(double v);

// Special folders by their shell numbers, mapped to this platform's folders.
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;          // documents: $XDG_DOCUMENTS_DIR or ~/Documents
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;  // $XDG_DESKTOP_DIR or ~/Desktop
inline constexpr int CSIDL_APPDATA = 0x001A;           // $XDG_CONFIG_HOME or ~/.config
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;     // $XDG_DATA_HOME or ~/.local/share
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;    // the first folder of $XDG_DATA_DIRS
inline constexpr int CSIDL_WINDOWS = 0x0024;           // "/"
inline constexpr int CSIDL_SYSTEM = 0x0025;            // "/usr/bin"
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;     // "/opt"
inline constexpr int CSIDL_PROFILE = 0x0028;           // $HOME
// The folder without a trailing "/" (except "/" itself); empty for a number without a folder here.
std::string GetSpecialFolder(int csidl);
std::string GetSystemFolder();
std::string GetWindowsFolder();
// Where add-on programs are installed ("/opt"); never ends with "/".
std::string GetProgramFilesFolder();

// The folder part of a path without the trailing "/" ("/" for a file in the root); no drives here.
std::u16string ExtractFileDirW(const std::u16string& path);
std::u16string ExtractFileDriveW(const std::u16string& path);
// True when the path exists and is not a folder.
bool WideFileExists(const std::u16string& path);

// Finds a program: a name with "/" is checked as it stands, a bare name in the absolute folders
// of PATH (never the current folder). False and an empty path when not found.
bool FindOnSearchPath(const std::string& name, std::string& fullPath);

// ---- shell ----

// Opens FileName through the desktop (see ShellOpenEx); Dir empty means FileName's folder.
bool ShellOpenFileEx(const std::string& fileName, const std::string& params, const std::string& dir,
                     TProcessHandle& process, bool useEx);
bool ShellOpenFile(const std::string& fileName, const std::string& params, const std::string& dir, bool useEx);

// ---- registry, on an open key ----

bool RegKeyOpenRead(const std::string& path, HKEY& key, HKEY root);
bool RegKeyOpenWrite(const std::string& path, HKEY& key, HKEY root);
bool RegKeyCreate(const std::string& path, HKEY& key, HKEY root);
void RegKeyClose(HKEY key);
bool RegValueDelete(HKEY key, const std::string& name);
// Value := Default, then the text of a string value (the first item of a multi-string) with one
// leading and one trailing double quote removed. True when a string value was read.
bool RegValueReadStr(HKEY key, const std::string& name, const std::string& defaultValue, std::string& value);
bool RegValueWriteStr(HKEY key, const std::string& name, const std::string& value, bool expand);
// Default when the key is 0, the value is missing or is not an integer.
std::uint32_t RegValueReadDWord(HKEY key, const std::string& name, std::uint32_t defaultValue);
bool RegValueWriteDWord(HKEY key, const std::string& name, std::uint32_t value);
// Adds the value names, with WithValues as name=text (text empty for values that are not strings).
bool RegValueNames(HKEY key, std::vector<std::string>& strings, bool withValues, bool clearFirst);

// ---- registry, by key path ----

std::string RegReadStr(const std::string& keyPath, const std::string& name, const std::string& defaultValue, HKEY root);
std::u16string RegReadStrW(const std::u16string& keyPath, const std::u16string& name, const std::u16string& defaultValue,
                           HKEY root);
bool RegWriteStr(const std::string& keyPath, const std::string& name, const std::string& value, HKEY root);
std::uint32_t RegReadDWord(const std::string& keyPath, const std::string& name, std::uint32_t defaultValue, HKEY root);
bool RegWriteDWord(const std::string& keyPath, const std::string& name, std::uint32_t value, HKEY root);
bool RegReadValueNames(const std::string& keyPath, std::vector<std::string>& strings, bool withValues, HKEY root,
                       bool clearFirst);

// ---- windows of other processes ----
// There are no window queries of other processes here: these find nothing.

using TWindowHandle = std::uintptr_t;  // 0 = none
bool FindProcessWindow(pid_t processId, TWindowHandle& window);
bool IsWindowOfProcess(TWindowHandle window, pid_t processId);
TProcessHandle GetProcessHandleFromHwnd(TWindowHandle window);

}  // namespace orvik

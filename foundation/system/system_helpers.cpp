/*
 * Answers questions about the machine, such as its version, standard folders and existing files,
 * and wraps the registry store in calls that return a bool or fall back to a default. The registry
 * part has two layers. The RegKey and RegValue calls work on a handle that the caller opens and
 * closes; the calls by key path open or create the key, run one of those and close it again. Text
 * is handled as UTF-8 throughout, so the W forms convert at their edges. Folder lookups prefer an
 * absolute path from the environment and otherwise build one from the home folder.
 */
#include "foundation/system/system_helpers.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdlib>

#include "foundation/files/encodings.h"

namespace orvik {

namespace {

// Runs ICU twice: the first call has no buffer and only yields the length, the second fills a
// string of exactly that size. An unpaired surrogate becomes U+FFFD instead of failing the whole
// conversion.
std::string ToUTF8(const std::u16string& s) {
    if (s.empty()) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8WithSub(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    std::string out(static_cast<size_t>(len), '\0');
    // The measuring call leaves a buffer overflow error in status, and ICU functions return at
    // once when they are handed a failed status, so it has to be reset before the second call.
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), len, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    // The buffer has no room for a terminator, which ICU reports as a warning; U_SUCCESS accepts
    // warnings.
    return U_SUCCESS(status) ? out : std::string();
}

// Mirror of ToUTF8 with the same measure, reset and fill sequence; malformed bytes become U+FFFD.
std::u16string ToUTF16(const std::string& s) {
    if (s.empty()) return std::u16string();
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8WithSub(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    std::u16string out(static_cast<size_t>(len), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), len, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    return U_SUCCESS(status) ? out : std::u16string();
}

// Takes only an absolute path from the environment: an unset, empty or relative value gives the
// fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : fallback;
}

std::string Home() {
    const char* h = std::getenv("HOME");
    return h && h[0] ? std::string(h) : std::string("/");
}

// The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
std::string NoTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

// ---- system information and folders ----

std::string OemToUTF8(const std::string& s) {
    if (s.empty()) return s;
    std::string out;
    // The converter is addressed by name, so code page 1252 is requested as "cp1252".
    if (ConvertToUTF8("cp" + std::to_string(GetAnsiCodePage()), s, out)) return out;
    return s;
}

double GetOSVersionNumber() {
    struct utsname u;
    if (::uname(&u) != 0) return 0;
    int major = 0, minor = 0;
    // One number is enough: a release without a readable minor part keeps minor at 0. A result of
    // 0 stands for an unknown version.
    if (std::sscanf(u.release, "%d.%d", &major, &minor) < 1) return 0;
    return std::strtod((std::to_string(major) + "." + std::to_string(minor)).c_str(), nullptr);
}

int CompareOSVersion(double v) {
    double own = GetOSVersionNumber();
    // Fractions such as 6.1 have no exact double, so equality needs a tolerance. An unknown
    // version counts as 0 and therefore compares as older than any real one.
    if (std::fabs(own - v) <= 0.001) return 0;
    return own > v ? 1 : -1;
}

std::string GetSpecialFolder(int csidl) {
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return NoTrailingSlash(EnvOr("XDG_DESKTOP_DIR", Home() + "/Desktop"));
        case CSIDL_PERSONAL: return NoTrailingSlash(EnvOr("XDG_DOCUMENTS_DIR", Home() + "/Documents"));
        case CSIDL_APPDATA: return NoTrailingSlash(EnvOr("XDG_CONFIG_HOME", Home() + "/.config"));
        case CSIDL_LOCAL_APPDATA: return NoTrailingSlash(EnvOr("XDG_DATA_HOME", Home() + "/.local/share"));
        case CSIDL_COMMON_APPDATA: {
            const char* dirs = std::getenv("XDG_DATA_DIRS");
            // Without a colon find returns npos and substr takes the whole list.
            // "/usr/local/share/:/usr/share/" gives "/usr/local/share/", whose last slash is cut
            // below; an empty or relative first entry is replaced by the default.
            std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
            return NoTrailingSlash(first.empty() || first[0] != '/' ? std::string("/usr/local/share") : first);
        }
        case CSIDL_WINDOWS: return GetWindowsFolder();
        case CSIDL_SYSTEM: return GetSystemFolder();
        case CSIDL_PROGRAM_FILES: return "/opt";
        case CSIDL_PROFILE: return NoTrailingSlash(Home());
        default: return std::string();
    }
}

std::string GetSystemFolder() { return "/usr/bin"; }

std::string GetWindowsFolder() { return "/"; }

std::string GetProgramFilesFolder() {
    std::string f = GetSpecialFolder(CSIDL_PROGRAM_FILES);
    if (f.empty()) f = "/opt";
    return NoTrailingSlash(f);
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and a bare "b.txt" gives an empty string.
std::u16string ExtractFileDirW(const std::u16string& path) {
    size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos) return std::u16string();
    if (slash == 0) return u"/";
    return path.substr(0, slash);
}

std::u16string ExtractFileDriveW(const std::u16string&) { return std::u16string(); }

// stat follows links, so a link to a file counts and a dangling one does not. Anything that is not
// a folder passes, devices and sockets included.
bool WideFileExists(const std::u16string& path) {
    struct stat st;
    return !path.empty() && ::stat(ToUTF8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FindOnSearchPath(const std::string& name, std::string& fullPath) {
    fullPath = ResolveProgramPath(name);
    return !fullPath.empty();
}

// ---- shell ----

bool ShellOpenFileEx(const std::string& fileName, const std::string& params, const std::string& dir,
                     TProcessHandle& process, bool useEx) {
    return ShellOpenEx(fileName, params, dir, process, useEx);
}

// For callers that don't need the process: the handle is dropped when this returns.
bool ShellOpenFile(const std::string& fileName, const std::string& params, const std::string& dir, bool useEx) {
    TProcessHandle p;
    return ShellOpenFileEx(fileName, params, dir, p, useEx);
}

// ---- registry, on an open key ----

bool RegKeyOpenRead(const std::string& path, HKEY& key, HKEY root) {
    return RegOpenKey(root, path, KEY_READ, key) == ERROR_SUCCESS;
}

bool RegKeyOpenWrite(const std::string& path, HKEY& key, HKEY root) {
    return RegOpenKey(root, path, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, key) == ERROR_SUCCESS;
}

bool RegKeyCreate(const std::string& path, HKEY& key, HKEY root) {
    return RegCreateKey(root, path, KEY_ALL_ACCESS, key) == ERROR_SUCCESS;
}

// Accepts 0, so a handle that was never opened may be passed.
void RegKeyClose(HKEY key) {
    if (key) RegCloseKey(key);
}

bool RegValueDelete(HKEY key, const std::string& name) {
    return key && RegDeleteValue(key, name) == ERROR_SUCCESS;
}

bool RegValueReadStr(HKEY key, const std::string& name, const std::string& defaultValue, std::string& value) {
    // Assigned first so that every failing return below leaves the default in value.
    value = defaultValue;
    TRegValue v;
    if (!key || RegQueryValue(key, name, v) != ERROR_SUCCESS) return false;
    if (v.Type != REG_SZ && v.Type != REG_EXPAND_SZ && v.Type != REG_MULTI_SZ) return false;
    // Keeps the text up to the first NUL, which for a multi-string "a\0b" is "a". The two quotes
    // are then tested separately, each after an emptiness check, so a value of one single quote
    // ends up empty. A stored empty string is a success and replaces the default.
    std::string text = v.Text.substr(0, v.Text.find('\0'));
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    value = text;
    return true;
}

bool RegValueWriteStr(HKEY key, const std::string& name, const std::string& value, bool expand) {
    if (!key) return false;
    TRegValue v;
    v.Name = name;
    v.Type = expand ? REG_EXPAND_SZ : REG_SZ;
    // Cut at the first NUL, the same point where RegValueReadStr stops reading.
    v.Text = value.substr(0, value.find('\0'));
    return RegSetValue(key, v) == ERROR_SUCCESS;
}

std::uint32_t RegValueReadDWord(HKEY key, const std::string& name, std::uint32_t defaultValue) {
    TRegValue v;
    // The type is checked as well as the presence: a number stored as text gives the default and
    // is not parsed.
    if (!key || RegQueryValue(key, name, v) != ERROR_SUCCESS || v.Type != REG_DWORD) return defaultValue;
    return v.DWord;
}

bool RegValueWriteDWord(HKEY key, const std::string& name, std::uint32_t value) {
    if (!key) return false;
    TRegValue v;
    v.Name = name;
    v.Type = REG_DWORD;
    v.DWord = value;
    return RegSetValue(key, v) == ERROR_SUCCESS;
}

bool RegValueNames(HKEY key, std::vector<std::string>& strings, bool withValues, bool clearFirst) {
    // Clearing comes before the key check, so with clearFirst the list is emptied even when the
    // call then fails.
    if (clearFirst) strings.clear();
    std::uint32_t count = 0;
    if (!key || RegQueryValueCount(key, count) != ERROR_SUCCESS) return false;
    TRegValue v;
    // The count query above only proves that the key can be read; the loop itself runs until the
    // enumeration reports no further value.
    for (std::uint32_t i = 0; RegEnumValue(key, i, v) == ERROR_SUCCESS; ++i) {
        if (!withValues) {
            strings.push_back(v.Name);
            continue;
        }
        std::string text;
        // Text comes through RegValueReadStr, so it is shortened and stripped of quotes as in a
        // single read. Other types, multi-strings among them, are listed as "name=".
        if (v.Type == REG_SZ || v.Type == REG_EXPAND_SZ) RegValueReadStr(key, v.Name, std::string(), text);
        strings.push_back(v.Name + "=" + text);
    }
    return true;
}

// ---- registry, by key path ----

std::string RegReadStr(const std::string& keyPath, const std::string& name, const std::string& defaultValue, HKEY root) {
    HKEY key = 0;
    if (!RegKeyOpenRead(keyPath, key, root)) return defaultValue;
    std::string value;
    // The result can be ignored because value holds the default after a failed read.
    RegValueReadStr(key, name, defaultValue, value);
    RegKeyClose(key);
    return value;
}

std::u16string RegReadStrW(const std::u16string& keyPath, const std::u16string& name, const std::u16string& defaultValue,
                           HKEY root) {
    HKEY key = 0;
    if (!RegKeyOpenRead(ToUTF8(keyPath), key, root)) return defaultValue;
    std::string value;
    // Reads with an empty default and lets ok decide, so the caller's UTF-16 default is returned
    // as it came, without a trip through UTF-8.
    bool ok = RegValueReadStr(key, ToUTF8(name), std::string(), value);
    RegKeyClose(key);
    return ok ? ToUTF16(value) : defaultValue;
}

bool RegWriteStr(const std::string& keyPath, const std::string& name, const std::string& value, HKEY root) {
    HKEY key = 0;
    if (!RegKeyCreate(keyPath, key, root)) return false;
    bool ok = RegValueWriteStr(key, name, value, false);
    RegKeyClose(key);
    return ok;
}

std::uint32_t RegReadDWord(const std::string& keyPath, const std::string& name, std::uint32_t defaultValue, HKEY root) {
    HKEY key = 0;
    if (!RegKeyOpenRead(keyPath, key, root)) return defaultValue;
    std::uint32_t v = RegValueReadDWord(key, name, defaultValue);
    RegKeyClose(key);
    return v;
}

bool RegWriteDWord(const std::string& keyPath, const std::string& name, std::uint32_t value, HKEY root) {
    HKEY key = 0;
    if (!RegKeyCreate(keyPath, key, root)) return false;
    bool ok = RegValueWriteDWord(key, name, value);
    RegKeyClose(key);
    return ok;
}

bool RegReadValueNames(const std::string& keyPath, std::vector<std::string>& strings, bool withValues, HKEY root,
                       bool clearFirst) {
    HKEY key = 0;
    if (!RegKeyOpenRead(keyPath, key, root)) return false;
    // Clearing happens in here, so when the key cannot be opened strings keeps its old content
    // even with clearFirst.
    bool ok = RegValueNames(key, strings, withValues, clearFirst);
    RegKeyClose(key);
    return ok;
}

// ---- windows of other processes ----

bool FindProcessWindow(pid_t, TWindowHandle& window) {
    window = 0;
    return false;
}

bool IsWindowOfProcess(TWindowHandle, pid_t) { return false; }

TProcessHandle GetProcessHandleFromHwnd(TWindowHandle) { return nullptr; }

}  // namespace orvik

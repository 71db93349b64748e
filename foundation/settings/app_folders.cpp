/*
 * Works out where the program keeps its settings, shared data and temporary files, and tests
 * whether those places can be written. GetVendorDataFolder is the centre: it takes the root chosen
 * by ReadDataFolderSettings, falls back to the default when that root fails the write test, and
 * caches the answer, on which the user and common folder functions build. The roaming functions
 * bypass it, because the settings that choose the root are read through them. One mutex guards the
 * cached root and the program folder override; after a change of settings,
 * ResetUserDataFolderCache must run before the new root is seen. FinalizeAppFolders clears the
 * temporary folder once, at the end.
 */
#include "foundation/settings/app_folders.h"

#include "foundation/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <random>

#include "foundation/core/identity.h"
#include "foundation/system/system_helpers.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/settings/ini_files.h"
#include "foundation/core/types.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/files/atomic_file_testing.h"

namespace orvik {

// Gives local time as days with a fraction. At the Unix epoch in a zone one hour ahead, secs is 0
// + 3600, and 3600 / 86400 + 25569 gives about 25569.0417, which is 01:00 on that day.
double DataFoldersNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    double secs = double(duration_cast<milliseconds>(now.time_since_epoch()).count()) / 1000.0 + double(local.tm_gmtoff);
    return secs / 86400.0 + 25569.0;  // 1970-01-01 is day 25569
}

std::atomic<uint8_t> DataFolderIdx{0};
std::atomic<double> DataFoldersStamp{DataFoldersNow()};
std::atomic<bool> DeleteTempFilesAtExit{true};

namespace {

std::mutex gFolderLock;          // guards the two strings below
std::string gVendorDataFolderCache;
std::string gProgramFolderOverride;

std::string Folder(const std::string& dir) { return IncludeTrailingPathDelimiter(dir); }

// Returns the path whether or not the folder could be made, so a caller that needs it to exist
// must find out for itself.
std::string Made(const std::string& dir, bool forceCreate) {
    if (forceCreate) ForceDirs(ExcludeTrailingPathDelimiter(dir));
    return dir;
}

// The end-of-program step, run once even when nobody calls FinalizeAppFolders.
struct TFoldersFinalizer {
    ~TFoldersFinalizer() { FinalizeAppFolders(); }
} gFinalizer;

}  // namespace

std::string GetProgramFolder() {
    {
        // The inner scope frees the lock before GetAppFolder is called, so only the copy of the
        // string happens under it.
        std::lock_guard<std::mutex> lock(gFolderLock);
        if (!gProgramFolderOverride.empty()) return gProgramFolderOverride;
    }
    return GetAppFolder();
}

// An empty folder removes the override. Any other gets its trailing delimiter here, because the
// functions below append names with a plain +. The cached data root is left alone, so call
// ResetUserDataFolderCache if it depends on this folder.
void SetProgramFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gFolderLock);
    gProgramFolderOverride = folder.empty() ? std::string() : Folder(folder);
}

std::string GetDataFolder() { return GetProgramFolder() + "data/"; }
std::string GetToolsFolder() { return GetProgramFolder() + "Tools/"; }
std::string GetHelpFolder() { return GetProgramFolder() + "Help/"; }
std::string GetPortableConfigFolder() { return GetProgramFolder() + "config/"; }
std::string GetPortableCfgFileName() { return GetProgramFolder() + AppShortName + ".cfg"; }
std::string GetAppDataFolder() { return Folder(GetSpecialFolder(CSIDL_APPDATA)); }
std::string GetCommonAppDataFolder() { return Folder(GetSpecialFolder(CSIDL_COMMON_APPDATA)); }

// The switch file wins: in portable mode the roaming ini is not consulted and path stays empty.
// Otherwise a stored AppDataIdx of 1 gives 1, while 0, 2 and out-of-range values give 0. The path
// is returned even with index 0, so callers must look at idx before using it.
void ReadDataFolderSettings(uint8_t& idx, std::string& path, bool resolve) {
    path.clear();
    std::string cfg = GetPortableCfgFileName();
    if (CheckFileExists(cfg) && GetCachedIniFile(cfg)->ReadBool("Common", "Portable", false)) {
        idx = 2;
    } else {
        int v = 0;
        std::string roaming = GetRoamingIniFileName();
        if (CheckFileExists(roaming)) {
            auto ini = GetCachedIniFile(roaming);
            v = ini->ReadInteger("Common", "AppDataIdx", 0);
            // Must come before the narrowing to uint8_t, where 257 would otherwise turn into a
            // valid-looking 1.
            if (v < 0 || v > 2) v = 0;
            path = ini->ReadString("Common", "AppDataPath", "");
        }
        // Portable mode is decided by the switch file beside the program only.
        idx = v == 2 ? 0 : uint8_t(v);
    }
    if (resolve) path = ResolvePathOrUrl(path, GetProgramFolder());
    // An empty path has to stay empty, since GetVendorDataFolder takes that as no root chosen.
    if (!path.empty()) path = Folder(path);
}

bool SetPortableMode(bool portable) {
    auto ini = GetCachedIniFile(GetPortableCfgFileName());
    ini->WriteBool("Common", "Portable", portable);
    ini->UpdateFile();
    return ini->GetInstance()->LastWriteError().empty() && !ini->GetInstance()->Dirty();
}

void ResetUserDataFolderCache() {
    std::lock_guard<std::mutex> lock(gFolderLock);
    gVendorDataFolderCache.clear();
}

std::string GetVendorDataFolder(bool forceCreate) {
    // The lock is held only to copy the cache and later to store it. ReadDataFolderSettings
    // reaches GetProgramFolder, which takes the same non-recursive mutex, so holding it across the
    // work would deadlock. Two threads may therefore both resolve the root, and the later store
    // wins.
    std::string cache;
    {
        std::lock_guard<std::mutex> lock(gFolderLock);
        cache = gVendorDataFolderCache;
    }
    if (cache.empty()) {
        uint8_t idx = DataFolderIdx.load();
        std::string p;
        ReadDataFolderSettings(idx, p, true);
        if (idx == 1) cache = p;
        else if (idx == 2) cache = GetPortableConfigFolder();
        // A chosen or portable root that cannot be written falls back to the default, silently.
        if (cache.empty() || !TestFolderTreeWriteAccess(cache, false, true, 0)) {
            // Makes DataFolderIdx report the root really in use, not the one asked for.
            idx = 0;
            cache = GetAppDataFolder() + VendorName + "/";
        }
        DataFolderIdx.store(idx);
        std::lock_guard<std::mutex> lock(gFolderLock);
        gVendorDataFolderCache = cache;
    }
    return Made(cache, forceCreate);
}

std::string GetUserAppFolder(bool forceCreate) {
    return Made(GetVendorDataFolder() + AppShortName + "/", forceCreate);
}
std::string GetVendorCommonFolder(bool forceCreate) { return Made(GetVendorDataFolder() + "Common/", forceCreate); }
std::string GetUserTemplateFolder(bool forceCreate) { return Made(GetUserAppFolder() + "Template/", forceCreate); }
std::string GetUserModulesFolder(bool forceCreate) { return Made(GetUserAppFolder() + "modules/", forceCreate); }
std::string GetUserIniFileName() { return GetUserAppFolder(true) + AppShortName + ".ini"; }
std::string GetDockLayoutFileName() { return GetUserAppFolder(true) + AppShortName + "DI_2.ini"; }
std::string GetVendorCommonIniFileName() { return GetVendorCommonFolder(true) + VendorName + ".ini"; }
// Starts from GetAppDataFolder, not GetVendorDataFolder: the latter reads the roaming ini to find
// its root, so building on it here would recurse without end.
std::string GetRoamingVendorFolder() { return Made(GetAppDataFolder() + VendorName + "/", true); }
std::string GetRoamingAppFolder() { return Made(GetRoamingVendorFolder() + AppShortName + "/", true); }
std::string GetRoamingIniFileName() { return GetRoamingAppFolder() + AppShortName + ".ini"; }

std::string GetAllUsersVendorFolder(bool forceCreate) {
    // Made when missing with the user's ordinary permissions; not opened up to everyone.
    return Made(GetCommonAppDataFolder() + VendorName + "/", forceCreate);
}

std::string GetAllUsersAppFolder(bool forceCreate) {
    return Made(GetAllUsersVendorFolder(forceCreate) + AppShortName + "/", forceCreate);
}

// ---- write tests -------------------------------------------------------------------------------

bool TestWriteAccess(const std::string& fileName, bool report) {
    bool ok = false;
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    if (hooks.CanOpenForWrite && !hooks.CanOpenForWrite(fileName)) {
        // Refused as the system would refuse it (tests run as a user who may write anything).
    } else if (CheckFileExists(fileName)) {
        // Opened without O_CREAT or O_TRUNC, so the test leaves the existing content as it was.
        int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) ok = ::close(fd) == 0;
    } else if (!fileName.empty() && !CheckDirExists(fileName)) {
        // O_EXCL makes the open fail if the file has appeared since the check, so the unlink below
        // removes only a file created here.
        int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            ::close(fd);
            ok = ::unlink(fileName.c_str()) == 0;
        }
    }
    if (!ok && report) ShowErrorBoxFmt(rs_errfilewrite, {fileName});
    return ok;
}

bool TestFolderWriteAccess(const std::string& folder, bool report, bool forceCreate) {
    std::string dir = ExcludeTrailingPathDelimiter(folder);
    // Keeps a root such as "/" usable when stripping the delimiter leaves nothing.
    if (dir.empty()) dir = folder;
    if (!CheckDirExists(dir)) {
        if (forceCreate) ForceDirs(dir, report);
        else if (report) ShowErrorBoxFmt(rs_filenotexists, {dir});
        if (!CheckDirExists(dir)) return false;
    }
    std::string name = GetUniqueFileName(Folder(dir), ".tmp");
    bool ok = false;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
        ::close(fd);
        ok = ::unlink(name.c_str()) == 0;
    }
    if (!ok && report) ShowErrorBoxFmt(rs_errfilewrite, {dir});
    return ok;
}

namespace {

// Walks a tree and stops at the first entry that cannot be written.
class TFullAccessFilesEnum : public TPelmoraEnumFiles {
public:
    bool AllWritable = true;

protected:
    void Report(const TSearchRec& rec, const std::string& fullFolder, const std::string& /*relative*/,
                int& stop) override {
        std::string full = Folder(fullFolder) + rec.Name;
        // Overwritten for each entry, yet a false survives because the walk is stopped at once.
        AllWritable = (rec.Attr & 16) ? TestFolderWriteAccess(full, false, false) : TestWriteAccess(full, false);
        if (!AllWritable) stop = esStop;
    }
};

}  // namespace

bool TestFolderTreeWriteAccess(const std::string& folder, bool report, bool forceCreate, int maxDepth) {
    if (!TestFolderWriteAccess(folder, report, forceCreate)) return false;
    TFullAccessFilesEnum e;
    e.MaxDepth = maxDepth;
    e.AddDir(ExcludeTrailingPathDelimiter(folder));
    // The callback is empty because the Report override does the testing.
    e.EnumWithMethod([](const TSearchRec&, const std::string&, int&) {});
    if (!e.AllWritable && report) ShowErrorBoxFmt(rs_errfilewrite, {folder});
    return e.AllWritable;
}

bool GrantFullAccess(const std::string& /*folder*/) { return false; }

void DeleteFilesInFolder(const std::string& folder, const std::string& mask, int maxDepth) {
    if (folder.empty() || !CheckDirExists(folder)) return;
    EnumFiles(ExcludeTrailingPathDelimiter(folder),
              [](const TSearchRec& rec, const std::string& dir, int&) {
                  // Directories are skipped, and a symbolic link is removed itself, not its
                  // target.
                  if (!(rec.Attr & 16)) ::unlink((Folder(dir) + rec.Name).c_str());
              },
              mask.empty() ? "*.*" : mask, maxDepth);
}

// ---- temporary folder and names ---------------------------------------------------------------

std::string GetTempDir() { return GetAppTempFolder(true); }

// Adds 16 hex digits, four from each draw, lowest first: a draw ending in 0x12ab adds "ba21". The
// name is only checked, not reserved, so the caller should create the file exclusively. Returns an
// empty string without a base folder or after 100 taken names.
std::string GetTempFileNameIn(const std::string& dir, const std::string& prefix) {
    std::string base = dir.empty() ? GetTempDir() : Folder(dir);
    if (base.empty()) return std::string();
    static const char hex[] = "0123456789abcdef";
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + prefix;
        for (int i = 0; i < 4; ++i) {
            uint32_t v = rd();
            for (int k = 0; k < 4; ++k, v >>= 4) name += hex[v & 15];
        }
        name += ".tmp";
        if (!CheckFileExists(name) && !CheckDirExists(name)) return name;
    }
    return std::string();
}

void FinalizeAppFolders() {
    static std::atomic<bool> done{false};
    // The exchange lets one caller through even when an explicit call and gFinalizer's destructor
    // both arrive; later calls do nothing.
    if (done.exchange(true)) return;
    FinalizeValueEditHandlers();
    if (DeleteTempFilesAtExit.load()) {
        std::string dir = GetAppTempFolder(false);
        if (!dir.empty() && CheckDirExists(dir)) {
            DeleteFilesInFolder(dir, "", 0);
            ::rmdir(ExcludeTrailingPathDelimiter(dir).c_str());  // only when nothing else is left in it
        }
    }
}

}  // namespace orvik

// The kit checks, the dialog's search and what a confirmed kit stores; the add-on SDK location.
#include "projects/sdk/sdk_paths.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/app_environment.h"
#include "foundation/system/environment.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"

namespace orvik {

const char* const JavaDownloadUrl = "https://www.oracle.com/java/technologies/downloads/";
const char* const AndroidSdkDownloadUrl = "https://developer.android.com/studio#command-tools";

namespace {

// Items are trimmed and empty ones dropped: "/a::/b" split at ':' gives "/a" and "/b". When no
// separator is left, end is the size and start goes one past it, which ends the loop.
std::vector<std::string> SplitList(const std::string& s, char sep) {
    std::vector<std::string> r;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(sep, start);
        if (end == std::string::npos) end = s.size();
        std::string item = Trim(std::string_view(s).substr(start, end - start));
        if (!item.empty()) r.push_back(item);
        start = end + 1;
    }
    return r;
}

// Callers put a "/" of their own before the result, so "/bin/java" and "bin/java" must come to the
// same.
std::string StripLeadingDelims(std::string s) {
    while (!s.empty() && s.front() == '/') s.erase(0, 1);
    return s;
}

// The real file behind Path (links resolved); Path itself when it cannot be resolved.
std::string RealFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::canonical(path, ec);
    return ec ? path : p.string();
}

// The kit folder above File when File ends with "/" + RelProgram (file-name comparison).
bool KitOfFile(const std::string& file, const std::string& relProgram, std::string& kitDir) {
    // The leading slash makes the match begin at a folder name: "/opt/jdk/bin/java" with
    // "bin/java" gives "/opt/jdk", while "/opt/xbin/java" fails. A file that is the tail alone is
    // refused, as its kit folder would be empty.
    const std::string tail = "/" + relProgram;
    if (!FileNameEndsWith(tail, file) || file.size() == tail.size()) return false;
    kitDir = file.substr(0, file.size() - tail.size());
    return true;
}

// A program found on the PATH counts by the file its links lead to (Debian's /usr/bin/java is a
// link into the JDK; "/usr" is no kit).
bool KitOfFoundProgram(const std::string& found, const std::string& relProgram, std::string& kitDir,
                       std::string& programFile) {
    programFile = RealFile(found);
    return KitOfFile(programFile, relProgram, kitDir);
}

// The names are compared as they stand first; only if they differ are links resolved on both
// sides.
bool SameFile(const std::string& a, const std::string& b) {
    return IsSameFileName(a, b) || IsSameFileName(RealFile(a), RealFile(b));
}

bool FindInFolders(const std::vector<std::string>& folders, const std::string& relProgram, std::string& kitDir) {
    const std::string name = GetFileName(relProgram);
    for (const std::string& folder : folders) {
        const std::string file = IncludeTrailingPathDelimiter(ExpandEnvVars(folder)) + name;
        if (!CheckFileExists(file)) continue;
        std::string program;
        // A program whose real file does not sit at relProgram below some folder does not end the
        // search; the next folder is tried.
        if (KitOfFoundProgram(file, relProgram, kitDir, program)) return true;
    }
    return false;
}

// Sub-folders of Folder matching Mask (which may hold folders: "java/jdk*"), sorted.
std::vector<std::string> MatchingFolders(const std::string& folder, const std::string& mask) {
    std::vector<std::string> r;
    std::string dir = ExcludeTrailingPathDelimiter(folder);
    // For "java/jdk*" in "/opt" the folder read is "/opt/java" and the name mask is "jdk*". A
    // folder that cannot be read gives an empty list.
    std::string m = ExcludeTrailingPathDelimiter(StripLeadingDelims(mask));
    const std::string maskDir = GetFileDir(m);
    if (!maskDir.empty()) dir += "/" + maskDir;
    const std::string maskName = GetFileName(m);
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && MatchesMask(it->path().filename().string(), maskName))
            r.push_back(it->path().string());
    // The directory's own order is unspecified, so sorting makes FindSdkKit's pick repeatable. It
    // is plain text order: "jdk-11" comes before "jdk-17", and "jdk-8" after both.
    std::sort(r.begin(), r.end());
    return r;
}

TSdkInstallFolders DefaultInstallFolders() {
    TSdkInstallFolders f;
    GetProgramFilesFolders(f.ProgramFolders);
    f.JvmFolder = "/usr/lib/jvm";
    return f;
}

std::mutex gMozLock;
std::string gMozAddonSdk;
// Only its address is used, as the owner under which the settings handler is registered and
// removed.
const int kSdkOwner = 0;

}  // namespace

TSdkPathDialogHook& SdkPathDialogHook() {
    static TSdkPathDialogHook hook;
    return hook;
}

std::function<TSdkInstallFolders()>& SdkInstallFoldersHook() {
    static std::function<TSdkInstallFolders()> hook;
    return hook;
}

// Looks in the user's stored PATH, then in the process's PATH, then in the install folders; the
// first kit found wins. An empty searchMask ends the search after the two PATHs, and kitDir stays
// empty on False.
bool FindSdkKit(const std::string& relProgram, const std::string& searchMask, std::string& kitDir) {
    kitDir.clear();
    const std::string rel = StripLeadingDelims(relProgram);
    std::string userPath;
    if (GetRegistryEnvVar("PATH", userPath, false, 1) && FindInFolders(SplitList(userPath, EnvPathSep), rel, kitDir))
        return true;
    std::string processPath;
    if (GetEnvVar("PATH", processPath) && FindInFolders(SplitList(processPath, EnvPathSep), rel, kitDir)) return true;
    if (searchMask.empty()) return false;
    const TSdkInstallFolders folders = SdkInstallFoldersHook() ? SdkInstallFoldersHook()() : DefaultInstallFolders();
    std::vector<std::string> masks{searchMask};
    const std::string last = GetFileName(ExcludeTrailingPathDelimiter(searchMask));
    // "java/jdk*" is also tried as "jdk*" directly in each program folder; a mask without a folder
    // part is not entered twice.
    if (!last.empty() && last != ExcludeTrailingPathDelimiter(searchMask)) masks.push_back(last);
    std::vector<std::pair<std::string, std::string>> places;
    for (const std::string& pf : folders.ProgramFolders)
        for (const std::string& m : masks) places.emplace_back(pf, m);
    if (!folders.JvmFolder.empty()) places.emplace_back(folders.JvmFolder, "*");
    for (const auto& [folder, mask] : places)
        for (const std::string& kit : MatchingFolders(folder, mask))
            if (CheckFileExists(kit + "/" + rel)) {
                kitDir = kit;
                return true;
            }
    return false;
}

bool StoreSdkPath(const std::string& kitDir, const std::string& relProgram, const std::string& envVar,
                  const std::string& subDirs, bool noPath) {
    const std::string kit = ExcludeTrailingPathDelimiter(kitDir);
    const std::string rel = StripLeadingDelims(relProgram);
    // Checked before anything is stored, so a wrong folder leaves the settings untouched.
    if (kit.empty() || !CheckFileExists(kit + "/" + rel)) return false;
    SetAppEnvVar(envVar, kit, 0, "");
    if (!noPath) {
        // Written relative to the variable, so that moving the kit needs one change only.
        const std::string ref = EnvVarRef(envVar);
        const std::string programDir = GetFileDir(rel);
        // For "bin/java" the entry is the variable's reference plus "/bin"; a program at the top
        // of the kit adds the reference alone. Each item of subDirs then gets an entry of its own.
        AddAppEnvPath(programDir.empty() ? ref : ref + "/" + programDir, 0, "");
        for (const std::string& sub : SplitList(subDirs, ',')) AddAppEnvPath(ref + "/" + StripLeadingDelims(sub), 0, "");
    }
    return true;
}

// A kit is accepted without asking when the PATH and the variable lead to the same program, or
// when the PATH has one and the variable is unset, or the PATH has none and the variable's folder
// does; the missing side is then filled in. Otherwise the dialog hook decides. With noPath this
// check neither searches nor extends the PATH, so the variable alone counts.
bool CheckSdkPath(const std::string& relProgram, const std::string& subDirs, const std::string& captionHead,
                  const std::string& downloadUrl, std::string& kitDir, const std::string& envVar,
                  const std::string& purpose, const std::string& searchMask, bool noPath, int flag) {
    kitDir.clear();
    const std::string rel = StripLeadingDelims(relProgram);
    bool found = false;
    std::string programFile;
    if (!noPath) {
        std::string onPath;
        if (FindProgramFile(GetFileName(rel), onPath)) found = KitOfFoundProgram(onPath, rel, kitDir, programFile);
        if (!found) kitDir.clear();
    }
    std::string varDir;
    if (GetEnvVar(envVar, varDir)) {
        const std::string varFile = ExcludeTrailingPathDelimiter(varDir) + "/" + rel;
        if (found) {
            // The variable and the PATH must name the same kit.
            if (!SameFile(varFile, programFile)) {
                found = false;
                kitDir.clear();
            }
        } else if (CheckFileExists(varFile)) {
            found = true;
            kitDir = ExcludeTrailingPathDelimiter(varDir);
            if (!noPath) {
                const std::string programDir = GetFileDir(rel);
                AddFolderToEnvPath(programDir.empty() ? kitDir : kitDir + "/" + programDir);
            }
        }
    } else if (found) {
        SetEnvVar(envVar, kitDir);
    }
    if (found) return true;

    TSdkPathRequest request;
    request.RelProgram = rel;
    request.SubDirs = subDirs;
    request.Caption = captionHead + "|" + purpose;
    request.DownloadUrl = downloadUrl;
    request.EnvVar = envVar;
    request.SearchMask = searchMask;
    request.InitialDir = varDir;
    request.NoPath = noPath;
    request.Flag = flag;
    kitDir.clear();
    // With no dialog installed the check just fails, leaving kitDir empty.
    if (!SdkPathDialogHook()) return false;
    return SdkPathDialogHook()(request, kitDir);
}

// noPath is true here, so a java on the PATH alone is not enough: JAVA_HOME must lead to bin/java,
// or the dialog is asked.
bool CheckJava(const std::string& purpose, const std::string& suffix) {
    std::string kitDir;
    return CheckSdkPath("bin/java", "", "Java " + suffix, JavaDownloadUrl, kitDir, "JAVA_HOME", purpose, "java/jdk*",
                        true, 0);
}

bool CheckAndroidSdk(const std::string& purpose, const std::string& suffix) {
    std::string sdkHome, home;
    // Has to come before CheckSdkPath, which is given ANDROID_HOME only. A value already set there
    // is kept.
    if (GetEnvVar("ANDROID_SDK_HOME", sdkHome) && !GetEnvVar("ANDROID_HOME", home))
        SetRegistryEnvVar("ANDROID_HOME", sdkHome, false, true);
    std::string kitDir;
    return CheckSdkPath("platform-tools/adb", "tools", "Android SDK " + suffix, AndroidSdkDownloadUrl, kitDir,
                        "ANDROID_HOME", purpose, "", false, 0);
}

std::string TMozillaStatic::AddonSdkPath() {
    // The copy is made under the lock, so a reader never meets the string while it is being
    // replaced.
    std::lock_guard<std::mutex> lock(gMozLock);
    return gMozAddonSdk;
}

void TMozillaStatic::SetAddonSdkPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMozLock);
    // An empty path stays empty; "/opt/sdk" is kept as "/opt/sdk/", so a file name can be appended
    // directly.
    gMozAddonSdk = path.empty() ? std::string() : IncludeTrailingPathDelimiter(path);
}

void RegisterSdkSettingsEvents() {
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kSdkOwner, "MozAddonSDK", [](void* data, bool&, int&) {
                         // The event may carry an open settings file; with null data the user's
                         // ini file is read instead. A missing entry gives the empty path, which
                         // clears an earlier one.
                         auto* ini = static_cast<IFPIniFileUTF8*>(data);
                         TMozillaStatic::SetAddonSdkPath(
                             ini ? ini->ReadString("Paths", "MozAddonSDK", "")
                                 : IniReadString(GetUserIniFileName(), "Paths", "MozAddonSDK", ""));
                     }));
}

void UnregisterSdkSettingsEvents() { UnregisterAppEventObject(&kSdkOwner); }

}  // namespace orvik

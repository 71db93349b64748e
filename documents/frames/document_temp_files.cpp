// Scratch files of untitled documents and backups of auto-saved ones, recorded in "Temp.ini".
#include "documents/frames/document_temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

#include "documents/frames/child_frame.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

constexpr char kTempBackup[] = "TempBackup";
constexpr char kNewFiles[] = "NewFiles";
constexpr int kIniLife = 300;

std::atomic<int> ignoreDiskChanges{0};

// The folder holds copies of documents: only the user may enter it.
std::string TempFolder() {
    std::string dir = GetRoamingAppFolder() + "Temp/";
    ForceDirs(dir);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

// The ini of the temporary settings, locked for the life of the object.
class TTempIni {
public:
    TTempIni() : FIni(GetCachedIniFile(TempIniFileName(), kIniLife)), FFile(FIni->LockIni()) {}
    ~TTempIni() { FIni->UnlockIni(); }
    TTempIni(const TTempIni&) = delete;
    TTempIni& operator=(const TTempIni&) = delete;

    IFPIniFileUTF8* operator->() const { return FFile.get(); }
    // Writes the file; a failure is only logged (nothing the user can act on here).
    void Update() {
        try {
            FFile->UpdateFile();
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }

private:
    IPtr<IFPThreadIniFileUTF8> FIni;
    IPtr<IFPIniFileUTF8> FFile;
};

// The "name=value" pairs of a section, in file order.
std::vector<std::pair<std::string, std::string>> SectionPairs(TTempIni& ini, const std::string& section) {
    std::vector<std::pair<std::string, std::string>> r;
    IPtr<IFPStringListUTF8> list = ini->ReadSectionValues(section);
    for (int i = 0; i < list->GetCount(); ++i) r.emplace_back(list->GetName(i), list->GetValueFromIndex(i));
    return r;
}

// Copies Backup over FileName; the backup kept the file's time, which comes back with it.
bool CopyBackBackup(const std::string& backup, const std::string& fileName) {
    if (!CheckDirExists(GetFileDir(fileName))) return false;
    return CopyFileWithFlags(backup, fileName, cfKeepTime);
}

// An ini key cannot hold "=" nor keep blanks at its ends, and its keys ignore case while file
// names do not: such a name would share or lose its entry.
bool UsableBackupKey(TTempIni& ini, const std::string& fileName) {
    if (fileName.empty() || fileName.find('=') != std::string::npos) return false;
    if (Trim(fileName) != fileName) return false;
    for (auto& [key, value] : SectionPairs(ini, kTempBackup))
        if (!IsSameFileName(key, fileName) && LowerCaseUTF8(key) == LowerCaseUTF8(fileName)) return false;
    return true;
}

}  // namespace

std::string TempIniFileName() { return TempFolder() + "Temp.ini"; }

bool CreateNewFileTemp(const std::string& caption, std::string& fileName) {
    fileName.clear();
    std::string dir = TempFolder();
    std::string name = GetFileName(caption);
    std::string prefix = StripFileExt(name), ext = GetFileExt(name);
    TTempIni ini;
    // Exclusive creation, so two windows never take the same name.
    for (int tries = 0; tries < 1000 && fileName.empty(); ++tries) {
        std::string candidate = GetUniqueFileName(dir, ext, prefix);
        TFileHandle h;
        if (FileOpenOrCreate(candidate, h, O_WRONLY | O_CREAT | O_EXCL)) fileName = candidate;
    }
    if (fileName.empty()) return false;
    try {
        ini->WriteString(kNewFiles, caption, fileName);
        ini.Update();
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    return true;
}

void DeleteNewFileTemp(const std::string& caption) {
    std::string fileName;
    {
        TTempIni ini;
        fileName = ini->ReadString(kNewFiles, caption, "");
        if (fileName.empty()) return;
        ini->DeleteKey(kNewFiles, caption);
        ini.Update();
    }
    DeleteFileMsg(fileName);
}

void DeleteAllNewFileTemps() {
    TTempIni ini;
    if (!ini->SectionExists(kNewFiles)) return;
    for (auto& [caption, fileName] : SectionPairs(ini, kNewFiles))
        if (!fileName.empty()) DeleteFileMsg(fileName);
    ini->EraseSection(kNewFiles);
    ini.Update();
}

bool BackupChildToTemp(TCustomChildFrame* frame, bool silent, bool force) {
    if (!frame) return false;
    if (!frame->ChangedSinceBackup() && !force) return true;
    std::string fileName = frame->GetFileName();
    if (!TestWriteAccess(fileName, !silent)) {
        frame->SetChangedSinceBackup(false);
        return false;
    }
    TTempIni ini;
    if (!UsableBackupKey(ini, fileName)) return false;
    std::string backup = ini->ReadString(kTempBackup, fileName, "");
    if (backup.empty() || !CheckFileExists(backup)) {
        std::string name = GetFileName(fileName);
        backup = GetUniqueFileName(TempFolder(), GetFileExt(name), StripFileExt(name));
        if (CheckFileExists(fileName) && CopyFileWithFlags(fileName, backup, cfFailIfExists | cfKeepTime)) {
            ini->WriteString(kTempBackup, fileName, backup);
        } else {
            ini->DeleteKey(kTempBackup, fileName);
            backup.clear();
        }
        ini.Update();
    }
    if (!backup.empty()) frame->WriteToFile(fileName);
    frame->SetChangedSinceBackup(false);
    return true;
}

bool HasChildBackup(const std::string& fileName) {
    TTempIni ini;
    std::string backup = ini->ReadString(kTempBackup, fileName, "");
    return !backup.empty() && CheckFileExists(backup);
}

void DiscardChildBackup(const std::string& fileName) {
    std::string backup;
    {
        TTempIni ini;
        if (!ini->ValueExists(kTempBackup, fileName)) return;
        backup = ini->ReadString(kTempBackup, fileName, "");
        ini->DeleteKey(kTempBackup, fileName);
        ini.Update();
    }
    if (!backup.empty()) DeleteFileMsg(backup);
}

void RestoreChildBackup(const std::string& fileName) {
    TTempIni ini;
    std::string backup = ini->ReadString(kTempBackup, fileName, "");
    if (backup.empty() || !CheckFileExists(backup)) return;
    // The backup is the only copy of what the user last saved: it goes only once it is back.
    if (!CopyBackBackup(backup, fileName)) return;
    DeleteFileMsg(backup);
    ini->DeleteKey(kTempBackup, fileName);
    ini.Update();
}

void RestoreAllBackups() {
    TTempIni ini;
    if (!ini->SectionExists(kTempBackup)) return;
    auto pairs = SectionPairs(ini, kTempBackup);
    bool keep = false;
    for (auto& [fileName, backup] : pairs) {
        if (backup.empty() || !CheckFileExists(backup)) {
            ini->DeleteKey(kTempBackup, fileName);
            continue;
        }
        if (CopyBackBackup(backup, fileName)) {
            DeleteFileMsg(backup);
            ini->DeleteKey(kTempBackup, fileName);
        } else {
            keep = true;
        }
    }
    if (!keep) ini->EraseSection(kTempBackup);
    ini.Update();
}

void BeginIgnoreDiskChanges() { ignoreDiskChanges.fetch_add(1); }
void EndIgnoreDiskChanges() {
    int v = ignoreDiskChanges.load();
    while (v > 0 && !ignoreDiskChanges.compare_exchange_weak(v, v - 1)) {}
}
int IgnoreDiskChangesCount() { return ignoreDiskChanges.load(); }

}  // namespace orvik

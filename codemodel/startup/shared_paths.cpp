// Shared accessors of the completion resolver.
#include "codemodel/startup/shared_paths.h"

#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"

namespace orvik {

namespace {
// Answers small lookups from fixed names, the completion settings helper, the files list and the
// common settings file. Functions with a string result overwrite or clear it first, so a caller's
// old value never survives a failed lookup. The only state kept here is one text copy per thread.
const char rs_HelpSection[] = "Help";

}  // namespace

void GetEcmaScriptDefsPath(std::string& path) { path = GetDataFolder() + "EcmaScript.js"; }

void GetJScriptGlobalName(std::string& s) { s = "JScript Global"; }

// Without the resolver's helper nothing is kept: no names.
void GetAppCodeCompFileName(std::string& fileName) {
    fileName.clear();
    if (TCodeCompletionHelper* helper = GetCodeCompletionHelper()) helper->GetProgramFileName(fileName);
}
void GetUserCodeCompFileName(std::string& fileName) {
    fileName.clear();
    if (TCodeCompletionHelper* helper = GetCodeCompletionHelper()) helper->GetUserFileName(fileName);
}
void GetTempCodeCompFileName(std::string& fileName) {
    fileName.clear();
    if (TCodeCompletionHelper* helper = GetCodeCompletionHelper()) helper->GetProjectFileName(fileName);
}

void GetActiveFileText(std::string& text) {
    text.clear();
    ILangsFilesList* files = GetLangsFilesIntf();
    IPtr<ILangsFileItems> items;
    if (files && files->GetActiveFileItems(items) && items) text = items->GetSourceText();
}

// An active file with empty text gives a pointer to the closing zero, so nil means that no active
// items were found. A nil result leaves the thread's earlier copy untouched.
const char* GetActiveFileTextStart() {
    thread_local std::string text;
    ILangsFilesList* files = GetLangsFilesIntf();
    IPtr<ILangsFileItems> items;
    if (!files || !files->GetActiveFileItems(items) || !items) return nullptr;
    text = items->GetSourceText();
    return text.c_str();
}

bool ReadHelpSetting(const std::string& name, std::string& value) {
    // The default is empty, so a missing key and a key stored empty both give false.
    value = GetCachedIniFile(GetVendorCommonIniFileName())->ReadString(rs_HelpSection, name, "");
    return !value.empty();
}

bool WriteHelpSetting(const std::string& name, const std::string& value) {
    IPtr<IFPThreadIniFileUTF8> file = GetCachedIniFile(GetVendorCommonIniFileName());
    // the write and the save are one step for other threads
    struct TLocked {
        IFPThreadIniFileUTF8* File;
        IPtr<IFPIniFileUTF8> Ini;
        // Runs on every way out, also when the write or the save throws. The Ini reference is let
        // go before the unlock, while this thread still holds the file.
        ~TLocked() {
            Ini = nullptr;
            File->UnlockIni();
        }
    } locked{file.get(), file->LockIni()};
    locked.Ini->WriteString(rs_HelpSection, name, value);
    locked.Ini->UpdateFile();
    return true;
}

}  // namespace orvik

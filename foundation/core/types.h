// Types and translatable texts shared by all units, and the message builders made of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

using TIntArray = std::vector<int32_t>;
using TInterfaceArray = std::vector<IPtr<IInterface>>;

// A request to open a document, posted to the main window.
struct TOpenDocRec {
    std::string FileName;
    bool AddToRecent = false;
    bool ForceDocument = false;  // never treat the file as a project
    bool NoProjectPrompt = false;
    bool Activate = false;
};

// The name of an entry whose name is empty.
extern std::string DefaultName;

inline constexpr char rs_remove[] = "Remove";
inline constexpr char rs_overwrite[] = "Overwrite";
inline constexpr char rs_continue[] = "Continue";
inline constexpr char rs_copy[] = "Copy";
inline constexpr char rs_paste[] = "Paste";
inline constexpr char rs_filenotexists[] = "File or folder \"%s\" is not exists";
inline constexpr char rs_savechanges[] = "Save changes in \"%s\"";
inline constexpr char rs_filealreadyexists[] = "File or folder \"%s\" is already exists.";
inline constexpr char rs_filesmodifiedondisk[] = "Some files have changed on disk. Reload?";
inline constexpr char rs_errcopyfile[] = "Cannot copy file \"%s\"";
inline constexpr char rs_errrenamefile[] = "Cannot rename file \"%s\"";
inline constexpr char rs_errcreatedir[] = "Cannot create directory \"%s\"";
inline constexpr char rs_errsavefile[] = "Cannot save file \"%s\"";
inline constexpr char rs_errfilewrite[] = "\"%s\" write access denied";
inline constexpr char rs_errfileread[] = "Cannot read file \"%s\"";
inline constexpr char rs_errdeletefile[] = "Unable to delete file or folder \"%s\"";
inline constexpr char rs_newdoccaption[] = "Untitle";
inline constexpr char rs_askreplace[] = "Replace this occurence of \"%s\"?";
inline constexpr char rs_deleteitem[] = "Delete \"%s\"?";
inline constexpr char rs_deleteall[] = "Delete all?";
inline constexpr char rs_deleteoldfile[] = "Delete old file \"%s\"?";
inline constexpr char rs_dirnotempty[] = "Directory \"%s\" is not empty.";
inline constexpr char rs_wshverorhigher[] = "Windows Script Host version \"%s\" or higher is necessary";
inline constexpr char rs_errfilenotfound[] = "File \"%s\" not found";
inline constexpr char rs_notfound[] = "Not Found";
inline constexpr char rs_notfoundsearch[] = "Search string \"%s\" not found!";
inline constexpr char rs_nofilesfound[] = "No files found";
inline constexpr char rs_default[] = "Default";
inline constexpr char rs_set_default[] = "Set Default";
inline constexpr char rs_customize[] = "Customize";
inline constexpr char rs_check_unceck_all[] = "Check/Uncheck All";
inline constexpr char rs_emailisnotvalid[] = "EMail \"%s\" is not valid";
inline constexpr char rs_errinternetneed[] = "No Internet Connection";
inline constexpr char rs_installingwww[] = "Installing %s (need internet connection)";
inline constexpr char rs_needinternet[] = " (need internet connection)";
inline constexpr char rs_allright[] = "OK";
inline constexpr char rs_error[] = "ERROR";
inline constexpr char rs_not_installed[] = "\"%s\" is not installed";
inline constexpr char rs_quest_download[] = "Download from %s ?";
inline constexpr char rs_quest_install[] = "Install?";

// Replaces each "%s" or "%d" of Fmt by the next argument, taken literally; "%%" gives "%".
// A placeholder without an argument is left as it stands.
std::string FormatText(const std::string& fmt, const std::vector<std::string>& args);

TIntArray IntArrayOf(std::initializer_list<int32_t> values);
// "\"%s\" is not installed.\r\nDownload from %s ?": the caller formats it with the name and the URL.
std::string QuestDownloadText();
// "\"%s\" is not installed.\r\nInstall?": the caller formats it with the name.
std::string QuestInstallText();
// rs_filealreadyexists with Name, then CR LF and "Overwrite?".
std::string OverwriteQuestion(const std::string& name);
// "Text: OK" or "Text: ERROR".
std::string StatusText(const std::string& text, bool ok);

}  // namespace orvik

/*
 * Cleans document text in process with libtidy and checks it in the background by running the tidy
 * program, around one shared state. InitHtmlTidy creates the configuration object and the console
 * tool and hooks LoadTidySettings to the settings event; ApplyTidySettings stores new values and
 * passes them on to the same objects. A background check resolves the program, queues a run on the
 * tool and returns, so its messages arrive later through the callback. ProgramFailed joins these
 * paths: the first failure is shown, and later checks return -1 until the flag is cleared, for
 * example by newly applied settings.
 */
#include "documents/tidy/html_tidy.h"

#include "codemodel/filetypes/file_types.h"
#include "documents/hooks/messages_window.h"
#include "documents/navigation/navigation_history.h"
#include "documents/tidy/tidy_config_file.h"
#include "documents/tidy/tidy_hooks.h"
#include "documents/tidy/tidy_lang_opts.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/config_files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace orvik {

namespace {

struct TTidyState {
    // Covers Program and UserConfig, which are copied out under it; ProgramFailed is atomic, and
    // the other fields are used without the lock. It is not recursive, so nothing that calls
    // TidyProgramPath or TidyUserConfig may run while it is held.
    std::mutex Lock;
    std::string Program = TidyDefaultProgram;
    std::string UserConfig;  // empty: the default
    std::unique_ptr<THtmlTidyConfigFile> Config;
    std::unique_ptr<IConsoleTool> Tool;
    TCustomMessagesFrame* MessagesGroup = nullptr;
    // The window the group belongs to: another window gets a group of its own.
    IMessagesWindow* GroupWindow = nullptr;
    // Background checks tell a missing or failing program once per run.
    std::atomic<bool> ProgramFailed{false};
    // The registration of a user configuration whose file name is not TidyConfigName. Once made it
    // is kept, and later changes only rename it.
    TConfigFileInfo* UserRecord = nullptr;
    bool Registered = false;
};

TTidyState& State() {
    static TTidyState state;
    return state;
}

TTidyWindowHooks& WindowHooks() {
    static TTidyWindowHooks hooks;
    return hooks;
}

// Its address, not its value, identifies the module's event handler: InitHtmlTidy registers with
// it and DoneHtmlTidy unregisters by it.
const char kTidyOwner = 0;

bool IsFile(const std::string& name) { return !name.empty() && CheckFileExists(name); }

// What the tidy program reads before its -config file: the system file, then $HTML_TIDY or the
// user's ~/.tidyrc. Loading a file also settles options that depend on others (an "indent: no"
// takes the indentation's spaces to 0), so the program's output depends on these files.
void LoadProgramDefaults(TidyDoc doc) {
    if (IsFile("/etc/tidy.conf")) tidyLoadConfig(doc, "/etc/tidy.conf");
    // The two are alternatives: with HTML_TIDY set, ~/.tidyrc is not read, even when the variable
    // names a file that is not there.
    if (const char* env = std::getenv("HTML_TIDY")) {
        tidyLoadConfig(doc, env);
    } else if (const char* home = std::getenv("HOME")) {
        const std::string rc = std::string(home) + "/.tidyrc";
        if (IsFile(rc)) tidyLoadConfig(doc, rc.c_str());
    }
}

std::string BufferText(const TidyBuffer& b) {
    return b.bp && b.size ? std::string(reinterpret_cast<const char*>(b.bp), b.size) : std::string();
}

void ShowTidyMissing(const std::string& program) { ShowErrorBoxFmt(rs_filenotexists, {program}); }

void DeleteIniKey(IFPIniFileUTF8& ini, const std::string& section, const std::string& key) {
    ini.DeleteKey(section, key);
}

}  // namespace

TTidyWindowHooks& TidyWindowHooks() { return WindowHooks(); }

// The name decides first, and the text is looked at only when the name gives type 0. A file whose
// name gives some other known type is therefore not XML, whatever its text holds.
bool IsTidyXmlFile(const std::string& fileName, const std::string& text) {
    uint8_t type = GetFileTypeByName(fileName, false);
    if (type == 0) type = DetectFileTypeByContent(text);
    return type == 1 || type == 7 || type == 8 || type == 67;
}

std::string TidyUserConfigDefault() { return IncludeTrailingPathDelimiter(GetUserProfileFolder()) + TidyConfigName; }

std::string TidyUserConfig() {
    std::lock_guard<std::mutex> lock(State().Lock);
    return State().UserConfig.empty() ? TidyUserConfigDefault() : State().UserConfig;
}

std::string TidyProgramPath() {
    std::lock_guard<std::mutex> lock(State().Lock);
    return State().Program;
}

std::string ResolveTidyProgram() {
    const std::string program = TidyProgramPath();
    if (program.find('/') == std::string::npos) return ResolveProgramPath(program);
    return IsFile(program) ? program : std::string();
}

int RunTidyText(const std::string& text, const std::string& fileName, std::string& tidied, std::string& messages) {
    tidied.clear();
    messages.clear();
    const bool xml = IsTidyXmlFile(fileName, text);
    const std::string config = TidyConfigFile() ? TidyConfigFile()->GetConfigFileFor(fileName) : TidyUserConfig();

    TidyDoc doc = tidyCreate();
    TidyBuffer errors;
    tidyBufInit(&errors);
    tidySetErrorBuffer(doc, &errors);
    LoadProgramDefaults(doc);
    if (IsFile(config)) tidyLoadConfig(doc, config.c_str());
    // Set after the configuration files are loaded, so that none of them can turn XML reading off
    // for an XML type. For other types the configuration's own value stays.
    if (xml) tidyOptSetBool(doc, TidyXmlTags, yes);
    // The text comes from and goes back into a UTF-8 document, whatever the configuration says.
    tidySetInCharEncoding(doc, "utf8");
    tidySetOutCharEncoding(doc, "utf8");

    TidyBuffer input;
    tidyBufInit(&input);
    if (!text.empty()) tidyBufAppend(&input, const_cast<char*>(text.data()), uint(text.size()));
    int status = tidyParseBuffer(doc, &input);
    // A step runs only while the status is not negative, libtidy's sign of a severe failure; 1
    // (warnings) and 2 (errors) still go on.
    if (status >= 0) status = tidyCleanAndRepair(doc);
    if (status >= 0) status = tidyRunDiagnostics(doc);
    // Errors normally suppress the markup: a status of 2 becomes -1 here, so the save below is
    // skipped and Tidied stays empty. With the force-output option it stays 2 and the markup is
    // saved. The function returns 2 either way.
    if (status > 1) status = tidyOptGetBool(doc, TidyForceOutput) ? status : -1;
    TidyBuffer output;
    tidyBufInit(&output);
    if (status >= 0 && tidyOptGetBool(doc, TidyShowMarkup)) tidySaveBuffer(doc, &output);
    const uint errorCount = tidyErrorCount(doc);
    const uint warningCount = tidyWarningCount(doc);
    if (errorCount + warningCount > 0) tidyErrorSummary(doc);
    tidyGeneralInfo(doc);

    tidied = BufferText(output);
    messages = BufferText(errors);
    tidyBufFree(&output);
    tidyBufFree(&input);
    // The document reports into the errors buffer, so that buffer is freed only after the document
    // is released.
    tidyRelease(doc);
    tidyBufFree(&errors);
    // The counts matter besides the status: no errors and 3 warnings give 1, while a negative
    // status gives 2 even with no error counted.
    if (errorCount > 0 || status < 0) return 2;
    return warningCount > 0 ? 1 : 0;
}

int RunTidyAsync(const std::string& text, const std::string& fileName, TConsoleToolCallback callback, void* data) {
    TTidyState& s = State();
    if (s.ProgramFailed) return -1;
    const std::string program = ResolveTidyProgram();
    if (program.empty()) {
        if (!s.ProgramFailed.exchange(true)) ShowTidyMissing(TidyProgramPath());
        return -1;
    }
    IConsoleTool* tool = TidyConsoleTool();
    std::unique_ptr<IConsoleTool> local;
    if (!tool) {
        local = CreateConsoleTool(program, TidyTimeoutMs, nullptr);
        tool = local.get();
    }
    tool->SetPattern(program);
    const bool xml = IsTidyXmlFile(fileName, text);
    // The program writes its messages to the -f file, so the output that reaches the callback is
    // the report and not the cleaned markup.
    const std::string pattern =
        std::string("-config,%config%,-f,%output%") + (xml ? ",--input-xml,yes" : "") + ",%src%";
    // A negative code marks the program as failed, but the caller's callback still receives it, so
    // callers must expect codes below 0.
    auto wrapped = [callback, program](int code, const std::string& output, void* d) {
        if (code < 0 && !State().ProgramFailed.exchange(true))
            ShowErrorBoxFmt("The program \"%s\" could not check the document", {program});
        if (callback) callback(code, output, d);
    };
    if (!tool->Run(fileName, pattern, text, xml ? ".xml" : ".html", wrapped, data)) {
        if (!s.ProgramFailed.exchange(true)) ShowErrorBoxFmt("The program \"%s\" could not check the document", {program});
        return -1;
    }
    return 0;
}

TCustomMessagesFrame* GetHtmlTidyTool() {
    TTidyState& s = State();
    IMessagesWindow* window = MessagesWindow();
    if (!window) return nullptr;
    if (!s.MessagesGroup || s.GroupWindow != window) {
        THtmlTidyConfigFile* config = TidyConfigFile();
        s.GroupWindow = window;
        s.MessagesGroup =
            window->AddGroup(config ? config->ToolName() : std::string("HtmlTidy"), JumpToTidyMessage, 2, nullptr);
        if (config) window->SetGroupTool(s.MessagesGroup, config);
    }
    return s.MessagesGroup;
}

bool JumpToTidyMessage(const std::vector<std::string>& lines, int index, const std::string& fileName) {
    if (index < 0 || index >= int(lines.size())) return false;
    std::istringstream words(lines[std::size_t(index)]);
    std::string word;
    int numbers[2] = {0, 0};
    int found = 0;
    while (found < 2 && words >> word) {
        int value = 0;
        if (TryParseInt(word, value)) numbers[found++] = value;
    }
    if (found < 2 || !IsFile(fileName)) return false;
    const int line = numbers[0];
    const int column = numbers[1];
    // Tidy counts characters; the editor wants the byte column of the line's UTF-8 text.
    std::ifstream in(fileName, std::ios::binary);
    std::string text;
    for (int i = 0; i < line && std::getline(in, text); ++i) {
    }
    std::size_t i = 0;
    int chars = 1;
    // Steps over whole characters, taking each one's length from its first byte. In a line that
    // starts with "é<b>", column 2 is the "<": the two bytes of "é" take i to 2 and chars to 2, so
    // the byte column is 2 + 1 = 3. A stray continuation byte counts as one character.
    while (chars < column && i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        ++chars;
    }
    // A sequence cut off at the line's end can take i past the text, hence the min. The last term
    // keeps columns beyond the end: for "ab" and column 5, i is 2 and chars 3, giving 2 + 1 + 2 =
    // 5.
    const int byteColumn = int(std::min(i, text.size())) + 1 + (column - chars);
    if (const auto& jump = WindowHooks().JumpToFileLineCol) return jump(fileName, line, byteColumn);
    return JumpToFileLineCol(byteColumn, line, fileName, true);
}

void LoadTidySettings(IFPIniFileUTF8& ini) {
    // An older settings file in the vendor's shared folder becomes the user's configuration.
    const std::string old = GetVendorCommonFolder() + "tidy-settings.txt";
    if (IsFile(old)) {
        const std::string target = TidyUserConfigDefault();
        std::ifstream in(old, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        in.close();
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << ss.str();
        out.close();
        // The old file goes only after the copy was written and closed without error; a failed
        // write leaves it for the next load to try again.
        if (out) ::remove(old.c_str());
    }
    TTidyState& s = State();
    const std::string program = ini.ReadString("HtmlTidy", "exe", TidyDefaultProgram);
    const std::string userConfig = ini.ReadString("HtmlTidy", "cfg", TidyUserConfigDefault());
    {
        std::lock_guard<std::mutex> lock(s.Lock);
        s.Program = program.empty() ? std::string(TidyDefaultProgram) : program;
        s.UserConfig = userConfig;
    }
    if (s.Tool) s.Tool->SetPattern(program);
    if (s.Config) s.Config->SetUserLevelFile(userConfig);
    if (!s.Registered) {
        s.Registered = true;
        ConfigManager().Register(TidyConfigName, "HtmlTidy", 68);
        // The registration above already covers the standard name in any folder, so only another
        // name, such as "my-tidy.cfg", gets a record of its own. Registered stays set through
        // DoneHtmlTidy, which keeps a second start from registering again.
        if (!IsSameFileName(GetFileName(userConfig), TidyConfigName))
            s.UserRecord = ConfigManager().Register(userConfig, "HtmlTidy", 68);
    } else if (s.UserRecord) {
        s.UserRecord->FileName = userConfig;
    }
}

void ApplyTidySettings(IFPIniFileUTF8& ini, const std::string& program, const std::string& userConfig) {
    TTidyState& s = State();
    const std::string exe = program.empty() ? std::string(TidyDefaultProgram) : program;
    if (exe == TidyDefaultProgram) DeleteIniKey(ini, "HtmlTidy", "exe");
    else ini.WriteString("HtmlTidy", "exe", exe);
    const std::string cfg = userConfig.empty() ? TidyUserConfigDefault() : userConfig;
    if (IsSameFileName(cfg, TidyUserConfigDefault())) DeleteIniKey(ini, "HtmlTidy", "cfg");
    else ini.WriteString("HtmlTidy", "cfg", cfg);
    {
        std::lock_guard<std::mutex> lock(s.Lock);
        s.Program = exe;
        s.UserConfig = cfg;
    }
    // A new program gets a new chance.
    s.ProgramFailed = false;
    if (s.Tool) s.Tool->SetPattern(exe);
    if (s.Config) s.Config->SetUserLevelFile(cfg);
    if (s.UserRecord) {
        s.UserRecord->FileName = cfg;
    } else if (!IsSameFileName(GetFileName(cfg), TidyConfigName)) {
        s.UserRecord = ConfigManager().Register(cfg, "HtmlTidy", 68);
    }
}

THtmlTidyConfigFile* TidyConfigFile() { return State().Config.get(); }
IConsoleTool* TidyConsoleTool() { return State().Tool.get(); }

void InitHtmlTidy() {
    TTidyState& s = State();
    if (s.Config) return;
    s.ProgramFailed = false;
    s.Config = std::make_unique<THtmlTidyConfigFile>();
    s.Tool = CreateConsoleTool(TidyProgramPath(), TidyTimeoutMs, s.Config.get());
    // A new program (or a new build of it) is tried again at the next run.
    if (auto* tool = dynamic_cast<TConsoleTool*>(s.Tool.get())) tool->OnExeChanged = [] { State().ProgramFailed = false; };
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kTidyOwner, "LoadTidySettings", [](void* data, bool&, int&) {
                         if (data) LoadTidySettings(*static_cast<IFPIniFileUTF8*>(data));
                     }));
    RegisterTidyLangOpts();
}

void DoneHtmlTidy() {
    TTidyState& s = State();
    // The handler goes first, so that no settings event reaches the module while its objects are
    // taken down.
    UnregisterAppEventObject(&kTidyOwner);
    // The group still refers to the configuration object destroyed below, so it is detached first,
    // but only in the window it was made in.
    if (s.MessagesGroup && MessagesWindow() && MessagesWindow() == s.GroupWindow)
        MessagesWindow()->SetGroupTool(s.MessagesGroup, nullptr);
    s.MessagesGroup = nullptr;
    s.GroupWindow = nullptr;
    // The tool holds a plain pointer to the configuration object, so it must be destroyed before
    // it.
    s.Tool.reset();
    s.Config.reset();
    std::lock_guard<std::mutex> lock(s.Lock);
    s.Program = TidyDefaultProgram;
    s.UserConfig.clear();
    s.ProgramFailed = false;
}

}  // namespace orvik

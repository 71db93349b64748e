// HTML Tidy around the documents: cleaning a document's text in process (libtidy), background
// checks with the tidy program through a console tool, the program path and user-level
// configuration settings, the messages group and the jump to a message's line and column.
#pragma once

#include "documents/tidy/console_tool.h"

#include <string>
#include <vector>

namespace orvik {

class IFPIniFileUTF8;
class TCustomMessagesFrame;
class THtmlTidyConfigFile;

inline constexpr const char* TidyDefaultProgram = "tidy";
inline constexpr const char* TidyConfigName = ".htmltidyrc";
inline constexpr int TidyTimeoutMs = 60000;

// Cleans Text as the tidy program would with the configuration in effect for FileName: the
// result is tidy's exit code (0 clean, 1 warnings, 2 errors), Tidied the cleaned document (empty
// when tidy writes none) and Messages its report. XML-based file types are read as XML.
int RunTidyText(const std::string& text, const std::string& fileName, std::string& tidied, std::string& messages);
// Checks Text with the tidy program in the background; Callback gets the exit code and the
// messages on the main thread. 0 when started; -1 when the program is missing or failed before
// (told once per run).
int RunTidyAsync(const std::string& text, const std::string& fileName, TConsoleToolCallback callback, void* data);
// The messages group of the messages window, made on first use; null without a window.
TCustomMessagesFrame* GetHtmlTidyTool();
// "line L column C - ...": goes to column C (characters) of line L of FileName.
bool JumpToTidyMessage(const std::vector<std::string>& lines, int index, const std::string& fileName);

// True for the file types read as XML (1, 7, 8, 67), the content sniffed.
bool IsTidyXmlFile(const std::string& fileName, const std::string& text);

// Settings, section "HtmlTidy": "exe" (default "tidy") and "cfg" (default the profile folder +
// ".htmltidyrc"); a value equal to its default is removed.
void LoadTidySettings(IFPIniFileUTF8& ini);
void ApplyTidySettings(IFPIniFileUTF8& ini, const std::string& program, const std::string& userConfig);
std::string TidyProgramPath();
std::string TidyUserConfigDefault();
std::string TidyUserConfig();
// The program path when it exists (a bare name on PATH), else empty.
std::string ResolveTidyProgram();

// Module start and end: the configuration file object, the console tool, the language options
// and the settings handler. Tests call both.
void InitHtmlTidy();
void DoneHtmlTidy();
THtmlTidyConfigFile* TidyConfigFile();
IConsoleTool* TidyConsoleTool();

}  // namespace orvik

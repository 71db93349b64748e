// Small shared accessors of the completion resolver: the ECMAScript definition file, the JScript
// global scope's name, the three completion settings files, the active file's text and the "Help"
// settings of the common settings file.
#pragma once

#include <string>

namespace orvik {

// The program's Data folder + "EcmaScript.js".
void GetEcmaScriptDefsPath(std::string& path);
// "JScript Global".
void GetJScriptGlobalName(std::string& s);
void GetAppCodeCompFileName(std::string& fileName);
void GetUserCodeCompFileName(std::string& fileName);
void GetTempCodeCompFileName(std::string& fileName);
// The text of the active file's items; "" when there is no active file.
void GetActiveFileText(std::string& text);
// The first character of that text, or nil when there is no active file. The text stays valid
// until the next call on the same thread.
const char* GetActiveFileTextStart();
// Key Name of section "Help" of the common settings file; true when Value is not empty.
bool ReadHelpSetting(const std::string& name, std::string& value);
// Always true.
bool WriteHelpSetting(const std::string& name, const std::string& value);

}  // namespace orvik

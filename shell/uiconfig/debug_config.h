// The user's debug-engine file "debug.xml": per file type, the debug engines and the command each
// one starts. Read once at start-up and again when saved in the editor; commands without a unique
// id get one (from 1001 up) and the file is written back with them.
#pragma once

#include <string>

namespace orvik {

// The per-user program folder (made when missing) + "ui.xml" / "debug.xml".
void GetUICfgFileName(std::string& path);
void GetDebugCfgFileName(std::string& path);
std::string UICfgFileName();
std::string DebugCfgFileName();

// Reads "debug.xml" once; later calls do nothing until ReloadDebugConfig.
void LoadDebugConfig();
// Reads it again. Changed: the program wrote ids into the file. Errors are shown with ReportErrors.
void ReloadDebugConfig(bool& changed, bool reportErrors);
// Forgets that the file was read (tests, a fresh start).
void ResetDebugConfig();

}  // namespace orvik

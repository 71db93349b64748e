// The global definition files that the object database and the command processor fill: the
// JScript, VBScript and script-host globals and the batch commands, and the test of JScript's
// built-in class names.
#pragma once

#include "foundation/core/base.h"

#include <string>
#include <vector>

namespace orvik {

class ILangsFileItems;

// The names of the global definition files filled here.
inline constexpr const char* JScriptGlobalFile = "JScript Global";
inline constexpr const char* VbsGlobalFile = "VBS Global";
inline constexpr const char* WshGlobalFile = "WSH";
inline constexpr const char* ActXDefinitionFile = "ActX";
// The help name of every database file.
inline constexpr const char* ScriptHelpName = "script56";

// True for "Object" unless NotObject; else for one of JScript's built-in class names (compared
// case-sensitively). A name holding a comma is never one.
bool IsJsBuiltInClass(const std::string& name, bool notObject);

// The fill procedures of the global definition files; each answers true on success.
bool FillJScriptGlobal(const IPtr<ILangsFileItems>& items);
bool FillVbsGlobal(const IPtr<ILangsFileItems>& items);
bool FillWshGlobal(const IPtr<ILangsFileItems>& items);
bool FillBatchCommands(const IPtr<ILangsFileItems>& items);
// The reading of the command processor's help output into command items (ASSOC to XCOPY);
// FillBatchCommands runs it on the lines the command-help source gives. False when no command
// was added.
bool AddBatchCommandsFromHelp(const IPtr<ILangsFileItems>& items, const std::vector<std::string>& lines);

}  // namespace orvik

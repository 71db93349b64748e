// Run and debug commands of the file types: the command record, the lists the debugger framework
// keeps of them, the queries it selects commands with, and the default commands that debugger
// back-ends add to the user's definition files.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace orvik {

// A debugger back-end; the command lists only compare these, never own them.
class TCustomDebugger;

struct TCommandInfo {
    int32_t Id = 0;  // unique within its list
    uint8_t FileType = 0;
    std::string Exe;  // the program, or a placeholder starting with "%"
    std::string Params;
    std::string WorkingDir;
    std::string Caption;
    std::string ShortCaption;
    bool RunOnServer = false;
    bool Console = false;
    bool ProgramMissing = false;  // the program was not found (set by the command check)
    bool NoCheck = false;         // the program is not looked up
    int32_t Port = 0;
    std::string Host;
    std::string DebuggerName;  // the engine name: the debug-engine element read, such as "chrome"
    bool DefaultProfile = false;
    bool SeparateProfile = false;  // the browser runs with a profile of its own
    TCustomDebugger* Owner = nullptr;
};
using TCommandInfoArray = std::vector<TCommandInfo>;

// The data of the loaded event of the file types (and of the debug-engine file): the commands,
// which the receivers take over, the root element of the loaded document, and Modified, which a
// handler sets when it wrote into the document.
struct TCommandsLoadData {
    TCommandInfoArray Commands;
    pugi::xml_node Root;
    bool Modified = false;
};

// The common debugger back-end sets itself here while it exists; new commands get it as Owner.
extern std::atomic<TCustomDebugger*> DefaultCommandOwner;

// Appends a zeroed record with these fields and Owner = DefaultCommandOwner. The pointer is valid
// until the array changes.
TCommandInfo* AddCommandInfo(TCommandInfoArray& commands, uint8_t fileType, const std::string& caption, int32_t id,
                             const std::string& shortCaption);
TCommandInfo* AppendCommandInfo(TCommandInfoArray& commands, const TCommandInfo& info);
void RemoveCommandInfosOf(TCommandInfoArray& commands, const TCustomDebugger* owner);
bool HasCommandsOfOwner(const TCustomDebugger* owner, const TCommandInfoArray& commands);

// The first command of Owner with Id that serves FileType, copied; Info zeroed when none.
bool FindCommandInfo(uint8_t fileType, const TCustomDebugger* owner, int32_t id, const TCommandInfoArray& commands,
                     TCommandInfo& info);
bool HasCommandInfo(uint8_t fileType, const TCustomDebugger* owner, int32_t id, const TCommandInfoArray& commands);
// Every command that serves FileType, in order; true when any.
bool FilterCommandsByFileType(uint8_t fileType, TCommandInfoArray& list, const TCommandInfoArray& commands);
// Every command whose DebuggerName equals the name, ASCII case ignored; true when any.
bool FilterCommandsByDebugger(const std::string& debuggerName, TCommandInfoArray& list,
                              const TCommandInfoArray& commands);
// The first command that serves FileType and, when Owner is given, belongs to it: Id and Owner set.
// Otherwise false, Id 0 and Owner nil.
bool FindCommandForFileType(uint8_t fileType, TCustomDebugger*& owner, int32_t& id, const TCommandInfoArray& commands);
bool HasCommandForFileType(uint8_t fileType, const TCommandInfoArray& commands);
// A command serves FileType (and, when DebuggerName is given, has exactly that DebuggerName) and
// the name of its Exe without folder and extension is Exe (the file-name comparison).
bool CommandExistsForExe(uint8_t fileType, const std::string& exe, const std::string& debuggerName,
                         const TCommandInfoArray& commands);

// Adds a run command with the id NextId unless Root is empty or a command for Exe exists: the record
// (Exe and Console set, Params left to the caller) and a "command" element under the "type" element
// of the file type (made when missing). NextId grows by one. Nil when nothing was added.
TCommandInfo* AddDefaultRunCommand(TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node root,
                                   const std::string& exe, const std::string& caption, uint8_t fileType, bool console,
                                   const std::string& shortCaption, const std::string& params);
// The same for the debug-engine file: the record also gets DebuggerName; the element, tagged
// DebuggerName, goes under a child of Root tagged with the type's name.
TCommandInfo* AddDefaultDebugCommand(TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node root,
                                     const std::string& exe, const std::string& caption,
                                     const std::string& debuggerName, uint8_t fileType, bool console,
                                     const std::string& shortCaption, const std::string& params);

}  // namespace orvik

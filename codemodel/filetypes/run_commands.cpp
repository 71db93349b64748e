// Run and debug commands of the file types.
#include "codemodel/filetypes/run_commands.h"

#include <algorithm>

#include "codemodel/filetypes/file_types.h"
#include "foundation/files/files.h"
#include "foundation/settings/xml_files.h"
#include "foundation/text/strings.h"

namespace orvik {

// Builds and searches plain lists of run and debug commands that the caller owns and passes in; no
// lock is taken here, so the caller has to keep other threads away from a list in use. Whether a
// command fits a document is decided by FileTypeServes, so a command for type 3 is also found for
// types 4 and 5. Searches run in list order and the first match wins. The default commands are
// added after the user's own, so that one already present for the same program suppresses them;
// their ids come from a counter shared with the caller. A new command belongs to the debugger
// stored here unless its Owner is changed later.
std::atomic<TCustomDebugger*> DefaultCommandOwner{nullptr};

// Fills in the common fields and leaves the rest to the caller. The pointer leads into the array,
// so use it before the next command is added or removed.
TCommandInfo* AddCommandInfo(TCommandInfoArray& commands, uint8_t fileType, const std::string& caption, int32_t id,
                             const std::string& shortCaption) {
    TCommandInfo& info = commands.emplace_back();
    info.FileType = fileType;
    info.Caption = caption;
    info.Id = id;
    info.ShortCaption = shortCaption;
    info.Owner = DefaultCommandOwner.load();
    return &info;
}

// Copies the record as it is, its Owner included; the default owner is not applied.
TCommandInfo* AppendCommandInfo(TCommandInfoArray& commands, const TCommandInfo& info) {
    return &commands.emplace_back(info);
}

// A null owner removes the commands that belong to no debugger.
void RemoveCommandInfosOf(TCommandInfoArray& commands, const TCustomDebugger* owner) {
    std::erase_if(commands, [owner](const TCommandInfo& c) { return c.Owner == owner; });
}

bool HasCommandsOfOwner(const TCustomDebugger* owner, const TCommandInfoArray& commands) {
    return std::any_of(commands.begin(), commands.end(), [owner](const TCommandInfo& c) { return c.Owner == owner; });
}

namespace {

// Type, owner and id must all match. A null owner matches only commands without an owner, unlike
// in FindCommandForFileType, where it accepts any.
const TCommandInfo* FindCommand(uint8_t fileType, const TCustomDebugger* owner, int32_t id,
                                const TCommandInfoArray& commands) {
    for (const TCommandInfo& c : commands)
        if (c.Owner == owner && c.Id == id && FileTypeServes(c.FileType, fileType)) return &c;
    return nullptr;
}

}  // namespace

bool FindCommandInfo(uint8_t fileType, const TCustomDebugger* owner, int32_t id, const TCommandInfoArray& commands,
                     TCommandInfo& info) {
    const TCommandInfo* found = FindCommand(fileType, owner, id, commands);
    // A miss resets info, so the caller never sees the values of an earlier search.
    info = found ? *found : TCommandInfo();
    return found != nullptr;
}

bool HasCommandInfo(uint8_t fileType, const TCustomDebugger* owner, int32_t id, const TCommandInfoArray& commands) {
    return FindCommand(fileType, owner, id, commands) != nullptr;
}

bool FilterCommandsByFileType(uint8_t fileType, TCommandInfoArray& list, const TCommandInfoArray& commands) {
    // Emptied before commands is read, so the two arguments must be different arrays.
    list.clear();
    for (const TCommandInfo& c : commands)
        if (FileTypeServes(c.FileType, fileType)) list.push_back(c);
    return !list.empty();
}

bool FilterCommandsByDebugger(const std::string& debuggerName, TCommandInfoArray& list,
                              const TCommandInfoArray& commands) {
    list.clear();
    for (const TCommandInfo& c : commands)
        if (SameText(c.DebuggerName, debuggerName)) list.push_back(c);
    return !list.empty();
}

// Owner is both input and output: null accepts any debugger, otherwise only that one's commands
// count. A hit writes the id and owner of the first match; a miss sets both to zero, so the owner
// passed in is lost.
bool FindCommandForFileType(uint8_t fileType, TCustomDebugger*& owner, int32_t& id, const TCommandInfoArray& commands) {
    for (const TCommandInfo& c : commands)
        if (FileTypeServes(c.FileType, fileType) && (!owner || c.Owner == owner)) {
            id = c.Id;
            owner = c.Owner;
            return true;
        }
    id = 0;
    owner = nullptr;
    return false;
}

bool HasCommandForFileType(uint8_t fileType, const TCommandInfoArray& commands) {
    return std::any_of(commands.begin(), commands.end(),
                       [fileType](const TCommandInfo& c) { return FileTypeServes(c.FileType, fileType); });
}

// Compares exe with the name part of each stored command, so a command entered with a full path
// still counts. An empty debuggerName accepts the commands of every debugger; a given one must
// match exactly.
bool CommandExistsForExe(uint8_t fileType, const std::string& exe, const std::string& debuggerName,
                         const TCommandInfoArray& commands) {
    for (const TCommandInfo& c : commands) {
        if (!FileTypeServes(c.FileType, fileType)) continue;
        if (!debuggerName.empty() && c.DebuggerName != debuggerName) continue;
        if (IsSameFileName(ExtractFileNameOnly(c.Exe), exe)) return true;
    }
    return false;
}

namespace {

// Looks at the direct children of root only, and adds a new element when none has this name, so
// repeated defaults for one type share an element.
pugi::xml_node FindOrAddTypeElement(pugi::xml_node root, const std::string& typeName) {
    for (pugi::xml_node child = root.child("type"); child; child = child.next_sibling("type"))
        if (SameTextUTF8(Trim(child.attribute("name").value()), typeName)) return child;
    return XmlAddChildElement(root, "type", {"name"}, {typeName});
}

pugi::xml_node FindOrAddChild(pugi::xml_node root, const std::string& tag) {
    pugi::xml_node element;
    if (FindChildElement(root, tag.c_str(), element)) return element;
    return root.append_child(tag.c_str());
}

}  // namespace

// Without Root (the definition file is not being written) the record is made all the same: the
// default commands exist whether or not the user has a definition file.
TCommandInfo* AddDefaultRunCommand(TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node root,
                                   const std::string& exe, const std::string& caption, uint8_t fileType, bool console,
                                   const std::string& shortCaption, const std::string& params) {
    // Tested before an id is drawn, so a skipped default uses none up. The empty debugger name
    // means that any existing command for this program, a debug command too, prevents the default.
    if (CommandExistsForExe(fileType, exe, std::string(), commands)) return nullptr;
    const int32_t id = nextId++;
    TCommandInfo* info = AddCommandInfo(commands, fileType, caption, id, shortCaption);
    info->Exe = exe;
    info->Console = console;
    // Without a document the command exists for this run of the program only.
    if (!root) return info;
    // GetFileTypeName queries the registry and takes its lock, so this must not run while the
    // tables are being built; the loaded event is fired after that lock is released.
    pugi::xml_node typeEl = FindOrAddTypeElement(root, GetFileTypeName(fileType));
    // The two lists are matched by position. An empty console value reads back as false, since the
    // loader accepts only "1".
    XmlAddChildElement(typeEl, "command", {"exe", "params", "shortCaption", "caption", "console", "id"},
                       {exe, params, shortCaption, caption, console ? "1" : "", std::to_string(id)});
    return info;
}

TCommandInfo* AddDefaultDebugCommand(TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node root,
                                     const std::string& exe, const std::string& caption,
                                     const std::string& debuggerName, uint8_t fileType, bool console,
                                     const std::string& shortCaption, const std::string& params) {
    // Unlike for run commands, the debugger name takes part in the test: the same program may have
    // one default for each debugger.
    if (CommandExistsForExe(fileType, exe, debuggerName, commands)) return nullptr;
    const int32_t id = nextId++;
    TCommandInfo* info = AddCommandInfo(commands, fileType, caption, id, shortCaption);
    info->Exe = exe;
    info->Console = console;
    info->DebuggerName = debuggerName;
    if (!root) return info;
    // Debug commands go under an element tagged with the type's name, and the debugger's name is
    // the tag of the child. The loader gathers ids from every element, so the id written here also
    // keeps later new ids above it.
    pugi::xml_node typeEl = FindOrAddChild(root, GetFileTypeName(fileType));
    XmlAddChildElement(typeEl, debuggerName.c_str(), {"exe", "params", "shortCaption", "caption", "id"},
                       {exe, params, shortCaption, caption, std::to_string(id)});
    return info;
}

}  // namespace orvik

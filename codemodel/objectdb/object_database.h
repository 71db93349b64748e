// The object database: the ready-made objects and global functions of the script languages,
// kept in dBase tables in the program's "Data" folder (per prefix an object table "<prefix>Obj.dbf",
// a member table "<prefix>ObjPM.dbf" and a help table "<prefix>.h.dbf" or the suffix the help-index
// map names). Loads a pair of tables into the items of a definition file, answers help for those
// items, and binds two COM type libraries to the definition files that describe them.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TDbfTable;
struct TLangsVarInfRec;
struct TTypeLibInfo;

// The table names of a prefix, in the program's Data folder.
std::string ObjectTableFileName(const std::string& prefix);
std::string MemberTableFileName(const std::string& prefix);
// The help table of Prefix for files of help name HelpName: the suffix the help-index map holds
// for that name, else ".h.dbf".
std::string HelpTableFileName(const std::string& prefix, const std::string& helpName);

// A table object for FileName, opened read-only; nil when it cannot be opened.
std::unique_ptr<TDbfTable> OpenDbfTable(const std::string& fileName);
// True when both tables of Prefix exist and opened; errors give false.
bool OpenObjectTables(const std::string& prefix, std::unique_ptr<TDbfTable>& objTable,
                      std::unique_ptr<TDbfTable>& memberTable);

// Fills Items from the tables of Prefix; records the prefix and the help callback in the items'
// file, then Flags (or-ed into its state flags), the language kind and the fill time. True when
// the tables opened, whether or not their content loaded. Both tables are closed on return.
bool LoadObjectDatabase(const IPtr<ILangsFileItems>& items, const std::string& prefix, uint8_t langKind, bool append,
                        uint32_t flags);
// Fills Items from two open tables; false for a missing field, an empty object table, a first
// record without the version mark "v1", or an error while reading (the items keep what was added).
bool LoadObjectTables(const IPtr<ILangsFileItems>& items, TDbfTable& objTable, TDbfTable& memberTable, bool append,
                      uint8_t langKind);

// The help callback of database files: the help text of a member of an object (without
// ObjectName: of the first object), falling back to the object's own help. Empty when none.
void GetObjectItemHelp(const IPtr<ILangsFile>& file, const std::string& objectName, const std::string& memberName,
                       std::string& text);
// The help of an item of File through the callback its database load recorded; false (Text
// empty) when File has no callback or the callback found nothing.
bool GetFileItemHelp(const IPtr<ILangsFile>& file, const std::string& objectName, const std::string& memberName,
                     std::string& text);

// Help of database items as the caret questions ask for it: whether Item of Items has help (its
// file was filled from a database and the item carries the has-help flag), and its help text.
bool DatabaseItemHasHelp(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item);
bool DatabaseItemHelpTopic(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& topic);
// The definition file that BindTypeLibraryDefinitions gave type library LibIndex: its items and
// kind 1 (the library's help items come from the code model); false when it has none.
bool GetTypeLibDefinition(int32_t libIndex, int32_t& kind, IPtr<ILangsFileItems>& items);
// Installs the three above as the caret questions' hooks.
void InstallObjectDatabaseHooks();

// The type-library model's hook: Event 1 (a library was loaded) binds the scripting runtime's
// library to "ActX" and the script host's libraries to "WSH"; other events and libraries do nothing.
void BindTypeLibraryDefinitions(TTypeLibInfo& typeLib, int32_t event);

}  // namespace orvik

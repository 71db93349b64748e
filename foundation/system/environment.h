// Environment variables at three levels: the running process, the user's stored environment
// (registry store, "Environment") and the machine's (read-only for the program). Folder lists such
// as PATH, %NAME% references in stored paths, and the reverse: a folder written as a reference.
//
// Path lists are ":"-separated. An entry matches a folder when it is that folder, with or without
// one trailing "/", compared case-sensitively like every file name here.
#pragma once

#include <string>
#include <string_view>

#include "foundation/core/base.h"

namespace orvik {

class TStringList;
class IFPStringListUTF8;

inline constexpr char EnvPathSep = ':';
inline constexpr char EnvUserKey[] = "Environment";
inline constexpr char EnvSystemKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// ---- the running process ----

// True when the variable exists and is not empty; Value is empty otherwise.
bool GetEnvVar(const std::string& name, std::string& value);
bool SetEnvVar(const std::string& name, const std::string& value);
bool DeleteEnvVar(const std::string& name);
// Appends Folder to the list in VarName ("" = "PATH") unless it is there; true also when it was.
bool AddFolderToEnvPath(const std::string& folder, const std::string& varName = "");
// Expands Folders, splits it at SepChar (items trimmed) and adds each; true when one call did.
bool AddFoldersToEnvPath(const std::string& folders, char sepChar = EnvPathSep, const std::string& varName = "");
// True when the variable changed.
bool RemoveFolderFromEnvPath(const std::string& folder, const std::string& varName = "");
// Every "NAME=VALUE" of the process environment, in its order (List cleared first); true when
// the list is not empty.
bool ListProcessEnvVars(TStringList& list);
bool ListProcessEnvVars(IFPStringListUTF8* list);

// ---- the stored environment ----

// Scope: 0 the user's, then the machine's; 1 the user's only; 2 the machine's only. True when a
// non-empty value was found; with Expand its references are expanded.
bool GetRegistryEnvVar(const std::string& name, std::string& value, bool expand, int scope = 0);
std::string GetRegistryEnvVarDef(const std::string& name, bool expand, const std::string& defaultValue);
// Stores the variable (the machine's with AllUsers when allowed, else the user's) and sets it in
// the process. Broadcast is accepted for the callers' sake; this platform has no broadcast.
bool SetRegistryEnvVar(const std::string& name, const std::string& value, bool allUsers, bool broadcast);
bool DeleteRegistryEnvVar(const std::string& name, bool allUsers, bool broadcast);
// Adds Folder to the stored PATH (written as a reference with Collapse) and to the process PATH.
bool AddFolderToSystemPath(const std::string& folder, bool collapse, bool allUsers);
bool RemoveFolderFromSystemPath(const std::string& folder, bool allUsers);
// The user's then the machine's stored variables as "Name=Value" lines, then HOME; List cleared
// first. True when the list is not empty.
bool ListRegistryEnvVars(TStringList& list);
// Other programs cannot be told here; does nothing.
void BroadcastEnvChange();
// The start-up step: the user's stored variables reach the process (its stored PATH entries are
// added to the process PATH), so the programs the editor starts see them.
void ApplyStoredUserEnvironment();

// ---- references ----

std::string EnvVarRef(const std::string& name);  // "%" + Name + "%"
// References of variables the process has are replaced, pairs of "%" matched from the end; true
// when one was replaced.
bool TryExpandEnvVars(const std::string& s, std::string& r);
std::string ExpandEnvVars(const std::string& s);
// Path with the folder of one variable written as its reference; true when one fitted.
bool CollapseEnvVars(const std::string& path, std::string& r);
// Names that CollapseEnvVars tries first, in registration order.
void RegisterCollapseVarName(const std::string& name);
void ClearCollapseVarNames();

// ---- path lists ----

// 0-based offset of the entry Item in List; npos when absent.
size_t PathListItemPos(const std::string& item, const std::string& list, char sepChar = EnvPathSep);
// Removes that entry and one separator; true when one was removed.
bool RemovePathListItem(const std::string& item, std::string& list, char sepChar = EnvPathSep);

}  // namespace orvik

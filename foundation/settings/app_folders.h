// Where the program keeps its settings and data: the per-user data root (the user's config folder,
// a folder the user chose, or "config" beside the program in portable mode), the folders and
// well-known files derived from it and from the program's identity, write-access tests, and the
// temporary folder and temporary names of the program.
//
// Every folder name ends with "/".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace orvik {

// The data-folder choice in effect: 0 default, 1 a folder the user chose, 2 portable.
extern std::atomic<uint8_t> DataFolderIdx;
// Days since 1899-12-30 when the data-folder settings last changed; consumers that cache paths
// derived from these folders compare it with their own copy.
extern std::atomic<double> DataFoldersStamp;
// When set, the files of this process's temporary folder are deleted at the end of the program.
// Modes that run beside a main instance clear it.
extern std::atomic<bool> DeleteTempFilesAtExit;

// The current time in the form of DataFoldersStamp.
double DataFoldersNow();

// The folder of the program file; tests may put another in its place ("" restores the real one).
std::string GetProgramFolder();
void SetProgramFolder(const std::string& folder);

std::string GetDataFolder();            // program folder + "data/"
std::string GetToolsFolder();           // program folder + "Tools/"
std::string GetHelpFolder();            // program folder + "Help/"
std::string GetPortableConfigFolder();  // program folder + "config/"
std::string GetPortableCfgFileName();   // program folder + AppShortName + ".cfg"
std::string GetAppDataFolder();         // $XDG_CONFIG_HOME or ~/.config
std::string GetCommonAppDataFolder();   // the first folder of $XDG_DATA_DIRS

// The per-user data root, decided once (until ResetUserDataFolderCache). ForceCreate makes it.
std::string GetVendorDataFolder(bool forceCreate = false);
std::string GetUserAppFolder(bool forceCreate = false);       // root + AppShortName + "/"
std::string GetVendorCommonFolder(bool forceCreate = false);  // root + "Common/"
std::string GetUserTemplateFolder(bool forceCreate = false);  // user folder + "Template/"
std::string GetUserModulesFolder(bool forceCreate = false);   // user folder + "modules/"
std::string GetUserIniFileName();                              // user folder + AppShortName + ".ini"
std::string GetDockLayoutFileName();                           // user folder + AppShortName + "DI_2.ini"
std::string GetVendorCommonIniFileName();                      // common folder + VendorName + ".ini"
// Always in the user's config folder, whatever root is chosen, so the choice can be found there.
std::string GetRoamingVendorFolder();  // config folder + VendorName + "/", created
std::string GetRoamingAppFolder();     // that + AppShortName + "/", created
std::string GetRoamingIniFileName();   // that + AppShortName + ".ini"
// Folders for all users; usually not writable, and never opened up to others by the program.
std::string GetAllUsersVendorFolder(bool forceCreate = false);
std::string GetAllUsersAppFolder(bool forceCreate = false);

// Idx := 2 when the switch file beside the program says "Portable"; else the "AppDataIdx" of the
// roaming settings file (0 or 1; any other value counts as 0) and Path its "AppDataPath". With
// Resolve, Path is resolved against the program folder. A non-empty Path ends with "/".
void ReadDataFolderSettings(uint8_t& idx, std::string& path, bool resolve);
// Writes "Portable" into the switch file beside the program; false when it cannot be written.
bool SetPortableMode(bool portable);
// The next GetVendorDataFolder decides again.
void ResetUserDataFolderCache();

// An existing file opens for reading and writing; a missing one can be created and deleted.
bool TestWriteAccess(const std::string& fileName, bool report);
// The folder exists (or was made, with ForceCreate) and a new file can be made in it and deleted.
bool TestFolderWriteAccess(const std::string& folder, bool report, bool forceCreate);
// TestFolderWriteAccess, then every entry down to MaxDepth passes the test of its kind.
bool TestFolderTreeWriteAccess(const std::string& folder, bool report, bool forceCreate, int maxDepth);
// Folders are never opened up to other users here: always false, nothing changed.
bool GrantFullAccess(const std::string& folder);
// Deletes the files (not the folders) that match Mask ("" = all) down to MaxDepth, silently.
void DeleteFilesInFolder(const std::string& folder, const std::string& mask, int maxDepth);

// The program's temporary folder: private to the user, one per process; created on demand.
std::string GetTempDir();
// A free, unpredictable name Dir + Prefix + random + ".tmp" (Dir defaults to GetTempDir). The file
// is not created: callers create it exclusively (O_EXCL).
std::string GetTempFileNameIn(const std::string& dir, const std::string& prefix);

// The end-of-program step: frees the value-edit handlers and, with DeleteTempFilesAtExit, deletes
// the files of this process's temporary folder. Runs by itself at exit when nobody called it.
void FinalizeAppFolders();

}  // namespace orvik

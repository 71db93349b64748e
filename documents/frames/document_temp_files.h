// The temporary settings of open documents ("Temp.ini" in the folder "Temp" of the roaming
// application folder): scratch files of untitled documents ("NewFiles": caption = file) and the
// backups that keep a file's saved content while the document is auto-saved into it
// ("TempBackup": file = backup). Also the global counter that suspends the check for documents
// changed on disk while the program writes them itself.
#pragma once

#include <string>

namespace orvik {

class TCustomChildFrame;

// The roaming application folder + "Temp/Temp.ini"; the folder is made (private to the user).
std::string TempIniFileName();

// A new empty scratch file for the untitled document Caption, recorded under "NewFiles".
// False (FileName empty) when it cannot be made.
bool CreateNewFileTemp(const std::string& caption, std::string& fileName);
// Drops the record of Caption and deletes its scratch file, silently.
void DeleteNewFileTemp(const std::string& caption);
// Deletes every recorded scratch file and erases the section.
void DeleteAllNewFileTemps();

// Backs the document up before it is auto-saved into its own file (see the .cpp). False when
// nothing was written.
bool BackupChildToTemp(TCustomChildFrame* frame, bool silent, bool force);
// Drops the backup of FileName (the document was saved or reloaded).
void DiscardChildBackup(const std::string& fileName);
// Puts the backed-up content (and its time) back into FileName and drops the backup. A copy that
// fails keeps backup and record for a later try.
void RestoreChildBackup(const std::string& fileName);
// True when a backup of FileName is recorded and exists.
bool HasChildBackup(const std::string& fileName);
// Restores every recorded backup (at window creation); failed copies keep their records.
void RestoreAllBackups();

// The global suspension of the changed-on-disk check; nests.
void BeginIgnoreDiskChanges();
void EndIgnoreDiskChanges();
// The counter (0: the check runs).
int IgnoreDiskChangesCount();

}  // namespace orvik

// The process-wide list of temporary files to delete at the end of the run; what could not be
// handled is kept in a list file ("CSSRelFiles.tx" in the "Styles" folder of the user's template
// folder, UTF-8, one name per line) and handled again at the next start. One lock guards the list:
// the start-up housekeeping thread and the exit both clean up.
#pragma once

#include <string>
#include <vector>

namespace orvik {

// Lists a file for deletion at the end of the run.
void AddTempFile(const std::string& fileName);
std::vector<std::string> GetTempFiles();
// The full name of the list file (made from the template folder on first use).
std::string GetTempFilesListName();
void SetTempFilesListName(const std::string& fileName);

// Deletes the listed files, last first; with LoadSaved the list file of an earlier run joins the
// list first. Only absolute names of regular files are deleted; other entries are dropped. An
// entry whose handling fails stays; the remaining entries are written to the list file, which is
// deleted when none remain.
void CleanupTempFiles(bool loadSaved);
// Empties the list (the end of the program; tests).
void FreeTempFileList();

}  // namespace orvik

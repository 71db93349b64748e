// Starting a find-in-files search from the window side: the files collected, the texts of open
// documents with unsaved changes taken on the main thread, the worker started with the results
// window's page as its sink, the page's idle progress, and the replace pass over the documents.
#pragma once

#include <string>

#include "documents/search/search_engine.h"
#include "ui/findinfiles/find_in_files.h"

namespace orvik {

// False (with the error shown) for a malformed pattern or when there are no files; no page then.
bool StartFindInFiles(const TFindScope& scope, TSynSearchOptions flags, const std::string& searchText,
                      const std::string& replaceText);
// The replace pass over the files with matches, on the main thread. The files it cannot change go
// to Results (when given) with the reason.
void ReplacePass(const TFindReplaceJob& job, IFindInFilesResults* results = nullptr);
// Searches still running (tests wait for them).
int RunningFindInFiles();

// Installs the dialog as the main window's find-in-files command and the open documents as a
// source of files.
void InstallFindInFiles();

}  // namespace orvik

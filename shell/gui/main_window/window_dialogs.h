// The main window's file dialogs: through the dialog hooks when set (tests), else Qt's dialogs.
#pragma once

#include <string>
#include <vector>

#include "widgets/dialogs/dialog_hooks.h"

namespace orvik {

// The save dialog; true with Params.FileName set.
bool RunSaveFileDialog(TFileDialogParams& params);
// The open dialog with multiple selection; Files in the order chosen, Params.FileName the first.
// A hook answers one file in Params.FileName, or several separated by line feeds.
bool RunOpenFilesDialog(TFileDialogParams& params, std::vector<std::string>& files);
// A folder through the shared folder dialog (its hook when set); true with Folder set.
bool RunFolderDialog(const std::string& title, const std::string& initialDir, std::string& folder);

}  // namespace orvik

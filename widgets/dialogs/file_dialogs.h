// File, picture, font and colour dialogs, through the dialog hooks.
#pragma once

#include "platform/synedit/highlighter_attributes.h"
#include "widgets/dialogs/dialog_hooks.h"

#include <QStringList>
#include <string>
#include <vector>

class QFont;


namespace orvik {

// The dialog filter "caption|masks|caption|masks" (masks separated by ";") in Qt's form
// "caption (m1 m2)", one entry per pair. Masks match case-insensitively and "*.*" matches every
// name; a caption's own trailing "(...)" is replaced by the masks.
QStringList DialogFilterToQt(const std::string& filter);

// Nothing for an empty Path; else the file name is cleared, an existing folder becomes the initial
// folder, and any other path gives its file part as the file name and its folder as the initial
// folder.
void SetDialogInitialPath(TFileDialogParams& dialog, const std::string& path);

// The main window's open dialog: one for the whole run, so it keeps its folder.
TFileDialogParams& SharedOpenDialog();

// With UseShared the shared open dialog (Options are then not applied), else a new one. With
// BaseDir the answer is relative to it (up to two ".." levels; farther files keep their full name).
bool ExecOpenFileDialog(std::string& fileName, bool useShared, const std::string& initialPath,
                        const std::string& title = std::string(), int options = 0,
                        const std::string& baseDir = std::string(), const std::string& filter = std::string());
// Several existing files (the hook answers them one a line in FileName); false when none was chosen.
bool ExecOpenFilesDialog(TFileDialogParams& params, std::vector<std::string>& files);
// Asks before overwriting; FileName is empty when cancelled.
bool ExecSaveFileDialog(const std::string& defaultExt, std::string& fileName, const std::string& filter,
                        const std::string& title = std::string());
bool PickPictureFile(std::string& fileName, const std::string& initialPath, const std::string& baseDir);
// The open and picture dialogs on the given settings (through their hooks); true with
// Params.FileName the choice. The picture dialog's filter, for settings of one's own.
bool ExecOpenDialogParams(TFileDialogParams& params);
bool ExecPictureDialogParams(TFileDialogParams& params);
std::string PictureDialogFilter();
// The folder dialog (TqxDirDialog): starts at Directory; true with Directory the chosen folder.
bool SelectDirectoryDialog(std::string& directory, const std::string& title = std::string());
// The shared font dialog, starting at Font; Font is the chosen one when confirmed.
bool PickFont(QFont& font);
// The shared colour dialog, starting at Color (0x00BBGGRR); Color is the chosen one when confirmed.
bool PickColor(TColor& color);
// The shared colour dialog, starting at Color; Text as ColorToHtmlText(chosen, Mode).
bool PickColorText(TColor color, std::string& text, int mode);

}  // namespace orvik

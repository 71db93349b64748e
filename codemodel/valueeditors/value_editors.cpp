// Value editors and the path rules they share.
#include "codemodel/valueeditors/value_editors.h"

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/listing/value_listing.h"
#include "codemodel/valueeditors/color_names.h"
#include "codemodel/valueeditors/style_literals.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {
// Runs the editor that belongs to a value kind and turns the user's choice into the text to store.
// EditValueByKind picks the editor; the file kinds go through ChooseFile, ChooseImageFile or
// ChooseExecutable, which resolve the start path, open the installed dialog and pass the choice to
// ToWebPath. The active file supplies the folder for relative paths and decides which slashes are
// used. A dialog that is not installed is skipped.
constexpr int32_t kNoColor = 0x20000000;

bool ExecColor(int32_t& color) {
    auto& dialog = ValueDialogHooks().ExecColorDialog;
    // Choosing "no colour" counts as no choice, so the callers never turn that marker into text.
    return dialog && dialog(color) && color != kNoColor;
}

// Path resolved against the active file's folder when relative and the active file exists.
std::string ResolveAgainstActiveFile(const std::string& path) {
    if (IsAbsolutePath(path)) return path;
    std::string folder;
    GetActiveFileFolder(folder);
    std::string active;
    if (ILangsFilesList* files = GetLangsFilesIntf()) files->GetActiveFileName(active);
    // Without an active file that exists on disk the path stays relative.
    if (folder.empty() || !CheckFileExists(active)) return path;
    return GetFullPath(folder + path);
}

// An empty name stays empty, so a cancelled choice does not become "url()".
std::string WrapUrl(const std::string& file) { return file.empty() ? std::string() : "url(" + file + ")"; }
}  // namespace

void GetActiveFileFolder(std::string& folder) {
    folder.clear();
    ILangsFilesList* files = GetLangsFilesIntf();
    if (!files) return;
    std::string name;
    files->GetActiveFileName(name);
    if (!name.empty()) folder = GetFilePath(name);
}

void ToWebPath(const std::string& path, std::string& result) {
    result = path;
    ILangsFilesList* files = GetLangsFilesIntf();
    IPtr<ILangsFile> file;
    if (!files || !files->GetActiveFile(file) || !file) return;
    uint8_t host = file->GetHostKind();
    // Slashes are turned only when the active file has type 9 or host kind 1, 2 or 4; otherwise
    // the path is returned as it came.
    if (file->GetFileType() == 9 || host == 1 || host == 2 || host == 4) result = BackslashesToSlashes(path);
}

void ChooseFile(const std::string& path, const std::string& filter, bool useFileFolder, std::string& result) {
    result.clear();
    std::string fileName = ResolveAgainstActiveFile(path);
    std::string initialDir;
    if (useFileFolder) GetActiveFileFolder(initialDir);
    auto& dialog = ValueDialogHooks().ExecOpenFileDialog;
    // The result was cleared at the start, so a cancelled or missing dialog leaves it empty.
    if (dialog && dialog(fileName, filter, initialDir) && !fileName.empty()) ToWebPath(fileName, result);
}

void ChooseImageFile(const std::string& path, std::string& result) {
    result.clear();
    std::string folder;
    GetActiveFileFolder(folder);
    // Unlike ChooseFile, this needs only the active file's folder; the file itself does not have
    // to exist.
    std::string fileName = IsAbsolutePath(path) || folder.empty() ? path : GetFullPath(folder + path);
    auto& dialog = ValueDialogHooks().ExecOpenPictureDialog;
    if (!dialog || !dialog(fileName, folder) || fileName.empty()) return;
    // The dialog may hand back a relative name, which is resolved against the same folder.
    if (!IsAbsolutePath(fileName) && !folder.empty()) fileName = GetFullPath(folder + fileName);
    ToWebPath(fileName, result);
}

void ChooseExecutable(const std::string& path, std::string& result) {
    std::string start = path;
    std::string found;
    // PATH only, never the current folder
    if (!path.empty() && path.find('/') == std::string::npos && FindOnSearchPath(path, found)) start = found;
    ChooseFile(start, ExecutableFilesFilter, false, result);
}

bool EditValueByKind(int kind, std::string& value, const std::string& hint, const std::string& extra) {
    TValueDialogHooks& hooks = ValueDialogHooks();
    std::string s;
    switch (kind) {
        case 1: {
            int32_t color = kNoColor;
            // The hint takes precedence over the value as the starting colour, and a text that
            // cannot be read starts the dialog with no colour.
            if (!CssTextToColor(hint.empty() ? value : hint, color)) color = kNoColor;
            // Colours hold red in the lowest byte, so a choice of 0x000000FF is written "#ff0000".
            // Cancelling clears the value.
            value = ExecColor(color) ? ColorToHtml(color) : std::string();
            break;
        }
        case 2:
        case 12:
            ChooseFile(value, "", true, s);
            value = s;
            break;
        case 4: {
            std::string before, after;
            // The part of extra before "=" and the part after it are handed over as two separate
            // texts.
            SplitAtChar(extra, before, after, '=');
            // The dialog works on the value itself and its answer is not looked at, so the value
            // stays as the dialog leaves it.
            if (hooks.EditValueWithTwoLists) hooks.EditValueWithTwoLists(value, hint, before, after);
            break;
        }
        case 5:
            ChooseFile(value, "", true, s);
            value = WrapUrl(s);
            break;
        case 6: {
            int32_t color = kNoColor;
            if (!ColorIdentToColor(value, color)) color = kNoColor;
            value = ExecColor(color) ? ColorToHtml(color) : std::string();
            break;
        }
        case 7:
            if (hooks.EditTextDialog) hooks.EditTextDialog(value);
            break;
        case 8:
            ChooseImageFile(value, s);
            value = s;
            break;
        case 9:
            if (hooks.ChooseStyleDialog) hooks.ChooseStyleDialog(value, hint, extra, false);
            break;
        case 10:
            ChooseImageFile(value, s);
            value = WrapUrl(s);
            break;
        case 11:
            GetVendorCommonFolder(true);
            if (hooks.EditTextFileDialog) hooks.EditTextFileDialog(GetActiveXListFileName(), "Program ID");
            break;
        case 14: {
            // The style dialog works on CSS text, so the object literal in the hint is converted
            // first and the edited text converted back. On cancel the value is not touched.
            ObjectLiteralToCssText(hint, s);
            // A copy is needed because the dialog changes s while it still reads the hint.
            const std::string cssHint = s;
            if (hooks.ChooseStyleDialog && hooks.ChooseStyleDialog(s, cssHint, extra, true))
                CssTextToObjectLiteral(s, value);
            break;
        }
        case 15:
            ChooseFile(value, "", true, s);
            // This kind stores the chosen file without its extension.
            value = s.empty() ? s : StripFileExt(s);
            break;
        case 16:
            ChooseExecutable(value, s);
            value = s;
            break;
        case 17:
            // The dialog edits a copy; cancelling clears the value, as with the file kinds.
            s = value;
            value = hooks.SelectDirectory && hooks.SelectDirectory(s) ? s : std::string();
            break;
        default:
            value.clear();
            return false;
    }
    // True means that a value is present, not that the dialog was confirmed: kinds such as 4, 7
    // and 14 can keep the old value after a cancel and still return true.
    return !value.empty();
}

}  // namespace orvik

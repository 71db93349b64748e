// The text frame's settings and conveniences: the editor settings and the EditorConfig properties
// of the document (re-applied when a ".editorconfig" changes), the status bar's clickable panels
// and menus, the breakpoint gutter, context help and the go-to commands other parts send.
#include "documents/gui/frames/text_frame.h"

#include <QToolTip>

#include <sys/stat.h>

#include <algorithm>

#include "codemodel/caret/caret_entry_points.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/resolver_startup.h"
#include "documents/files/file_monitor.h"
#include "documents/frames/help_hooks.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/status_panels.h"
#include "documents/hooks/text_frame_hooks.h"
#include "editor/editorconfig/editor_config.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/text_scan.h"
#include "widgets/dialogs/choice_popup.h"

namespace orvik {

namespace {
const char rs_unreadstaysreadonly[] = "the document was not loaded and stays read-only";
}  // namespace

using Sci = QsciScintillaBase;

namespace {

constexpr char kEditorConfigName[] = ".editorconfig";

// File types whose documents get the breakpoint gutter.
bool CanHaveBreakpoints(uint8_t type) {
    // Decides in HasDebugPlugin whether a document gets a debug plugin at all; a type not listed
    // here never shows the gutter.
    switch (type) {
        case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 13: case 17: case 27: case 28: case 35:
            return true;
        default:
            return false;
    }
}

// The numbers are also the positions in the "Unix,Windows,Mac" popup, and ChangeLineBreakStyle
// takes them as well, so the order must be the same in all three places.
int StyleNumber(TSynLineBreakStyle style) {
    return style == TSynLineBreakStyle::CRLF ? 1 : style == TSynLineBreakStyle::CR ? 2 : 0;
}

// The popup reads double quotes as grouping: items that show quotes are quoted, theirs doubled.
std::string QuoteChoiceItems(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (;;) {
        // Splits at every comma, so an item's own text must not contain one.
        const size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.find('"') != std::string::npos) {
            // The item Edit Project ".editorconfig" becomes "Edit Project "".editorconfig""",
            // quoted as a whole with its inner quotes doubled.
            std::string q = "\"";
            for (char c : item) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            item = q + "\"";
        }
        // The test on start keeps the comma after an empty first item, when out is still empty.
        if (!out.empty() || start > 0) out += ',';
        out += item;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string ProjectFolder() {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    if (!project) return std::string();
    return ExcludeTrailingPathDelimiter(project->GetRootDir());
}

}  // namespace

// ---- editor settings and EditorConfig ----------------------------------------------------------

std::string TfmeChild::EditorConfigPath() {
    // An untitled document is treated as if it lay in the project's root folder under its caption,
    // so the project's EditorConfig sections apply to it before it is saved. Without a project the
    // result is empty, and callers then skip the document's own lookup.
    if (!Untitled()) return GetFileName();
    const std::string folder = ProjectFolder();
    return folder.empty() ? std::string() : folder + "/" + Caption();
}

// Works in layers: the settings file, then the EditorConfig properties over it, then detection
// from the text for what EditorConfig leaves open. The file watcher passes true, so a changed
// ".editorconfig" does not reload the settings file.
void TfmeChild::ApplyEditorSettings(bool skipSettingsFile) {
    TSourceEditor& ed = *FEditor;
    if (!skipSettingsFile) LoadEditorSettings(GetVendorCommonIniFileName(), ed);
    ApplyEditorColors(ed, ed.Highlighter());

    TEditorConfig config;
    // The orvik:: prefix is needed because the member GetFileName hides the free function that
    // takes a path.
    const std::string name = Untitled() ? Caption() : orvik::GetFileName(GetFileName());
    // The application-wide file first, from the defaults; then the document's own, over it.
    config.Parse(GetVendorCommonFolder() + name, true);
    // Stays 0 when the document has no path of its own, so tabs and line breaks are then detected
    // from the text.
    uint16_t flags = 0;
    const std::string own = EditorConfigPath();
    if (!own.empty()) {
        config.Parse(own, false);
        flags = config.Present;
    }
    EditorConfigFlags = flags;
    ed.SetUseTabs(config.UseTabs);
    // Has to follow SetUseTabs, so that what is detected in the text can replace the value just
    // set when the flag is absent.
    if (!(flags & 0x08)) AutoDetectTabsOption(ed);
    // A size of zero or less means none was given, and the editor keeps the one it has.
    if (config.IndentSize > 0) ed.SetIndentSize(config.IndentSize);
    ed.TrimTrailingWhitespace = config.TrimTrailingWhitespace;
    ed.InsertFinalNewline = config.InsertFinalNewline;
    if (flags & 0x02) ChangeLineBreakStyle(StyleNumber(config.LineBreakStyle), false);
    else DetectLineBreakStyle(-1, true);
    ed.Encoding = config.Charset;
    ed.SetMaxLineLength(config.MaxLineLength);
}

// Can be called again, for instance when the document's path changes: the watches held under this
// owner are dropped first, so none is registered twice.
void TfmeChild::WatchEditorConfigFiles() {
    UnmonitorOwner(this);
    auto reapply = [this](const std::string&) {
        // A change can be reported while the frame is closing, when the editor must no longer be
        // touched.
        if (!FDestroying && !FClosed) ApplyEditorSettings(true);
    };
    const std::string common = GetVendorCommonFolder();
    MonitorFile(common + kEditorConfigName, reapply, this, true);
    const std::string own = EditorConfigPath();
    // Without a path there are no further folders to look in, and for a document under the common
    // folder the file there is already watched by the call above.
    if (own.empty() || FileNameStartsWith(common, own)) return;
    std::vector<std::string> files;
    TEditorConfig::FindEditorConfigFiles(own, files);
    for (const std::string& f : files) MonitorFile(f, reapply, this, true);
}

// ---- status bar --------------------------------------------------------------------------------

void TfmeChild::StatusBar1MouseMove(int panel) {
    // Relies on the clickable panels being numbered without a gap from spReadOnly to
    // spEditorConfig.
    if (panel < spReadOnly || panel > spEditorConfig) return;
    FStatusBar->setToolTip(QString::fromUtf8(rs_click_to_change));
}

void TfmeChild::StatusBar1MouseDown(int panel, Qt::MouseButton button, const QPoint& globalPos) {
    if (button != Qt::LeftButton) return;
    switch (panel) {
        case spReadOnly:
            ToggleFileReadOnly();
            break;
        case spInsertMode:
            FEditor->setOverwriteMode(!FEditor->overwriteMode());
            UpdateStatusBar();
            break;
        case spEncoding:
            if (IMainForm* form = MainForm()) form->ExecuteEncodingCommand();
            break;
        case spLineBreaks: {
            const int current = StyleNumber(FEditor->GetLineBreakStyle());
            const int choice = ShowChoicePopup("Unix,Windows,Mac", current, globalPos.x(), globalPos.y());
            // A negative result means that nothing was chosen, and the line breaks stay as they
            // are.
            if (choice >= 0) ChangeLineBreakStyle(choice, true);
            break;
        }
        case spEditorConfig: {
            const int choice = ShowChoicePopup(QuoteChoiceItems(EditorConfigMenuText()), -1, globalPos.x(), globalPos.y());
            if (choice >= 0) EditorConfigMenuChoice(choice);
            break;
        }
        default:
            break;
    }
}

// Changes the mode of the file on disk first and the editor's state only once that has worked, so
// the two agree. Refused while debugging, with unsaved changes, or when there is no file yet;
// false means nothing was changed.
bool TfmeChild::ToggleFileReadOnly() {
    // The hook may be unset, which counts as not debugging.
    const bool debugging = TextFrameHooks().IsDebugging && TextFrameHooks().IsDebugging();
    if (debugging || GetModified() || Untitled()) return false;
    // A document whose file could not be read stays read-only (and the file's mode untouched).
    if (FLoadFailed) {
        ShowErrorBox("Cannot read file \"" + GetFileName() + "\": " + rs_unreadstaysreadonly);
        return false;
    }
    const std::string name = GetFileName();
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return false;
    // Read-only: every write bit off; writable: the owner's on.
    const mode_t mode = (st.st_mode & 0222) ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | S_IWUSR);
    // st_mode also carries the file type, which the mask removes before the call.
    if (::chmod(name.c_str(), mode & 07777) != 0) return false;
    SetReadOnly((mode & 0222) == 0);
    return true;
}

// ---- the EditorConfig menu ---------------------------------------------------------------------

std::string TfmeChild::ProjectEditorConfigName() {
    const std::string folder = ProjectFolder();
    return folder.empty() ? std::string() : folder + "/" + kEditorConfigName;
}

// Builds the items in the order EditorConfigMenuChoice expects. Separators count as positions too:
// 0 is All Options, 2 the application file, 3 the project file and 5 the indent style. Adding or
// moving an item means changing the cases there.
std::string TfmeChild::EditorConfigMenuText() {
    TEditorConfig config;
    const std::string name = Untitled() ? Caption() : orvik::GetFileName(GetFileName());
    config.Parse(GetVendorCommonFolder() + name, true);
    const std::string own = EditorConfigPath();
    if (!own.empty()) config.Parse(own, false);
    const std::string project = ProjectEditorConfigName();
    std::string text = "All Options,-,Edit Application \".editorconfig\",";
    // The wording follows the same existence check that later decides whether the file must be
    // created.
    text += !project.empty() && CheckFileExists(project) ? "Edit" : "Create";
    text += " Project \".editorconfig\"";
    // The same fallback as in AdjustIndentStyle, so the menu shows the size the command will use,
    // for example "(space 4)".
    const int size = config.IndentSize > 0 ? config.IndentSize : FEditor->GetIndentSize();
    text += ",-,Adjust Indent Style (" + std::string(config.UseTabs ? "tab" : "space") + " " + std::to_string(size) + ")";
    return text;
}

void TfmeChild::EditorConfigMenuChoice(int index) {
    IMainForm* form = MainForm();
    switch (index) {
        case 0:
            if (form) form->ShowOptionsPage("Editor");
            break;
        case 2:
            if (form) {
                IPtr<ICustomChildForm> doc;
                form->OpenDocument(GetVendorCommonFolder() + kEditorConfigName, true, doc, false);
            }
            break;
        case 3: {
            // Without a project there is no folder to put the file in.
            const std::string project = ProjectEditorConfigName();
            if (project.empty()) break;
            if (!CheckFileExists(project)) {
                const std::string common = GetVendorCommonFolder() + kEditorConfigName;
                // A new project file starts as a copy of the application-wide one. If there is
                // none it gets just "root = true", which ends the EditorConfig lookup in parent
                // folders.
                if (CheckFileExists(common)) CopyFileWithFlags(common, project, 0);
                else SaveTextFile(project, "root = true\n");
            }
            // Checked again because the copy or save may have failed, and then there is nothing to
            // open.
            if (form && CheckFileExists(project)) {
                IPtr<ICustomChildForm> doc;
                form->OpenDocument(project, true, doc, false);
            }
            break;
        }
        case 5:
            AdjustIndentStyle();
            break;
        default:
            break;
    }
}

// Brings the existing text in line with the EditorConfig indent style. The properties are parsed
// afresh, so edits made to the files since the last apply count.
void TfmeChild::AdjustIndentStyle() {
    TEditorConfig config;
    const std::string name = Untitled() ? Caption() : orvik::GetFileName(GetFileName());
    config.Parse(GetVendorCommonFolder() + name, true);
    const std::string own = EditorConfigPath();
    if (!own.empty()) config.Parse(own, false);
    TSourceEditor& ed = *FEditor;
    const int size = config.IndentSize > 0 ? config.IndentSize : ed.GetIndentSize();
    IMainForm* form = MainForm();
    // The beautifier, when enabled, does the whole job, so the plain conversion below is skipped.
    if (form && form->IsBeautifierEnabled()) {
        ed.SetUseTabs(config.UseTabs);
        ed.SetIndentSize(size);
        form->BeautifyDocument(this, config.UseTabs, size);
        return;
    }
    const std::string text = ed.GetText();
    const std::string converted = config.UseTabs ? SpacesToTabs(text, size) : TabsToSpaces(text, size);
    ed.SetUseTabs(config.UseTabs);
    ed.SetIndentSize(size);
    // Text that already has the right indentation is not replaced, so the document is not changed
    // for nothing.
    if (converted != text) ReplaceAllEditorText(ed, converted, true);
}

// ---- breakpoint gutter -------------------------------------------------------------------------

bool TfmeChild::HasDebugPlugin() {
    // The plugin is made on the first call for a suitable file type and then kept; the type is not
    // checked again after that.
    if (!FDebugPlugin && CanHaveBreakpoints(GetFileType()))
        FDebugPlugin = std::make_unique<TDebugSupportPlugin>(*FEditor, GetFileName());
    return FDebugPlugin != nullptr;
}

void TfmeChild::LoadBreakpointGutterSettings() {
    // Does not create the plugin: until HasDebugPlugin has made one there are no marks to refresh.
    if (FDebugPlugin) FDebugPlugin->RefreshBreakpointMarks();
}

// ---- help and commands -------------------------------------------------------------------------

bool TfmeChild::IsKeywordAtCaret() {
    TLangsItemInfo* info = GetSharedItemInfo(0);
    if (!info) return false;
    // The item info is a shared object, so it has to be filled for this frame before the language
    // is asked about the caret.
    PrepareItemInfo(*info, true);
    return HasHelpAtCaretOfLanguage(*info);
}

void TfmeChild::ShowContextHelp() {
    TLangsItemInfo* info = GetSharedItemInfo(0);
    if (!info) return;
    PrepareItemInfo(*info, true);
    std::string helpFile, topic;
    GetHelpTopicOfLanguage(*info, helpFile, topic);
    // The hook is optional; without one the topic is looked up but nothing is shown.
    if (auto& show = HelpHooks().ShowHelpTopic) show(helpFile, topic);
}

void TfmeChild::GotoCharOffset(long offset) {
    TSourceEditor& ed = *FEditor;
    // Must be read before the move, while CaretLine still gives the old line. The view is centred
    // only if that line was out of view.
    const bool wasInView = IsLineVisible(ed, ed.CaretLine() + 1);
    // Offsets outside the document go to its start or end.
    ed.Sci(Sci::SCI_GOTOPOS, (unsigned long)std::clamp(offset, 0L, ed.Sci(Sci::SCI_GETLENGTH)));
    if (ed.isVisible()) ed.setFocus();
    if (!wasInView) CenterCaretLine(ed);
}

void TfmeChild::GotoLineNumber(int line) {
    TSourceEditor& ed = *FEditor;
    // Lines count from 1 here and from 0 in Scintilla. In a document of 50 lines, 0 becomes 1 and
    // 80 becomes 50; the inner max keeps the upper bound from falling below the lower one, which
    // std::clamp does not allow.
    const int l = std::clamp(line, 1, std::max(ed.LineCount(), 1));
    ed.Sci(Sci::SCI_GOTOPOS, (unsigned long)ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(l - 1)));
    if (ed.isVisible()) ed.setFocus();
    CenterCaretLine(ed);
}

// Lets other parts drive the frame by command number. The meaning of param depends on the command:
// a character offset, a line counted from 1, or unused. Returns 1 for a known command and 0
// otherwise, even if the position had to be clamped.
intptr_t TfmeChild::FrameMessage(int command, intptr_t param) {
    switch (command) {
        case FrameCmdCaretToOffset: GotoCharOffset(long(param)); return 1;
        case FrameCmdCaretToLine: GotoLineNumber(int(param)); return 1;
        case FrameCmdUpdateRunFlags: UpdateRunFlags(); return 1;
        default: return 0;
    }
}

}  // namespace orvik

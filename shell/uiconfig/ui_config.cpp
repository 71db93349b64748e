// Start-up registration and save handlers of the user-interface configuration files.
#include "shell/uiconfig/ui_config.h"

#include "codemodel/filetypes/file_types.h"
#include "codemodel/filetypes/run_commands.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "documents/frames/child_frame.h"
#include "documents/frames/main_form_messages.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/config_files.h"
#include "parsers/markup/xml_scanner.h"
#include "shell/uiconfig/config_libs.h"
#include "shell/uiconfig/debug_config.h"

namespace orvik {

namespace {

// Only the address matters: it marks the event handlers registered here, so DoneUICfg can remove
// them together.
const char kUICfgOwner = 0;
bool gInitialized = false;

// The cast is unchecked, so use it only for events whose data is a frame.
TCustomChildFrame* FrameOf(void* data) { return static_cast<TCustomChildFrame*>(data); }

// The registry record of the frame's file serves it with LibClass.
bool ServedBy(TCustomChildFrame* frame, TConfigLibClass libClass) {
    // A null frame or a file without a registry record is not served.
    TConfigFileInfo* info = nullptr;
    return frame && ConfigManager().FindInfo(frame->GetFileName(), info) && info->LibClass == libClass;
}

// Event 23 of a definition file: the frame's text goes to the file at once, the file is read
// again (errors shown), and when the reader rewrote it the editor gets the rewritten text, so the
// save that follows writes that.
void ReloadBeforeSave(TCustomChildFrame* frame, const std::function<void(bool& changed)>& reload) {
    const std::string fileName = frame->GetFileName();
    // When the write fails, the reload is skipped, since it would read the old text from disk.
    if (!frame->WriteToFile(fileName)) return;
    bool changed = false;
    reload(changed);
    if (!changed) return;
    std::string text;
    if (ReadFileBytes(fileName, text) && UICfgHooks().ReplaceEditorText) UICfgHooks().ReplaceEditorText(frame, text);
}

// If the event comes again, the menu hooks run again while LoadDebugConfig returns at once.
void DesktopLoaded(void*, bool&, int&) {
    if (UICfgHooks().AddCustomizeMenuItem) UICfgHooks().AddCustomizeMenuItem();
    if (UICfgHooks().ApplyMenuConfig) UICfgHooks().ApplyMenuConfig();
    LoadDebugConfig();
}

}  // namespace

std::unique_ptr<TCustomLangLibData> TFileTypesLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TFileTypesLibData>(items);
}

// The hooks may be unset, so callers test each one before calling it.
TUICfgHooks& UICfgHooks() {
    static TUICfgHooks hooks;
    return hooks;
}

// Goes by the full path, because "debug.xml" is registered without a library class; a file of that
// name in another folder is ignored.
void DebugCfgSaveHandler(void* data, bool&, int&, int id) {
    TCustomChildFrame* frame = FrameOf(data);
    if (!frame || !IsSameFileName(frame->GetFileName(), DebugCfgFileName())) return;
    if (id == AppEventBeforeSave)
        ReloadBeforeSave(frame, [](bool& changed) { ReloadDebugConfig(changed, true); });
    else if (id == AppEventAfterSave)
        PostMainFormMessage(WM_USER, MainCmdRunCommandsChanged);
}

// Goes by the library class of the registry record, not by the path. The reload runs before the
// save, so the commands were already read again when the main window is told of the change.
void FileTypesSaveHandler(void* data, bool&, int&, int id) {
    TCustomChildFrame* frame = FrameOf(data);
    if (!ServedBy(frame, LibClassOf<TFileTypesLib>())) return;
    if (id == AppEventBeforeSave)
        ReloadBeforeSave(frame, [](bool& changed) { ReloadFileTypes(changed, true); });
    else if (id == AppEventAfterSave)
        PostMainFormMessage(WM_USER, MainCmdRunCommandsChanged);
}

// Needs no step before the save, because nothing here rewrites the text of "ui.xml".
void MenuCfgSaveHandler(void* data, bool&, int&, int id) {
    TCustomChildFrame* frame = FrameOf(data);
    if (id != AppEventAfterSave || !ServedBy(frame, LibClassOf<TMenuCfgLib>())) return;
    if (UICfgHooks().ApplyMenuConfig) UICfgHooks().ApplyMenuConfig();
}

void InitUICfg() {
    if (gInitialized) return;
    gInitialized = true;
    // Allocated once and kept by DoneUICfg, so a later InitUICfg uses the same number.
    if (DebugConfigLoadedEventId == 0) DebugConfigLoadedEventId = AllocAppEventIds(1);
    DebuggerManager().InstallHandlers();
    DebugHooks().OpenDebugEngineConfig = [](const std::string& engineName, TCommandInfo& cmd) {
        OpenDebugEngineConfig(engineName, static_cast<const TCommandInfo&>(cmd));
    };
    GetLangsLibList()->RegisterLibClass(LibClassOf<TFileTypesLib>());
    GetLangsLibList()->RegisterLibClass(LibClassOf<TMenuCfgLib>());
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kUICfgOwner, "DesktopLoaded", DesktopLoaded), false);

    TConfigManager& cm = ConfigManager();
    auto handler = [](const char* tag, void (*fn)(void*, bool&, int&, int)) {
        return AppEventIdProc(&kUICfgOwner, tag, fn);
    };
    TConfigFileInfo* info = cm.Register("FileTypes.xml", "FtCfg", 67, LibClassOf<TFileTypesLib>());
    info->Handler = handler("FtCfg", FileTypesSaveHandler);
    // Both events are needed: the reader may rewrite the file before the save, and the main window
    // is told after it.
    AddConfigFileEvents(info, {AppEventBeforeSave, AppEventAfterSave});
    info = cm.Register("ui.xml", "UICfg", 67, LibClassOf<TMenuCfgLib>());
    info->Handler = handler("UICfg", MenuCfgSaveHandler);
    AddConfigFileEvents(info, {AppEventAfterSave});
    info = cm.Register("debug.xml", "debug", 67);
    info->Handler = handler("debug", DebugCfgSaveHandler);
    AddConfigFileEvents(info, {AppEventBeforeSave, AppEventAfterSave});
    cm.Register(".editorconfig", "", 18);
    cm.Register(".flowconfig", "", 18);
}

void DoneUICfg() {
    UnregisterAppEventObject(&kUICfgOwner);
    DebuggerManager().RemoveHandlers();
    DebugHooks().OpenDebugEngineConfig = nullptr;
    gInitialized = false;
}

// An existing file is left alone whatever it holds. The new one has the "Config" root that
// ReadDebugConfig requires.
bool EnsureUICfgFile(const std::string& fileName) {
    if (CheckFileExists(fileName)) return true;
    const bool menu = IsSameFileName(fileName, UICfgFileName());
    const std::string text = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n") +
                             (menu ? "\t<MainMenu>\n\t</MainMenu>\n" : "") + "</Config>\n";
    return WriteFileAtomic(fileName, text);
}

int FindDebugEngineLine(const std::string& text, const std::string& engine, int id) {
    const std::string idText = std::to_string(id);
    size_t found = std::string::npos;
    TXmlParser parser;
    parser.SetHandler([&](void*) {
        if (parser.TokenKind != tkTagComplete || parser.TagName != engine) return;
        std::string value;
        parser.GetAttributeValue("id", value);
        // Compared as text, so "01001" doesn't match 1001.
        if (value != idText) return;
        found = parser.TagStart;
        parser.Stop();
    });
    parser.ParseText(text);
    if (found == std::string::npos) return 1;
    int line = 1;
    for (size_t i = 0; i < found && i < text.size(); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

void OpenDebugEngineConfig(const std::string& engineName, const TCommandInfo& cmd) {
    // On the command line neither the message box nor the editor may open.
    if (AppState.load() & asCommandLineMode) return;
    ShowErrorBoxFmt("Change debug engine to \"%s\"", {engineName});
    const std::string fileName = DebugCfgFileName();
    std::string text;
    int line = ReadFileBytes(fileName, text) ? FindDebugEngineLine(text, cmd.DebuggerName, cmd.Id) : 1;
    JumpToFileLineCol(1, line, fileName, true);
}

}  // namespace orvik

// TfrmMain: construction, the create step, closing and destruction, window commands, the hot key
// and application events.
#include "shell/gui/main_window/script_main_window.h"
#include "foundation/core/caught.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QMenu>
#include <QEvent>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <fstream>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/framework/debug_session.h"
#include "debug/framework/debugger.h"
#include "debug/gui/apps/dbg_apps_form.h"
#include "debug/gui/dm_dbg.h"
#include "documents/frames/document_temp_files.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/html/html_actions.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/versions.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "foundation/core/assertions.h"
#include "foundation/threads/waits.h"
#include "foundation/tools/node_tool_client.h"
#include "libmodels/markup/dm_html.h"
#include "foundation/system/urls_and_programs.h"
#include "projects/gui/new_project_dialog.h"
#include "projects/model/custom_project.h"
#include "projects/gui/project_item_actions.h"
#include "projects/gui/react_completion.h"
#include "projects/gui/sdk_path_dialog.h"
#include "projects/model/orvik_project.h"
#include "projects/model/project_services.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/foreground_windows.h"
#include "shell/gui/main_window/instance_link.h"
#include "shell/commands/output_jumps.h"
#include "shell/desktop/samples.h"
#include "shell/gotoany/goto_anything.h"
#include "shell/housekeeping/housekeeping.h"
#include "widgets/core/form_placement.h"
#include "shell/gui/gotoany/menu_entries.h"
#include "shell/gui/keys/window_keys.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/tidy_menu.h"
#include "shell/gui/main_window/window_guard.h"
#include "shell/help/help_system.h"
#include "projects/files/project_files.h"
#include "ui/gui/gotoany/goto_any_form.h"
#include "shell/layouts/layout_manager.h"
#include "ui/gui/keymaps/key_map_lists.h"
#include "ui/gui/tool_windows/about_box.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "ui/gui/tool_windows/messages_window.h"
#include "ui/gui/tool_windows/search_results.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "projects/gui/orvik_project_hooks.h"
#include "projects/gui/project_window.h"
#include "debug/gui/watches/locals_form.h"
#include "debug/gui/watches/watch_form.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/actions/action_list.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

std::atomic<bool> MainFormClosing{false};
bool SelfTestMode = false;
std::function<void()> ReloadDebugConfigHook;

// A function-local static is built at the first call, so the hooks can be set early in the start
// whatever the order of static objects. The callers here test a hook before they call it, so an
// unset one does nothing.
TRunTargetHooks& RunTargetHooks() {
    static TRunTargetHooks hooks;
    return hooks;
}

TSelfTestHooks& SelfTestHooks() {
    static TSelfTestHooks hooks;
    return hooks;
}

namespace {

// How long the closing window waits for the definitions checker.
constexpr uint32_t CheckerIdleWaitMs = 30000;
constexpr size_t StatusTextLimit = 500;

// Cuts UTF-8 text after count code points without splitting one: bytes of the form 10xxxxxx
// continue a character and are not counted, and the cut falls on the first lead byte past the
// limit. With count 2, the bytes 61 C3 A9 62 count at 61 and C3, pass over A9 and stop at 62,
// which leaves three bytes. Shorter text comes back whole.
std::string FirstCodePoints(const std::string& text, size_t count) {
    size_t i = 0, n = 0;
    while (i < text.size()) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (n == count) break;
            ++n;
        }
        ++i;
    }
    return text.substr(0, i);
}

}  // namespace

// ---- patched version -----------------------------------------------------------------------------

bool UpdatePatchedVersion() {
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    std::string stored = ini ? ini->ReadString("Common", "PatchedVer", "") : std::string();
    // An empty stored version, which is also what a missing ini file gives, lets the update run.
    // An equal or newer one ends it here: with 2.1 stored, a program of version 2.0 or 2.1 changes
    // nothing.
    if (!stored.empty() && CompareVersions(AppVersionText, stored) <= 0) return false;
    IJsonObject& session = SessionSettings();
    // The session flag stands only while the file types and the debug configuration are reloaded,
    // so code that runs during the reload can see it. A standard exception from the save or the
    // reload is logged and goes no further, so control still reaches the Delete below.
    session.SetBoolean("PatchedVer", true);
    if (ini) {
        ini->WriteString("Common", "PatchedVer", AppVersionText);
        try {
            ini->UpdateFile();
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }
    try {
        bool modified = false;
        ReloadFileTypes(modified, false);
        if (ReloadDebugConfigHook) ReloadDebugConfigHook();
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    session.Delete("PatchedVer");
    return true;
}

// The window as a Go to Anything provider.
class TWindowGotoAnyProvider : public IGotoAnyProvider {
public:
    // Keeps a reference, so the provider must leave the Go to Anything list before the window
    // goes; the window's destructor takes it out.
    explicit TWindowGotoAnyProvider(TfrmMain& window) : FWindow(window) {}
    void FillGotoAnyItems(TGotoAnyItemArray& items, std::vector<std::string>& kinds) override {
        FWindow.FillGotoAnyItems(items, kinds);
    }

private:
    TfrmMain& FWindow;
};

// ---- construction ----------------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* parent) : TCustomMainForm(parent) {
    resize(758, 514);
}

TfrmMain* CreateScriptMainWindow() {
    return static_cast<TfrmMain*>(CreateMainWindow([] { return new TfrmMain(); }));
}

bool TfrmMain::Started() const { return (AppState.load() & asStarted) != 0; }

// Builds the window in an order that later steps lean on: the debugger module and the run target
// before the base class's creation, the dock panels before the tool windows that dock into them,
// and the event registration after the first pass over the file types. The text provider and the
// navigation site set here capture the window, so the destructor resets both.
void TfrmMain::FormCreate() {
    UpdatePatchedVersion();
    SelfTestMode = HasCmdLineSwitch("-testAll");
    if (SelfTestMode && SelfTestHooks().Prepare) SelfTestHooks().Prepare();
    dmHtml();
    setWindowTitle(ToQString(AppTitle));
    FdmDbg = new TdmDbg(this);
    CreateRunTarget();

    TCustomMainForm::FormCreate();

    // Secondary shortcuts of the editing actions.
    auto addShortcut = [this](const char* action, const char* keys) {
        if (TAction* a = Action(action)) {
            // The new keys go behind the shortcuts the action already has, so its main shortcut
            // stays first. An action that is not found is passed over.
            QList<QKeySequence> list = a->shortcuts();
            list << QKeySequence(QString::fromLatin1(keys));
            a->setShortcuts(list);
        }
    };
    addShortcut("actEditCut", "Shift+Del");
    addShortcut("actEditCopy", "Ctrl+Ins");
    addShortcut("actEditPaste", "Shift+Ins");
    addShortcut("actEditUndo", "Alt+Backspace");
    addShortcut("actEditRedo", "Shift+Alt+Backspace");
    // F1 plus 3 is F4, so the shortcut is Ctrl+Shift+F4.
    if (TAction* a = Action("actFileCloseAll")) a->SetShortCutNumber(ShortCut(vkF1 + 3, scCtrl | scShift));

    AddKeyMapActionList(FdmDbg->ActionList(), &FActionLists);
    SetOrvikProjectClass();
    RegisterProjectItemCommands();
    InstallProjectItemImages();
    InstallSdkPathDialog();
    InstallReactCompletion();
    InstallOrvikProjectHooks();
    OpenInExplorerHook() = [](const std::string& path) { ShowInExplorer(path); };
    if (TLangsFilesList* cache = GetLangsFilesList())
        cache->SetTextProvider([this](const IPtr<ILangsFile>& file, TThread* thread, std::string& text) {
            return GetCodeModelText(file, thread, text);
        });
    // Stays hidden; the window uses it for its check timer, which HandleFirstIdle starts.
    FCommonChild = new TfrmCommonChild(this);
    FCommonChild->hide();
    FAboutFormClass = [](QWidget* parent) -> QDialog* { return new TfrmAbout(parent); };

    FDockMaster = new TDockMaster(*this);
    SetDockMaster(FDockMaster);
    FDockMaster->GetDockWindowByName = [this](const std::string& name) { return GetDockWindowByName(name); };
    FDockMaster->GetDockWindowName = [this](QWidget* form, std::string& name) {
        return GetDockWindowName(form, name);
    };
    FDockMaster->CreateDockPanels();
    FBottomPanel = FDockMaster->Panel(TPanelAlign::Bottom);
    FLeftPanel = FDockMaster->Panel(TPanelAlign::Left);
    FRightPanel = FDockMaster->Panel(TPanelAlign::Right);
    // The status bar stays below the bottom dock area in a QMainWindow: nothing to place.
    FBottomPanel->OnStateChanged = nullptr;
    CreateToolWindows();

    bool stop = false;
    int result = 0;
    // The first pass is a direct call, with stop and result as throwaway arguments; the
    // registration below brings in the later loads.
    FileTypesChanged(nullptr, stop, result);

    RegisterAppEvents(AppEventIdMethod<TCustomMainForm>(this, &TCustomMainForm::HandleAppEvent),
                      {DebuggerStateEvent(), LangsFileStateEvent()}, false);
    RegisterAppEvent(FileTypesLoadedEvent(), AppEventMethod(this, &TfrmMain::FileTypesChanged), false);
    FEventsRegistered = true;

    // The window's shortcuts before the editors', and Shift+Shift for Go to Anything.
    FKeys = new TMainWindowKeys(*this, menuBar(),
                                [this] {
                                    // The lists are walked anew at each call, so actions added
                                    // after this point are found too.
                                    std::vector<QAction*> all;
                                    for (TActionList* list : FActionLists)
                                        for (TAction* a : list->Actions()) all.push_back(a);
                                    return all;
                                },
                                [this] { ShowGotoAnything(); });
    FKeys->InstallEditorHook();
    InstallHelpAndHints();

    // Where navigation jumps go: the open text frames.
    TNavigationSite& site = NavigationSite();
    // The callbacks that look for a text frame answer false, 0 or nothing when there is none; only
    // OpenFile opens a file.
    site.ActiveLocation = [this](std::string& fileName, int32_t& caret) {
        auto* f = dynamic_cast<TfmeChild*>(ActiveChild());
        if (!f) return false;
        fileName = f->GetFileName();
        caret = f->Editor()->CaretPos();
        return true;
    };
    site.FrameCaret = [this](const std::string& fileName, int32_t& caret) {
        auto* f = dynamic_cast<TfmeChild*>(FindChildByFileName(fileName));
        if (!f) return false;
        caret = f->Editor()->CaretPos();
        return true;
    };
    site.OpenFile = [this](const std::string& fileName) {
        return OpenFile(fileName, true, false, true, "", true, true) != nullptr;
    };
    site.ColumnLineToOffset = [this](const std::string& fileName, int32_t column, int32_t line) -> int32_t {
        auto* f = dynamic_cast<TfmeChild*>(FindChildByFileName(fileName));
        if (!f) return 0;
        long start = f->Editor()->Sci(2167 /* SCI_POSITIONFROMLINE */, line > 0 ? line - 1 : 0);
        return int32_t(start < 0 ? 0 : start) + (column > 0 ? column - 1 : 0);
    };
    site.GotoOffset = [this](const std::string& fileName, int32_t offset, bool focus) {
        auto* f = dynamic_cast<TfmeChild*>(FindChildByFileName(fileName));
        if (!f) return;
        SetActiveChild(f);
        f->Editor()->SetCaretPos(offset);
        if (focus) f->Editor()->setFocus();
    };
    site.SameFile = [](const std::string& a, const std::string& b) { return IsSameFileName(a, b); };
}

void TfrmMain::CreateToolWindows() {
    // In their order.
    // Go to Anything is a window of its own, not docked.
    FGotoAny = new TfrmGotoAny(this);
    FLocals = new TfrmLocals(this);
    DockManager().MakeDockableAt(FLocals, TPanelAlign::Bottom);
    FWatch = new TfrmWatch(this);
    DockManager().MakeDockableAt(FWatch, TPanelAlign::Bottom);
    FOutput = CreateOutputWindow();
    DockManager().MakeDockableAt(FOutput, TPanelAlign::Bottom);
    FMessages = new TfrmMessages(this);
    DockManager().MakeDockableAt(FMessages, TPanelAlign::Bottom);
    if (auto* messages = dynamic_cast<TfrmMessages*>(FMessages)) {
        // The window lists its commands and groups under View's "Messages".
        TqxMenuItem* item = nullptr;
        // Looks through the View menu for the item tied to actMessagesGroup. Without such an item,
        // or without a View menu, item stays null and is passed on as null; if two matched, the
        // later one would win.
        if (TqxMenuItem* view = MenuItem("mnuView"))
            for (QAction* a : view->SubMenu()->actions())
                if (auto* i = qobject_cast<TqxMenuItem*>(a); i && i->Action() == Action("actMessagesGroup")) item = i;
        messages->SetMessagesMenu(item, actl1);
    }
    FProjects = new TfrmProjects(this);
    DockManager().MakeDockableAt(FProjects, TPanelAlign::Left);
    FCodeExplorer = new TfrmCodeExplore(this);
    DockManager().MakeDockableAt(FCodeExplorer, TPanelAlign::Left);
    FObjInsp = new TfrmObjInsp(this);
    DockManager().MakeDockableAt(FObjInsp, TPanelAlign::Right);
    // Shown until an arrangement says otherwise; the debugger's panes only while debugging.
    for (QWidget* w : std::initializer_list<QWidget*>{FOutput, FMessages, FProjects, FCodeExplorer, FObjInsp})
        DockManager().ShowDockable(w, true, false);
    // Puts the messages in front where several bottom panes share one tab group. This follows the
    // loop above, since showing a pane may change which tab is on top.
    if (QDockWidget* d = FDockMaster->DockOf(FMessages)) d->raise();
    // The debugger's View items mark the windows made here.
    FdmDbg->frmLocals = FLocals;
    FdmDbg->frmWatch = FWatch;
    RegisterControlBarLayout(ControlBar1);
    RegisterDockPanelLayout(FLeftPanel);
    RegisterDockPanelLayout(FRightPanel);
    RegisterDockPanelLayout(FBottomPanel);
    RegisterDockSiteLayout(FDockMaster);
}

// The names here and in GetDockWindowName must stay the same pairs: an arrangement gets a window's
// name from the one and finds the window again through the other. An unknown name gives null.
QWidget* TfrmMain::GetDockWindowByName(const std::string& name) {
    if (name == "Watch") return FWatch;
    if (name == "Locals") return FLocals;
    if (name == "Output") return FOutput;
    if (name == "CodeExp") return FCodeExplorer;
    if (name == "ObjInsp") return FObjInsp;
    if (name == "Projects") return FProjects;
    if (name == "Messages") return FMessages;
    // Made on first use, also when an arrangement names it.
    if (name == "frmSearchResults") return GetSearchResultsForm(true);
    if (name == "DbgApps") {
        // The new form is not assigned here. The line below reads frmDbgApps, so making the form
        // has to set that variable itself.
        if (!frmDbgApps) DockManager().MakeDockableAt(new TfrmDbgApps(this), TPanelAlign::Bottom);
        return frmDbgApps;
    }
    return nullptr;
}

bool TfrmMain::GetDockWindowName(QWidget* form, std::string& name) {
    name.clear();
    const std::pair<QWidget*, const char*> names[] = {{FWatch, "Watch"},       {FLocals, "Locals"},
                                                      {FOutput, "Output"},     {FCodeExplorer, "CodeExp"},
                                                      {FObjInsp, "ObjInsp"},   {FProjects, "Projects"},
                                                      {FMessages, "Messages"}};
    // The form is tested as well as compared, because a window not made yet is a null pointer, and
    // a null form would otherwise match it and take its name.
    for (const auto& n : names)
        if (form && form == n.first) name = n.second;
    if (form && form == SearchResultsForm) name = "frmSearchResults";
    if (form && form == frmDbgApps) name = "DbgApps";
    // A docked window without a name: the file keeps the arrangement it was loaded with.
    if (name.empty()) FLayoutUnknown = true;
    return !name.empty();
}

void TfrmMain::AfterCreate() {
    TCustomMainForm::AfterCreate();
    StartHousekeeping();
    // The test keeps a second call from registering a second provider. The list gets a bare
    // pointer, and the window stays the owner.
    if (!FGotoAnyProvider) {
        FGotoAnyProvider = std::make_unique<TWindowGotoAnyProvider>(*this);
        GetGotoAny().AddProvider(FGotoAnyProvider.get());
    }
}

// Gathers the recent files, the projects, the active project's files and the main menu, then lets
// the free function of the same name turn them into items. An item can be run long after this
// method has returned, so its handler holds copied or shared data and reaches the window through a
// guard.
void TfrmMain::FillGotoAnyItems(TGotoAnyItemArray& items, std::vector<std::string>& kinds) {
    TGotoAnySources sources;
    sources.RecentFiles = FRecent.Files;
    if (auto project = GetActiveProject()) sources.ActiveProjectFolder = project->GetRootDir();
    FindProjectFiles(sources.ProjectFiles);
    sources.DefaultProjectFile = GetProjectClass().GetDefaultProjectFileName();
    if (!sources.ActiveProjectFolder.empty()) {
        // The list the timer keeps; walked now only before its first build.
        TProjectFiles* list = ProjectFiles();
        if (list && list->Active() && !list->Dirty()) {
            // Dir and Name are joined as they are, so Dir has to end with its own delimiter.
            for (const TProjectFileEntry& e : list->GetFileEntries()) sources.ActiveProjectFileList.push_back(e.Dir + e.Name);
        } else {
            sources.ActiveProjectFileList = TProjectFiles::GetFiles();
        }
    }
    TGotoAnyMenuNode menu = MenuTreeOf(
        menuBar(), [](QAction* a) { auto* t = qobject_cast<TAction*>(a); return t && t->IsGroup; },
        [](QAction* a) {
            if (auto* t = qobject_cast<TAction*>(a)) t->Update();
        });
    // The tree is a local of this call, so the pointer is good only until the fill returns. The
    // run handler therefore captures the hooks and the actions, not the sources.
    sources.MainMenu = &menu;
    TGotoAnyOpenHooks hooks;
    TWindowGuard<TfrmMain> self(this);
    hooks.OpenFile = [self](const std::string& fileName, bool addToRecent, bool deferred, bool activate,
                            bool noProjectQuestion) {
        // Get gives null once the window is gone, and the item then opens nothing.
        if (TfrmMain* window = self.Get())
            window->OpenFile(fileName, addToRecent, deferred, activate, "", noProjectQuestion);
    };
    hooks.ProjectFileExt = ProjectFileExtension();
    // The run handler keeps the fill's commands (an item's Data is its index there).
    auto actions = std::make_shared<TGotoAnyActions>();
    // The qualifier is needed: inside this method the bare name would find the member instead of
    // the free function.
    orvik::FillGotoAnyItems(sources, items, kinds, *actions,
                            [hooks, actions](TGotoAnyItem& item) { GotoAnyItemRun(item, hooks, *actions); });
}

void TfrmMain::ShowGotoAnything() {
    if (!FGotoAny) return;
    GetGotoAny().Fill(FGotoAny);
}

void TfrmMain::ShowKeywordHelp(const std::string& keyword) { ShowKeywordTopic(keyword); }

void TfrmMain::ShowErrorCodeHelp(int code) { ShowHelpForErrorCode(code); }

// The work is split around the base class's loading. A standard exception in the first part is
// caught there, so the base class still loads. The result of the unpacking is carried over in a
// local, which stays empty if the unpacking throws, and is added to the recent projects
// afterwards.
void TfrmMain::LoadDesktop(IFPIniFileUTF8* ini) {
    std::string samples;
    try {
        // In a self-test run the test project is written into the ini before the base class gets
        // it, so that is the active project it can find there. A test project that does not exist
        // on disk leaves the entry alone.
        if (SelfTestMode && SelfTestHooks().TestProject.size() && CheckFileExists(SelfTestHooks().TestProject))
            ini->WriteString("Common", "ActiveProject", SelfTestHooks().TestProject);
        if (FHtmlActions) FHtmlActions->HtmlSymbolIdx = ini->ReadInteger("Common", "HtmlSymbolIdx", -1);
        if (FGotoAny) LoadFormPlacement(ini, FGotoAny);
        // The version read here is the one SaveDesktop writes; it is empty when no desktop was
        // saved before.
        samples = UnpackSamples(ini->ReadString("Common", "ver", ""), AppVersionText, GetSamplesArchiveName(),
                                GetDefaultProjectsFolder());
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
    TCustomMainForm::LoadDesktop(ini);
    GetLayoutManager().SetLayout("");
    try {
        AddSampleProjects(samples, ProjectFileExtension(), FRecent.Projects);
        MigrateProjectFolders(*ini, FRecent.Projects, GetProjectClass().GetDefaultProjectFileName(),
                              [](const std::string& dir) { GetProjectClass().AddProjectsDir(dir); });
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TfrmMain::SaveDesktop(IFPIniFileUTF8* ini) {
    // A self-test run leaves the user's saved desktop as it was, and so does a save that comes
    // while FClosingAll is set.
    if (SelfTestMode || FClosingAll) return;
    ini->WriteString("Common", "ver", AppVersionText);
    // LoadDesktop uses -1 as its default too, so a missing FHtmlActions and a missing entry come
    // to the same value.
    ini->WriteInteger("Common", "HtmlSymbolIdx", FHtmlActions ? FHtmlActions->HtmlSymbolIdx : -1);
    if (FGotoAny) SaveFormPlacement(ini, FGotoAny);
    TCustomMainForm::SaveDesktop(ini);
}

void TfrmMain::RefreshActiveView() {
    TCustomMainForm::RefreshActiveView();
    // The HTML styles box follows the page's block format.
    if (FHtmlActions) FHtmlActions->SyncStylesBox();
}

bool TfrmMain::OutputLineJump(const std::string& line) {
    TOutputJump jump;
    if (!ParseOutputJumpLine(line, jump)) return false;
    if (JumpToFileLineCol(jump.Column, jump.Line, jump.FileName, true)) return true;
    // Without a document to jump from, the file opens at the place.
    auto* f = dynamic_cast<TfmeChild*>(OpenFile(jump.FileName, true, false, true, "", true, true));
    if (!f) return false;
    long start = f->Editor()->Sci(2167 /* SCI_POSITIONFROMLINE */, jump.Line > 0 ? jump.Line - 1 : 0);
    // Line and column count from 1, as in the navigation site: column 7 of a line that starts at
    // offset 100 puts the caret at 106.
    f->Editor()->SetCaretPos(int(start) + (jump.Column > 0 ? jump.Column - 1 : 0));
    return true;
}

bool TfrmMain::GetFolderProjectFile(const std::string& folder, std::string& fileName) {
    fileName.clear();
    // Qualified because the bare name would find this method, which would then call itself without
    // end.
    return orvik::GetFolderProjectFile(folder, fileName);
}

bool TfrmMain::CreateNewProject(const std::string& typeName, bool inNewWindow, const std::string& fileName) {
    (void)typeName;  // the type is chosen in the dialog
    std::string name = fileName, text, workingDir;
    if (!NewProjectDialog(name, text, workingDir)) return false;
    // The project file is made first, and a failure there stops the expression before a second
    // window is started.
    if (inNewWindow) return CreateProjectFileByClass(name, text, false) && StartNewWindow({name, "-newProject"});
    return CreateProjectFileByClass(name, text, true);
}

int TfrmMain::ExecuteDialog(const TFormClass& formClass) {
    int result = TCustomMainForm::ExecuteDialog(formClass);
    // The active text is parsed again whatever the dialog returned, since a setting changed there
    // may bear on the parse.
    if (auto* f = dynamic_cast<TfmeChild*>(ActiveChild())) f->RequestParse();
    return result;
}

int TfrmMain::ExecuteOptionsDialogAt(const std::string& pageName) {
    int result = TCustomMainForm::ExecuteOptionsDialogAt(pageName);
    if (auto* f = dynamic_cast<TfmeChild*>(ActiveChild())) f->RequestParse();
    return result;
}

void TfrmMain::SetStatusText(const std::string& text) {
    // Widgets belong to the main thread, so a text from another thread is dropped here, not
    // queued.
    if (!IsMainThread()) return;
    FStatusText = text;
    // The status bar gets at most 500 code points, while FStatusText and the tooltip keep the
    // whole text.
    TCustomMainForm::SetStatusText(FirstCodePoints(text, StatusTextLimit));
    StatusLabel->setToolTip(ToQString(text));
}

void TfrmMain::SetActiveRunFile(bool force) {
    if (RunTargetHooks().SetActiveRunFile) RunTargetHooks().SetActiveRunFile(force);
}

void TfrmMain::ClearRunTarget() {
    if (RunTargetHooks().ClearRunTarget) RunTargetHooks().ClearRunTarget();
}

// ---- desktop ---------------------------------------------------------------------------------------

void TfrmMain::SyncDesktopToFile() {
    // Nothing is synced until the start has ended, so a window still being built cannot replace
    // the saved desktop.
    if (!Started()) return;
    TCustomMainForm::SyncDesktopToFile();
    try {
        if (FObjInsp) FObjInsp->EndEdits();
        if (FCodeExplorer) FCodeExplorer->SaveTreeState();
        // While a program is being debugged, the modified frames are also backed up to temporary
        // files; frames without changes are skipped.
        if (DebugSessionRunning()) {
            std::vector<TCustomChildFrame*> frames;
            GetChildren(frames, true, "");
            for (TCustomChildFrame* f : frames)
                if (f->GetModified()) BackupChildToTemp(f, true, false);
        }
    } catch (const std::exception& e) {
        // A backup that failed leaves the user's changes unguarded: they hear of it.
        HandleAppException(e);
    }
}

// ---- window messages -------------------------------------------------------------------------------

intptr_t TfrmMain::WndProc(uint32_t msg, intptr_t wParam, TMsgParam& lParam) {
    if (msg == WM_HELP) return 0;
    if (msg == WM_HOTKEY) {
        HotKeyPressed(int(wParam));
        return 0;
    }
    return TCustomMainForm::WndProc(msg, wParam, lParam);
}

// Switches between this window and the one used before it. A press while another window is in
// front remembers that window and brings this one forward; the next press, with this one in front,
// hands the foreground back and then backs up the open files. If Foreground gave null at the first
// press, nothing is remembered, and the second press turns to the program of the active debug
// session instead.
void TfrmMain::HotKeyPressed(int id) {
    if (id != 1) return;
    IForegroundWindows& windows = ForegroundWindows();
    QWidget* front = windows.Foreground();
    if (front != this) {
        FHotKeyWindow = front;
        if (isMinimized()) showNormal();
        BringMainWindowToFront();
        windows.SetForeground(this);
        return;
    }
    if (FHotKeyWindow) {
        windows.SetForeground(FHotKeyWindow);
    } else if (TDebugSession* s = ActiveDebugSession()) {
        s->BringProgramToFront();
    }
    BackupAllChildren(true);
}

bool TfrmMain::IsOpenFrame(TCustomChildFrame* frame) {
    // The pointer is only compared, not followed, so it is fine to ask about a frame that is
    // already freed. The lock keeps the list still during the search.
    std::lock_guard lock(FFramesLock);
    return std::find(FTabFrames.begin(), FTabFrames.end(), frame) != FTabFrames.end();
}

intptr_t TfrmMain::WMUserCommand(intptr_t command, TMsgParam& arg) {
    switch (command) {
        case MainCmdNothing:
        case MainCmdNothing2:
            return 0;
        case MainCmdReloadChild: {
            // The frame may have closed since the command was posted: only an open one is used.
            auto* frame = reinterpret_cast<TCustomChildFrame*>(arg.AsInt());
            // The argument holds either the frame's address as a number or, when that is 0, a
            // document interface that leads to its frame.
            if (!frame) {
                if (auto* doc = dynamic_cast<ICustomChildForm*>(arg.AsIntf().get())) frame = doc->GetChildFrame();
            }
            if (frame && IsOpenFrame(frame)) {
                ReloadChild(frame);
                FireAppEvent(AppEventChildReloaded, frame);
            }
            return 0;
        }
        case MainCmdEnableStyles:
            FStylesBox->setEnabled(true);
            return 0;
        case MainCmdDisableStyles:
            FStylesBox->setEnabled(false);
            return 0;
        case ServicesCmdCheckDefinitions:
            HandleServicesCommand(uint32_t(command), intptr_t(arg.AsInt()));
            return 0;
        case MainCmdMarkAllFiles:
            if (TLangsFilesList* cache = GetLangsFilesList()) cache->InvalidateAllFiles(true);
            return 0;
        case MainCmdRunCommandsChanged: {
            // The default commands are purged before the frames renew their run flags, and the run
            // file is set after both, with force.
            DebuggerManager().PurgeDefaultCommands();
            std::vector<TCustomChildFrame*> frames;
            GetChildren(frames, true, "");
            for (TCustomChildFrame* f : frames)
                if (auto* t = dynamic_cast<TfmeChild*>(f)) t->FrameMessage(FrameCmdUpdateRunFlags, 0);
            SetActiveRunFile(true);
            return 0;
        }
        case MainCmdHostKind: {
            int host = int(arg.AsInt());
            // An index outside the box's range falls back to the first entry: with three entries,
            // -1 and 3 both give 0.
            FHostBox->setCurrentIndex(host >= 0 && host < FHostBox->count() ? host : 0);
            bool fixed = false;
            if (auto* f = dynamic_cast<TfmeChild*>(ActiveChild())) {
                IPtr<ILangsFile> model;
                f->GetCodeModel(model);
                // Without an active text frame or a code model, fixed stays false and the user can
                // change the box.
                fixed = model && model->IsHostKindFixed();
            }
            FHostBox->setEnabled(!fixed);
            return 0;
        }
        case MainCmdEditorSettingsChanged: {
            std::vector<TCustomChildFrame*> frames;
            GetChildren(frames, true, "");
            for (TCustomChildFrame* f : frames)
                if (auto* t = dynamic_cast<TfmeChild*>(f)) {
                    t->ApplyEditorSettings(false);
                    if (TSynCustomHighlighter* hl = t->Editor()->Highlighter())
                        ReadHighlightAllColors(GetHighlighterIniFileName(), *hl, nullptr);
                }
            return 0;
        }
        case MainCmdDebugEvent:
            // the same typed event the debugger fires, for the active debugger's location now
            return NotifyDebugEvent(int(arg.AsInt()));
        case MainCmdPostDebugEvent:
            DeliverPostedDebugEvent(int(arg.AsInt()));
            return 0;
        default:
            return TCustomMainForm::WMUserCommand(command, arg);
    }
}

// ---- application events ----------------------------------------------------------------------------

void TfrmMain::HandleAppEvent(void* data, bool& stop, int& result, int eventId) {
    // The ids of these two events come from function calls and are compared here; the switch below
    // takes the constant ones. Both events end here and do not reach the base class.
    if (eventId == DebuggerStateEvent()) {
        if (data && RunTargetHooks().DebuggerStateChanged)
            RunTargetHooks().DebuggerStateChanged(*static_cast<TDebuggerStateData*>(data));
        return;
    }
    if (eventId == LangsFileStateEvent()) {
        HandleFileStateChanged(data);
        return;
    }
    switch (eventId) {
        case AppEventFirstIdle:
            TCustomMainForm::HandleAppEvent(data, stop, result, eventId);
            HandleFirstIdle();
            return;
        case AppEventProjectClosing:
            // The check timer stops before the base class handles the closing, so no tick meets a
            // project that is half closed; HandleProjectOpened starts it again. The run target is
            // cleared last.
            if (FCommonChild && FCommonChild->CheckTimer) FCommonChild->CheckTimer->stop();
            TCustomMainForm::HandleAppEvent(data, stop, result, eventId);
            ClearRunTarget();
            return;
        case AppEventProjectOpened:
            HandleProjectOpened(data);
            return;
        default:
            TCustomMainForm::HandleAppEvent(data, stop, result, eventId);
    }
}

void TfrmMain::HandleFileStateChanged(void* data) {
    auto* state = static_cast<TLangsFileStateData*>(data);
    // Only a change of file type matters here. The file's name is copied into the queued call,
    // which therefore needs nothing of the event's data after this method has returned.
    if (!state || !state->File || state->State != TLangsFileState::FileTypeChanged) return;
    // The event may come on the posted events' thread: the busy count and the project's main file
    // belong to the main thread, so they are read there.
    // The window may be gone by then, or half gone (see TWindowGuard).
    TThread::ForceQueue(nullptr, [guard = TWindowGuard<TfrmMain>(this), file = state->File->GetFileName()] {
        TfrmMain* self = guard.Get();
        // A busy window drops the event, which is not tried again later.
        if (!self || self->IsBusy()) return;
        const std::string main = self->GetMainFileName();
        if (!main.empty() && IsSameFileName(file, main)) self->SetActiveRunFile(true);
    });
}

void TfrmMain::HandleFirstIdle() {
    ORVIK_ASSERT(IsMainThread());
    if (HasCmdLineSwitch("-winMin")) showMinimized();
    // Without a window manager to hand it over, the keyboard goes nowhere until a click: the
    // window asks for it, so that its keys (Ctrl+P with no document open) work at once.
    else if (isVisible() && !QApplication::activeWindow()) activateWindow();
    // The tests run before the close switch is looked at: -testAll with -close runs them and
    // closes without the report, while -testAll alone reports.
    if (SelfTestMode && SelfTestHooks().RunAll) SelfTestHooks().RunAll();
    if (HasCmdLineSwitch("-close")) close();
    else if (SelfTestMode) ReportSelfTestResult();
    if (FCommonChild && FCommonChild->CheckTimer) {
        QTimer* timer = FCommonChild->CheckTimer;
        timer->start();
        // The first tick comes at once, after the other first-idle handlers: the start's
        // documents and definition files need not wait a whole period for their check.
        QTimer::singleShot(0, timer, [common = FCommonChild, timer] {
            // The timer is the context object of the delayed call, so Qt drops the call once the
            // timer is gone. A timer stopped in the meantime, by a closing project for instance,
            // cancels the tick as well.
            if (timer->isActive()) common->CheckTimerTick();
        });
    }
}

void TfrmMain::HandleProjectOpened(void* data) {
    bool stop = false;
    int result = 0;
    // While the window is still starting, only the base class's handling runs; the output, the
    // navigation history and the check timer are left alone. The steps after this branch run in
    // both cases.
    if (Started()) {
        // The output stays only for a project that carries the item flag of ordinal 4.
        uint8_t flags = 0;
        // A null project, or one that is no TCustomProject, leaves the flags at 0, and the output
        // is then cleared.
        if (auto* project = dynamic_cast<TCustomProject*>(static_cast<TProjectBase*>(data))) flags = project->Flags;
        if (!(flags & ifNoHint)) DebuggerManager().DoClearOutput();
        TCustomMainForm::HandleAppEvent(data, stop, result, AppEventProjectOpened);
        ClearNavigationHistory();
        ShowRunTargetImages();
        if (auto* f = dynamic_cast<TfmeChild*>(ActiveChild()); f && f->GetViewMode() == 1 && isVisible())
            f->Editor()->setFocus();
        SetActiveRunFile(true);
        if (FCommonChild && FCommonChild->CheckTimer) FCommonChild->CheckTimer->start();
    } else {
        TCustomMainForm::HandleAppEvent(data, stop, result, AppEventProjectOpened);
    }
    OpenPackageJsonIfEmpty();
    RequestRunCaptionsUpdate();
    std::vector<TCustomChildFrame*> frames;
    GetChildren(frames, true, "");
    for (TCustomChildFrame* f : frames)
        if (auto* t = dynamic_cast<TfmeChild*>(f); t && t->DebugPlugin()) t->DebugPlugin()->RefreshBreakpointMarks();
}

void TfrmMain::OpenPackageJsonIfEmpty() {
    // One open document is enough to leave things as they are, and a project without a root folder
    // has no place to look. With /work/shop as the root, the file tried is
    // /work/shop/package.json.
    if (GetChildCount() != 0) return;
    auto project = GetActiveProject();
    if (!project) return;
    std::string root = project->GetRootDir();
    if (root.empty()) return;
    std::string package = IncludeTrailingPathDelimiter(root) + "package.json";
    if (CheckFileExists(package)) OpenFile(package, true, false, true, "", true, true);
}

void TfrmMain::ReportSelfTestResult() {
    std::string logFile = SelfTestHooks().LogFileName;
    if (logFile.empty()) logFile = GetUserAppFolder() + "SelfTest.log";
    std::vector<std::string> lines;
    bool readable = false;
    {
        // The stream lives only in this block, so the log is closed again before the window opens
        // it below.
        std::ifstream in(logFile);
        if (in) {
            readable = true;
            std::string line;
            while (std::getline(in, line)) lines.push_back(line);
        }
    }
    // A run that wrote nothing cannot count as passed.
    bool failed = !readable || lines.size() > 2;
    // Two lines are the limit. A log of two gives the outcome false and the notice; a log of three
    // gives true and is shown, by a jump to its first line or, if that fails, by opening it. A log
    // that cannot be read counts as failed and brings neither.
    if (readable && lines.size() > 2 && !JumpToFileLine(1, logFile, true))
        OpenFile(logFile, true, false, true, "", true, true);
    if (SelfTestHooks().Outcome) SelfTestHooks().Outcome(failed);
    if (readable && lines.size() <= 2) ShowPopupNotice("No Errors", "TestAll", 3000, 0, 0);
}

// ---- closing ---------------------------------------------------------------------------------------

bool TfrmMain::PrepareForClose() {
    try {
        MainFormClosing = true;
        if (FCommonChild && FCommonChild->CheckTimer) FCommonChild->CheckTimer->stop();
        return true;
    } catch (...) {
        // Whatever is thrown is logged and turned into false, which FormCloseQuery answers by
        // refusing the close.
        LogCaught("Preparing the window to close");
        return false;
    }
}

// Goes through everything that can refuse the close before it unhooks the window. A deferred
// check, a No to stopping the debugger, a session that keeps running, a failed preparation and the
// base class can each set canClose to false; only when none did is the layout reset and the window
// taken off the application events.
void TfrmMain::FormCloseQuery(bool& canClose) {
    canClose = !DeferCloseForCheck();
    if (!canClose) return;
    if (TDebugSession* s = ActiveDebugSession(); s && s->Running()) {
        if (ShowMessageDlg("Stop Debugging?", mtConfirmation, mbYesNo) != mrYes) {
            canClose = false;
            return;
        }
        s->Stop();
        // a stopped run's session has ended
        const TDebugSession* still = ActiveDebugSession();
        // The session is fetched again because Stop may have ended it, and s must not be used
        // after that. The close goes on if there is no session or it no longer runs.
        canClose = !still || !still->Running();
        if (!canClose) return;
    }
    if (TCustomChildFrame* main = GetMainFileChild())
        if (auto* t = dynamic_cast<TfmeChild*>(main)) t->RunArgs = FdmDbg->GetRunArgs();
    if (!PrepareForClose()) {
        canClose = false;
        return;
    }
    if (FCommonChild && FCommonChild->CheckTimer) FCommonChild->CheckTimer->stop();
    GetLayoutManager().SaveLayout();
    TCustomMainForm::FormCloseQuery(canClose);
    if (!canClose) {
        // A refused close leaves the window in use, so the check timer that was stopped on the way
        // is started again.
        if (FCommonChild && FCommonChild->CheckTimer) FCommonChild->CheckTimer->start();
        return;
    }
    GetLayoutManager().SetLayout("");
    // Application events no longer reach the window from here on. The destructor makes the same
    // call, for a window that goes without a close query.
    UnregisterAppEventObject(this);
    FEventsRegistered = false;
}

// Called from the destructor, while the window's parts still exist for a checker that needs them.
// Both waits take the same limit of 30000 ms, so together they can hold up the end for about a
// minute.
void TfrmMain::FormDestroy() {
    if (InstanceLink()) InstanceLink()->ReleaseServer();
    // The checker may call into the window through the main-thread queue meanwhile: serve it.
    WaitForByteValue(CheckerIdleWaitMs, &CheckerBusy, 0);
    // Idle between two steps is not ended: a check still running when the process exits works on
    // objects that static destruction has already freed. Ask it to stop and wait for its end.
    if (RunningDefinitionsCheck()) {
        // The request has to come before the wait; without it the wait would be for the natural
        // end of the whole check and could run into its limit.
        CheckStopRequested = true;
        WaitForDefinitionsCheck(CheckerIdleWaitMs);
    }
}

// Cuts the ties from outside before the parts they lead to are freed: the tool hooks, the menu and
// the provider first, then the waits in FormDestroy, then the run target. Members and child
// widgets go only after this body, so pointers and callbacks that lead to the window have to be
// reset in it.
TfrmMain::~TfrmMain() {
    FDestroying = true;
    // The tool client's calls end before the run target they reach goes.
    SetNodeToolWindowHooks(nullptr, nullptr);
    RemoveCodeToolHooks();
    RemoveTidyMenu(*this);
    RemoveWindowServices();
    if (FGotoAnyProvider) GetGotoAny().RemoveProvider(FGotoAnyProvider.get());
    FormDestroy();
    UnregisterAppEventObject(this);
    DestroyRunTarget();
    // This provider and the navigation site's callbacks captured the window, so a call after its
    // end would reach a freed object.
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->SetTextProvider(nullptr);
    NavigationSite() = TNavigationSite();
    SetProjectClass(nullptr);
    OpenInExplorerHook() = nullptr;
    FExplorerModel = nullptr;
    // Cleared only if it is still this window's dock master, so one set by another window stays in
    // place.
    if (GetDockMaster() == FDockMaster) SetDockMaster(nullptr);
    // The layout manager forgets the window's parts before they go.
    GetLayoutManager().Reset();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    return TCustomMainForm::eventFilter(watched, event);
}

}  // namespace orvik

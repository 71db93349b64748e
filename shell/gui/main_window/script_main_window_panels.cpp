// TfrmMain: the tool windows' menus and toolbars, the panel toggles, the host box and the
// "Code Completion Objects" submenu, and the dock arrangement file kept between runs.
#include "shell/gui/main_window/script_main_window.h"

#include <QComboBox>
#include <QIcon>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <functional>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_type_tables.h"
#include "debug/gui/dm_dbg.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "shell/gui/docking/dock_arrangement.h"
#include "shell/gui/docking/dock_manager.h"
#include "documents/gui/html/html_actions.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/tidy_menu.h"
#include "ui/gui/templates/code_templates_dialog.h"
#include "shell/layouts/layout_manager.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "ui/gui/tool_windows/search_results.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

namespace {

// The host kinds of the "Code Completion Objects" items (tag - 100).
constexpr int HostItemTagBase = 100;

// False when the source is missing or the copy fails; a missing source leaves the target as it
// was.
bool CopyOver(const std::string& from, const std::string& to) {
    return CheckFileExists(from) && CopyFileWithFlags(from, to, 0);
}

// The backup of the arrangement that loaded. One that already holds it is left alone: writing it
// again flushes it to the disk on every start, before the window is first drawn.
void BackUpDockLayout(const std::string& file) {
    std::string loaded, kept;
    // The backup is read first, so when there is none yet the arrangement is not read here at all.
    // Any failed read or difference falls through to the copy.
    if (ReadFileBytes(file + ".bkp", kept) && ReadFileBytes(file, loaded) && kept == loaded) return;
    CopyOver(file, file + ".bkp");
}

}  // namespace

// ---- actions, menus, toolbars ----------------------------------------------------------------------

void TfrmMain::CreateViewActions() {
    // Takes a function instead of a pointer, so the window is looked up at each click and may be
    // created after the action. A null window makes the click do nothing.
    auto toggle = [](std::function<QWidget*()> window) {
        return [window](TAction*) {
            if (QWidget* w = window()) DockManager().ToggleDockable(w);
        };
    };
    // Each of the four updates its own check (one look at the docks per action and pass).
    auto checks = [this](TAction* self) {
        // Built anew on each call to pick up the current window pointers. SearchResultsForm is
        // read directly, so updating a check does not create that window, as the toggle does.
        struct {
            const char* Action;
            QWidget* Window;
        } const views[] = {{"actViewCodeExplore", FCodeExplorer},
                           {"actViewObjInspect", FObjInsp},
                           {"actViewProjects", FProjects},
                           {"actViewSeachResults", SearchResultsForm}};
        // With an action given, only that action is updated; with null, all four are.
        for (const auto& v : views)
            if (TAction* a = Action(v.Action); a && (!self || a == self)) {
                a->setCheckable(true);
                // Checked means in front, not merely open; a window that does not exist yet is
                // unchecked.
                a->setChecked(v.Window && DockManager().IsInFront(v.Window));
            }
    };
    // Function key codes are consecutive, so vkF1 + 9 is F10.
    TAction* a = CreateAction("actViewProjects", toggle([this] { return FProjects; }), actl1, 0, ShortCut(vkF1 + 9, scCtrl | scShift),
                              "Projects", checks);
    a->Category = "View";
    a = CreateAction("actViewCodeExplore", toggle([this]() -> QWidget* { return FCodeExplorer; }), actl1, 0,
                     ShortCut(vkF12, scCtrl | scShift), "Code &Explore", checks);
    a->Category = "View";
    a = CreateAction("actViewObjInspect", toggle([this]() -> QWidget* { return FObjInsp; }), actl1, 0,
                     ShortCut(vkF11, scCtrl | scShift), "Object Inspector", checks);
    a->Category = "View";
    // The search results window is made on first use.
    a = CreateAction("actViewSeachResults", toggle([]() -> QWidget* { return GetSearchResultsForm(true); }), actl1, 0, 0,
                     "Seach Results", checks);
    a->Category = "View";
    // A chord of two strokes, Ctrl+W and then R, set here as a key sequence; the shortcut passed
    // at creation is 0.
    a->setShortcut(QKeySequence(QStringLiteral("Ctrl+W, R")));
    a = CreateAction("actMessagesGroup", nullptr, actl1, 0, 0, "Messages");
    a->Category = "View";
    // The messages window fills its sub-menu.
    a->IsGroup = true;
    // The panel members are read at click time, and TogglePanel accepts null. The three toggles
    // use Alt+F1 for left, Alt+F2 for bottom and Alt+F3 for right.
    a = CreateAction("actViewLeftPnl", [this](TAction*) { TogglePanel(FLeftPanel); }, actl1, 0,
                     ShortCut(vkF1, scAlt), "Left Panel Toggle");
    a->Category = "View";
    a = CreateAction("actViewBottomPnl", [this](TAction*) { TogglePanel(FBottomPanel); }, actl1, 0,
                     ShortCut(vkF1 + 1, scAlt), "Bottom Panel Toggle");
    a->Category = "View";
    a = CreateAction("actViewRightPnl", [this](TAction*) { TogglePanel(FRightPanel); }, actl1, 0,
                     ShortCut(vkF1 + 2, scAlt), "Right Panel Toggle");
    a->Category = "View";
    a = CreateAction("actViewDefaultLayout", [this](TAction*) { LoadDefaultLayout(); }, actl1, 0, 0, "Default Layout");
    a->Category = "View";
    a = CreateAction("actSetEnvironment", [this](TAction*) { ExecuteOptionsDialogAt("Environment"); }, actl1, 0, 0,
                     "Environment Variables");
    a->Category = "Tools";
    // The action exists only if the RunFile hook is set by the time the actions are created.
    // CreateMenus looks it up and leaves the item out when it is absent.
    if (SelfTestHooks().RunFile) {
        a = CreateAction("actRunSelfTest", [this](TAction*) { RunSelfTestForActiveFile(); }, actl1, 0, 0,
                         "Run Self-Test");
        a->Category = "Tools";
        a->OnUpdate = [this](TAction* self) {
            std::string file = ActiveChild() ? ActiveChild()->GetFileName() : std::string();
            // Enabled only for an active frame with a file name that the CanRunFile hook accepts;
            // without that hook the item stays disabled.
            self->setEnabled(!file.empty() && SelfTestHooks().CanRunFile && SelfTestHooks().CanRunFile(file));
        };
    }
}

// Repeats the checks at the time of the call, because the hooks and the active frame can change
// after the last update. Without a CanRunFile hook any named file is passed on. The result is
// reported after RunFile returns.
void TfrmMain::RunSelfTestForActiveFile() {
    std::string file = ActiveChild() ? ActiveChild()->GetFileName() : std::string();
    if (file.empty() || !SelfTestHooks().RunFile) return;
    if (SelfTestHooks().CanRunFile && !SelfTestHooks().CanRunFile(file)) return;
    SelfTestHooks().RunFile(file);
    ReportSelfTestResult();
}

void TfrmMain::CreateSourceActions() {
    // Groups have no handler; they serve as parents of submenus. CreateMenus finds "actSearch" and
    // "actSource" by name, and CreateTabPopupMenus finds "actFolding", so these names must stay in
    // step.
    for (const std::pair<const char*, const char*> group :
         {std::pair<const char*, const char*>{"actSearch", "&Search"}, {"actSource", "&Source"}, {"actFolding", "Folding"}}) {
        TAction* a = CreateAction(group.first, nullptr, actl1, 0, 0, group.second);
        a->IsGroup = true;
    }
    TAction* a = CreateAction("actGotoAny", [this](TAction*) { ShowGotoAnything(); }, actl1, 0, 0,
                              "Goto Anything (Shift+Shift)...");
    // The key set here is Ctrl+P; the double Shift in the caption is only text.
    a->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    a->Category = "Goto";
    CreateEditActions();
    FHtmlActions = new THtmlActions(this, actl1);
    FHtmlActions->ShowCodeTemplates = [] { ShowCodeTemplates(nullptr, true); };
}

// The order matters: the actions are created first because the items below find them by name, and
// the base class builds its menus before MenuItem can return them. A menu that is not found is
// skipped with its additions.
void TfrmMain::CreateMenus() {
    CreateViewActions();
    CreateSourceActions();
    TCustomMainForm::CreateMenus();
    if (TqxMenuItem* file = MenuItem("mnuFile")) CreateActionMenuItem(file, Action("actFolderOpen"), 3);
    if (TqxMenuItem* edit = MenuItem("mnuEdit")) {
        // Undo, Redo and the separator go to positions 0 to 2, ahead of what the base class put
        // there. Select All has no position given.
        CreateActionMenuItem(edit, Action("actEditUndo"), 0);
        CreateActionMenuItem(edit, Action("actEditRedo"), 1);
        CreateMenuSeparator(edit, 2);
        CreateActionMenuItem(edit, Action("actEditSelectAll"));
    }
    if (TqxMenuItem* view = MenuItem("mnuView")) {
        CreateMenuSeparator(view);
        CreateMenuSeparator(view);
        for (const char* a : {"actViewProjects", "actViewCodeExplore", "actViewObjInspect", "actMessagesGroup",
                              "actViewSeachResults"})
            CreateActionMenuItem(view, Action(a));
        CreateMenuSeparator(view);
        for (const char* a : {"actViewLeftPnl", "actViewRightPnl", "actViewBottomPnl"}) CreateActionMenuItem(view, Action(a));
        CreateMenuSeparator(view);
        CreateActionMenuItem(view, Action("actViewDefaultLayout"));
    }
    if (TqxMenuItem* tools = MenuItem("mnuTools")) {
        CreateMenuSeparator(tools);
        // "Init": the tool configuration files' project copies (the HTML Tidy settings file).
        InstallTidyMenu(*this);
        CreateMenuSeparator(tools);
        CreateActionMenuItem(tools, Action("actSetEnvironment"));
        if (TAction* selfTest = Action("actRunSelfTest")) CreateActionMenuItem(tools, selfTest);
    }
    if (TqxMenuItem* help = MenuItem("mnuHelp")) CreateActionMenuItem(help, Action("actHelpCS"), 1);
    QMenuBar* bar = menuBar();
    // Reads the bar afresh on each call, since every inserted menu shifts those after it. It
    // matches object names, not captions, and gives -1 when none fits.
    auto indexOf = [bar](const char* name) {
        const QList<QAction*> items = bar->actions();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->objectName() == name) return i;
        return -1;
    };
    if (TqxMenuItem* go = MenuItem("mnuGoto")) {
        CreateActionMenuItem(go, Action("actGotoAny"), 0);
        CreateMenuSeparator(go, 1);
    }
    // Search before Go to, Source after it.
    TqxMenuItem* search = CreateActionMenuItem(bar, Action("actSearch"), indexOf("mnuGoto"), "mnuSearch");
    for (const char* a : {"actSearchFind", "actSearchReplace", "actSearchNext", "actSearchPrev", "actSearchFindInFiles",
                          "actSearchReplaceInFiles", "actSearchInc"})
        CreateActionMenuItem(search, Action(a));
    // The index is looked up again because Search has just moved Go to. If Go to was at 4, Search
    // took 4, Go to is now at 5 and Source goes to 6.
    CreateActionMenuItem(bar, Action("actSource"), indexOf("mnuGoto") + 1, "mnuSource");
    PlaceEditActions();
    // Running Documents lists nothing on this platform: hidden before the menus take their items.
    FdmDbg->actDebugShowApps->setVisible(false);
    FdmDbg->actDebugShowApps->setEnabled(false);
    // The Run menu after Project; View gains the debugger's windows.
    TqxMenuItem* run = FdmDbg->BuildRunMenu(bar, indexOf("mnuProject") + 1, MenuItem("mnuView"));
    // The object name is what indexOf and similar lookups compare.
    run->setObjectName("mnuRun");
    if (RunTargetHooks().CreateRunMenu) RunTargetHooks().CreateRunMenu();
    // The window's before-run step first, then the run target's.
    FdmDbg->OnBeforeRun = [inner = FdmDbg->OnBeforeRun](QObject* sender, bool& cancel) {
        // The handler that was set before is kept in inner. This hook is asked first: if it
        // returns false, the run is cancelled and inner is not called. An unset hook goes straight
        // on to inner.
        if (RunTargetHooks().DoBeforeRun && !RunTargetHooks().DoBeforeRun()) {
            cancel = true;
            return;
        }
        // Calling an empty function object would throw, so a missing earlier handler is skipped.
        if (inner) inner(sender, cancel);
    };
    // The window carries the module's actions, so their keys (and the chord "Ctrl+W, O") are live.
    for (TAction* a : FdmDbg->ActionList()->Actions()) addAction(a);

}

// The base class makes its bars first, so "ToolBarEdit" can be found and extended here.
void TfrmMain::CreateToolBars() {
    TCustomMainForm::CreateToolBars();
    CreateRunToolBars();
    if (QToolBar* edit = ToolBar("ToolBarEdit")) {
        CreateToolButton(edit, Action("actEditUndo"));
        CreateToolButton(edit, Action("actEditRedo"));
        edit->resize(121, edit->height());
    }
    QToolBar* compl_ = CreateToolBar(ControlBar1, "ToolBarCodeCompl", "Code Completion", QRect(11, 2, 64, 22));
    SetupToolBar(compl_);
    FHostBox = new QComboBox(compl_);
    FHostBox->setObjectName("cbbHost");
    FHostBox->setToolTip("Objects used in Code Completion");
    // The order is part of the meaning: the index goes to SetActiveHostKind unchanged as the host
    // kind. HTML is 1 and NodeJs 4, matching the tags of the popup's items, so a new host must be
    // added in both places at the same number.
    for (const char* host : {"NONE", "HTML", "ASP", "WSH", "NodeJs"}) FHostBox->addItem(host);
    FHostBox->setFixedSize(62, 21);
    FHostBox->setEnabled(false);
    compl_->addWidget(FHostBox);
    // Qt emits activated only when the user picks an entry, so setting the current index from code
    // does not write a host kind back.
    connect(FHostBox, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { SetActiveHostKind(index); });
    CreateEditToolBars();
    QToolBar* help = CreateToolBar(ControlBar1, "ToolBarHelp", "Help", QRect(397, 2, 24, 22));
    SetupToolBar(help);
    // A theme icon is used only when the action has none, with "help-browser" as the fallback if
    // the theme lacks the first name.
    if (TAction* cs = Action("actHelpCS"); cs && cs->icon().isNull()) cs->setIcon(QIcon::fromTheme("help-contextual", QIcon::fromTheme("help-browser")));
    CreateToolButton(help, Action("actHelpCS"));
}

// Without an editor popup nothing below is added, and FCodeComplObjects is not set here.
void TfrmMain::CreateTabPopupMenus() {
    TCustomMainForm::CreateTabPopupMenus();
    QMenu* popup = EditorPopupMenu();
    if (!popup) return;
    PlaceEditPopupItems();
    // The Folding submenu in the editor popup, and the same actions at the end of Source.
    CreateMenuSeparator(popup);
    TqxMenuItem* folding = CreateActionMenuItem(popup, Action("actFolding"), -1, "mnuFolding");
    // Made by CreateMenus, which must have run first for the Source menu to receive the folding
    // actions too.
    TqxMenuItem* source = MenuItem("mnuSource");
    if (source) CreateMenuSeparator(source);
    PlaceFoldingItems(folding, source);
    CreateMenuSeparator(popup);
    FCodeComplObjects = CreateMenuItem(popup, "Code Completion Objects");
    FCodeComplObjects->setObjectName("mnuCodeComplObjects");
    const char* captions[] = {"HTML Objects", "ASP Objects", "Windows Script Host Objects", "NodeJs Objects"};
    // Tags run from 101 to 104, so taking off HostItemTagBase gives the host kinds 1 to 4. "ASP
    // Objects" has i = 1, tag 102 and kind 2. Kind 0 has no item.
    for (int i = 0; i < 4; ++i) {
        TqxMenuItem* item = CreateMenuItem(FCodeComplObjects, captions[i], -1, "", HostItemTagBase + 1 + i, 0,
                                           [this](TqxMenuItem* self) {
                                               // Qt has toggled a checkable item before this runs.
                                               if (!self->isChecked()) {
                                                   // Clicking the item that is already chosen would
                                                   // uncheck it. The check is put back and nothing else
                                                   // happens, so the items behave like radio buttons.
                                                   self->setChecked(true);
                                                   return;
                                               }
                                               const int host = self->Tag - HostItemTagBase;
                                               // The kind is set on the file at once, and the main
                                               // form is told through a posted message. The checks
                                               // of the other items are not touched here;
                                               // EditorPopupMenuPopup sets them when the popup next
                                               // opens.
                                               SetActiveHostKind(host);
                                               PostMainFormMessage(WM_USER, MainCmdHostKind, TMsgParam(intptr_t(host)));
                                           });
        item->setCheckable(true);
    }
}

// Brings the host submenu in line with the active file each time the popup opens. It starts from
// disabled with no host, and this stays so when there is no text frame or no code model.
void TfrmMain::EditorPopupMenuPopup() {
    TCustomMainForm::EditorPopupMenuPopup();
    if (!FCodeComplObjects) return;
    bool enabled = false;
    int host = -1;
    if (auto* f = dynamic_cast<TfmeChild*>(ActiveChild())) {
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        const uint8_t type = model ? model->GetFileType() : 0;
        const bool hostType = type == ftHtml || type == 6 || type == 7 || type == 8 || type == 10 || type == ftJs;
        // A file whose host kind is fixed cannot be changed, so the submenu is disabled and host
        // stays -1.
        enabled = model && hostType && !model->IsHostKindFixed();
        if (enabled) host = model->GetHostKind();
    }
    FCodeComplObjects->setEnabled(enabled);
    // At most one item ends up checked: kind 3 matches tag 103. Kind 0 would need tag 100, which
    // no item has, so all are unchecked.
    if (QMenu* sub = FCodeComplObjects->SubMenu())
        for (QAction* a : sub->actions())
            if (auto* item = qobject_cast<TqxMenuItem*>(a)) item->setChecked(enabled && item->Tag - HostItemTagBase == host);
}

// Shared by the host box and the popup items. It changes the cache's active file, not a model
// taken from the frame, and does nothing without an active child, a cache or an active file.
void TfrmMain::SetActiveHostKind(int hostKind) {
    if (!ActiveChild()) return;
    TLangsFilesList* cache = GetLangsFilesList();
    IPtr<ILangsFile> model;
    if (!cache || !cache->GetActiveFile(model) || !model) return;
    // Narrowed to one byte; the callers here pass 0 to 4.
    model->SetHostKind(uint8_t(hostKind));
    // The new kind alone does not redraw the text, so the editor is asked to repaint, but only in
    // view mode 1.
    if (auto* f = dynamic_cast<TfmeChild*>(ActiveChild()); f && f->GetViewMode() == 1) f->Editor()->update();
}

// ---- panels ----------------------------------------------------------------------------------------

void TfrmMain::TogglePanel(TDockPanel* panel) {
    // Null is accepted because the toggle actions pass the members unchecked.
    if (panel) panel->SetCollapsed(!panel->Collapsed());
}

// ---- the dock arrangement file --------------------------------------------------------------------------

void TfrmMain::RestoreDockLayoutFromBackup() {
    // Deletes the current file even when there is no backup. The next start then finds no
    // arrangement file and skips loading instead of meeting the same bad file again.
    const std::string file = GetDockLayoutFileName();
    DeleteFileMsg(file);
    if (CheckFileExists(file + ".bkp")) CopyOver(file + ".bkp", file);
}

void TfrmMain::LoadToolBarsState(IFPIniFileUTF8* ini) {
    TCustomMainForm::LoadToolBarsState(ini);
    const std::string file = GetDockLayoutFileName();
    try {
        // A missing file is no error: the load is skipped and the tree still counts as loaded, so
        // a first run can save its arrangement at the end.
        if (CheckFileExists(file)) LoadDockTreeFromFile(*FDockMaster, file);
        FDockTreeLoaded = true;
        // Only after the load has succeeded, so the backup never receives a file that failed to
        // load.
        if (CheckFileExists(file)) BackUpDockLayout(file);
    } catch (const std::exception&) {
        // Stops SaveToolBarsState from writing this session's arrangement over the file that is
        // restored from the backup below.
        FDockTreeLoaded = false;
        ShowMessageDlg("Error: LoadDockTreeFromFile", mtError, MsgDlgBtn(mbOK));
        RestoreDockLayoutFromBackup();
    }
}

void TfrmMain::SaveToolBarsState(IFPIniFileUTF8* ini) {
    TCustomMainForm::SaveToolBarsState(ini);
    // The layout manager saves in any case; the check below guards only the dock tree.
    GetLayoutManager().SetLayout("");
    GetLayoutManager().SaveLayout();
    // After a failed load the docks do not show the user's arrangement, so the file is left as it
    // was restored.
    if (!FDockTreeLoaded) return;
    try {
        SaveDockTreeToFile(*FDockMaster, GetDockLayoutFileName());
    } catch (const std::exception& e) {
        // A failed write is only logged, and the step below still runs.
        LogError(e.what());
    }
    // Comes after the save, so the arrangement just written is replaced by the backup, the one
    // that last loaded; without a backup the file is simply removed.
    if (FLayoutUnknown) RestoreDockLayoutFromBackup();
}

// Overwrites the user's arrangement file with the default one and then loads that copy. If the
// default is missing or cannot be copied, nothing is loaded and the docks stay as they are. The
// ".bkp" file is not touched here; it takes over the new arrangement after the next start that
// loads it.
void TfrmMain::LoadDefaultLayout() {
    const std::string file = GetDockLayoutFileName();
    if (!CopyOver(GetDefaultDockLayoutFileName(), file)) return;
    try {
        LoadDockTreeFromFile(*FDockMaster, file);
    } catch (const std::exception&) {
        // Unlike LoadToolBarsState, this neither restores the backup nor changes FDockTreeLoaded,
        // so the file keeps the default copy until the next save.
        ShowMessageDlg("Error: LoadDockTreeFromFile", mtError, MsgDlgBtn(mbOK));
    }
}

}  // namespace orvik

// The main window base's actions, its main menu, toolbars and popup menus.
#include <QApplication>

#include <algorithm>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include "codemodel/registries/project_hooks.h"
#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/app_event_counts.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "projects/model/custom_project.h"
#include "projects/model/project_services.h"
#include "projects/types/project_types.h"
#include "shell/gui/main_window/child_tab_sheet.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/keyboard_state.h"
#include "shell/gui/main_window/window_dialogs.h"
#include "widgets/dialogs/input_query_form.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik {

namespace {

constexpr int vkF4 = 115;

// The images of ImageList1 by index, as icon theme names; an empty name leaves the slot blank.
const char* const kImageNames[] = {
    "edit-cut",           "edit-copy",     "edit-paste",     "edit-undo",    "edit-redo",        "document-close",
    "document-new",       "document-open", "document-save",  "document-save", "document-save-as", "",
    "preferences-system", "",              "",               "",             "window-close",     "application-exit",
    "document-new"};

// One row of the action table. Name is the key that Action() looks up later. ShortCut is a key
// code plus modifier flags, or 0 for none. Image is an index into kImageNames, or -1 for no icon,
// and an empty Hint is not applied.
struct TActionDef {
    const char* Name;
    const char* Category;
    const char* Caption;
    int ShortCut;
    int Image;
    const char* Hint;
};

// The base's actions in the order of the form.
const TActionDef kActions[] = {
    {"actEdit", "Edit", "&Edit", 0, -1, ""},
    {"actEditCut", "Edit", "Cu&t", 'X' + scCtrl, 0, "Cut|Cuts the selection and puts it on the Clipboard"},
    {"actEditCopy", "Edit", "&Copy", 'C' + scCtrl, 1, "Copy|Copies the selection and puts it on the Clipboard"},
    {"actEditPaste", "Edit", "&Paste", 'V' + scCtrl, 2, "Paste|Inserts Clipboard contents"},
    {"actEditSelectAll", "Edit", "Select &All", 'A' + scCtrl, -1, ""},
    {"actEditUndo", "Edit", "&Undo", 'Z' + scCtrl, 3, ""},
    {"actEditRedo", "Edit", "&Redo", 'Z' + scCtrl + scShift, 4, ""},
    {"actFile", "File", "&File", 0, -1, ""},
    {"actFileNew", "File", "&New", 'N' + scCtrl, 6, "New|Create a new file"},
    {"actFileNewTemp", "File", "New From Template...", 'N' + scCtrl + scShift, 18,
     "New from template|Create a new file from template"},
    {"actFileOpen", "File", "&Open...", 'O' + scCtrl, 7, "Open|Open a file"},
    {"actFolderOpen", "File", "Open Folder...", 0, -1, ""},
    {"actFileOpenLast", "File", "Open Recent...", 'O' + scAlt, -1, ""},
    {"actFileClose", "File", "&Close", vkF4 + scCtrl, 5, "Close|Close current file"},
    {"actFileSave", "File", "&Save", 'S' + scCtrl, 8, "Save|Save current file"},
    {"actFileSaveAs", "File", "Save &As...", 'S' + scAlt, 10, "Save As|Save current file with different name"},
    {"actFileExit", "File", "E&xit", vkF4 + scAlt, 17, "Exit|Exit application"},
    {"actFileCloseAll", "File", "Close All", vkF4 + scCtrl + scAlt, 16, "Close All Files"},
    {"actFileSaveAsTemp", "File", "Save As Template...", 0, -1, "Save active form as template"},
    {"actFileReload", "File", "&Reload file", 'R' + scCtrl + scAlt, -1, "Reload|Reload file"},
    {"actFileSaveAll", "File", "Sa&ve All", 'S' + scCtrl + scShift, 9, ""},
    {"actFileCloseAllButThis", "File", "Close All But This", 0, -1, ""},
    {"actFileOpenFolder", "File", "Open Containing Folder", 0, -1, ""},
    {"actFileCopyPath", "File", "Copy Full Path", 0, -1, ""},
    {"actHelp", "Help", "Help", 0, -1, ""},
    {"actHelpMain", "Help", "Help", vkF1 + scCtrl, -1, ""},
    {"actHelpCS", "Help", "Context-sensitive Help", vkF1, -1, ""},
    {"actHelpAbout", "Help", "&About", 0, -1, "About|Displays program information, version number, and copyright"},
    {"actTools", "Tools", "&Tools", 0, -1, ""},
    {"actOptions", "Tools", "&Options...", 'P' + scCtrl + scShift, 12, "Options|Set options of application"},
    {"actView", "View", "&View", 0, -1, ""},
    {"actViewStatus", "View", "&Status bar", 0, -1, ""},
    {"actViewToolBars", "View", "&ToolBars", 0, -1, ""},
    {"actViewFullScreen", "View", "Full Screen", vkF11, -1, ""},
    {"actProject", "Project", "Project", 0, -1, ""},
    {"actProjectNew", "Project", "New Project...", 0, -1, ""},
    {"actProjectNewWin", "Project", "New Project In New Window...", 0, -1, ""},
    {"actProjectOpen", "Project", "Open Project...", 0, -1, ""},
    {"actProjectOpenNewWin", "Project", "Open Project In New Window...", 0, -1, ""},
    {"actProjectSave", "Project", "Save Project", 0, -1, ""},
    {"actProjectSaveAs", "Project", "Save Project As...", 0, -1, ""},
    {"actProjectChangeType", "Project", "Change Project Type...", 0, -1, ""},
    {"actGoto", "Goto", "Goto", 0, -1, ""},
    {"actFileNext", "Goto", "Next File", vkTab + scCtrl, -1, ""},
    {"actFilePrev", "Goto", "Previous File", vkTab + scCtrl + scShift, -1, ""},
    {"actFileMoveLeft", "Goto", "Move File Left", vkLeft + scCtrl + scAlt, -1, ""},
    {"actFileMoveRight", "Goto", "Move File Right", vkRight + scCtrl + scAlt, -1, ""},
};

// Actions that only head a menu or submenu. CreateBaseActions marks them with IsGroup;
// actFileByIndex is marked there by hand because it is not in kActions.
const char* const kGroupActions[] = {"actEdit", "actFile", "actHelp", "actTools", "actView",
                                     "actProject", "actGoto", "actViewToolBars"};

bool IsGroupName(const std::string& name) {
    for (const char* g : kGroupActions)
        if (name == g) return true;
    return false;
}

// Invokes a slot of the focused control when it has one; false otherwise.
bool InvokeOnFocus(const char* slot) {
    QWidget* w = QApplication::focusWidget();
    if (!w) return false;
    // An editable combo box can hold the focus itself while its text lives in the inner line edit,
    // so the slot is looked for there.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) w = combo->lineEdit();
    const QMetaObject* mo = w->metaObject();
    // The lookup needs the full signature, so "cut" becomes "cut()". Checking first lets the
    // caller fall back to a key press and avoids the warning Qt prints when invokeMethod finds no
    // such method.
    if (mo->indexOfSlot(QMetaObject::normalizedSignature(QByteArray(slot) + "()")) < 0) return false;
    return QMetaObject::invokeMethod(w, slot);
}

// A ring with a gap, for themes without "process-working".
QIcon BusyIcon() {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the arc is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x60, 0xc0), 2.5));
    // Angles are in sixteenths of a degree and run counter-clockwise. The arc starts at 90 degrees
    // (twelve o'clock) and spans 270, ending at three o'clock, so the gap is the upper right
    // quarter.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
    return QIcon(pixmap);
}

// Sends a press and a release straight to the focused widget. sendEvent delivers at once and does
// not take ownership, which is why the events can live on the stack. Without a focused widget
// nothing happens.
void SendKeyToFocus(int key, Qt::KeyboardModifiers mods) {
    QWidget* w = QApplication::focusWidget();
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// Prefers the control's own slot, and imitates Ctrl plus the key for controls that have no such
// slot but handle the shortcut themselves.
void ClipboardCommand(const char* slot, int key) {
    if (!InvokeOnFocus(slot)) SendKeyToFocus(key, Qt::ControlModifier);
}

}  // namespace

// Returns null while the action list does not exist yet. Code that dereferences the result
// directly relies on the name having been created in CreateBaseActions.
TAction* TCustomMainForm::Action(const std::string& name) const { return actl1 ? actl1->Find(name) : nullptr; }

// Searches by Qt object name, so an item can be found here only if its object name was set.
TqxMenuItem* TCustomMainForm::MenuItem(const std::string& name) const {
    return findChild<TqxMenuItem*>(ToQString(name));
}

QToolBar* TCustomMainForm::ToolBar(const std::string& name) const {
    return ControlBar1 ? ControlBar1->findChild<QToolBar*>(ToQString(name)) : nullptr;
}

// Fills the image list, creates the actions from kActions and then attaches their handlers. The
// image list and actl1 must exist beforehand, and this has to run before the menus and toolbars
// are built, since those fetch their actions by name.
void TCustomMainForm::CreateBaseActions() {
    for (const char* name : kImageNames) {
        // Index 13: a running search's tab (busy).
        if (ImageList1->Count() == 13) ImageList1->Add(QIcon::fromTheme("process-working", BusyIcon()));
        else ImageList1->Add(*name ? QIcon::fromTheme(name) : QIcon());
    }
    for (const TActionDef& d : kActions) {
        // No execute handler is given yet; the calls to on() below supply it.
        TAction* a = CreateAction(d.Name, nullptr, actl1, 0, d.ShortCut, d.Caption);
        a->Category = d.Category;
        a->ImageIndex = d.Image;
        if (d.Image >= 0) a->setIcon(ImageList1->Icon(d.Image));
        if (*d.Hint) a->SetHint(d.Hint);
        a->IsGroup = IsGroupName(d.Name);
    }
    Action("actView")->HelpContext = 9000;
    // Sets both handlers of an existing action. Leaving out the update handler clears OnUpdate, so
    // a second call for the same name replaces the whole pair. The name must exist, as the result
    // of Action() is used unchecked.
    auto on = [this](const char* name, std::function<void(TAction*)> exec, std::function<void(TAction*)> update = nullptr) {
        TAction* a = Action(name);
        a->OnExecute = std::move(exec);
        a->OnUpdate = std::move(update);
    };
    // Shared enabling rules. anyTab and manyTabs count the open tabs, whereas activeFrame needs an
    // active frame; handlers paired with anyTab may therefore still test FActiveFrame themselves.
    auto anyTab = [this](TAction* a) { a->setEnabled(GetChildCount() > 0); };
    auto manyTabs = [this](TAction* a) { a->setEnabled(GetChildCount() > 1); };
    auto activeFrame = [this](TAction* a) { a->setEnabled(FActiveFrame != nullptr); };

    // The clipboard commands have no update handler: they act on whatever control has the focus at
    // that moment, which need not be an editor of this window.
    on("actEditCut", [](TAction*) { ClipboardCommand("cut", Qt::Key_X); });
    on("actEditCopy", [](TAction*) { ClipboardCommand("copy", Qt::Key_C); });
    on("actEditPaste", [](TAction*) { ClipboardCommand("paste", Qt::Key_V); });
    on("actEditSelectAll", [this](TAction*) { SelectAll(); });
    on("actEditUndo", [this](TAction*) { Undo(); }, [this](TAction* a) { a->setEnabled(CanUndo()); });
    on("actEditRedo", [this](TAction*) { Redo(); }, [this](TAction* a) { a->setEnabled(CanRedo()); });
    on("actFileNew", [this](TAction*) { NewDocument(); });
    on("actFileNewTemp", [this](TAction*) { NewDocumentFromTemplate(); });
    on("actFileOpen", [this](TAction*) { OpenFilesFromDialog(); });
    on("actFolderOpen", [this](TAction*) {
        std::string folder;
        if (RunFolderDialog("Open Folder", OpenDialog->InitialDir, folder)) OpenFileOrProject(folder, true, true);
    });
    on("actFileOpenLast", [this](TAction*) { FRecentPopup->popup(QCursor::pos()); });
    on("actFileClose", [this](TAction*) {
        // Shift is read when the command runs, and holding it turns the second argument of
        // CloseChild to false.
        if (FActiveFrame) CloseChild(SheetOf(FActiveFrame), !ShiftKeyHeld());
    }, anyTab);
    on("actFileSave", [this](TAction*) { SaveActiveChild(); }, [this](TAction* a) {
        // An untitled file can be saved even when unmodified, because it has no file of its own
        // yet.
        a->setEnabled(GetChildCount() > 0 && FActiveFrame && (FActiveFrame->GetModified() || FActiveFrame->Untitled()));
    });
    on("actFileSaveAs", [this](TAction*) { SaveChildAs(FActiveFrame); },
       [this](TAction* a) { a->setEnabled(GetChildCount() > 0 && FActiveFrame); });
    on("actFileExit", [this](TAction*) { close(); });
    on("actFileCloseAll", [this](TAction*) { CloseChildren(true, nullptr, false, false); });
    on("actFileSaveAsTemp", [this](TAction*) { SaveChildAsTemplate(GetUserTemplateFolder(true), ""); }, activeFrame);
    on("actFileReload", [this](TAction*) { ReloadChildAndNotify(FActiveFrame); }, anyTab);
    on("actFileSaveAll", [this](TAction*) { SaveAllChildren(false); }, [this](TAction* a) {
        bool modified = false;
        // A modified project is enough to enable the command. Otherwise the loop looks through the
        // tabs and stops at the first modified one; tabs without a frame are skipped.
        if (auto p = GetActiveCustomProject()) modified = p->Modified;
        for (int i = 0; i < GetChildCount() && !modified; ++i)
            if (TCustomChildFrame* f = ChildAt(i)) modified = f->GetModified();
        a->setEnabled(modified);
    });
    on("actFileCloseAllButThis", [this](TAction*) { CloseChildren(true, FActiveFrame, false, false); }, anyTab);
    on("actFileOpenFolder", [this](TAction*) {
        if (FActiveFrame) ShowInExplorer(FActiveFrame->GetFileName());
    }, anyTab);
    on("actFileCopyPath", [this](TAction*) {
        if (FActiveFrame) QApplication::clipboard()->setText(ToQString(FActiveFrame->GetFileName()));
    }, anyTab);
    on("actHelpMain", [this](TAction*) { ShowKeywordHelp(""); });
    on("actHelpCS", [this](TAction*) { ExecuteContextHelp(); }, [this](TAction* a) { a->setEnabled(ContextHelpPossible()); });
    on("actHelpAbout", [this](TAction*) { ExecuteDialog(FAboutFormClass); });
    on("actOptions", [this](TAction*) { ExecuteDialog(FOptionsFormClass); });
    Action("actViewStatus")->setCheckable(true);
    // The check mark uses isVisibleTo(this), which tells whether the bar would show along with the
    // window. It thus stays right while the window itself is hidden.
    on("actViewStatus", [this](TAction*) { StatusBar->setVisible(!StatusBar->isVisible()); },
       [this](TAction* a) { a->setChecked(StatusBar->isVisibleTo(this)); });
    // The window has no full-screen mode: the action stays disabled, F11 free for another action.
    on("actViewFullScreen", [](TAction*) {}, [](TAction* a) { a->setEnabled(false); });
    // Disables the action at once, so that it does not hold F11 until the first update pass.
    Action("actViewFullScreen")->setEnabled(false);
    on("actProjectNew", [this](TAction*) { CreateNewProject("", false, ""); });
    Action("actProjectNewWin")->Tag = 1;
    on("actProjectNewWin", [this](TAction*) { CreateNewProject("", true, ""); });
    // One handler serves both open commands and tells them apart by Tag: 1 opens the project in a
    // new window, any other value opens it in this one. Only the first chosen file is used, and a
    // cancelled dialog changes nothing.
    auto openProject = [this](TAction* a) {
        TFileDialogParams p;
        p.Filter = ProjectFileFilter();
        p.DefaultExt = ProjectDefaultExt();
        std::vector<std::string> files;
        if (!RunOpenFilesDialog(p, files)) return;
        if (a->Tag == 1) OpenFileInNewWindow(files.front());
        else OpenProjectFile(files.front());
    };
    on("actProjectOpen", openProject);
    // Must be set for the shared handler to take the new-window branch.
    Action("actProjectOpenNewWin")->Tag = 1;
    on("actProjectOpenNewWin", openProject);
    on("actProjectSave", [](TAction*) {
        if (auto p = GetActiveCustomProject()) p->Save(true, true);
    }, [](TAction* a) {
        // The active project is fetched anew on each call, here and in the execute handler, so
        // neither holds on to a project that has since been closed or replaced.
        auto p = GetActiveCustomProject();
        a->setEnabled(p && p->Modified);
    });
    on("actProjectSaveAs", [](TAction*) {
        TFileDialogParams p;
        p.Filter = ProjectFileFilter();
        p.DefaultExt = ProjectDefaultExt();
        p.OverwritePrompt = true;
        if (RunSaveFileDialog(p)) SaveProjectAs(p.FileName);
    });
    on("actProjectChangeType", [this](TAction*) { ChangeProjectType(); });
    on("actFileNext", [this](TAction*) { SelectNextTab(true); }, manyTabs);
    on("actFilePrev", [this](TAction*) { SelectNextTab(false); }, manyTabs);
    on("actFileMoveLeft", [this](TAction*) { MoveActiveTab(false); }, manyTabs);
    on("actFileMoveRight", [this](TAction*) { MoveActiveTab(true); }, manyTabs);
    // Tag carries the 1-based number, while SelectChildByIndex counts from 0. For n = 3 the
    // shortcut is '0' + 3, that is '3', with Alt, and the handler selects index 2.
    for (int n = 1; n <= 9; ++n) {
        TAction* a = CreateAction("actFileTab" + std::to_string(n), [this](TAction* a) { SelectChildByIndex(a->Tag - 1); },
                                  actl1, n, '0' + n + scAlt, "File Tab " + std::to_string(n));
        a->Category = "Goto";
    }
    // Has no handler of its own; CreateMenus hangs the nine tab actions beneath it.
    TAction* byIndex = CreateAction("actFileByIndex", nullptr, actl1, 0, 0, "Switch File By Index");
    byIndex->Category = "Goto";
    byIndex->IsGroup = true;
    // Adding the actions to the window makes their shortcuts work even for those that appear in no
    // menu or toolbar. It comes last so that the tab actions created above are included.
    addActions(QList<QAction*>(actl1->Actions().begin(), actl1->Actions().end()));
}

// Steps through the tabs in a circle and does nothing with fewer than two.
void TCustomMainForm::SelectNextTab(bool forward) {
    int count = GetChildCount();
    if (count < 2) return;
    int i = ActiveTabIndex();
    // Adding count before the remainder keeps the index from going negative. With 4 tabs, forward
    // from 3 gives 4 % 4 = 0, and back from 0 gives (0 - 1 + 4) % 4 = 3.
    SelectChildByIndex(forward ? (i + 1) % count : (i - 1 + count) % count);
}

// Moves the active tab one place, or to the opposite end when it is already at the edge. With 4
// tabs, moving tab 3 right puts it at 0 and shifts the other three up by one; the two edge tabs do
// not swap.
void TCustomMainForm::MoveActiveTab(bool right) {
    int count = GetChildCount();
    int i = ActiveTabIndex();
    if (count < 2 || i < 0) return;
    int to = right ? (i == count - 1 ? 0 : i + 1) : (i == 0 ? count - 1 : i - 1);
    // Moving a tab makes the tab bar emit signals, so tab events are suppressed meanwhile. The
    // former value is put back rather than false, which keeps an outer suppression in force.
    bool saved = FSuppressTabEvents;
    FSuppressTabEvents = true;
    pc1->tabBar()->moveTab(i, to);
    FSuppressTabEvents = saved;
    // Called only after the move is complete, so that it works from the final tab order.
    SyncTabFrames();
}

// An untitled file has to go through Save As to get a name. The result is that of the save, or
// false when no frame is active.
bool TCustomMainForm::SaveActiveChild() {
    if (!FActiveFrame) return false;
    return FActiveFrame->Untitled() ? SaveChildAs(FActiveFrame) : SaveChildToOwnFile(FActiveFrame);
}

// Runs the update handlers of the registered lists. The menus call it just before they open, so
// their items show the current state.
void TCustomMainForm::UpdateActions() {
    // What changes while the handlers run counts for the next pass.
    FActionInputsChanged = false;
    // Also taken before the handlers run, so events counted during this pass are still seen as new
    // by the next one.
    FAppEventsSeenByActions = AppEventsHandledSerial();
    for (TActionList* list : FActionLists) list->UpdateActions();
    // The base list may or may not be registered in FActionLists. This check makes sure it is
    // updated in either case, but not a second time when the loop has already covered it.
    if (!std::count(FActionLists.begin(), FActionLists.end(), actl1)) actl1->UpdateActions();
}

// Refreshes the actions each time the menu is about to show, before the user sees it. A null menu
// is accepted, so callers can pass on an item's submenu unchecked.
void TCustomMainForm::WatchMenu(QMenu* menu) {
    if (menu) connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

void TCustomMainForm::SetupToolBar(QToolBar* toolBar) {
    if (!toolBar) return;
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setContentsMargins(0, 0, 0, 0);
}

void TCustomMainForm::CreateExtraMenus() {}

// Builds the main menu in display order. It needs the actions of CreateBaseActions, including the
// numbered tab actions, and must run before BuildToolBarsMenu, which fills the submenu kept in
// FToolBarsMenuItem.
void TCustomMainForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    // Adds a top-level entry and watches its submenu, so the items inside are refreshed whenever
    // it opens.
    auto group = [this, bar](const char* action, const char* name) {
        TqxMenuItem* item = CreateActionMenuItem(bar, Action(action), -1, name);
        WatchMenu(item->SubMenu());
        return item;
    };
    auto add = [this](TqxMenuItem* parent, const char* action) { return CreateActionMenuItem(parent, Action(action)); };
    TqxMenuItem* file = group("actFile", "mnuFile");
    for (const char* a : {"actFileNew", "actFileNewTemp", "actFileOpen", "actFileOpenLast", "actFileReload"}) add(file, a);
    CreateMenuSeparator(file);
    for (const char* a : {"actFileSave", "actFileSaveAs", "actFileSaveAsTemp", "actFileSaveAll"}) add(file, a);
    CreateMenuSeparator(file);
    for (const char* a : {"actFileClose", "actFileCloseAll"}) add(file, a);
    CreateMenuSeparator(file);
    add(file, "actFileExit");
    TqxMenuItem* edit = group("actEdit", "mnuEdit");
    for (const char* a : {"actEditCut", "actEditCopy", "actEditPaste"}) add(edit, a);
    TqxMenuItem* view = group("actView", "mnuView");
    FToolBarsMenuItem = add(view, "actViewToolBars");
    // The add helper passes no name, so it is set here to let MenuItem() find the entry.
    FToolBarsMenuItem->setObjectName("mnuViewToolBars");
    add(view, "actViewStatus");
    TqxMenuItem* go = group("actGoto", "mnuGoto");
    for (const char* a : {"actFileNext", "actFilePrev"}) add(go, a);
    CreateMenuSeparator(go);
    for (const char* a : {"actFileMoveLeft", "actFileMoveRight"}) add(go, a);
    CreateMenuSeparator(go);
    TqxMenuItem* byIndex = add(go, "actFileByIndex");
    for (int n = 1; n <= 9; ++n) add(byIndex, ("actFileTab" + std::to_string(n)).c_str());
    TqxMenuItem* project = group("actProject", "mnuProject");
    for (const char* a : {"actProjectNew", "actProjectNewWin", "actProjectOpen", "actProjectOpenNewWin", "actProjectSave",
                          "actProjectSaveAs"})
        add(project, a);
    CreateMenuSeparator(project);
    add(project, "actProjectChangeType");
    TqxMenuItem* tools = group("actTools", "mnuTools");
    add(tools, "actOptions");
    TqxMenuItem* help = group("actHelp", "mnuHelp");
    add(help, "actHelpMain");
    CreateMenuSeparator(help);
    add(help, "actHelpAbout");
}

// FRecentPopup must already exist, as the Open button takes it for its drop-down menu.
void TCustomMainForm::CreateToolBars() {
    QToolBar* file = CreateToolBar(ControlBar1, "ToolBarFile", "File", QRect(11, 2, 106, 22));
    SetupToolBar(file);
    CreateToolButton(file, Action("actFileNew"));
    CreateToolButton(file, Action("actFileNewTemp"));
    // The drop-down shares its menu with actFileOpenLast, so one rebuild of the recent list serves
    // both.
    if (QToolButton* open = CreateToolButton(file, Action("actFileOpen"), tbsDropDown)) open->setMenu(FRecentPopup);
    CreateToolButton(file, Action("actFileSave"));
    QToolBar* edit = CreateToolBar(ControlBar1, "ToolBarEdit", "Edit", QRect(130, 2, 71, 22));
    SetupToolBar(edit);
    for (const char* a : {"actEditCut", "actEditCopy", "actEditPaste"}) CreateToolButton(edit, Action(a));
}

// Creates the editor and tab context menus. Both refresh the actions on aboutToShow first and run
// their own adjustments afterwards, so those have the last word.
void TCustomMainForm::CreateTabPopupMenus() {
    FEditorPopupMenu = new QMenu(this);
    FEditorPopupMenu->setObjectName("EditorPopupMenu");
    connect(FEditorPopupMenu, &QMenu::aboutToShow, this, [this] {
        UpdateActions();
        EditorPopupMenuPopup();
    });
    FTabPopupMenu = new QMenu(this);
    FTabPopupMenu->setObjectName("TabPopupMenu");
    for (const char* a : {"actFileSave", "actFileClose", "actFileCloseAllButThis"})
        CreateActionMenuItem(FTabPopupMenu, Action(a));
    CreateMenuSeparator(FTabPopupMenu);
    for (const char* a : {"actFileOpenFolder", "actFileCopyPath"}) CreateActionMenuItem(FTabPopupMenu, Action(a));
    CreateMenuSeparator(FTabPopupMenu);
    FIgnoreDiscItem = CreateMenuItem(FTabPopupMenu, "Ignore Disc Changes", -1, "", 0, 0, [this](TqxMenuItem*) {
        // Toggles by file name, so the setting belongs to the path and not to the tab. The visible
        // check mark is taken from the list again at the next opening.
        if (FActiveFrame) FIgnoreList.Toggle(FActiveFrame->GetFileName());
    });
    FIgnoreDiscItem->setObjectName("miIgnoreDiscChanges");
    FIgnoreDiscItem->setCheckable(true);
    connect(FTabPopupMenu, &QMenu::aboutToShow, this, [this] {
        UpdateActions();
        TabPopupMenuPopup();
    });
    // Qt emits customContextMenuRequested only under this policy. The position arrives in the page
    // control's coordinates, while popup() expects global ones.
    pc1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pc1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FTabPopupMenu->popup(pc1->mapToGlobal(pos)); });
}

// Sets the check mark from the ignore list at each opening, since another file may have become
// active. Without an active frame it is cleared.
void TCustomMainForm::TabPopupMenuPopup() {
    FIgnoreDiscItem->setChecked(FActiveFrame && FIgnoreList.Contains(FActiveFrame->GetFileName()));
}

// Rebuilds the recent menu from scratch, with projects first and then files. It has to be called
// again after FRecent changes, because the items hold copies of the names.
void TCustomMainForm::RebuildRecentPopup() {
    FRecentPopup->clear();
    auto fill = [this](const TStrArray& names, int shown, bool projects) {
        QObject* parent = FRecentPopup;
        for (size_t i = 0; i < names.size(); ++i) {
            // Entries from index shown onward go into a "More" submenu, created only when there
            // are that many. With shown at 5 and 7 names, 0 to 4 stay at the top and 5 and 6 go
            // under "More".
            if (int(i) == shown) parent = CreateMenuItem(FRecentPopup, "More");
            // The handler captures this copy, so a click does not depend on the list still holding
            // the name at that position.
            std::string name = names[i];
            CreateMenuItem(parent, name, -1, projects ? "Keep SHIFT pressed to open in new window" : "", 0, 0,
                           [this, name, projects](TqxMenuItem*) {
                               // Files and projects differ in the last argument of OpenFile. A
                               // project entry that is an existing folder goes through
                               // OpenFileOrProject instead.
                               if (!projects) OpenFile(name, true, false, true, "", true, true);
                               else if (CheckDirExists(name)) OpenFileOrProject(name, true, true);
                               else OpenFile(name, true, false, true, "", true, false);
                           });
        }
    };
    if (!FNoProjectList) {
        fill(FRecent.Projects, TRecentLists::ProjectsShown, true);
        // The separator is added only when there are projects above it, so the menu does not start
        // with a line.
        if (!FRecent.Projects.empty()) CreateMenuSeparator(FRecentPopup);
    }
    fill(FRecent.Files, TRecentLists::FilesShown, false);
}

// Makes one checkable action per control in the control bar and shows it in both the popup and the
// View submenu. FToolBarItems is not cleared here, so a second call would append the entries
// again.
void TCustomMainForm::BuildToolBarsMenu() {
    // Only direct children count; the buttons inside a toolbar are widgets too and would otherwise
    // get entries. Disabled controls and the one named "ToolBarMenu" are left out.
    for (QWidget* control : ControlBar1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->objectName() == "ToolBarMenu" || !control->isEnabled()) continue;
        auto* toolBar = qobject_cast<QToolBar*>(control);
        // Toolbars show their window title; other controls have only their object name to show.
        std::string caption = ToStdString(toolBar ? toolBar->windowTitle() : control->objectName());
        TAction* a = CreateAction("actToolBar" + ToStdString(control->objectName()), nullptr, actl1, 0, 0, caption);
        a->Category = "View";
        a->SetHint(caption);
        a->setCheckable(true);
        // Captures the raw control pointer, as FToolBarItems also stores it, so the controls must
        // outlive these menu entries.
        a->OnExecute = [this, control](TAction*) {
            // Visibility is asked relative to the control bar, so a hidden bar or window does not
            // make the control count as hidden. The bar is realigned after the change, and the
            // check marks are then set from the real state.
            control->setVisible(!control->isVisibleTo(ControlBar1));
            ControlBar1->Realign();
            popupToolBarsPopup();
        };
        for (QObject* parent : {static_cast<QObject*>(FToolBarsPopup), static_cast<QObject*>(FToolBarsMenuItem)}) {
            // Either menu may be absent, in which case the entries appear only in the other.
            if (!parent) continue;
            TqxMenuItem* item = CreateActionMenuItem(parent, a);
            FToolBarItems.emplace_back(item, control);
        }
    }
    popupToolBarsPopup();
}

// Sets the check marks from what is actually shown. Items in the two menus share an action, so it
// may be set twice, to the same value.
void TCustomMainForm::popupToolBarsPopup() {
    for (auto& [item, control] : FToolBarItems)
        if (item->Action()) item->Action()->setChecked(control->isVisibleTo(ControlBar1));
}

// Offers the sorted project types and applies the choice. Returns false when there is no active
// project, the dialog is cancelled or the current type is picked again; in those cases the project
// is neither changed nor saved.
bool TCustomMainForm::ChangeProjectType() {
    auto project = GetActiveCustomProject();
    if (!project) return false;
    std::vector<std::string> types;
    GetProjectTypeList(types, false);
    std::sort(types.begin(), types.end());
    std::string choice;
    const std::string current = project->GetTypeName();
    TAction* a = Action("actProjectChangeType");
    if (!TInputQueryForm::Execute(a ? a->Caption() : std::string(), types, current, choice)) return false;
    if (choice == current) return false;
    project->SetTypeName(choice);
    // Marked as modified before the save, so that Save finds a change to write.
    project->SetModified(true);
    project->Save(true, true);
    return true;
}

// Works like the clipboard commands: the control's own selectAll slot first, then Ctrl+A.
void TCustomMainForm::SelectAll() {
    if (!InvokeOnFocus("selectAll")) SendKeyToFocus(Qt::Key_A, Qt::ControlModifier);
}

}  // namespace orvik

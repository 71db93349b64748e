/*
 * Collects messages in groups, each a frame on its own tab, and shows a tab while its group has
 * something to tell. Callers name a group by its frame pointer, null meaning the default group,
 * and the operations resolve it through FindGroup. ShowGroup is the central switch: it keeps the
 * tab, the check mark in the menu and the star in the window caption in step. Activating a
 * document or changing the tab selects that document's messages in the groups that follow it.
 * Paths reported by the file monitor are queued from its thread and checked later on the main
 * thread, where messages of vanished files are removed.
 */
#include "ui/gui/tool_windows/messages_window.h"

#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

#include "codemodel/projects/project_events.h"
#include "documents/frames/child_frame.h"
#include "documents/frames/main_form.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/settings/config_files.h"
#include "foundation/threads/waits.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/messages/messages_frames.h"
#include "widgets/tabs/page_control.h"

namespace orvik {

TfrmMessages* MessagesForm = nullptr;
// The wait in milliseconds before each check, and a check handles one path: with 3000, five queued
// paths take about 15 seconds to work off.
int MessagesChangedFilesDelayMs = 3000;

namespace {

// The delayed check runs on the main thread and finds the window again there: it may be gone.
void ScheduleChangedFilesCheck() {
    RunAsyncProc(
        [](void*) {
            if (MessagesForm && !(AppState.load() & asTerminating)) MessagesForm->CheckChangedFiles();
        },
        nullptr, MessagesChangedFilesDelayMs, true);
}

}  // namespace

TfrmMessages::TfrmMessages(QWidget* parent) : QWidget(parent) {
    setObjectName("frmMessages");
    setWindowTitle("Messages");
    resize(320, 240);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pc1 = new TqxPageControl(this);
    pc1->setObjectName("pc1");
    layout->addWidget(pc1);
    tabDefault = new QWidget(pc1);
    tabDefault->setObjectName("tabDefault");
    auto* defaultLayout = new QVBoxLayout(tabDefault);
    defaultLayout->setContentsMargins(0, 0, 0, 0);
    pc1->addTab(tabDefault, "Default");
    pc1->setTabVisible(0, false);

    BaseCaption = ToStdString(windowTitle());
    DefaultFrame = new TSynEditMsgFrame(tabDefault);
    defaultLayout->addWidget(DefaultFrame);
    // Connected after the default tab was added, so the index change caused by that first tab does
    // not reach PageChanged. Later changes do, whether the user or setCurrentIndex makes them.
    connect(pc1, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    // Groups are hidden through the menu: a tab's close button does nothing.
    pc1->setTabsClosable(false);
    pc1->SetShowCloseButton(true);
    pc1->OnCloseTabClicked = [](QWidget*) {};

    ChangedFiles = IPtr<TThreadStringListUTF8>(new TThreadStringListUTF8());
    // The default frame must stay at index 0: the loops over the tabbed groups start at 1 to leave
    // it out.
    Groups.push_back(DefaultFrame);
    RegisterAppEvent(AppEventChildActivated, AppEventMethod(this, &TfrmMessages::ChildActivated));
    RegisterAppEvent(AppEventProjectClosing, AppEventMethod(this, &TfrmMessages::ProjectClosing));
    // Fired on a monitoring thread: the handler holds the list, never the window.
    IPtr<TThreadStringListUTF8> changed = ChangedFiles;
    RegisterAppEvent(AppEventProjectFilesChanged, AppEventProc(this, "FilesChanged", [changed](void* data, bool&, int&) {
                         auto* change = static_cast<FilesChangedData*>(data);
                         if (!change || (change->Action != 2 && change->Action != 4)) return;
                         // Only the path that finds the list empty starts a check; while paths
                         // remain, CheckChangedFiles schedules the next one itself. Three paths
                         // arriving together thus start one chain of three checks, not three
                         // timers. The test and the Add share one lock, otherwise two threads
                         // could both see an empty list, or a path could be left with no check to
                         // come.
                         bool wasEmpty;
                         changed->Lock();
                         wasEmpty = changed->Count() == 0;
                         changed->Add(change->FullPath);
                         changed->Unlock();
                         if (wasEmpty) ScheduleChangedFilesCheck();
                     }));
    MessagesForm = this;
    SetMessagesWindow(this);
}

TfrmMessages::~TfrmMessages() {
    // Both globals are cleared only while they still point here, so that a window registered later
    // is not dropped by the end of an older one.
    if (MessagesForm == this) MessagesForm = nullptr;
    if (MessagesWindow() == this) SetMessagesWindow(nullptr);
    UnregisterAppEventObject(this);
}

// ---- groups --------------------------------------------------------------------------------------------

int TfrmMessages::TabIndexOf(TCustomMessagesFrame* frame) const {
    // The tab control knows the sheets, not the frames laid out on them, so the search climbs from
    // the frame until a parent turns out to be a page. Gives -1 if none is.
    for (QWidget* w = frame; w; w = w->parentWidget()) {
        const int i = pc1->indexOf(w);
        if (i >= 0) return i;
    }
    return -1;
}

// Resolves a caller's group pointer: null becomes the default frame, a pointer found in Groups
// stands for itself, and an unknown one gives false with frame set to null. The pointer is
// compared, not dereferenced, until it is known to be in the list. Activation skips the default
// frame, whose tab stays hidden.
bool TfrmMessages::FindGroup(TCustomMessagesFrame* group, TCustomMessagesFrame*& frame, bool activate) {
    frame = nullptr;
    if (!group) {
        frame = DefaultFrame;
    } else if (std::find(Groups.begin(), Groups.end(), group) != Groups.end()) {
        frame = group;
    } else {
        return false;
    }
    if (activate && frame != DefaultFrame) pc1->setCurrentIndex(TabIndexOf(frame));
    return true;
}

TCustomMessagesFrame* TfrmMessages::AddGroup(const std::string& name, TMessageLineHandler lineHandler, int flags,
                                             TMessagesFrameMaker frameMaker) {
    auto* sheet = new QWidget(pc1);
    sheet->setObjectName(ToQString("tab" + name));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    const int index = pc1->addTab(sheet, ToQString(name));
    // A new group starts without a visible tab; ShowGroup brings it up with the first messages or
    // through the menu.
    pc1->setTabVisible(index, false);
    TCustomMessagesFrame* frame = frameMaker ? frameMaker(sheet) : nullptr;
    // Covers both a missing maker and one that returns null, so the lines below have a frame to
    // work with.
    if (!frame) frame = new TSynEditMsgFrame(sheet);
    // A maker may have built the frame under some other parent. TabIndexOf relies on the sheet
    // being among the frame's ancestors.
    frame->setParent(sheet);
    sheetLayout->addWidget(frame);
    // The flags are added to those the frame set for itself, and the cast keeps the low eight
    // bits: a flag above 255 would be lost.
    frame->SetFlags(uint8_t(frame->Flags | flags));
    frame->LineHandler = std::move(lineHandler);
    frame->OnOpenFile = [](const std::string& fileName) {
        IMainForm* main = MainForm();
        IPtr<ICustomChildForm> doc;
        return main && main->OpenDocument(fileName, true, doc, false);
    };
    frame->OnHide = [this](TCustomMessagesFrame* f) { ShowGroup(f, false); };
    Groups.push_back(frame);
    FGroupNames[frame] = name;
    // Without a menu the group gets no item here; SetMessagesMenu makes it up later.
    if (MessagesMenu) {
        CreateMenu();
        TqxMenuItem* item = CreateMenuItem(MessagesMenu, name, -1, "", 0, 0, [this, frame](TqxMenuItem*) {
            // The wanted state is read from the tab, not from the item's check mark, which Qt has
            // already flipped on the click. ShowGroup then sets the mark to match.
            const bool show = !IsGroupTabVisible(frame);
            ShowGroup(frame, show);
            if (show) pc1->setCurrentIndex(TabIndexOf(frame));
        });
        item->setCheckable(true);
        FGroupItems[frame] = item;
    }
    return frame;
}

void TfrmMessages::SetGroupTool(TCustomMessagesFrame* group, TCustomConfigFile* config) {
    TCustomMessagesFrame* frame;
    if (FindGroup(group, frame, false)) frame->SetTool(config);
}

void TfrmMessages::SetGroupHidden(TCustomMessagesFrame* group, bool hidden) {
    TCustomMessagesFrame* frame;
    if (FindGroup(group, frame, false)) frame->SetHidden(hidden);
}

void TfrmMessages::SetGroupLineHandler(TCustomMessagesFrame* group, TMessageLineHandler lineHandler) {
    TCustomMessagesFrame* frame;
    if (FindGroup(group, frame, false)) frame->LineHandler = std::move(lineHandler);
}

// Adds the text to a group and shows its tab. The tab also comes to the front if activate is set
// or if no group tab was visible before; otherwise the user's current tab stays. So with all tabs
// hidden, a first message for group A brings A forward, and a following one for B without activate
// merely shows B's tab. Empty text changes nothing and does not clear older messages.
void TfrmMessages::SetFileMessages(const std::string& text, TCustomMessagesFrame* group, const std::string& fileName,
                                   int reserved, bool replace, bool activate) {
    if (text.empty()) return;
    TCustomMessagesFrame* frame;
    if (!FindGroup(group, frame, false)) return;
    if (activate || !AnyGroupTabVisible()) {
        ShowGroup(group, true);
        // The tab is made visible before it becomes current. The switch may run PageChanged, which
        // selects the active document's file, so it comes before AddFileMessages, which has the
        // last word on the selection.
        FindGroup(group, frame, true);
    }
    frame->AddFileMessages(text, fileName, reserved, replace, activate);
    // Needed for the case that skipped the branch above: another tab was visible and no activation
    // was asked for.
    ShowGroup(group, true);
}

void TfrmMessages::ClearFileMessages(const std::string& fileName, TCustomMessagesFrame* group, bool keepEntry) {
    TCustomMessagesFrame* frame;
    if (!FindGroup(group, frame, false)) return;
    frame->RemoveFile(fileName, keepEntry);
    // With keepEntry the tab stays even if the file was the last one holding messages; without it,
    // the group disappears together with its last file.
    if (!keepEntry && frame->FileCount() == 0) ShowGroup(group, false);
}

void TfrmMessages::ClearGroup(TCustomMessagesFrame* group) {
    TCustomMessagesFrame* frame;
    if (!FindGroup(group, frame, false)) return;
    frame->ClearMessages();
    frame->ClearFiles();
    ShowGroup(group, false);
}

void TfrmMessages::ClearAllGroups() {
    // The loop walks a copy, so its iterators hold even if Groups changes while the frames are
    // being cleared.
    const std::vector<TCustomMessagesFrame*> groups = Groups;
    for (TCustomMessagesFrame* g : groups) ClearGroup(g == DefaultFrame ? nullptr : g);
}

void TfrmMessages::ShowGroup(TCustomMessagesFrame* group, bool show) {
    TCustomMessagesFrame* frame;
    if (!FindGroup(group, frame, false)) return;
    // The default group's tab never shows.
    if (frame != DefaultFrame) {
        const int index = TabIndexOf(frame);
        // Every message shows its group: the tab bar is laid out again only when the tab comes or goes.
        if (index >= 0 && pc1->isTabVisible(index) != show) pc1->setTabVisible(index, show);
        if (MessagesMenu) {
            auto it = FGroupItems.find(frame);
            if (it != FGroupItems.end()) it->second->setChecked(show);
        }
    }
    // Reached for the default group too, but its messages never set the star, because
    // AnyGroupTabVisible skips it.
    UpdateCaption();
}

bool TfrmMessages::AnyGroupTabVisible() const {
    for (size_t i = 1; i < Groups.size(); ++i)
        if (IsGroupTabVisible(Groups[i])) return true;
    return false;
}

bool TfrmMessages::IsGroupTabVisible(TCustomMessagesFrame* group) const {
    if (!group || group == DefaultFrame) return false;
    const int index = TabIndexOf(group);
    return index >= 0 && pc1->isTabVisible(index);
}

void TfrmMessages::UpdateCaption() {
    // Built from the stored base caption, not from the current title, so stars cannot pile up:
    // "Messages" becomes "Messages*" and stays so however many tabs are visible.
    const QString caption = ToQString(AnyGroupTabVisible() ? BaseCaption + "*" : BaseCaption);
    // ShowGroup comes here with each message; without this test the dock caption would be updated
    // every time.
    if (caption == windowTitle()) return;
    setWindowTitle(caption);
    UpdateDockableCaption(this);
}

// The default group has no entry in FGroupNames and cannot be found by name. Names are not checked
// for duplicates; if two groups share one, the first in the map's order is returned.
TCustomMessagesFrame* TfrmMessages::GroupByName(const std::string& name) const {
    for (const auto& [frame, n] : FGroupNames)
        if (n == name) return frame;
    return nullptr;
}

TCustomMessagesFrame* TfrmMessages::ActiveGroup() const {
    QWidget* page = pc1->currentWidget();
    if (!page) return nullptr;
    for (TCustomMessagesFrame* g : Groups)
        if (TabIndexOf(g) == pc1->indexOf(page)) return g;
    return nullptr;
}

TqxMenuItem* TfrmMessages::GroupMenuItem(TCustomMessagesFrame* group) const {
    auto it = FGroupItems.find(group);
    return it == FGroupItems.end() ? nullptr : it->second;
}

// ---- menu ------------------------------------------------------------------------------------------------

void TfrmMessages::SetMessagesMenu(TqxMenuItem* menu, TActionList* actionList) {
    MessagesMenu = menu;
    MenuActionList = actionList;
    if (!menu) return;
    // Groups made before the window had its menu get their items now.
    for (size_t i = 1; i < Groups.size(); ++i) {
        TCustomMessagesFrame* frame = Groups[i];
        // Groups that already have an item are passed over, so setting the menu again adds no
        // second item for them, and their existing items remain where they were made.
        if (FGroupItems.count(frame)) continue;
        CreateMenu();
        TqxMenuItem* item = CreateMenuItem(MessagesMenu, FGroupNames[frame], -1, "", 0, 0, [this, frame](TqxMenuItem*) {
            const bool show = !IsGroupTabVisible(frame);
            ShowGroup(frame, show);
            if (show) pc1->setCurrentIndex(TabIndexOf(frame));
        });
        item->setCheckable(true);
        item->setChecked(IsGroupTabVisible(frame));
        FGroupItems[frame] = item;
    }
}

void TfrmMessages::CreateMenu() {
    // Callers run this ahead of each group item, so that the fixed commands and the separator come
    // first. They are made once, and not at all in a submenu that already has entries.
    if (!MessagesMenu || actMessages || !MessagesMenu->SubMenu()->actions().isEmpty()) return;
    actMessages = orvik::CreateAction(
        "actMessages", [this](TAction*) { ToggleDockableWindow(this); }, MenuActionList, 1,
        ShortCut('M', scCtrl | scShift), "Main Form", [this](TAction* a) {
            a->setCheckable(true);
            a->setChecked(IsDockableShown(this));
        });
    actMessagesAllTabs = orvik::CreateAction(
        "actMessagesAllTabs",
        [this](TAction*) {
            // Shows the tabs, including those of groups without messages, and leaves the current
            // tab alone.
            for (size_t i = 1; i < Groups.size(); ++i) ShowGroup(Groups[i], true);
        },
        MenuActionList, 2, 0, "Show All Tabs");
    CreateActionMenuItem(MessagesMenu, actMessages);
    CreateActionMenuItem(MessagesMenu, actMessagesAllTabs);
    CreateMenuSeparator(MessagesMenu);
}

// ---- following the active document ---------------------------------------------------------------------

void TfrmMessages::ChildActivated(void* data, bool&, int&) {
    auto* child = static_cast<TCustomChildFrame*>(data);
    if (!child) return;
    const std::string fileName = child->GetFileName();
    // A configuration file keeps what the groups showed before.
    const bool selectIfAbsent = !ConfigManager().IsConfigFile(fileName);
    for (size_t i = 1; i < Groups.size(); ++i) {
        TCustomMessagesFrame* g = Groups[i];
        if (g->Hidden || !(g->Flags & mfFollowActiveDocument)) continue;
        // The file is selected in the frame even if its tab is hidden, so the right messages are
        // there once the tab is shown; a hidden tab is not brought up. If several visible groups
        // report messages for the file, each becomes current in turn and the last one in Groups
        // stays in front.
        if (g->SelectFileIfHasMessages(fileName, selectIfAbsent) && IsGroupTabVisible(g))
            pc1->setCurrentIndex(TabIndexOf(g));
    }
}

void TfrmMessages::PageChanged(int index) {
    // Qt reports -1 when no page is current.
    if (index < 0) return;
    TCustomMessagesFrame* frame = nullptr;
    for (size_t i = 1; i < Groups.size(); ++i)
        if (TabIndexOf(Groups[i]) == index) frame = Groups[i];
    // The default page also ends here, since the search above starts at 1 and leaves frame null
    // for it.
    if (!frame || !(frame->Flags & mfFollowActiveDocument)) return;
    IMainForm* main = MainForm();
    IPtr<ICustomChildForm> doc = main ? main->GetActiveDocument() : nullptr;
    if (doc) frame->SelectFile(doc->GetFileName(), true);
}

void TfrmMessages::ProjectClosing(void*, bool&, int&) { ClearAllGroups(); }

void TfrmMessages::CheckChangedFiles() {
    std::string name;
    bool more;
    // The lock covers just taking one path off the list. It is released before the disk is asked
    // and the frames are changed, so the monitoring thread is not held up by either.
    ChangedFiles->Lock();
    if (ChangedFiles->Count() == 0) {
        ChangedFiles->Unlock();
        return;
    }
    name = ChangedFiles->Get(0);
    ChangedFiles->Delete(0);
    more = ChangedFiles->Count() > 0;
    ChangedFiles->Unlock();
    // Looked up now, not when the event came: a file removed and written again within the delay
    // exists once more and keeps its messages. A path queued twice is simply checked twice.
    if (!CheckFileExists(name)) {
        const std::vector<TCustomMessagesFrame*> groups = Groups;
        for (size_t i = 1; i < groups.size(); ++i)
            if (groups[i]->Flags & mfFollowActiveDocument) ClearFileMessages(name, groups[i], false);
    }
    // Continues the chain while paths were left at the time of the lock. If the list was emptied,
    // the next path added finds it empty and starts a new chain.
    if (more) ScheduleChangedFilesCheck();
}

}  // namespace orvik

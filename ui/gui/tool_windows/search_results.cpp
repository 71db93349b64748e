/*
 * Shows search results in tabs, one page per search, each with a tree of file nodes and match
 * nodes below them. A search adds its page, marks it started, adds nodes and progress, and reports
 * the finish, which releases the page for closing. Between BeginBatch and a flush the tree's
 * updates are held and caption changes are just noted; a timer, the finish, or a command that
 * needs the whole tree flushes them. The actions share a few handlers that tell them apart by tag.
 * The base form leaves jumping to a result and starting a search empty; TSearchResultsForm
 * supplies both.
 */
#include "ui/gui/tool_windows/search_results.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QDateTime>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "documents/frames/main_form.h"
#include "documents/hooks/window_command_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/trees/string_tree.h"
#include "widgets/trees/tree_routines.h"
#include "widgets/core/qt_text.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/tabs/page_control.h"

namespace orvik {

TSearchResultsForm* SearchResultsForm = nullptr;

namespace {

// The match lines of a file node under "<file name>:<display>" (a form the Output window's jump reads).
std::string MatchLine(const TPropTreeNode* node) {
    // A node without a grandparent is a file node and yields its name alone. A match shown as "12:
    // foo" under "a.txt" yields "a.txt:12: foo".
    if (!node || !node->Parent || !node->Parent->Parent) return node ? node->Data.Name : std::string();
    return node->Parent->Data.Name + ":" + node->Data.Name;
}

// Accepts plain digits only, so signs and spaces fail. The limit of nine digits keeps the result
// at 999999999 or less, which fits an int. On failure value may already have been changed, so
// callers must look at the result first.
bool ToInt(const std::string& s, int& value) {
    if (s.empty() || s.size() > 9) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// ---- TSearchResultsTab ----------------------------------------------------------------------------------

TSearchResultsTab::TSearchResultsTab(QWidget* parent) : QWidget(parent), State(std::make_shared<TSearchPageState>()) {}

// ---- TCustomSearchResultsForm ---------------------------------------------------------------------------

TCustomSearchResultsForm::TCustomSearchResultsForm(QWidget* parent) : QWidget(parent) {
    setObjectName("CustomSearchResultsForm");
    setWindowTitle("Search Results");
    resize(574, 248);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pc1 = new TqxPageControl(this);
    pc1->setObjectName("pc1");
    layout->addWidget(pc1);
    actl1 = new TActionList(this);
    actl1->setObjectName("actl1");
    auto make = [this](const char* name, const char* caption, const char* hint, int tag,
                       void (TCustomSearchResultsForm::*execute)(TAction*),
                       void (TCustomSearchResultsForm::*update)(TAction*)) {
        // Execute and update handlers are member pointers bound to this form; the tag is what a
        // shared handler switches on. Tags therefore start again at 0 for each handler and are
        // unique only within it.
        TAction* a = CreateAction(name, [this, execute](TAction* self) { (this->*execute)(self); }, actl1, tag, 0,
                                  caption, [this, update](TAction* self) { (this->*update)(self); });
        if (*hint) a->SetHint(hint);
        return a;
    };
    using F = TCustomSearchResultsForm;
    actSearchStart = make("actSearchStart", "Search", "Start a new search", 0, &F::actSearchExecute, &F::actSearchUpdate);
    actSearchStop = make("actSearchStop", "Stop", "", 1, &F::actSearchExecute, &F::actSearchUpdate);
    actCloseTab = make("actCloseTab", "Close Page", "Close current page", 2, &F::actSearchExecute, &F::actSearchUpdate);
    actCopyItem = make("actCopyItem", "Copy Item to Clipboard", "", 0, &F::actCopyItemExecute, &F::actTVEnabledUpdate);
    actCopyAll = make("actCopyAll", "Copy All Items to Clipboard", "", 1, &F::actCopyItemExecute, &F::actTVEnabledUpdate);
    actCopySelected =
        make("actCopySelected", "Copy Selected Items to Clipboard", "", 2, &F::actCopyItemExecute, &F::actTVEnabledUpdate);
    actExpandAll = make("actExpandAll", "Expand All", "", 0, &F::actCollapseAllExecute, &F::actTVEnabledUpdate);
    actCollapseAll = make("actCollapseAll", "Collapse All", "", 1, &F::actCollapseAllExecute, &F::actTVEnabledUpdate);
    // Must come after the actions are made, because the context menu is built from them.
    FormCreate();
}

TCustomSearchResultsForm::~TCustomSearchResultsForm() = default;

void TCustomSearchResultsForm::FormCreate() {
    ResultsMenu = new QMenu(this);
    ResultsMenu->setObjectName("ResultsMenu");
    for (TAction* a : {actSearchStart, actSearchStop, actCloseTab}) CreateActionMenuItem(ResultsMenu, a);
    CreateMenuSeparator(ResultsMenu);
    for (TAction* a : {actExpandAll, actCollapseAll}) CreateActionMenuItem(ResultsMenu, a);
    CreateMenuSeparator(ResultsMenu);
    for (TAction* a : {actCopyItem, actCopySelected, actCopyAll}) CreateActionMenuItem(ResultsMenu, a);
    // Enabled states are recomputed just before the menu opens, since the page's state may have
    // changed since the last update.
    connect(ResultsMenu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ResultsMenu->popup(mapToGlobal(p)); });
    pc1->SetShowCloseButton(true);
    pc1->OnCloseTabClicked = [this](QWidget* page) { pc1CloseTabClicked(page); };
    // The tab bar is a widget of its own and gets its own mouse events, so the filter goes on both
    // it and the page control.
    pc1->installEventFilter(this);
    pc1->tabBar()->installEventFilter(this);
    connect(pc1, &QTabWidget::currentChanged, this, [this](int) { UpdateActions(); });
    UpdateActions();
}

// Empty defaults: in the base form, double-clicking a match or choosing Search has no further
// effect.
void TCustomSearchResultsForm::GotoResult(const std::string&) {}
void TCustomSearchResultsForm::NewSearch(const std::string&) {}

// The guard at the top of the methods that take a page from outside: null, or a page no longer
// among the tabs, gives false, and they return without touching it.
bool TCustomSearchResultsForm::IsPage(const TSearchResultsTab* page) const {
    return page && pc1->indexOf(const_cast<TSearchResultsTab*>(page)) >= 0;
}

TSearchResultsTab* TCustomSearchResultsForm::ActivePage() const {
    // Null when there are no tabs, so callers test it or pass it on to a method that does.
    return qobject_cast<TSearchResultsTab*>(pc1->currentWidget());
}

int TCustomSearchResultsForm::PageCount() const { return pc1->count(); }

TSearchResultsTab* TCustomSearchResultsForm::Page(int index) const {
    return qobject_cast<TSearchResultsTab*>(pc1->widget(index));
}

// Builds the page and its tree, makes it current and returns it. The running flag is taken as
// given; the busy icon comes with SearchStarted.
TSearchResultsTab* TCustomSearchResultsForm::AddSearchPage(const std::string& text, bool running) {
    auto* page = new TSearchResultsTab(pc1);
    page->SearchText = text;
    page->Running = running;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tree = new TqxVirtualStringTree(page);
    tree->setObjectName("tv");
    tree->setHeaderHidden(true);
    // A match's jump key is kept in Data.Value and is not meant to be seen; OnGetText also returns
    // nothing for this column.
    tree->setColumnHidden(1, true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setUniformRowHeights(true);
    tree->IsEditOnEnter = false;
    tree->OnEditing = [](TPropTreeNode*, int) { return false; };
    tree->OnGetText = [](TPropTreeNode* node, int column) { return column == 0 ? node->Data.Name : std::string(); };
    // The pointer turns null when the page is destroyed, so the handler cannot act on a deleted
    // page.
    QPointer<TSearchResultsTab> guarded(page);
    tree->OnDblClick = [this, guarded](TPropTreeNode*) {
        if (guarded) tvDblClick(guarded);
    };
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& p) { ResultsMenu->popup(tree->viewport()->mapToGlobal(p)); });
    layout->addWidget(tree);
    page->Tree = tree;
    const int index = pc1->addTab(page, ToQString(text));
    pc1->setCurrentIndex(index);
    UpdatePageCaption(page);
    UpdateActions();
    return page;
}

void TCustomSearchResultsForm::SearchStarted(TSearchResultsTab* page) {
    if (!IsPage(page)) return;
    page->Running = true;
    QIcon busy;
    // Without a main form or an image list the icon stays empty and the search still counts as
    // running.
    if (IMainForm* main = MainForm())
        if (TImageList* images = main->GetImageList()) busy = images->Icon(SearchBusyImageIndex);
    pc1->setTabIcon(pc1->indexOf(page), busy);
    UpdateActions();
}

TSearchNode TCustomSearchResultsForm::AddFileNode(TSearchResultsTab* page, const std::string& fileName) {
    if (!IsPage(page)) return nullptr;
    TTVPropDataRec data;
    data.Name = fileName;
    TPropTreeNode* node = page->Tree->AddChild(nullptr, data);
    // The caption is not rebuilt here; the new count shows with the next match, progress report or
    // finish.
    ++page->FileCount;
    // Remembered so that FlushBatch can expand the node, which has no children yet at this point.
    if (page->BatchHeld) page->BatchFileNodes.push_back(node);
    return node;
}

void TCustomSearchResultsForm::AddMatchNode(TSearchResultsTab* page, TSearchNode fileNode, const std::string& display,
                                            const std::string& key) {
    if (!IsPage(page) || !fileNode) return;
    TTVPropDataRec data;
    data.Name = display;
    // A non-empty key is what marks a node as a match: double-click and Copy All pass over nodes
    // without one.
    data.Value = key;
    page->Tree->AddChild(fileNode, data);
    // Inside a batch the file node is expanded once the batch is in the view.
    if (!page->Tree->Updating() && !page->Tree->IsExpanded(fileNode)) page->Tree->SetExpanded(fileNode, true);
    // During a batched search the caption is rebuilt once per flush instead of once per match.
    if (page->Batching) page->CaptionPending = true;
    else UpdatePageCaption(page);
}

void TCustomSearchResultsForm::AddNotChangedNode(TSearchResultsTab* page, const std::string& fileName,
                                                 const std::string& reason) {
    if (!IsPage(page)) return;
    TSearchNode fileNode = nullptr;
    // Reuses the file's node if the search already listed it. The loop runs to the end, so with
    // several nodes of the same name the last one is taken.
    for (const auto& node : page->Tree->Root()->Children)
        if (node->Data.Name == fileName) fileNode = node.get();
    if (!fileNode) {
        TTVPropDataRec data;
        data.Name = fileName;
        // A node made here does not raise FileCount, which counts the nodes added through
        // AddFileNode.
        fileNode = page->Tree->AddChild(nullptr, data);
    }
    TTVPropDataRec data;
    // No key is set, so the reason line cannot be jumped to and Copy All leaves it out.
    data.Name = reason;
    page->Tree->AddChild(fileNode, data);
    if (!page->Tree->IsExpanded(fileNode)) page->Tree->SetExpanded(fileNode, true);
    ++page->NotChangedCount;
    UpdatePageCaption(page);
}

void TCustomSearchResultsForm::SetSearchProgress(TSearchResultsTab* page, const std::string& text, int count) {
    if (!IsPage(page)) return;
    page->Progress = text;
    page->SearchedCount = count;
    // Progress schedules its own flush, so the caption moves on even while no matches arrive.
    if (page->Batching) {
        page->CaptionPending = true;
        ScheduleFlush(page);
    } else {
        UpdatePageCaption(page);
    }
}

void TCustomSearchResultsForm::SearchFinished(TSearchResultsTab* page, bool stopped, int count) {
    if (!IsPage(page)) return;
    // Ends a held tree update and shows the remaining nodes; without it the last batch would stay
    // hidden, as the timer is stopped below.
    FlushBatch(page);
    page->Batching = false;
    if (page->BatchTimer) page->BatchTimer->stop();
    // Cleared before UpdateActions, which reads it to disable Stop and enable Close Page.
    page->Running = false;
    pc1->setTabIcon(pc1->indexOf(page), QIcon());
    page->SearchedCount = count;
    // A stopped search keeps its last progress.
    if (!stopped) page->Progress.clear();
    UpdatePageCaption(page);
    UpdateActions();
}

void TCustomSearchResultsForm::StopSearch(TSearchResultsTab* page) {
    // Just raises a flag for the search to notice. The page keeps Running until SearchFinished is
    // called, so it cannot be closed by the close button straight away.
    if (IsPage(page)) page->State->StopRequested.store(true);
}

bool TCustomSearchResultsForm::IsSearchStopped(TSearchResultsTab* page) {
    return IsPage(page) && page->StopRequested();
}

void TCustomSearchResultsForm::BeginBatch(TSearchResultsTab* page) {
    if (!IsPage(page)) return;
    page->Batching = true;
    // Several batches may begin before one flush. The flag lets only the first call BeginUpdate,
    // which matches the single EndUpdate in FlushBatch.
    if (!page->BatchHeld) {
        page->Tree->BeginUpdate();
        page->BatchHeld = true;
    }
}

void TCustomSearchResultsForm::EndBatch(TSearchResultsTab* page) {
    // The tree stays held after this call; the flush releases it. Batching also stays set until
    // SearchFinished, so captions between batches are deferred too.
    if (IsPage(page) && page->Batching) ScheduleFlush(page);
}

void TCustomSearchResultsForm::ScheduleFlush(TSearchResultsTab* page) {
    if (!page->BatchTimer) {
        // Created on first use and owned by the page, so it goes when the page does.
        page->BatchTimer = new QTimer(page);
        page->BatchTimer->setSingleShot(true);
        QPointer<TSearchResultsTab> guarded(page);
        connect(page->BatchTimer, &QTimer::timeout, this, [this, guarded] {
            if (guarded) FlushBatch(guarded);
        });
    }
    // A running timer is not restarted: a steady stream of batches would otherwise keep pushing
    // the flush back.
    if (page->BatchTimer->isActive()) return;
    // The first batch after a quiet spell shows at the next turn of the event loop, which also
    // gathers the batches already queued; the rest wait out the interval.
    const long long now = QDateTime::currentMSecsSinceEpoch();
    // A negative LastFlushMs means no flush yet and counts as a full interval, giving a delay of
    // 0. A flush 30 ms ago leaves the interval less 30 ms. The clamp covers long pauses, and a
    // system clock set back, which would otherwise give a wait longer than the interval.
    const long long since = page->LastFlushMs < 0 ? SearchBatchIntervalMs : now - page->LastFlushMs;
    page->BatchTimer->start(int(std::clamp<long long>(SearchBatchIntervalMs - since, 0, SearchBatchIntervalMs)));
}

// Besides the timer and the finish, copying, expanding and double-clicking call this, so that they
// work on a tree with its pending nodes in view. With nothing held or pending it just restarts the
// interval and stops the timer.
void TCustomSearchResultsForm::FlushBatch(TSearchResultsTab* page) {
    if (!IsPage(page)) return;
    page->LastFlushMs = QDateTime::currentMSecsSinceEpoch();
    if (page->BatchTimer) page->BatchTimer->stop();
    if (page->BatchHeld) {
        // Cleared before EndUpdate, so a held update is ended once and the next BeginBatch starts
        // a new one.
        page->BatchHeld = false;
        TqxVirtualStringTree* tree = page->Tree;
        tree->EndUpdate();
        std::vector<TPropTreeNode*> files;
        // Takes the list over and leaves the page's own empty for the next batch.
        files.swap(page->BatchFileNodes);
        if (!files.empty()) {
            // Repainting is off during the loop, so expanding many files costs one repaint. Files
            // without matches have nothing to expand and are skipped.
            tree->setUpdatesEnabled(false);
            for (TPropTreeNode* node : files)
                if (!node->Children.empty() && !tree->IsExpanded(node)) tree->SetExpanded(node, true);
            tree->setUpdatesEnabled(true);
        }
    }
    if (page->CaptionPending) {
        page->CaptionPending = false;
        UpdatePageCaption(page);
    }
}

void TCustomSearchResultsForm::UpdatePageCaption(TSearchResultsTab* page) {
    if (!IsPage(page)) return;
    // For the text "foo" with 3 files listed and 120 searched this gives "foo (3:120)". Two
    // unchanged entries make it "foo (3:120) 2 not changed", and a progress text "50%" goes in
    // front: "50% foo (3:120)".
    std::string caption = page->SearchText + " (" + std::to_string(page->FileCount) + ":" +
                          std::to_string(page->SearchedCount) + ")";
    if (page->NotChangedCount > 0) caption += " " + std::to_string(page->NotChangedCount) + " not changed";
    if (!page->Progress.empty()) caption = page->Progress + " " + caption;
    const int index = pc1->indexOf(page);
    const QString text = ToQString(caption);
    // Captions change with every match: the tab bar is laid out again only for a new text.
    if (pc1->tabText(index) != text) pc1->setTabText(index, text);
}

void TCustomSearchResultsForm::UpdateActions() { actl1->UpdateActions(); }

void TCustomSearchResultsForm::pc1CloseTabClicked(QWidget* w) {
    auto* page = qobject_cast<TSearchResultsTab*>(w);
    // Also catches a widget that is not a results page, for which the cast gives null.
    if (!IsPage(page)) return;
    // A running page stops first; it is closed later through Close Page.
    if (page->Running) StopSearch(page);
    else delete page;
    UpdateActions();
}

void TCustomSearchResultsForm::actSearchExecute(TAction* action) {
    TSearchResultsTab* page = ActivePage();
    switch (action->Tag) {
        case 0:
            // The active page's text is offered as the start of the new search; without a page it
            // is empty.
            NewSearch(page ? page->SearchText : std::string());
            break;
        case 1:
            StopSearch(page);
            break;
        case 2:
            // Deleting null does nothing. The action is enabled only for a page that is not
            // running, as actSearchUpdate decides.
            delete page;
            break;
        default:
            break;
    }
    UpdateActions();
}

void TCustomSearchResultsForm::actSearchUpdate(TAction* action) {
    TSearchResultsTab* page = ActivePage();
    // Stop and Close Page exclude each other: a running page can be stopped, a finished one
    // closed, and with no page both are disabled. Search is always enabled.
    switch (action->Tag) {
        case 1:
            action->setEnabled(page && page->Running);
            break;
        case 2:
            action->setEnabled(page && !page->Running);
            break;
        default:
            action->setEnabled(true);
            break;
    }
}

// Depends on there being a page, not on a selection or focus, so the handlers must cope with
// finding nothing to copy.
void TCustomSearchResultsForm::actTVEnabledUpdate(TAction* action) { action->setEnabled(pc1->count() > 0); }

// Tag 0 copies the focused node, 1 all matches, 2 the selected nodes, joined by line breaks
// without one at the end. An unknown tag or no page gives an empty text.
std::string TCustomSearchResultsForm::CopyText(int tag) const {
    TSearchResultsTab* page = ActivePage();
    if (!page) return std::string();
    // The pending batch has to be in the tree before it is walked. Flushing changes the page,
    // hence the cast in this const method.
    const_cast<TCustomSearchResultsForm*>(this)->FlushBatch(page);
    TqxVirtualStringTree* tree = page->Tree;
    std::string text;
    auto add = [&text](const std::string& line) {
        if (!text.empty()) text += '\n';
        text += line;
    };
    switch (tag) {
        case 0:
            if (TPropTreeNode* node = tree->FocusedNode()) add(MatchLine(node));
            break;
        case 1:
            tree->ForEach([&](TPropTreeNode* node) {
                // Skips file nodes and the reasons for unchanged files; each match line carries
                // its file name anyway.
                if (!node->Data.Value.empty()) add(MatchLine(node));
            });
            break;
        case 2: {
            const QModelIndexList selected = tree->selectionModel() ? tree->selectionModel()->selectedIndexes()
                                                                    : QModelIndexList();
            std::vector<TPropTreeNode*> nodes;
            for (const QModelIndex& i : selected)
                if (i.column() == 0) nodes.push_back(tree->NodeOf(i));
            // In tree order.
            tree->ForEach([&](TPropTreeNode* node) {
                if (std::find(nodes.begin(), nodes.end(), node) != nodes.end()) add(MatchLine(node));
            });
            break;
        }
        default:
            break;
    }
    return text;
}

void TCustomSearchResultsForm::actCopyItemExecute(TAction* action) {
    const std::string text = CopyText(action->Tag);
    // With nothing to copy the clipboard keeps what it holds.
    if (!text.empty()) QApplication::clipboard()->setText(ToQString(text));
}

// Tag 0 is Expand All, anything else collapses. The flush comes first, so nodes of a held batch
// are included.
void TCustomSearchResultsForm::actCollapseAllExecute(TAction* action) {
    TSearchResultsTab* page = ActivePage();
    if (!page) return;
    FlushBatch(page);
    VTSetChildrenExpanded(page->Tree, action->Tag == 0 ? 1 : 2, nullptr, true);
}

void TCustomSearchResultsForm::tvDblClick(TSearchResultsTab* page) {
    if (!IsPage(page)) return;
    FlushBatch(page);
    // Works on the focused node, not on the one passed to the tree's handler. File nodes and
    // reasons have no key and lead nowhere.
    TPropTreeNode* node = page->Tree->FocusedNode();
    if (node && !node->Data.Value.empty()) GotoResult(node->Data.Value);
}

// Handles double-clicks that reach the form itself; those on the page control and its tab bar are
// taken in eventFilter.
void TCustomSearchResultsForm::mouseDoubleClickEvent(QMouseEvent* event) {
    actSearchStart->Execute();
    event->accept();
}

bool TCustomSearchResultsForm::eventFilter(QObject* watched, QEvent* event) {
    // A double-click on the page control (not on a page's tree) starts a new search.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == pc1 || watched == pc1->tabBar())) {
        actSearchStart->Execute();
        // Consumes the event, so the page control does not act on it and it does not travel up to
        // the form and start a second search.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- TSearchResultsForm ---------------------------------------------------------------------------------

TSearchResultsForm::TSearchResultsForm(QWidget* parent) : TCustomSearchResultsForm(parent) {
    setObjectName("frmSearchResults");
    // The form created last becomes the global one; the destructor clears the pointer only if it
    // still refers to this form.
    SearchResultsForm = this;
}

TSearchResultsForm::~TSearchResultsForm() {
    if (SearchResultsForm == this) SearchResultsForm = nullptr;
}

void TSearchResultsForm::GotoResult(const std::string& key) {
    std::string fileName, rest, line, column;
    SplitAtChar(key, fileName, rest, '\x01');
    if (fileName.empty() || !CheckFileExists(fileName)) return;
    SplitAtChar(rest, line, column, ':');
    int l = 0, c = 0;
    if (!ToInt(line, l) || !ToInt(column, c)) return;
    // The jump takes the column before the line, the reverse of their order in the key.
    if (JumpToFileLineCol(c, l, fileName, true)) return;
    // Without a document to jump from, the file opens first.
    IMainForm* main = MainForm();
    IPtr<ICustomChildForm> doc;
    // The jump is tried again only if the document could be opened; its result is not looked at.
    if (main && main->OpenDocument(fileName, true, doc, false)) JumpToFileLineCol(c, l, fileName, true);
}

void TSearchResultsForm::NewSearch(const std::string& text) {
    // Until a FindInFiles hook is set, starting a search does nothing.
    if (WindowCommandHooks().FindInFiles) WindowCommandHooks().FindInFiles(text, false);
}

// Without create the result may be null. The constructor sets SearchResultsForm, so the next call
// returns the same form. It is made without a parent and docked if there is a dock manager.
TSearchResultsForm* GetSearchResultsForm(bool create) {
    if (SearchResultsForm || !create) return SearchResultsForm;
    auto* form = new TSearchResultsForm(nullptr);
    if (TAbstactDockManager* docks = GetDockManager()) docks->MakeDockable(form);
    return form;
}

}  // namespace orvik

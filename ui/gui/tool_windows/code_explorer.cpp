/*
 * Shows the active document's parsed items as a tree and turns actions on its nodes into jumps,
 * edits and menu commands. Rebuild takes the item store from the active frame, makes the group and
 * item nodes through EnsureItemNode, then sorts, refocuses and reopens them. Nodes keep item
 * indexes rather than record pointers, and captions, colours and hints look the records up again
 * through GetNodeItem, so the tree and FShownItems belong together. The open nodes and the focused
 * one travel as numeric ids through the layout fields of the parsed file, which gives each
 * document its own tree state back.
 */
#include "ui/gui/tool_windows/code_explorer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/scriptlangs/common_opts.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/frames/main_form.h"
#include "documents/gui/css/css_child_frame.h"
#include "documents/design/design_editing.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/hooks/code_explorer.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/system/process.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "libmodels/gui/html_editor_routines.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/trees/string_tree.h"
#include "widgets/trees/tree_routines.h"

namespace orvik {

namespace {

// The first explorer constructed. A later one does not replace it, and the destructor resets it
// only when it is the registered one.
TfrmCodeExplore* GExplorer = nullptr;

constexpr char kSection[] = "frmCodeExplore";
// Marks the menu entries made for a single popup; PreparePopup removes those carrying it before it
// adds new ones.
constexpr int kPopupTag = 1000;

// Hides an item only together with a negative StartPos, and only while Filter lacks bit 4; see
// AcceptItem.
constexpr uint32_t kPredefined = 0x1;
constexpr uint32_t kNestedFunction = 0x400;
constexpr uint32_t kHiddenItem = 0x8000000;
constexpr uint32_t kInterfaceFlag = 0x4;
constexpr uint32_t kTypeFlag = 0x8;
// A link to a file outside the project.
constexpr uint32_t kExternalLink = 0x10;
// An item the file takes from elsewhere (drawn grey).
constexpr uint32_t kImportedItem = 0x20000;

// What each tree node carries. Data is the part handed out through NodeData; Node is used here,
// with NodeKind 1 for a group and 2 for an item. Bit 1 of Node.Flags marks the node that
// AddRootMembers makes.
struct TExpPayload {
    TExplorerNodeData Data;
    TCodeExpNode Node;
};

TExpPayload& Payload(TPropTreeNode* node) { return node->GetData<TExpPayload>(); }
// Unlike Payload this accepts a null node and may answer null itself, so its callers test the
// result.
const TExpPayload* FindPayload(const TPropTreeNode* node) { return node ? node->FindData<TExpPayload>() : nullptr; }

// Either mark is enough, so a node whose Data alone says it is a group counts as one too.
bool IsGroupNode(const TPropTreeNode* node) {
    const TExpPayload* p = FindPayload(node);
    return p && (p->Node.NodeKind == 1 || p->Data.GroupMark);
}
// Data.Kind holds the group number plus one: a node with Kind 3 and no NodeKind of 1 is group 2.
// EnsureGroupNode writes both forms, which therefore have to agree.
int GroupIndexOf(const TPropTreeNode* node) {
    const TExpPayload* p = FindPayload(node);
    if (!p) return -1;
    return p->Node.NodeKind == 1 ? p->Node.Index : p->Data.Kind - 1;
}

// Such classes keep their own name as caption, while other classes with a parent are shown as
// "Class".
bool IsInterfaceOrType(const TLangsVarInfRec& r) { return r.Kind == ikClass && (r.Flags & (kInterfaceFlag | kTypeFlag)); }

std::string Decoded(const std::string& text) {
    std::string out;
    DecodeItemText(text, false, out);
    return out;
}

// Paints the static text (grey, after the caption) of the explorer's nodes; everything else is
// the tree's own delegate's.
class TStaticTextDelegate : public QStyledItemDelegate {
public:
    // The inner delegate is held as a plain pointer and not owned, so it has to live as long as
    // this one does.
    TStaticTextDelegate(TfrmCodeExplore* owner, QAbstractItemDelegate* inner)
        : QStyledItemDelegate(owner), FOwner(owner), FInner(inner) {}
    // The inner delegate draws the complete cell first; the grey text then goes into the room left
    // to the right of the caption.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        FInner->paint(painter, option, index);
        TPropTreeNode* node = FOwner->Tree()->NodeOf(index);
        const std::string extra = node ? FOwner->NodeStaticText(node) : std::string();
        if (extra.empty()) return;
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        // With a caption 60 pixels wide the grey text starts 68 pixels into the text rectangle.
        // The gap of 8 is also what sizeHint adds, so the two numbers have to change together.
        const int used = QFontMetrics(opt.font).horizontalAdvance(opt.text) + 8;
        QRect r = textRect.adjusted(used, 0, 0, 0);
        // A caption that already fills the cell leaves no room, and the extra text is dropped
        // rather than drawn over it.
        if (r.width() <= 0) return;
        painter->save();
        QFont f = opt.font;
        // The caption may be bold and was measured that way above; only the extra text is set back
        // to normal weight.
        f.setBold(false);
        painter->setFont(f);
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, ToQString(extra));
        painter->restore();
    }
    // Widens the inner delegate's size by the extra text and the gap, so that the text counts in
    // the width the view reserves.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = FInner->sizeHint(option, index);
        TPropTreeNode* node = FOwner->Tree()->NodeOf(index);
        const std::string extra = node ? FOwner->NodeStaticText(node) : std::string();
        if (!extra.empty()) s.rwidth() += QFontMetrics(option.font).horizontalAdvance(ToQString(extra)) + 8;
        return s;
    }
    // This and the following overrides pass editing on unchanged, so renaming a node in place
    // works through the tree's own delegate.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return FInner->createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override { FInner->setEditorData(editor, index); }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        FInner->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        FInner->updateEditorGeometry(editor, option, index);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        return FInner->editorEvent(event, model, option, index);
    }

private:
    TfrmCodeExplore* FOwner;
    QAbstractItemDelegate* FInner;
};

}  // namespace

// The callbacks of the document now using the explorer. Any of them may be empty, so each is
// tested before it is called.
struct TfrmCodeExplore::THooks {
    TCodeExplorerHooks Doc;
};

TfrmCodeExplore* GetCodeExplorer() { return GExplorer; }

// Reads the state once and tests three bits of it. Rebuild asks twice: before it makes nodes and
// again before it sorts them.
bool IsProgramBusy() { return (AppState.load() & (asTerminating | asClosingForGood | asProjectOpening)) != 0; }

// A group's position in the vector is its number everywhere else: in node ids, in FGroupNodes and
// in the owners that EnsureItemNode receives. A category list, when there is one, wins and gives
// top-level groups only. Without options the result is empty.
void GetLangGroups(TCustomLangOpts* opts, std::vector<TLangGroup>& groups) {
    groups.clear();
    if (!opts) return;
    std::string categories;
    opts->GetItemCategories(categories);
    if (!categories.empty()) {
        for (const std::string& c : SplitCommaText(categories)) groups.push_back({c, -1});
        return;
    }
    // The markup languages hold their headings as built-in items (the first ones have no parent).
    const TLangsVarInfArray& items = opts->GetBuiltinItems();
    // One group is added for each built-in item, so an item's ParentIndex is also the number of
    // its parent group. Negative parents all become -1, which means top level.
    for (const TLangsVarInfRec& r : items) groups.push_back({r.Name, r.ParentIndex >= 0 ? r.ParentIndex : -1});
}

// The id is allocated at the first call and kept, so the sender and its listeners get the same
// number whichever of them asks first.
int TfrmCodeExplore::RebuildEventId() {
    static const int id = AllocAppEventIds(1);
    return id;
}

TfrmCodeExplore::TfrmCodeExplore(QWidget* parent) : QWidget(parent), FHooks(new THooks) {
    setObjectName("frmCodeExplore");
    setWindowTitle("Code Explorer");
    setProperty("HelpKeyword", QStringLiteral("codeexp"));
    resize(256, 294);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tv1 = new TqxVirtualStringTree(this);
    tv1->setObjectName("tv1");
    tv1->SetColumns({});
    tv1->SetHeaderVisible(false);
    tv1->ShowGridLines = false;
    tv1->IsEditOnEnter = false;
    // The wrapper is set for column 0 only, and the tree's general delegate is handed to it as the
    // inner one.
    tv1->setItemDelegateForColumn(0, new TStaticTextDelegate(this, tv1->itemDelegate()));
    layout->addWidget(tv1);

    tv1->OnGetText = [this](TPropTreeNode* node, int) { return NodeCaption(node); };
    tv1->OnPaintBold = [this](TPropTreeNode* node) { return NodeBold(node); };
    tv1->OnPaintColor = [this](TPropTreeNode* node, int) {
        TLangsVarInfRec* r = GetNodeItem(node);
        return r && (r->Flags & kImportedItem) ? QColor(0x80, 0x80, 0x80) : QColor();
    };
    // Records each opened node once. After everything was collapsed the list can read -1, 5;
    // SaveTreeState drops the leading -1 when it writes.
    tv1->OnExpanded = [this](TPropTreeNode* node) {
        const int id = NodeId(node);
        if (std::find(FExpandedIds.begin(), FExpandedIds.end(), id) == FExpandedIds.end()) FExpandedIds.push_back(id);
    };
    tv1->OnCollapsed = [this](TPropTreeNode* node) {
        const int id = NodeId(node);
        FExpandedIds.erase(std::remove(FExpandedIds.begin(), FExpandedIds.end(), id), FExpandedIds.end());
        // Everything collapsed stays collapsed at the next rebuild.
        if (FExpandedIds.empty()) FExpandedIds.push_back(-1);
    };
    tv1->OnDblClick = [this](TPropTreeNode*) { GotoFocusedItem(); };
    tv1->OnFocusChanged = [this](TPropTreeNode* node, int) { FocusChanged(node); };
    // Documents know nodes only as opaque TExplorerNode pointers. The cast changes the type and
    // not the address, and without a hook no node can be edited.
    tv1->OnEditing = [this](TPropTreeNode* node, int) {
        return FHooks->Doc.Editing ? FHooks->Doc.Editing(reinterpret_cast<TExplorerNode*>(node)) : false;
    };
    tv1->OnNewText = [this](TPropTreeNode* node, int, std::string text) {
        if (FHooks->Doc.NewText) FHooks->Doc.NewText(reinterpret_cast<TExplorerNode*>(node), text);
    };
    tv1->OnExit = [this] {
        if (FHooks->Doc.Exit) FHooks->Doc.Exit();
    };
    // Both are watched because key presses arrive at the tree itself, while tooltip and context
    // menu events arrive at its viewport.
    tv1->installEventFilter(this);
    tv1->viewport()->installEventFilter(this);

    actlCodeExplorer = new TActionList(this);
    actExpandAll = CreateAction("actExpandAll", [this](TAction*) { ExpandAll(); }, actlCodeExplorer, 0, 0, "Expand All");
    actCollapseAll =
        CreateAction("actCollapseAll", [this](TAction*) { CollapseAll(); }, actlCodeExplorer, 0, 0, "Collapse All");

    ExplorerMenu = new QMenu(this);
    ExplorerMenu->setObjectName("ExplorerMenu");
    mnuCopy = CreateMenuItem(ExplorerMenu, "Copy", -1, "Copy to clipboard", 0, 0, [this](TqxMenuItem*) { CopyClick(); });
    mnuInsert =
        CreateMenuItem(ExplorerMenu, "Insert", -1, "Insert in editor", 0, 0, [this](TqxMenuItem*) { InsertClick(); });
    CreateMenuSeparator(ExplorerMenu);
    CreateActionMenuItem(ExplorerMenu, actExpandAll);
    CreateActionMenuItem(ExplorerMenu, actCollapseAll);
    CreateMenuSeparator(ExplorerMenu);
    // The toggles change only the state here; PreparePopup sets the check marks from it each time
    // the menu opens.
    mnuGotoOnSel = CreateMenuItem(ExplorerMenu, "Goto on selection", -1, "", 0, 0,
                                  [this](TqxMenuItem*) { GotoOnSel = !GotoOnSel; });
    mnuSeparator = CreateMenuSeparator(ExplorerMenu);
    mnuNew = CreateMenuItem(ExplorerMenu, "New", -1, "", 0, 0, [this](TqxMenuItem*) { NewClick(); });
    mnuDelete = CreateMenuItem(ExplorerMenu, "Delete", -1, "", 0, scCtrl + vkDelete,
                               [this](TqxMenuItem*) { DeleteClick(); });
    CreateMenuSeparator(ExplorerMenu);
    mnuShowAll = CreateMenuItem(ExplorerMenu, "Show All", -1, "", 0, 0, [this](TqxMenuItem*) { SetShowAll(!ShowAll); });
    mnuShowPredef = CreateMenuItem(ExplorerMenu, "Show Predefined", -1, "", 0, 0,
                                   [this](TqxMenuItem*) { SetShowPredef(!(Filter & 4)); });
    CreateMenuSeparator(ExplorerMenu);
    mnuSortByName = CreateMenuItem(ExplorerMenu, "Sort By Name", -1, "", 0, 0,
                                   [this](TqxMenuItem*) { SetSortByName(!SortByName); });
    for (TqxMenuItem* m : {mnuGotoOnSel, mnuShowAll, mnuShowPredef, mnuSortByName}) m->setCheckable(true);
    // These three stay hidden until a document calls ShowRuleCommands(true).
    for (TqxMenuItem* m : {mnuSeparator, mnuNew, mnuDelete}) m->setVisible(false);
    // The Delete shortcut works in the tree.
    addAction(mnuDelete);
    // Adding the action to this widget and choosing this context makes Ctrl+Delete work while the
    // explorer or one of its children has the focus, without the menu being open.
    mnuDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    // Both handlers are registered under this object, which lets the destructor drop them with one
    // call.
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(this, "codeexp-load", [this](void* data, bool&, int&) {
                         LoadSettings(static_cast<IFPIniFileUTF8*>(data));
                     }));
    RegisterAppEvent(AppEventSettingsSaved, AppEventProc(this, "codeexp-save", [this](void* data, bool&, int&) {
                         SaveSettings(static_cast<IFPIniFileUTF8*>(data));
                     }));
    if (!GExplorer) GExplorer = this;
}

// The tree is a child widget and is destroyed only after this body has run. Its callbacks use
// FHooks and FExpandedIds, so they are taken off before those go away.
TfrmCodeExplore::~TfrmCodeExplore() {
    UnregisterAppEventObject(this);
    if (GExplorer == this) GExplorer = nullptr;
    tv1->OnFocusChanged = nullptr;
    tv1->OnExpanded = nullptr;
    tv1->OnCollapsed = nullptr;
    tv1->OnExit = nullptr;
    delete FHooks;
    FHooks = nullptr;
}

// ---- settings ---------------------------------------------------------------------------------

void TfrmCodeExplore::LoadSettings(IFPIniFileUTF8* ini) {
    if (!ini) return;
    GotoOnSel = ini->ReadBool(kSection, "GotoOnSel", false);
    const bool all = ini->ReadBool(kSection, "ShowAll", false);
    ShowAll = all;
    // Bits 1 and 2 of Filter are "Show All" and go together, bit 4 is "Show Predefined". Both
    // settings on give 7, "Show Predefined" alone gives 4.
    Filter = (all ? 3 : 0) | (ini->ReadBool(kSection, "ShowPredef", false) ? 4 : 0);
    ShowOwnedItems = all;
    SortByName = ini->ReadBool(kSection, "SortByName", false);
}

void TfrmCodeExplore::SaveSettings(IFPIniFileUTF8* ini) {
    if (!ini) return;
    // The last argument is the default that LoadSettings reads with; the two have to stay equal
    // for each key.
    ini->WriteBoolDef(kSection, "GotoOnSel", GotoOnSel, false);
    ini->WriteBoolDef(kSection, "ShowAll", ShowAll, false);
    ini->WriteBoolDef(kSection, "ShowPredef", (Filter & 4) != 0, false);
    ini->WriteBoolDef(kSection, "SortByName", SortByName, false);
}

// ---- the shown file ---------------------------------------------------------------------------

void TfrmCodeExplore::GetShownLangFile(IPtr<ILangsFile>& file) const { file = FShownFile; }

// Takes another item store only when it belongs to the model of the active frame. Anything else is
// ignored, because the nodes' indexes would then point into a foreign store. The tree itself is
// not rebuilt here.
void TfrmCodeExplore::SetShownItems(const IPtr<ILangsFileItems>& items) {
    TfmeChild* frame = ActiveTextFrame();
    if (!frame || !items) return;
    IPtr<ILangsFile> model;
    frame->GetCodeModel(model);
    IPtr<ILangsFile> owner = items->GetFile();
    if (!model || owner.get() != model.get()) return;
    FShownItems = items;
    FShownFile = owner;
}

// The state is saved first, while the nodes and FStateFile still exist. The node tables and
// FoundNode are emptied along with the tree, since they would otherwise keep pointers to nodes
// that are gone.
void TfrmCodeExplore::ClearExplorer(const IPtr<ILangsFile>&) {
    SaveState();
    FoundNode = nullptr;
    FItemNodes.clear();
    FGroupNodes.clear();
    tv1->Clear();
    FShownFile = nullptr;
    FShownItems = nullptr;
}

// Returns the explorer to its neutral state for another document, which may then install its own
// hooks. "Show All" is offered when the language's options derive from TCommonOpts or the file
// type is 3 or 6; with no options list the type alone decides.
void TfrmCodeExplore::ResetForFile(const IPtr<ILangsFile>& file) {
    // What the previous document's frame may have installed.
    FHooks->Doc = TCodeExplorerHooks();
    FocusHook = nullptr;
    ShowRuleCommands(false);
    bool showAll = false;
    if (file) {
        const uint8_t type = file->GetFileType();
        TCustomLangOpts* opts = LangsOptsListExists() ? GetLangsOptsList()->GetOpts(file->GetHighlighterKind()) : nullptr;
        showAll = dynamic_cast<TCommonOpts*>(opts) != nullptr || type == 3 || type == 6;
    }
    mnuShowAll->setVisible(showAll);
}

// Writes the open nodes and the focused node into the file's layout fields. An edit in progress is
// ended first, even when no file is set to receive the state.
void TfrmCodeExplore::SaveTreeState() {
    if (tv1->IsEditing()) tv1->EndEditNode();
    if (!FStateFile) return;
    std::vector<int> ids = FExpandedIds;
    // A leading -1 only says that everything was closed at some time. The list -1, 5, -3 is stored
    // as "5,-3", while -1 on its own stays and is stored as "-1".
    if (ids.size() > 1 && ids.front() == -1) ids.erase(ids.begin());
    std::string text;
    for (int id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    // The id text is built before this, which keeps the time under the lock short. An empty list
    // is stored as "-1" too.
    TLockedFile locked(FStateFile);
    locked.Info.LayoutText = text.empty() ? "-1" : text;
    locked.Info.LayoutNumber = NodeId(tv1->FocusedNode());
}

// Forgetting the file makes a second call harmless and sends the next Rebuild to the stored layout
// instead of the live tree.
void TfrmCodeExplore::SaveState() {
    SaveTreeState();
    FStateFile = nullptr;
}

// Packs every node into one number: an item is its index from 0 up, no node or the root is -1, and
// group g is -g - 2, so group 0 is -2 and group 2 is -4. Stored layouts, the reselection in
// Rebuild and NewClick depend on this numbering.
int TfrmCodeExplore::NodeId(TPropTreeNode* node) const {
    if (!node || node == tv1->Root()) return -1;
    if (IsGroupNode(node)) return -GroupIndexOf(node) - 2;
    const TExpPayload* p = FindPayload(node);
    return p ? p->Data.ItemIndex : -1;
}

// Answers null for groups, for the node of AddRootMembers and for indexes outside the store, so
// callers need a single null test. The range is checked at each call because SetShownItems can
// exchange the store while the nodes stay. The record belongs to the store.
TLangsVarInfRec* TfrmCodeExplore::GetNodeItem(TPropTreeNode* node) const {
    const TExpPayload* p = FindPayload(node);
    if (!p || IsGroupNode(node) || p->Data.ItemIndex < 0 || !FShownItems) return nullptr;
    if (p->Node.Flags & 1) return nullptr;
    if (p->Data.ItemIndex >= FShownItems->Count()) return nullptr;
    return FShownItems->GetItem(p->Data.ItemIndex);
}

// Gives direct access to the stored data, not a copy. The root carries none and answers null.
TExplorerNodeData* TfrmCodeExplore::NodeData(TPropTreeNode* node) const {
    return node && node != tv1->Root() ? &Payload(node).Data : nullptr;
}

// ---- the rebuild ------------------------------------------------------------------------------

bool TfrmCodeExplore::AcceptItem(ILangsFileItems* items, const TLangsVarInfRec& item) const {
    // Bit 2 of Filter admits nested items. Without it, function values and items whose parent is a
    // function's scope are refused before the other tests.
    if (!(Filter & 2)) {
        // Nested: a function value, or anything declared inside a function's scope.
        TLangsVarInfRec* parent = nullptr;
        if (item.Kind == ikFunction && (item.Flags & kNestedFunction)) return false;
        if (item.ParentIndex >= 0 && items->TryGetItem(item.ParentIndex, parent) && parent && parent->Kind == ikInstance)
            return false;
    }
    // A scope never gets a node of its own; Rebuild maps it to its function, and its contents are
    // listed there.
    if (item.Kind == ikInstance) return false;
    if (item.Flags & kHiddenItem) return false;
    // Only an OwnerIndex above 0 counts as an owner, so 0 means none. Such items need bit 1.
    if (!(Filter & 1) && item.Rare().OwnerIndex > 0) return false;
    // A predefined item that has a position in the text is shown even without bit 4.
    if (!(Filter & 4) && (item.Flags & kPredefined) && item.StartPos < 0) return false;
    // Nameless items are left out, except exports and classes, for which NodeStaticText can fall
    // back on the name of their kind.
    return !item.Name.empty() || item.Kind == ikExport || item.Kind == ikClass;
}

// Makes a group's node at first use, its parents before it, and answers the stored node from then
// on. Groups without items therefore do not appear unless a group below them does. The depth limit
// ends the recursion should parents refer to each other in a circle.
TPropTreeNode* TfrmCodeExplore::EnsureGroupNode(int group, int depth) {
    if (group < 0 || depth > 32) return nullptr;
    if (size_t(group) >= FGroupNodes.size()) FGroupNodes.resize(size_t(group) + 1, nullptr);
    if (FGroupNodes[size_t(group)]) return FGroupNodes[size_t(group)];
    TPropTreeNode* parent = tv1->Root();
    if (size_t(group) < FGroups.size() && FGroups[size_t(group)].Parent >= 0 && FGroups[size_t(group)].Parent != group)
        if (TPropTreeNode* p = EnsureGroupNode(FGroups[size_t(group)].Parent, depth + 1)) parent = p;
    TPropTreeNode* node = tv1->AddChild(parent);
    TExpPayload& pl = Payload(node);
    pl.Node.NodeKind = 1;
    // The group number is stored twice, plainly here and plus one in Data.Kind, since GroupIndexOf
    // may read either.
    pl.Node.Index = group;
    pl.Data.GroupMark = true;
    pl.Data.Kind = group + 1;
    pl.Data.ItemIndex = -1;
    // The table is indexed again instead of through a kept reference, because making the parent
    // may have resized it.
    FGroupNodes[size_t(group)] = node;
    return node;
}

// Answers the item's node, making it and the nodes above it when needed. Null means that the item
// is not shown. FItemNodes must already have one entry per item, which Rebuild sees to. The depth
// limit ends circular ownership.
TPropTreeNode* TfrmCodeExplore::EnsureItemNode(ILangsFileItems* items, int index, int depth) {
    if (index < 0 || index >= items->Count() || depth > 64) return nullptr;
    if (FItemNodes[size_t(index)]) return FItemNodes[size_t(index)];
    TLangsVarInfRec* rec = items->GetItem(index);
    if (!rec || !AcceptItem(items, *rec)) return nullptr;
    // Says where the item is listed: -1 is the top level, lower numbers are groups, and 0 or more
    // is another item. The language library may choose the place or refuse the item; without a
    // library the parent index is used.
    int32_t owner = -1;
    TCustomLangLib* lib = items->GetLib();
    bool listed = true;
    if (lib) listed = lib->GetItemListOwner(items, *rec, uint32_t(Filter), owner);
    else owner = rec->ParentIndex;
    if (!listed) return nullptr;
    // A function's scope lists under the function.
    if (owner >= 0 && size_t(owner) < FScopeOwners.size() && FScopeOwners[size_t(owner)] >= 0)
        owner = FScopeOwners[size_t(owner)];
    TPropTreeNode* parent = tv1->Root();
    // The same numbering as in NodeId: owner -3 gives group 1. An item that names itself as owner
    // goes to the top level.
    if (owner < -1) {
        parent = EnsureGroupNode(-owner - 2);
    } else if (owner >= 0 && owner != index) {
        parent = EnsureItemNode(items, owner, depth + 1);
    }
    // An item whose owner is not shown is not shown either, however deep it lies.
    if (!parent) return nullptr;
    TPropTreeNode* node = tv1->AddChild(parent);
    TExpPayload& pl = Payload(node);
    pl.Node.NodeKind = 2;
    pl.Node.Index = index;
    pl.Data.ItemIndex = index;
    pl.Data.Kind = rec->Kind;
    // Recorded so that neither the loop in Rebuild nor a child's request makes a second node for
    // this item.
    FItemNodes[size_t(index)] = node;
    return node;
}

// Adds one more top-level node holding the root members that have no node yet. It has to run after
// the item loop, whose nodes decide what is left over. It applies to highlighter kind 6 only.
void TfrmCodeExplore::AddRootMembers(ILangsFileItems* items) {
    TCustomLangLibData* data = items->GetLibData();
    if (!data || !data->Enabled) return;
    const uint8_t kind = items->GetFile() ? items->GetFile()->GetHighlighterKind() : 0;
    if (kind != 6) return;
    TIntArray members;
    IPtr<ILangsFileItems> memberItems;
    if (!data->GetRootMembers(members, memberItems, true) || members.empty()) return;
    // Only members of this file's own store can be shown by index.
    if (memberItems && memberItems.get() != items) return;
    TLangsVarInfRec* root = data->GetExportItemRec();
    TPropTreeNode* rootNode = tv1->AddChild(tv1->Root());
    TExpPayload& rp = Payload(rootNode);
    rp.Node.NodeKind = 2;
    rp.Node.Index = root ? root->Index : -1;
    rp.Data.ItemIndex = rp.Node.Index;
    // Bit 1 makes GetNodeItem answer null, so jumps and the other commands skip this node.
    // NodeCaption and NodeBold look at the bit themselves. Without an export record the index is
    // -1 and the caption stays empty.
    rp.Node.Flags = 1;
    for (int32_t m : members) {
        // Skips indexes outside the store, items already in the tree and members listed twice,
        // since the first occurrence fills the table.
        if (m < 0 || m >= items->Count() || FItemNodes[size_t(m)]) continue;
        TPropTreeNode* node = tv1->AddChild(rootNode);
        TExpPayload& pl = Payload(node);
        pl.Node.NodeKind = 2;
        pl.Node.Index = m;
        pl.Data.ItemIndex = m;
        FItemNodes[size_t(m)] = node;
    }
}

// Builds the tree anew for the active document. While hidden, without a parsed file or during
// another rebuild it returns at once and leaves the old tree standing. Otherwise it saves the
// state, clears, makes the nodes, sorts, restores the focus and opens nodes, in that order.
void TfrmCodeExplore::Rebuild() {
    if (Building) return;
    QWidget* host = this;
    if (!host->isVisible()) return;
    TfmeChild* frame = ActiveTextFrame();
    if (!frame) return;
    IPtr<ILangsFile> file;
    frame->GetCodeModel(file);
    if (!file) return;
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    if (!items) return;

    // The focused node has to be turned into an id before the tree is cleared; the id is looked up
    // again among the new nodes.
    int selectId = -1;
    bool haveSelect = false;
    // For the same file the live tree is the latest state. For another one the old file's state is
    // written back first, and then the new file's stored layout is read.
    if (FStateFile.get() == file.get()) {
        selectId = NodeId(tv1->FocusedNode());
        haveSelect = true;
        SaveTreeState();
    } else {
        SaveState();
        FStateFile = file;
        std::string text;
        {
            // The inner block ends the lock as soon as both values are copied, before any work on
            // the tree.
            TLockedFile locked(file);
            text = locked.Info.LayoutText;
            selectId = locked.Info.LayoutNumber;
            haveSelect = selectId != -1;
        }
        // A stored "5,-3" becomes item 5 and group 1. An empty text leaves the list empty, which
        // later opens the top-level nodes.
        FExpandedIds.clear();
        for (const std::string& part : SplitCommaText(text))
            if (!part.empty()) FExpandedIds.push_back(std::atoi(part.c_str()));
    }
    FoundNode = nullptr;
    FItemNodes.clear();
    FGroupNodes.clear();
    tv1->Clear();
    // While a project opens or the program ends, the tree stays empty. Nothing is lost, as the
    // state was saved above.
    if (IsProgramBusy()) return;

    TCustomLangOpts* opts = LangsOptsListExists() ? GetLangsOptsList()->GetOpts(file->GetHighlighterKind()) : nullptr;
    GetLangGroups(opts, FGroups);
    FShownFile = file;
    FShownItems = items;
    Building = true;
    // The handlers hear nothing of the nodes the rebuild makes and opens.
    auto expanded = tv1->OnExpanded;
    // Both handlers are kept in locals and put back before Building ends, so no return may be
    // added between here and there.
    auto focusChanged = tv1->OnFocusChanged;
    tv1->OnFocusChanged = nullptr;
    tv1->BeginUpdate();
    // The data pointer carries a stage number, not an address. Listeners get "started" here and
    // "finished" once the handlers are back.
    FireAppEvent(RebuildEventId(), reinterpret_cast<void*>(kExplorerRebuildStarted));
    const int32_t count = items->Count();
    FItemNodes.assign(size_t(std::max<int32_t>(count, 0)), nullptr);
    FScopeOwners.assign(size_t(std::max<int32_t>(count, 0)), -1);
    // Maps each scope to the item that owns it. If function 4 has InstanceIndex 9 and item 9 is a
    // scope, entry 9 becomes 4, and a local owned by 9 is listed under 4. The map has to be
    // complete before the first node is made. Index 0 counts as no scope.
    for (int32_t i = 0; i < count; ++i)
        if (TLangsVarInfRec* r = items->GetItem(i); r && r->InstanceIndex > 0 && r->InstanceIndex < count && r->InstanceIndex != i)
            if (TLangsVarInfRec* scope = items->GetItem(r->InstanceIndex); scope && scope->Kind == ikInstance)
                FScopeOwners[size_t(r->InstanceIndex)] = i;
    // Items may stand before their owners in the store; an owner made early for its child is
    // already in the table and is skipped here.
    for (int32_t i = 0; i < count; ++i)
        if (!FItemNodes[size_t(i)]) EnsureItemNode(items.get(), i);
    AddRootMembers(items.get());
    tv1->EndUpdate();

    // Asked again because the state can change while the nodes are being made.
    if (!IsProgramBusy()) {
        SortTree();
        if (haveSelect) {
            TPropTreeNode* sel = nullptr;
            // The first node with the saved id gets the focus. When the item is gone, none is
            // chosen.
            tv1->ForEach([&](TPropTreeNode* n) {
                if (!sel && n != tv1->Root() && NodeId(n) == selectId) sel = n;
            });
            if (sel) tv1->SetFocusedNode(sel);
        }
    }
    // A single -1 opens nothing, a list of ids opens those nodes, and an empty list opens the
    // top-level nodes that have children.
    std::vector<int> ids = FExpandedIds;
    if (ids.size() == 1 && ids.front() == -1) {
        // Nothing is open.
    } else if (!ids.empty()) {
        // These ids are in FExpandedIds already, so the handler is switched off while they are
        // opened.
        tv1->OnExpanded = nullptr;
        tv1->ForEach([&](TPropTreeNode* n) {
            if (n != tv1->Root() && !n->Children.empty() && std::find(ids.begin(), ids.end(), NodeId(n)) != ids.end())
                tv1->SetExpanded(n, true);
        });
    } else {
        // The OnExpanded handler is still in place in this branch, unlike in the one above.
        for (auto& c : tv1->Root()->Children)
            if (!c->Children.empty()) tv1->SetExpanded(c.get(), true);
    }
    tv1->OnExpanded = expanded;
    tv1->OnFocusChanged = focusChanged;
    // Cleared before the last event, so a listener may move the focus with effect or ask for
    // another rebuild.
    Building = false;
    FireAppEvent(RebuildEventId(), reinterpret_cast<void*>(kExplorerRebuildFinished));
}

// Orders siblings by caption or by position in the text. In both orders groups come before items
// and keep their own numbering. The comparison stays installed in the tree after the sort.
void TfrmCodeExplore::SortTree() {
    if (SortByName) {
        auto byName = [this](TPropTreeNode* a, TPropTreeNode* b) {
            const bool ga = IsGroupNode(a), gb = IsGroupNode(b);
            if (ga || gb) {
                if (ga && gb) return GroupIndexOf(a) - GroupIndexOf(b);
                return ga ? -1 : 1;
            }
            return CompareTextUTF8(NodeCaption(a), NodeCaption(b));
        };
        // One lower-cased caption per node for this sort, not two captions per comparison; the
        // keys live only as long as the sort, since nodes come and go afterwards.
        std::unordered_map<TPropTreeNode*, std::string> keys;
        // Groups get no key on purpose: a pair with a group in it finds none below and goes to
        // byName, which knows the group order.
        tv1->ForEach([&](TPropTreeNode* n) {
            if (n != tv1->Root() && !IsGroupNode(n)) keys.emplace(n, LowerCaseUTF8(NodeCaption(n)));
        });
        tv1->OnCompareNodes = [this, &keys, byName](TPropTreeNode* a, TPropTreeNode* b) {
            auto ka = keys.find(a), kb = keys.find(b);
            if (ka == keys.end() || kb == keys.end()) return byName(a, b);
            return CompareStrUTF8(ka->second, kb->second);
        };
        tv1->Sort();
        // The comparison used for the sort refers to the local keys, so it has to be replaced
        // before this method returns.
        tv1->OnCompareNodes = byName;
        return;
    } else {
        tv1->OnCompareNodes = [this](TPropTreeNode* a, TPropTreeNode* b) {
            const bool ga = IsGroupNode(a), gb = IsGroupNode(b);
            if (ga || gb) {
                if (ga && gb) return GroupIndexOf(a) - GroupIndexOf(b);
                return ga ? -1 : 1;
            }
            TLangsVarInfRec* ra = GetNodeItem(a);
            TLangsVarInfRec* rb = GetNodeItem(b);
            // Nodes without a record count as -1 and so come after the groups but before the items
            // that have a position.
            const int pa = ra ? ra->StartPos : -1, pb = rb ? rb->StartPos : -1;
            return pa < pb ? -1 : pa > pb ? 1 : 0;
        };
    }
    tv1->Sort();
}

// ---- finding nodes ----------------------------------------------------------------------------

TPropTreeNode* TfrmCodeExplore::FindNodeByItemIndex(int index) {
    // Walks the tree for the first node of the item and focuses it. The node of AddRootMembers is
    // passed over, even if its index matches. When nothing is found, the focus and FoundNode stay
    // as they were.
    TPropTreeNode* found = nullptr;
    tv1->ForEach([&](TPropTreeNode* n) {
        if (!found && n != tv1->Root() && !IsGroupNode(n))
            if (const TExpPayload* p = FindPayload(n); p && p->Data.ItemIndex == index && !(p->Node.Flags & 1))
                found = n;
    });
    if (found) {
        // While this is set FocusChanged returns at once, so following the caret from the editor
        // neither calls the hooks nor jumps back into the text.
        FSilentFocus = true;
        tv1->SetFocusedNode(found);
        FSilentFocus = false;
        FoundNode = found;
    }
    return found;
}

TPropTreeNode* TfrmCodeExplore::FindNodeByPosition(int position) {
    // Only an exact start counts: position 105 does not find an item that starts at 100 and
    // reaches to 120.
    TPropTreeNode* found = nullptr;
    tv1->ForEach([&](TPropTreeNode* n) {
        if (!found && n != tv1->Root())
            if (TLangsVarInfRec* r = GetNodeItem(n); r && r->StartPos == position) found = n;
    });
    if (found) {
        FSilentFocus = true;
        tv1->SetFocusedNode(found);
        FSilentFocus = false;
        FoundNode = found;
    }
    return found;
}

bool TfrmCodeExplore::TreeHasFocus() const { return tv1->hasFocus(); }

// ---- texts ------------------------------------------------------------------------------------

std::string TfrmCodeExplore::NodeCaption(TPropTreeNode* node) const {
    if (!node || node == tv1->Root()) return std::string();
    if (IsGroupNode(node)) {
        const int g = GroupIndexOf(node);
        return g >= 0 && size_t(g) < FGroups.size() ? FGroups[size_t(g)].Caption : std::string();
    }
    TLangsVarInfRec* r = GetNodeItem(node);
    // GetNodeItem refuses the node of AddRootMembers, so its record is fetched here by index, with
    // the same range check.
    if (!r) {
        const TExpPayload* p = FindPayload(node);
        if (p && (p->Node.Flags & 1) && FShownItems && p->Data.ItemIndex >= 0 && p->Data.ItemIndex < FShownItems->Count())
            r = FShownItems->GetItem(p->Data.ItemIndex);
        if (!r) return std::string();
    }
    if (IsInterfaceOrType(*r)) return Decoded(r->Name);
    if (r->Kind == ikInstance) return "Locals";
    if (r->Kind == ikClass && r->ParentIndex >= 0) return "Class";
    std::string text = r->Name;
    // The two blanks also serve FocusedText, which cuts at the first one: "Foo  (a, b)" is copied
    // as "Foo".
    if (!r->Params.empty()) text += "  " + r->Params;
    return Decoded(text);
}

std::string TfrmCodeExplore::NodeStaticText(TPropTreeNode* node) const {
    if (!node || IsGroupNode(node)) return std::string();
    TLangsVarInfRec* r = GetNodeItem(node);
    if (!r) return std::string();
    if (IsInterfaceOrType(*r)) return (r->Flags & kInterfaceFlag) ? "Interface" : "Type";
    std::string type;
    LangsItemTypeText(*r, true, type);
    // These kinds often have no type text of their own and show the name of their kind instead;
    // for other kinds an empty type means no grey text.
    if (type.empty() && (r->Kind == ikInstance || r->Kind == ikClass || r->Kind == ikExport || r->Kind == ikModule))
        GetItemKindName(r->Kind, type);
    if (type.empty()) return std::string();
    return ": " + Decoded(type);
}

std::string TfrmCodeExplore::NodeHint(TPropTreeNode* node) const {
    // A link with a resolved target shows that target in any case. Otherwise there is a hint only
    // when the text is too long for the view. A null node, as over empty space, ends up with an
    // empty text and so no hint.
    TLangsVarInfRec* r = GetNodeItem(node);
    if (r && r->Kind == ikLink && !r->Alias().AliasText.empty()) return r->Alias().AliasText;
    std::string text = NodeCaption(node);
    const std::string extra = NodeStaticText(node);
    if (!extra.empty()) text += " " + extra;
    // About 6 pixels a character.
    if (int64_t(ToQString(text).size()) * 6 <= tv1->viewport()->width()) return std::string();
    return text;
}

bool TfrmCodeExplore::NodeBold(TPropTreeNode* node) const {
    if (!node || node == tv1->Root()) return false;
    if (IsGroupNode(node)) return true;
    const TExpPayload* p = FindPayload(node);
    // Tested before the record, since GetNodeItem answers null for this node and the method would
    // end with false.
    if (p && (p->Node.Flags & 1)) return true;
    TLangsVarInfRec* r = GetNodeItem(node);
    if (!r) return false;
    if (r->Kind == ikClass && !IsInterfaceOrType(*r) && r->ParentIndex >= 0) return true;
    return r->Kind == ikInstance || r->Kind == ikExport;
}

// ---- jumps ------------------------------------------------------------------------------------

void TfrmCodeExplore::FocusChanged(TPropTreeNode* node) {
    // Focus moves made by the program stop here. For the user's, FocusHook comes first and can
    // refuse the change through allow, which holds back the document's hooks and the jump as well.
    if (FSilentFocus || Building) return;
    bool allow = true;
    if (FocusHook) FocusHook(node, allow);
    if (allow && FHooks->Doc.FocusChanging) FHooks->Doc.FocusChanging();
    // The hook may have rebuilt the tree.
    node = tv1->FocusedNode();
    if (allow && FHooks->Doc.ItemFocus) FHooks->Doc.ItemFocus(reinterpret_cast<TExplorerNode*>(node), allow);
    if (allow && GotoOnSel) GotoFocusedItem();
}

// In the design view of a page this selects the element in the browser; elsewhere it selects the
// item's text in the editor. Group nodes have no record and lead nowhere.
void TfrmCodeExplore::GotoFocusedItem() {
    TfmeChild* frame = ActiveTextFrame();
    if (!frame) return;
    TPropTreeNode* node = tv1->FocusedNode();
    TLangsVarInfRec* r = GetNodeItem(node);
    if (auto* page = dynamic_cast<TfmeHtmChild*>(frame); page && page->InDesignView()) {
        // The page's items carry their element's source index.
        if (!r || r->StartPos < 0 || !page->Browser()) return;
        try {
            if (IHTMLElementPtr e = WBGetElementAt(page->Browser(), r->StartPos)) {
                WBSelectElement(page->Browser(), e.get());
                if (TfrmObjInsp* inspector = GetObjectInspector()) inspector->ShowElement();
            }
        } catch (const EDesignError&) {
            // A page that does not answer keeps its selection.
        }
        // Reached after a caught design error too, so the parse is asked for in both cases.
        page->RequestParse();
        return;
    }
    if (!r || r->Kind == ikExport) return;
    TSourceEditor* editor = frame->Editor();
    if (!editor) return;
    const std::string text = editor->GetText();
    // The text may have changed since it was parsed, so a start beyond its present end is refused.
    if (r->StartPos < 0 || size_t(r->StartPos) > text.size()) return;
    const int start = r->StartPos;
    int end = r->EndPos;
    // Without a usable end the selection covers as many bytes as the name has: start 10 and the
    // name "foo" give 13. The characters are counted, not compared.
    if (end <= start) {
        // The name, at most to the end of its line.
        size_t e = size_t(start);
        const std::string& name = r->Name;
        size_t n = 0;
        while (e < text.size() && n < name.size() && text[e] != '\n' && text[e] != '\r') {
            ++e;
            ++n;
        }
        end = int(e);
    }
    // An end from an older parse may lie behind the text and is cut back to its length.
    end = std::min<int>(end, int(text.size()));
    // The jump takes the start plus one, while the Scintilla messages below take it counted from
    // 0. The selection is set after the jump, so it is what remains.
    JumpToFileLine(start + 1, frame->GetFileName(), false);
    editor->Sci(2160 /* SCI_SETSEL */, (unsigned long)start, long(end));
    editor->Sci(2169 /* SCI_SCROLLCARET */);
}

// ---- popup ------------------------------------------------------------------------------------

std::string TfrmCodeExplore::FocusedText() const {
    TPropTreeNode* node = tv1->FocusedNode();
    if (!node) return std::string();
    return GetStrBeforeChar(NodeCaption(node), ' ');
}

void TfrmCodeExplore::CopyClick() {
    const std::string text = FocusedText();
    if (!text.empty()) QApplication::clipboard()->setText(ToQString(text));
}

void TfrmCodeExplore::InsertClick() {
    TfmeChild* frame = ActiveTextFrame();
    const std::string text = FocusedText();
    // Nothing is inserted in view mode 0 or when the focused node has no caption.
    if (!frame || text.empty() || frame->GetViewMode() == 0) return;
    ReplaceEditorSelection(*frame->Editor(), text, true);
}

void TfrmCodeExplore::MarkNeedParse() {
    // Only marks the frame. The tree is not touched here, so a changed filter shows after the next
    // parse.
    if (TfmeChild* frame = ActiveTextFrame()) frame->SetNeedParse(true);
}

void TfrmCodeExplore::MarkCssChanged() {
    if (auto* css = dynamic_cast<TfmeCssChild*>(ActiveTextFrame()); css && css->InDesignView())
        css->SetCssChanged(true);
}

// Appends an empty rule on a new line at the end of the style sheet. In group 2 (id -4) the text
// becomes "#---- {}", in group 1 (id -3) ".---- {}", and elsewhere it stays "----- {}".
void TfrmCodeExplore::NewClick() {
    auto* frame = dynamic_cast<TfmeCssChild*>(ActiveTextFrame());
    if (!frame) return;
    TSourceEditor* editor = frame->Editor();
    std::string rule = "----- {}";
    const int id = NodeId(tv1->FocusedNode());
    if (IsGroupNode(tv1->FocusedNode())) {
        if (id == -4) rule[0] = '#';
        else if (id == -3) rule[0] = '.';
    }
    const int len = int(editor->Sci(2006 /* SCI_GETLENGTH */));
    // The caret goes to the end first, because the text is inserted by replacing the selection
    // there.
    editor->SetCaretPos(len);
    ReplaceEditorSelection(*editor, editor->LineBreak() + rule, true);
    MarkCssChanged();
}

// Removes the focused rule from its start to the block end that FindCssBlockEnd reports. Nodes
// with children, items without a position and blocks whose end is not found are left alone. In
// other than CSS documents the shortcut does nothing.
void TfrmCodeExplore::DeleteClick() {
    auto* frame = dynamic_cast<TfmeCssChild*>(ActiveTextFrame());
    TPropTreeNode* node = tv1->FocusedNode();
    if (!frame || !node || !node->Children.empty()) return;
    TLangsVarInfRec* r = GetNodeItem(node);
    if (!r || r->StartPos < 0) return;
    TSourceEditor* editor = frame->Editor();
    int end = 0;
    if (!FindCssBlockEnd(r->StartPos, end, *editor)) return;
    editor->Sci(2160 /* SCI_SETSEL */, (unsigned long)r->StartPos, long(end));
    ReplaceEditorSelection(*editor, std::string(), true);
    MarkCssChanged();
}

void TfrmCodeExplore::OpenLinkedFileClick() {
    TLangsVarInfRec* r = GetNodeItem(tv1->FocusedNode());
    TfmeChild* frame = ActiveTextFrame();
    if (!r || r->Kind != ikLink || !frame) return;
    // The resolved target is preferred; without one the name is resolved against the folder of the
    // current document.
    std::string target = r->Alias().AliasText;
    if (target.empty()) target = ResolvePathOrUrl(r->Name, GetFilePath(frame->GetFileName()));
    JumpToFileLineCol(1, 1, target, true);
}

void TfrmCodeExplore::ExpandAll() { VTSetChildrenExpanded(tv1, 1, tv1->Root(), true); }

void TfrmCodeExplore::CollapseAll() { VTSetChildrenExpanded(tv1, 2, tv1->Root(), true); }

void TfrmCodeExplore::SetShowAll(bool value) {
    ShowAll = value;
    // Bit 4 is kept, and bits 1 and 2 change together: from 4 the filter goes to 7 and back to 4.
    Filter = (Filter & 4) | (value ? 3 : 0);
    ShowOwnedItems = value;
    MarkNeedParse();
}

void TfrmCodeExplore::SetShowPredef(bool value) {
    Filter = value ? (Filter | 4) : (Filter & ~4);
    MarkNeedParse();
}

// Sorting needs no new nodes, so the tree is reordered on the spot. A style sheet in design view
// is marked as changed instead.
void TfrmCodeExplore::SetSortByName(bool value) {
    SortByName = value;
    auto* css = dynamic_cast<TfmeCssChild*>(ActiveTextFrame());
    if (css && css->InDesignView()) css->SetCssChanged(true);
    else SortTree();
}

void TfrmCodeExplore::PreparePopup() {
    // Takes out what the last popup added. The loop runs over a copy of the action list, so
    // removing is allowed, and deleteLater keeps the entry alive until control is back in the
    // event loop.
    for (QAction* a : ExplorerMenu->actions())
        if (auto* m = qobject_cast<TqxMenuItem*>(a); m && m->Tag == kPopupTag) {
            ExplorerMenu->removeAction(m);
            m->deleteLater();
        }
    mnuGotoOnSel->setChecked(GotoOnSel);
    mnuSortByName->setChecked(SortByName);
    mnuShowAll->setChecked(ShowAll);
    mnuShowPredef->setVisible(false);
    TPropTreeNode* node = tv1->FocusedNode();
    TLangsVarInfRec* r = GetNodeItem(node);
    if (node && node->Children.empty() && r && r->Kind == ikLink) {
        // The separator needs the tag as much as the command does, or one more would pile up at
        // each popup.
        CreateMenuSeparator(ExplorerMenu)->Tag = kPopupTag;
        TqxMenuItem* open = CreateMenuItem(ExplorerMenu, "Open Linked File", -1, "", kPopupTag, 0,
                                           [this](TqxMenuItem*) { OpenLinkedFileClick(); });
        // Links out of the project are listed but cannot be opened from here.
        open->setEnabled(!(r->Flags & kExternalLink));
    }
}

// ---- the documents' hooks ---------------------------------------------------------------------

void TfrmCodeExplore::SetDocumentHooks(const TCodeExplorerHooks& hooks) { FHooks->Doc = hooks; }

// The owner is compared so that a document letting go late does not remove the hooks that another
// one has installed meanwhile.
void TfrmCodeExplore::ClearDocumentHooks(const void* owner) {
    if (FHooks && FHooks->Doc.Owner == owner) FHooks->Doc = TCodeExplorerHooks();
}

// Drops only the exit callback; the owner's other hooks stay in force.
void TfrmCodeExplore::ClearExitHook(const void* owner) {
    if (FHooks && FHooks->Doc.Owner == owner) FHooks->Doc.Exit = nullptr;
}

void TfrmCodeExplore::ShowRuleCommands(bool show) {
    for (TqxMenuItem* m : {mnuSeparator, mnuNew, mnuDelete}) m->setVisible(show);
}

// ---- events -----------------------------------------------------------------------------------

void TfrmCodeExplore::showEvent(QShowEvent* event) {
    // Rebuild does nothing while hidden, so the tree may be out of date when it appears.
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // need no new parse.
    QWidget::showEvent(event);
    // The tree follows the parse this asks for.
    if (!event->spontaneous()) MarkNeedParse();
}

// Answering true ends an event here, so the tree's own handling does not follow.
bool TfrmCodeExplore::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tv1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // While a caption is being edited, Enter is left to the editor, which needs it to finish.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !tv1->IsEditing()) {
            GotoFocusedItem();
            return true;
        }
    }
    if (watched == tv1->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string hint = NodeHint(tv1->NodeAt(help->pos()));
        if (hint.empty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), ToQString(hint), tv1->viewport());
        // Handled even without a hint, which keeps the tree from showing a tooltip of its own.
        return true;
    }
    if (watched == tv1->viewport() && event->type() == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // A right click selects.
        if (TPropTreeNode* node = tv1->NodeAt(menu->pos())) tv1->SetFocusedNode(node);
        // Comes after the focus change because it chooses the entries by the focused node. The
        // popup call returns at once, and the chosen command runs later.
        PreparePopup();
        ExplorerMenu->popup(menu->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvik

/*
 * Shows the main menu as a tree and edits the shortcuts of its actions within named schemes, one
 * ini section per scheme. PageActivated fills the scheme box and the tree once; assigning and
 * removing then change the text held in the tree nodes, and Modified marks edits not yet put into
 * a section. SavePending turns the nodes into lines of CurrentScheme, so it has to run before
 * CurrentScheme changes. Switching goes the other way: nodes return to their built-in text, then
 * the new section's lines are laid over them. SaveOptions ends the held ini update and selects the
 * scheme.
 */
#include "ui/gui/keymaps/key_map_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "documents/frames/main_form.h"
#include "foundation/settings/ini_files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "ui/gui/keymaps/key_map_lists.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controls/shortcut_edit.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

const char* const kUsedText = "Shortcut currently used";

// Holds the replaceable menu source in a function-local static, so it is constructed on first use.
// An empty function means that no source was set.
std::function<QMenuBar*()>& MenuSource() {
    static std::function<QMenuBar*()> source;
    return source;
}

// Prefers the source set through SetKeyMapMenuSource and falls back to the main form. The result
// may be null, which BuildTree turns into an empty tree.
QMenuBar* PageMenu() {
    if (MenuSource()) return MenuSource()();
    IMainForm* main = MainForm();
    return main ? main->GetMainMenu() : nullptr;
}

// Splits a shortcut list at "; " and drops empty pieces, so "F5; Ctrl+R" gives two entries and an
// empty text gives none. The separator is both characters: "Ctrl+;; F2" still yields "Ctrl+;" and
// "F2". Join with "; " is the inverse.
std::vector<std::string> Entries(const std::string& text) {
    std::vector<std::string> r;
    size_t start = 0;
    // The test is <= so that a text ending in "; " gets one last pass, which finds an empty piece
    // and leaves through the break.
    while (start <= text.size()) {
        size_t p = text.find("; ", start);
        std::string e = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (!e.empty()) r.push_back(e);
        if (p == std::string::npos) break;
        start = p + 2;
    }
    return r;
}

std::string Join(const std::vector<std::string>& v, const std::string& sep) {
    std::string r;
    for (const auto& s : v) r += (r.empty() ? "" : sep) + s;
    return r;
}

// Only the first "&" goes: "&Find && Replace" becomes "Find && Replace".
std::string WithoutFirstAmp(std::string s) {
    const size_t p = s.find('&');
    if (p != std::string::npos) s.erase(p, 1);
    return s;
}

// The page's shortcut box: Escape belongs to it while it has the focus.
class TEscapeGuard : public QObject {
public:
    using QObject::QObject;
    // The hook is switched off on focus-in and on again on focus-out. The event itself is passed
    // on, so the box still handles its focus as usual.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn && OptionsEscapeHook) OptionsEscapeHook(false);
        if (e->type() == QEvent::FocusOut && OptionsEscapeHook) OptionsEscapeHook(true);
        return QObject::eventFilter(o, e);
    }
};

// The filter box hands the arrow keys to the tree.
class TArrowsToTree : public QObject {
public:
    TArrowsToTree(QObject* owner, QWidget* tree) : QObject(owner), FTree(tree) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
                // A fresh event is sent because the original belongs to the edit box. It can live
                // on the stack since sendEvent returns only after delivery; returning true then
                // keeps the key away from the box.
                QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers());
                QCoreApplication::sendEvent(FTree, &copy);
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    QWidget* FTree;
};

}  // namespace

void SetKeyMapMenuSource(std::function<QMenuBar*()> source) { MenuSource() = std::move(source); }

void AddKeyMapPage(TCustomOptionsForm* form) { form->AddOptionsFrame<TfmeKeyMap>(); }

// Returns a reference into the node, so assigning to its fields edits the tree's own data. The
// ForEach walks here skip Root before calling it, because Root is never given a TKeyMapNode.
TKeyMapNode& TfmeKeyMap::Data(TPropTreeNode* node) { return node->GetData<TKeyMapNode>(); }

TfmeKeyMap::TfmeKeyMap(QWidget* parent) : TCustomOptionsFrame(parent) {
    setObjectName("fmeKeyMap");
    SetCaption("Key Mappings");
    resize(415, 284);
    auto* ini = new TIniFileUTF8(KeyMapsIniFileName(), false, false);
    FIni = IPtr<IFPIniFileUTF8>(ini);
    // Holds the ini in an update block for the life of the page. SaveOptions is the one place that
    // ends the block, and it opens a new one straight away.
    FIni->BeginUpdate();

    auto* g = new QGridLayout(this);
    editFilter = new QLineEdit(this);
    editFilter->setObjectName("editFilter");
    editFilter->setPlaceholderText("(filter)");
    cmbScheme = new QComboBox(this);
    cmbScheme->setObjectName("cmbScheme");
    btnAddSheme = new QToolButton(this);
    btnAddSheme->setObjectName("btnAddSheme");
    btnAddSheme->setText("+");
    btnAddSheme->setToolTip("New...");
    btnDelScheme = new QToolButton(this);
    btnDelScheme->setObjectName("btnDelScheme");
    btnDelScheme->setText("-");
    btnDelScheme->setToolTip("Delete");
    btnResetScheme = new QToolButton(this);
    btnResetScheme->setObjectName("btnResetScheme");
    btnResetScheme->setText("0");
    btnResetScheme->setToolTip("Reset To Default");
    auto* top = new QHBoxLayout();
    top->addWidget(editFilter, 1);
    top->addWidget(cmbScheme, 1);
    top->addWidget(btnAddSheme);
    top->addWidget(btnDelScheme);
    top->addWidget(btnResetScheme);
    g->addLayout(top, 0, 0, 1, 3);

    tv1 = new TqxVirtualStringTree(this);
    tv1->setObjectName("tv1");
    tv1->SetHeaderVisible(false);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->addWidget(tv1, 1, 0, 1, 3);

    cmbShortKeys = new QComboBox(this);
    cmbShortKeys->setObjectName("cmbShortKeys");
    btnRemove = new QPushButton("Remove", this);
    btnRemove->setObjectName("btnRemove");
    g->addWidget(cmbShortKeys, 2, 0, 1, 2);
    g->addWidget(btnRemove, 2, 2);
    editShortKeys = new TShortCutEdit(this);
    editShortKeys->setObjectName("editShortKeys");
    editShortKeys->SetMaxShortCuts(2);
    btnAssign = new QPushButton("Assign", this);
    btnAssign->setObjectName("btnAssign");
    g->addWidget(editShortKeys, 3, 0);
    cmbShortcutUsed = new QComboBox(this);
    cmbShortcutUsed->setObjectName("cmbShortcutUsed");
    cmbShortcutUsed->addItem(kUsedText);
    g->addWidget(cmbShortcutUsed, 3, 1);
    g->addWidget(btnAssign, 3, 2);
    g->setRowStretch(1, 1);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);

    editShortKeys->installEventFilter(new TEscapeGuard(this));
    // The arrow filter takes the tree pointer, so it can be installed only once tv1 exists.
    editFilter->installEventFilter(new TArrowsToTree(this, tv1));

    tv1->OnGetText = [this](TPropTreeNode* node, int) { return DisplayText(node); };
    tv1->OnFocusChanged = [this](TPropTreeNode*, int) { FocusChanged(); };
    // Remembers which branches the user opened. Expansion done by editFilterChange is ignored
    // through FFilterActive; otherwise a search would overwrite the state that an emptied filter
    // restores.
    tv1->OnExpanded = [this](TPropTreeNode* n) {
        if (!FFilterActive) Data(n).Expanded = true;
    };
    tv1->OnCollapsed = [this](TPropTreeNode* n) {
        if (!FFilterActive) Data(n).Expanded = false;
    };
    connect(editFilter, &QLineEdit::textChanged, this, [this] { editFilterChange(); });
    connect(editShortKeys, &QLineEdit::textChanged, this, [this] { editShortKeysChange(); });
    connect(btnAssign, &QPushButton::clicked, this, [this] { btnAssignClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnAddSheme, &QToolButton::clicked, this, [this] { btnAddShemeClick(); });
    connect(btnDelScheme, &QToolButton::clicked, this, [this] { btnDelSchemeClick(); });
    connect(btnResetScheme, &QToolButton::clicked, this, [this] { btnResetSchemeClick(); });
    // cmbScheme is left unconnected here. PageActivated connects it after filling the box, so that
    // filling does not count as a change of scheme.
    connect(cmbShortKeys, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateButtons(); });

    // Chords do not fire while shortcuts are edited.
    ImportActionChords();
    // Suspended is a counter, not a flag: with two pages alive it is 2, and destroying one leaves
    // it at 1 with the hook still off. Each increment here is matched by the decrement in the
    // destructor.
    ++KeyMapsHook().Suspended;
    KeyMapsHook().SetActive(false);
    UpdateButtons();
}

TfmeKeyMap::~TfmeKeyMap() {
    if (--KeyMapsHook().Suspended == 0) KeyMapsHook().SetActive(true);
}

// The key maps live in their own ini, so the config argument is not used. The step only passes a
// load error of that ini to the options dialog, if there is one.
void TfmeKeyMap::LoadOptions(IFPThreadIniFileUTF8*) {
    auto* ini = FIni->GetInstance();
    if (!ini->LoadError().empty() && OptionsForm()) OptionsForm()->AddLoadError(ini->FileName(), ini->LoadError());
}

// Refuses the close while the shortcut box has the focus, which matches the hook state set by
// TEscapeGuard.
bool TfmeKeyMap::CanCloseOnEscape() { return !editShortKeys->hasFocus(); }

// ---- building --------------------------------------------------------------------------------------

void TfmeKeyMap::PageActivated() {
    // Runs its body once. A second run would add the scheme names again, connect the signal twice
    // and rebuild the tree over unsaved edits.
    if (PageLoaded) return;
    PageLoaded = true;
    // An empty global scheme name stands for "Default" here, so CurrentScheme is never empty after
    // this line.
    CurrentScheme = CurrentKeyMapScheme.empty() ? std::string("Default") : CurrentKeyMapScheme;
    std::vector<std::string> names;
    IPtr<IFPStringListUTF8> sections = FIni->ReadSections();
    for (int i = 0; sections && i < sections->Count(); ++i)
        if ((*sections)[i] != "__Default__") names.push_back((*sections)[i]);
    // The current scheme may have no section yet. It is added to the list and to the ini, so the
    // box always has an entry to select.
    if (std::find(names.begin(), names.end(), CurrentScheme) == names.end()) {
        names.push_back(CurrentScheme);
        FIni->EnsureSection(CurrentScheme);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::localeAwareCompare(ToQString(a), ToQString(b)) < 0;
    });
    {
        QSignalBlocker block(cmbScheme);
        for (const auto& n : names) cmbScheme->addItem(ToQString(n));
        cmbScheme->setCurrentIndex(cmbScheme->findText(ToQString(CurrentScheme)));
    }
    connect(cmbScheme, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { SchemeChanged(); });
    // BuildTree takes the shortcuts from the live actions, not from the section, so the current
    // scheme needs no LoadSchemeIntoNodes. It must come before the loop below, where FindNode
    // searches the finished tree.
    BuildTree();
    // Lines of the current scheme the tree does not list are kept for the save.
    IPtr<IFPStringListUTF8> lines = FIni->ReadSectionValues(CurrentScheme);
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const std::string l = (*lines)[i];
        // A line without "=" is looked up whole, since substr with npos takes the full text.
        if (!FindNode(l.substr(0, l.find('=')))) FForeign[CurrentScheme].push_back(l);
    }
    UpdateButtons();
}

void TfmeKeyMap::BuildTree() {
    tv1->BeginUpdate();
    // Clearing destroys the nodes, and FUsedNodes holds plain pointers to them. The pointers stay
    // valid afterwards because the tree is built once, from PageActivated.
    tv1->Clear();
    if (QMenuBar* bar = PageMenu()) AddMenuNodes(bar, nullptr);
    tv1->EndUpdate();
    editFilterChange();
}

// Adds one menu level and recurses into submenus. The level is gathered first because anyImage has
// to be known for all its items before the first node is made. A hidden item is skipped together
// with its submenu, and an entry without a TAction is left out.
void TfmeKeyMap::AddMenuNodes(QWidget* menu, TPropTreeNode* parent) {
    struct TItem {
        TAction* Action;
        QMenu* Sub;
    };
    std::vector<TItem> items;
    bool anyImage = false;
    for (QAction* qa : menu->actions()) {
        auto* item = qobject_cast<TqxMenuItem*>(qa);
        // An entry is either a TqxMenuItem that refers to an action or the TAction itself;
        // anything else gives null.
        TAction* act = item ? item->Action() : qobject_cast<TAction*>(qa);
        if (!act || !act->isVisible()) continue;
        items.push_back({act, qa->menu()});
        if (!act->icon().isNull()) anyImage = true;
    }
    const auto& defaults = DefaultKeyMap();
    for (const TItem& it : items) {
        TKeyMapNode d;
        d.Action = it.Action;
        d.Caption = WithoutFirstAmp(it.Action->Caption());
        d.ShortCutsText = GetActionShortCutsText(it.Action);
        // The live text is the fallback for an action that the default key map does not mention. A
        // matching default line replaces it below.
        d.BuiltInText = d.ShortCutsText;
        // The "=" belongs to the prefix, so the name "Save" does not match a line "SaveAs=F12".
        // Comparing rfind at position 0 is a starts-with test.
        const std::string prefix = it.Action->Name() + "=";
        for (const auto& line : defaults)
            if (line.rfind(prefix, 0) == 0) {
                d.BuiltInText = line.substr(prefix.size());
                // In a key map line "0" means no shortcut at all. Inside the page that is an empty
                // text, so it is converted here on reading and back in SavePending.
                if (d.BuiltInText == "0") d.BuiltInText.clear();
                break;
            }
        // Marks items without an icon among siblings that have one; DisplayText pads their caption
        // with spaces.
        d.NoImage = anyImage && it.Action->icon().isNull();
        d.Modified = d.ShortCutsText != d.BuiltInText;
        TPropTreeNode* node = tv1->AddChildData(parent ? parent : tv1->Root(), d);
        node->Image = it.Action->icon();
        if (it.Sub) AddMenuNodes(it.Sub, node);
    }
}

// Turns "Ctrl+Z; Alt+Backspace" on the caption Undo into "Undo [Ctrl+Z] or [Alt+Backspace]". The
// padding is part of the text, so MenuPath carries it too.
std::string TfmeKeyMap::DisplayText(TPropTreeNode* node) const {
    const TKeyMapNode& d = Data(node);
    std::string t = (d.NoImage ? "      " : "") + d.Caption;
    if (!d.ShortCutsText.empty()) t += " [" + Join(Entries(d.ShortCutsText), "] or [") + "]";
    return t;
}

TPropTreeNode* TfmeKeyMap::FindNode(const std::string& actionName) const {
    TPropTreeNode* found = nullptr;
    tv1->ForEach([&](TPropTreeNode* n) {
        // The walk cannot be stopped from the callback, so the test on found keeps the first
        // match. Root is ruled out before its data is read.
        if (!found && n != tv1->Root() && Data(n).Action && Data(n).Action->Name() == actionName) found = n;
    });
    return found;
}

std::string TfmeKeyMap::MenuPath(TPropTreeNode* node) const {
    std::vector<std::string> parts;
    for (TPropTreeNode* n = node; n && n != tv1->Root(); n = n->Parent) parts.insert(parts.begin(), DisplayText(n));
    return Join(parts, ".");
}

// ---- filter ----------------------------------------------------------------------------------------

void TfmeKeyMap::editFilterChange() {
    const QString filter = editFilter->text();
    // Stays set for the whole walk, so the SetExpanded calls below do not reach the remembered
    // Expanded values.
    FFilterActive = true;
    // Visits children before their parent, since a branch is shown when something below it is.
    // With the filter "und", a leaf "Undo" matches and its parents open; a branch whose own
    // caption matches but whose leaves do not is hidden.
    std::function<bool(TPropTreeNode*)> walk = [&](TPropTreeNode* n) -> bool {
        bool any = false;
        // walk has to stand left of ||. The other way round, the first match would short-circuit
        // the rest and leave later siblings with their old visibility.
        for (auto& c : n->Children) any = walk(c.get()) || any;
        if (n == tv1->Root()) return any;
        bool shown;
        if (filter.isEmpty()) {
            shown = true;
            // An emptied filter puts each branch back to the state the user last gave it.
            if (!n->Children.empty()) tv1->SetExpanded(n, Data(n).Expanded);
        } else if (n->Children.empty()) {
            // Matches the caption alone, so typing a shortcut such as "Ctrl+S" does not find its
            // action.
            shown = ToQString(Data(n).Caption).contains(filter, Qt::CaseInsensitive);
        } else {
            shown = any;
            if (shown) tv1->SetExpanded(n, true);
        }
        tv1->SetNodeVisible(n, shown);
        return shown;
    };
    walk(tv1->Root());
    FFilterActive = false;
}

// ---- the focused action ------------------------------------------------------------------------------

void TfmeKeyMap::FocusChanged() {
    cmbShortKeys->clear();
    if (TPropTreeNode* n = tv1->FocusedNode())
        for (const auto& e : Entries(Data(n).ShortCutsText)) cmbShortKeys->addItem(ToQString(e));
    if (cmbShortKeys->count()) cmbShortKeys->setCurrentIndex(0);
    // Whether the typed shortcut is already assigned or used elsewhere depends on the focused node
    // as well as on the text, so a focus change needs the same check.
    editShortKeysChange();
}

// Sorts the nodes holding the typed shortcut into two groups: those of the focused action set
// AlreadyAssigned, which blocks Assign, and those of other actions go to FUsedNodes, from which
// btnAssignClick takes the shortcut away.
void TfmeKeyMap::editShortKeysChange() {
    AlreadyAssigned = false;
    FUsedNodes.clear();
    cmbShortcutUsed->clear();
    cmbShortcutUsed->addItem(kUsedText);
    const std::string typed = editShortKeys->ShortCutText();
    if (!typed.empty()) {
        TPropTreeNode* focused = tv1->FocusedNode();
        std::set<TAction*> seen;
        tv1->ForEach([&](TPropTreeNode* n) {
            if (n == tv1->Root()) return;
            const auto e = Entries(Data(n).ShortCutsText);
            // Compares whole entries, so typing "F1" does not report an action that has "F12".
            if (std::find(e.begin(), e.end(), typed) == e.end()) return;
            // An action can appear in several menus; another node of the focused action is not a
            // conflict.
            if (n == focused || (focused && Data(n).Action == Data(focused).Action)) {
                AlreadyAssigned = true;
                return;
            }
            FUsedNodes.push_back(n);
        });
        if (!FUsedNodes.empty()) {
            cmbShortcutUsed->clear();
            for (TPropTreeNode* n : FUsedNodes) cmbShortcutUsed->addItem(ToQString(MenuPath(n)));
            cmbShortcutUsed->setCurrentIndex(0);
        }
    }
    UpdateButtons();
}

void TfmeKeyMap::UpdateButtons() {
    // The last scheme cannot be deleted, so CurrentScheme keeps naming an entry of the box.
    btnDelScheme->setEnabled(cmbScheme->count() > 1);
    TPropTreeNode* n = tv1->FocusedNode();
    // Only leaves can be edited; a node with children stands for a submenu. Without a focused node
    // all the editing controls are off as well.
    const bool leaf = n && n->Children.empty();
    editShortKeys->setEnabled(leaf);
    cmbShortKeys->setEnabled(leaf && cmbShortKeys->currentIndex() >= 0);
    btnRemove->setEnabled(leaf && cmbShortKeys->currentIndex() >= 0);
    btnAssign->setEnabled(leaf && !editShortKeys->ShortCutText().empty() && !AlreadyAssigned);
    cmbShortcutUsed->setEnabled(!FUsedNodes.empty());
}

// Appends the typed shortcut to the focused action: "F5" plus "Ctrl+R" becomes "F5; Ctrl+R". The
// edit stays in the nodes, with Modified set, until SavePending runs.
void TfmeKeyMap::btnAssignClick() {
    TPropTreeNode* n = tv1->FocusedNode();
    const std::string typed = editShortKeys->ShortCutText();
    if (!n || typed.empty() || AlreadyAssigned) return;
    TKeyMapNode& d = Data(n);
    d.ShortCutsText = d.ShortCutsText.empty() ? typed : d.ShortCutsText + "; " + typed;
    Modified = true;
    cmbShortKeys->addItem(ToQString(typed));
    // One shortcut belongs to one action.
    for (TPropTreeNode* other : FUsedNodes) {
        // An action that loses its last shortcut ends up with an empty text. SavePending writes
        // that as "0" if the built-in text is not empty.
        auto e = Entries(Data(other).ShortCutsText);
        e.erase(std::remove(e.begin(), e.end(), typed), e.end());
        Data(other).ShortCutsText = Join(e, "; ");
    }
    // Every node of the same action shows the same list.
    tv1->ForEach([&](TPropTreeNode* x) {
        if (x != tv1->Root() && x != n && Data(x).Action == d.Action) Data(x).ShortCutsText = d.ShortCutsText;
    });
    // Clearing comes after the loop over FUsedNodes, because the text change runs
    // editShortKeysChange, which empties that list.
    editShortKeys->clear();
    editShortKeys->Count = 0;
    tv1->InvalidateNode();
    UpdateButtons();
}

// Removes the shortcut chosen in the box from the focused action and copies the result to all
// nodes of that action, since any of them may be the one SavePending meets first.
void TfmeKeyMap::btnRemoveClick() {
    TPropTreeNode* n = tv1->FocusedNode();
    const int idx = cmbShortKeys->currentIndex();
    if (!n || idx < 0) return;
    const std::string gone = ToStdString(cmbShortKeys->itemText(idx));
    TKeyMapNode& d = Data(n);
    auto e = Entries(d.ShortCutsText);
    e.erase(std::remove(e.begin(), e.end(), gone), e.end());
    d.ShortCutsText = Join(e, "; ");
    tv1->ForEach([&](TPropTreeNode* x) {
        if (x != tv1->Root() && Data(x).Action == d.Action) Data(x).ShortCutsText = d.ShortCutsText;
    });
    Modified = true;
    cmbShortKeys->removeItem(idx);
    if (cmbShortKeys->count()) cmbShortKeys->setCurrentIndex(0);
    tv1->InvalidateNode();
    UpdateButtons();
}

// ---- schemes ----------------------------------------------------------------------------------------

void TfmeKeyMap::SavePending() {
    // Rewrites the whole section from the nodes. Modified guards it: without an edit the stored
    // section is left as it is.
    if (!Modified) return;
    FIni->ClearSection(CurrentScheme);
    // Makes sure the section exists even if no line follows. PageActivated lists schemes by their
    // sections, and a scheme equal to the built-in keys has no lines of its own.
    FIni->EnsureSection(CurrentScheme);
    std::set<TAction*> written;
    tv1->ForEach([&](TPropTreeNode* n) {
        if (n == tv1->Root()) return;
        const TKeyMapNode& d = Data(n);
        // Only differences from the built-in text are stored, once per action. With "Ctrl+S" built
        // in, an unchanged action gives no line, "F2" gives "Name=F2" and an empty text gives
        // "Name=0".
        if (!d.Action || written.count(d.Action) || d.ShortCutsText == d.BuiltInText) return;
        written.insert(d.Action);
        FIni->WriteString(CurrentScheme, d.Action->Name(), d.ShortCutsText.empty() ? "0" : d.ShortCutsText);
    });
    for (const auto& line : FForeign[CurrentScheme]) {
        const size_t eq = line.find('=');
        FIni->WriteString(CurrentScheme, line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    Modified = false;
}

void TfmeKeyMap::ResetNodesToBuiltIn() {
    tv1->ForEach([&](TPropTreeNode* n) {
        if (n != tv1->Root()) Data(n).ShortCutsText = Data(n).BuiltInText;
    });
}

void TfmeKeyMap::LoadSchemeIntoNodes(const std::string& scheme) {
    // Starts the list afresh, so loading the same scheme again does not double its kept lines.
    FForeign[scheme].clear();
    IPtr<IFPStringListUTF8> lines = FIni->ReadSectionValues(scheme);
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const std::string l = (*lines)[i];
        const size_t eq = l.find('=');
        const std::string key = l.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : l.substr(eq + 1);
        if (value == "0") value.clear();
        bool any = false;
        // Walks the whole tree for each line instead of using FindNode, since several nodes can
        // share one action and all need the new text.
        tv1->ForEach([&](TPropTreeNode* n) {
            if (n != tv1->Root() && Data(n).Action && Data(n).Action->Name() == key) {
                Data(n).ShortCutsText = value;
                any = true;
            }
        });
        if (!any) FForeign[scheme].push_back(l);
    }
}

// The order matters. SavePending still needs the old CurrentScheme, although the box already shows
// the new one. The reset must come before loading, because a section holds only differences and
// shortcuts of the previous scheme would otherwise remain. FocusChanged then refills the shortcut
// box.
void TfmeKeyMap::SchemeChanged() {
    // Picking another scheme is itself something to save, even when no shortcut was edited.
    EverModified = true;
    SavePending();
    ResetNodesToBuiltIn();
    CurrentScheme = ToStdString(cmbScheme->currentText());
    LoadSchemeIntoNodes(CurrentScheme);
    tv1->InvalidateNode();
    FocusChanged();
}

// Saves the shown shortcuts under another name. Pending edits first go to the old scheme; the
// nodes are not reloaded, so the new scheme starts as a copy of what is shown. Setting Modified
// makes the next SavePending write them under the new name, replacing the old lines of an
// overridden scheme.
void TfmeKeyMap::btnAddShemeClick() {
    std::string name = CurrentScheme;
    if (!InputQuery("Save As", "Scheme", name)) return;
    name = Trim(name);
    if (name.empty() || QString::compare(ToQString(name), ToQString(CurrentScheme), Qt::CaseInsensitive) == 0) return;
    const int existing = cmbScheme->findText(ToQString(name));
    if (existing >= 0 &&
        ShowMessageDlg("Scheme \"" + name + "\" exist. Override?", mtConfirmation, mbOKCancel) != mrOk)
        return;
    // Selecting the new entry must not run SchemeChanged, which would reset the nodes that are to
    // be copied.
    QSignalBlocker block(cmbScheme);
    SavePending();
    if (existing >= 0) {
        cmbScheme->setCurrentIndex(existing);
    } else {
        FIni->EnsureSection(name);
        int pos = 0;
        // Finds the insert position by the same locale comparison that PageActivated sorts with,
        // so the list stays in order.
        while (pos < cmbScheme->count() && QString::localeAwareCompare(cmbScheme->itemText(pos), ToQString(name)) < 0)
            ++pos;
        cmbScheme->insertItem(pos, ToQString(name));
        cmbScheme->setCurrentIndex(pos);
    }
    CurrentScheme = name;
    FForeign[name].clear();
    Modified = true;
    EverModified = true;
    UpdateButtons();
}

void TfmeKeyMap::btnDelSchemeClick() {
    if (cmbScheme->count() <= 1) return;
    if (ShowMessageDlg("Delete scheme \"" + CurrentScheme + "\"?", mtConfirmation, mbOKCancel) != mrOk) return;
    FIni->EraseSection(CurrentScheme);
    FForeign.erase(CurrentScheme);
    EverModified = true;
    Modified = false;  // nothing is saved into the scheme that went
    const int idx = cmbScheme->currentIndex();
    {
        QSignalBlocker block(cmbScheme);
        cmbScheme->removeItem(idx);
        // The entry that moved up takes the place of the deleted one. Deleting index 2 of three
        // leaves two entries, and min(2, 1) selects index 1.
        cmbScheme->setCurrentIndex(std::min(idx, cmbScheme->count() - 1));
    }
    // Called by hand because the signals were blocked while the box was in between states. With
    // Modified false its SavePending does nothing, so the erased section is not written again.
    SchemeChanged();
    UpdateButtons();
}

void TfmeKeyMap::btnResetSchemeClick() {
    FIni->ClearSection(CurrentScheme);
    FIni->EnsureSection(CurrentScheme);
    // The kept lines of unlisted actions go too; otherwise SavePending would put them back into
    // the section.
    FForeign[CurrentScheme].clear();
    ResetNodesToBuiltIn();
    Modified = true;
    tv1->InvalidateNode();
    FocusChanged();
}

bool TfmeKeyMap::SaveOptions(IFPThreadIniFileUTF8* config) {
    // A change not yet saved into a scheme counts as a change.
    if (Modified) EverModified = true;
    // A page never opened has no tree and no CurrentScheme, so there is nothing to write.
    if (!PageLoaded || !EverModified) return true;
    SavePending();
    auto* ini = FIni->GetInstance();
    // The update block is ended so the write error can be asked for, then opened again because the
    // page may stay in use.
    FIni->EndUpdate();
    const std::string error = ini->LastWriteError();
    FIni->BeginUpdate();
    if (!ini->LoadError().empty() || !error.empty()) {
        ShowMessageDlg("The key maps were not saved: " + (error.empty() ? ini->LoadError() : error), mtError,
                       MsgDlgBtn(mbOK));
        // EverModified stays set on failure, so another attempt does not take the early return
        // above.
        return false;
    }
    EverModified = false;
    ReopenCachedIniFile(KeyMapsIniFileName());
    // Selects the scheme only after the cached ini was reopened, and before CurrentKeyMapScheme is
    // stored in the config below.
    SelectKeyMapScheme(CurrentScheme, KeyMapActionLists());
    config->WriteString("Common", "KeyMaps", CurrentKeyMapScheme);
    return true;
}

}  // namespace orvik

/*
 * Shows name and value rows in a tree grid, loads and saves them as text lines, and runs a dialog
 * around the grid. Both dialog functions go through RunValueList, which sets the grid up from
 * flags, loads the file if there is one, runs the form and collects the lines. Each row's data is
 * a TValueEditRec reached through Rec, and the grid's handlers read and write that record
 * directly. The flags must be applied before the form is shown, because DoShow connects the
 * check-all box only if the grid has check boxes by then.
 */
#include "widgets/trees/value_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/core/types.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "widgets/core/form_placement.h"
#include "widgets/core/qt_text.h"
#include "widgets/trees/tree_routines.h"

namespace orvik {

namespace {

// Cuts every byte up to the space, so tabs and control characters go too. The unsigned cast keeps
// UTF-8 bytes from 0x80 up from turning negative and being cut as blanks.
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= ' ') ++b;
    while (e > b && (unsigned char)s[e - 1] <= ' ') --e;
    return s.substr(b, e - b);
}

// A kind field the format knows: "0" to "3".
bool ParseKind(const std::string& text, uint8_t& kind) {
    // On false, kind is left untouched; LoadFromFile relies on that to keep its default of 1.
    if (text.size() != 1 || text[0] < '0' || text[0] > '3') return false;
    kind = uint8_t(text[0] - '0');
    return true;
}

// A name is written with "\=" for "=" and "\\" for "\", so that its end is the first plain "=".
std::string EscapeRowName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // The name a=b\c is written as a\=b\\c, and SplitRowName turns it back.
        if (c == '=' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Splits a line at the first "=" that no "\" escapes; Name comes back unescaped (any other "\"
// stays as it is, as files of older versions wrote it).
bool SplitRowName(const std::string& line, std::string& name, std::string& rest) {
    name.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A "\" counts as an escape only before "=" or "\". In C:\dir=5 it stands before "d" and
        // stays, so the name is C:\dir and the rest is 5. A "\" at the end of the line is kept as
        // well.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '=' || line[i + 1] == '\\')) {
            name += line[++i];
        } else if (c == '=') {
            rest = line.substr(i + 1);
            return true;
        } else {
            name += c;
        }
    }
    // Without a plain "=" the whole line is the name and the rest is empty.
    rest.clear();
    return false;
}

// Pinned rows first, then byte by byte (a text that begins another sorts first).
int CompareRows(const TValueEditRec& a, const TValueEditRec& b, int column) {
    // Pinned rows lead whichever column is sorted; the text decides only between rows that are
    // both pinned or both not.
    if ((a.Pinned != 0) != (b.Pinned != 0)) return a.Pinned ? -1 : 1;
    const std::string& x = column == 1 ? a.Value : a.Name;
    const std::string& y = column == 1 ? b.Value : b.Name;
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// ---- the grid ----

TVTValueEditor::TVTValueEditor(QWidget* parent) : TqxVirtualStringTree(parent) {
    SetColumns({{"Name", 130, coAllowFocus}, {"Value", 100, coAutoSize | coAllowFocus}});
    SetFullRowSelect(true);
    setRootIsDecorated(false);
    IsAlwaysShowEditor = true;
    UseTwoCmbEditor = true;
    ShowGridLines = true;
    OnGetText = [this](TPropTreeNode* node, int column) {
        const TValueEditRec& r = Rec(node);
        std::string text = column == 0 ? r.Name : column == 1 ? r.Value : std::string();
        // The extra handler can change the shown text without touching the record, because it
        // works on a copy.
        if (OnGetTextExtra) OnGetTextExtra(node, column, text);
        return text;
    };
    // The record is written before OnNewTextExtra runs, so that handler already finds the new
    // value in the row.
    OnNewText = [this](TPropTreeNode* node, int column, std::string text) {
        TValueEditRec& r = Rec(node);
        if (column == 0) r.Name = text;
        else if (column == 1) r.Value = text;
        InvalidateNode(node);
        if (OnNewTextExtra) OnNewTextExtra(node, column, text);
    };
    // Editable off blocks everything. OnEditingExtra is asked only about a cell the column rule
    // allows, so it can forbid an edit but not permit one.
    OnEditing = [this](TPropTreeNode* node, int column) {
        if (!Editable) return false;
        bool allowed = column == 1 || (column == 0 && FNameEditable);
        if (allowed && OnEditingExtra) allowed = OnEditingExtra(node, column);
        return allowed;
    };
    OnPaintBold = [](TPropTreeNode* node) {
        const TValueEditRec& r = Rec(node);
        return r.Kind == 0 || r.Pinned != 0;
    };
    OnPaintColor = [](TPropTreeNode* node, int column) {
        const TValueEditRec& r = Rec(node);
        // Grays the name of a flagged row, unless its kind is 0 or it is pinned; those rows are
        // bold instead. Other cells get an invalid QColor, that is, no colour of their own.
        if (column == 0 && r.Kind != 0 && r.Flag && !r.Pinned) return QColor(0x80, 0x80, 0x80);
        return QColor();
    };
}

TPropTreeNode* TVTValueEditor::AddItem(const std::string& name, const std::string& value, const std::string& extra,
                                      uint8_t kind, TPropTreeNode* parent, uint8_t flag) {
    TValueEditRec rec;
    rec.Name = name;
    rec.Value = value;
    rec.Extra = extra;
    rec.Kind = kind;
    rec.Flag = flag;
    TPropTreeNode* node = AddChildData(parent, rec);
    // Covers rows added after SetCheckBoxes; the rows already there are handled by SetCheckBoxes
    // itself, so the two may come in either order.
    if (FCheckBoxes) node->HasCheckBox = true;
    return node;
}

// Besides allowing the edit, this decides whether the name column can take the focus: switching it
// off removes coAllowFocus from column 0.
void TVTValueEditor::SetNameEditable(bool value) {
    FNameEditable = value;
    NameColumnEditable = value;
    SetColumnOptions(0, value ? coAllowFocus : 0);
}

void TVTValueEditor::SetCheckBoxes(bool value) {
    FCheckBoxes = value;
    ForEach([&](TPropTreeNode* n) { SetCheckBox(n, value); });
}

void TVTValueEditor::LoadFromFile(const std::string& fileName) {
    // The grid is cleared before the file is looked for, so a missing file leaves it empty instead
    // of showing old rows.
    Clear();
    std::string text;
    if (!CheckFileExists(fileName)) return;
    TStringList lines;
    lines.SetTextStr(LoadTextFile(fileName));
    // A file whose first line begins with "@" is not read, and the grid stays empty.
    if (lines.Count() > 0 && !lines[0].empty() && lines[0][0] == '@') return;
    BeginUpdate();
    for (int i = 0; i < lines.Count(); ++i) {
        std::string name, rest;
        // The result is not needed: a line without "=" becomes a row with that name and an empty
        // value.
        SplitRowName(lines[i], name, rest);
        name = TrimBlanks(name);
        rest = TrimBlanks(rest);
        // The kind is the text after the last "=" when it is a kind the format knows; any other
        // "=" belongs to the value ("--tag=beta").
        std::string value = rest;
        uint8_t kind = 1;
        // For port=80=2 the rest is "80=2", so the value is "80" and the kind 2. For
        // opt=--tag=beta the last part is no kind, so the value stays "--tag=beta" and the kind 1.
        const size_t eq = rest.rfind('=');
        if (eq != std::string::npos && ParseKind(TrimBlanks(rest.substr(eq + 1)), kind))
            value = TrimBlanks(rest.substr(0, eq));
        AddItem(name, value, std::string(), kind);
    }
    EndUpdate();
}

// Builds the whole text from the top-level rows first and writes it in one go. Returns false if
// the folder cannot be made or the write fails; the failed write is also reported to the user.
bool TVTValueEditor::SaveToFile(const std::string& fileName) {
    const std::string dir = GetFileDir(fileName);
    if (!dir.empty() && !ForceDirs(dir, true)) return false;
    std::string out;
    for (auto& child : Root()->Children) {
        const TValueEditRec& r = Rec(child.get());
        // The name's own "=" are escaped: after it a part always needs its separator.
        std::string line = EscapeRowName(r.Name);
        // Leaves out an empty part together with its separator, so a row with just a name is
        // written as the bare name.
        auto join = [&line](const std::string& part) {
            if (part.empty()) return;
            if (!line.empty()) line += '=';
            line += part;
        };
        // The kind goes last where it is not 1 or where the value holds an "=" (so that the loader
        // does not take the value's last part for a kind), and a saved file loads back as it was.
        const bool withKind = r.Kind != 1 || r.Value.find('=') != std::string::npos ||
                              r.Extra.find('=') != std::string::npos;
        // Here the value is written even when empty, to hold its place: name "a" with kind 2 gives
        // a==2, which loads as an empty value and kind 2. The value "x=1" with kind 1 gives
        // a=x=1=1, and the last part is read back as the kind.
        if (withKind && r.Extra.empty()) {
            // A row without a name is left out here, since its line would begin with the
            // separator.
            if (line.empty()) continue;
            line += "=" + r.Value + "=" + std::to_string(int(r.Kind));
        } else {
            join(r.Value);
            join(r.Extra);
            if (withKind) line += "=" + std::to_string(int(r.Kind));
        }
        if (line.empty()) continue;
        out += line + "\n";
    }
    std::string error;
    if (!WriteFileAtomic(fileName, out, &error)) {
        ReportErrorText("Cannot write " + fileName + ": " + error);
        return false;
    }
    return true;
}

// With check boxes on, only checked rows count. Names go out without the escapes used in the file.
// False means that no line was collected.
bool TVTValueEditor::Lines(std::vector<std::string>& lines, bool nameValue) const {
    lines.clear();
    ForEach([&](TPropTreeNode* n) {
        if (FCheckBoxes && n->CheckState != Qt::Checked) return;
        const TValueEditRec& r = Rec(n);
        lines.push_back(nameValue ? r.Name + "=" + r.Value : r.Value);
    });
    return !lines.empty();
}

bool TVTValueEditor::GetValues(std::vector<std::string>& lines) const { return Lines(lines, false); }

bool TVTValueEditor::GetNameValues(std::vector<std::string>& lines) const { return Lines(lines, true); }

void TVTValueEditor::SortRows(int column) {
    // The column is captured by value, because the comparer stays installed after this call
    // returns.
    OnCompareNodes = [column](TPropTreeNode* a, TPropTreeNode* b) { return CompareRows(Rec(a), Rec(b), column); };
    Sort();
}

TqxValueEditFrame::TqxValueEditFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("qxValueEditFrame");
    resize(368, 298);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ve1 = new TVTValueEditor(this);
    ve1->setObjectName("ve1");
    layout->addWidget(ve1);
}

// ---- the dialog ----

TqxValueEditForm::TqxValueEditForm(QWidget* owner) : TCustomConfirmForm(owner) {
    Frame = new TqxValueEditFrame(this);
    Editor = Frame->ve1;
    ClientLayout()->addWidget(Frame);
    CheckAllBox = new QCheckBox(ToQString(rs_check_unceck_all), this);
    CheckAllBox->setObjectName("CheckAllBox");
    CheckAllBox->setFixedSize(114, 19);
    // Stays hidden unless DoShow finds check boxes in the grid and puts it on the buttons panel.
    CheckAllBox->hide();
}

void TqxValueEditForm::LoadPlacement(IFPIniFileUTF8* ini) { TCustomConfirmForm::LoadPlacement(ini); }

void TqxValueEditForm::AddMenu() {
    PopupMenu = new QMenu(this);
    QAction* add = PopupMenu->addAction(QStringLiteral("Add"), this, [this] { AddRow(); });
    add->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    QAction* del = PopupMenu->addAction(QStringLiteral("Delete"), this, [this] { DeleteRow(); });
    del->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    QAction* edit = PopupMenu->addAction(QStringLiteral("Edit"), this, [this] { EditRow(); });
    edit->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    for (QAction* a : PopupMenu->actions()) {
        // The actions are added to the grid as well, with a scope of the grid and its children, so
        // the shortcuts work while the menu is closed and also from inside an open cell editor.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        Editor->addAction(a);
    }
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->exec(Editor->viewport()->mapToGlobal(at)); });
}

// The new row starts with an empty name and NewItemName as its value, and editing starts in the
// name column.
void TqxValueEditForm::AddRow() {
    TPropTreeNode* node = Editor->AddItem(std::string(), NewItemName, std::string(), 1);
    VTSelectNode(Editor, node, 0);
    Editor->setFocus();
    Editor->EditNode(node, 0);
}

void TqxValueEditForm::DeleteRow() {
    if (TPropTreeNode* n = Editor->FocusedNode()) {
        // The open editor's link holds a pointer to this node, so the edit has to be dropped
        // before the node is deleted.
        Editor->CancelEditNode();
        VTDeleteNodeSelectNeighbour(Editor, n);
    }
}

void TqxValueEditForm::EditRow() {
    if (TPropTreeNode* n = Editor->FocusedNode()) Editor->EditNode(n, Editor->FocusedColumn());
}

void TqxValueEditForm::CheckAllClick() {
    if (FInRule) return;
    // The null node stands for the root, so the state goes to all visible, enabled rows. No check
    // events are raised, so RowChecked is not called for each row.
    VTSetCheckStateAll(Editor, nullptr, CheckAllBox->checkState() != Qt::Unchecked ? Qt::Checked : Qt::Unchecked,
                       false);
}

void TqxValueEditForm::RowChecked() {
    if (FInRule) return;
    FInRule = true;
    int checked = 0;
    for (auto& c : Editor->Root()->Children)
        if (c->CheckState == Qt::Checked) ++checked;
    const int rows = int(Editor->Root()->Children.size());
    // Of 5 rows, 0 checked clears the box, 5 check it and 2 gray it. Zero is tested first, so an
    // empty grid gives an unchecked box and not a checked one.
    CheckAllBox->setCheckState(checked == 0 ? Qt::Unchecked : checked == rows ? Qt::Checked : Qt::PartiallyChecked);
    FInRule = false;
}

void TqxValueEditForm::DoShow() {
    // The form can be shown more than once; connecting again would run CheckAllClick twice for one
    // click. The wiring waits until here because the check boxes are switched on after the form is
    // constructed.
    if (!FWired) {
        FWired = true;
        if (Editor->CheckBoxes()) {
            ButtonsPanel->AddLeftWidget(CheckAllBox);
            // The clicked signal comes from the user and not from setCheckState, so RowChecked
            // does not come back through here. Once the gray state has been shown the box has
            // three states, and a click on an empty box stops at gray; that is turned into checked
            // too.
            connect(CheckAllBox, &QCheckBox::clicked, this, [this] {
                // A click on a grayed box checks it.
                if (CheckAllBox->checkState() == Qt::PartiallyChecked) CheckAllBox->setCheckState(Qt::Checked);
                CheckAllClick();
            });
            Editor->OnChecked = [this](TPropTreeNode*) { RowChecked(); };
        }
    }
    TCustomConfirmForm::DoShow();
    // The caller's handler may add, check or pin rows, so the check-all box is updated and the
    // rows are sorted after it.
    if (OnShow) OnShow(this);
    if (Editor->CheckBoxes()) RowChecked();
    if (SortOnShow) Editor->SortRows(0);
}

namespace {

bool RunValueList(const std::string& caption, const std::string* fileName, std::vector<std::string>& lines,
                  uint16_t flags, TValueEditShow onShow, const std::string& section, const std::string& newItemName) {
    // Lines is output only: whatever the caller had in it is gone, and after Cancel it stays
    // empty.
    lines.clear();
    auto form = TCustomConfirmForm::Create<TqxValueEditForm>(MsgDlgBtn(mbOK) | MsgDlgBtn(mbCancel), caption,
                                                             std::string());
    if (!section.empty()) form->SectionName = section;
    TVTValueEditor* ed = form->Editor;
    if (flags & vefNoHeader) ed->SetHeaderVisible(false);
    if (flags & vefReadOnly) ed->Editable = false;
    if (flags & vefNamesEditable) ed->SetNameEditable(true);
    if (!(flags & vefReadOnly) && (flags & vefNamesEditable)) ed->SetFullRowSelect(false);
    if (flags & vefNoAutoEditor) ed->IsAlwaysShowEditor = false;
    if (flags & vefCheckBoxes) ed->SetCheckBoxes(true);
    if (flags & vefNoEditOnEnter) ed->IsEditOnEnter = false;
    if (flags & vefMenu) form->AddMenu();
    form->NewItemName = newItemName;
    form->SortOnShow = (flags & vefSorted) != 0;
    form->OnShow = std::move(onShow);
    // Loaded after the flags are applied, so the rows get their check boxes as they are added.
    if (fileName) ed->LoadFromFile(*fileName);
    bool result = false;
    if (form->exec() == mrOk) {
        // An open cell editor may still hold typed text; ending it first puts that text into the
        // record before the rows are read.
        ed->EndEditNode();
        // OK still returns false when no line was collected, for instance when no row is checked.
        result = (flags & vefNameValueLines) ? ed->GetNameValues(lines) : ed->GetValues(lines);
    } else {
        ed->CancelEditNode();
    }
    // Runs after OK and Cancel alike, so rows added or deleted in the dialog are stored either
    // way; Cancel drops just the cell edit that was open.
    if (fileName) ed->SaveToFile(*fileName);
    return result;
}

}  // namespace

// There is no file here, so the rows have to come from onShow.
bool EditValueList(const std::string& caption, TValueEditShow onShow, std::vector<std::string>& lines,
                   uint16_t flags, const std::string& section, const std::string& newItemName) {
    return RunValueList(caption, nullptr, lines, flags, std::move(onShow), section, newItemName);
}

bool EditValueListFile(const std::string& caption, const std::string& fileName, std::vector<std::string>& lines,
                       uint16_t flags, TValueEditShow onShow, const std::string& section,
                       const std::string& newItemName) {
    return RunValueList(caption, &fileName, lines, flags, std::move(onShow), section, newItemName);
}

// Matches rows against a working copy of the list and marks them by mode: 0 hides the rows found,
// 1 hides those not found, 2 disables and 3 pins the rows found. The handler is called with 0
// before the rows, 1 for each row and 2 at the end.
void MarkValueEditItems(TqxValueEditForm* form, const std::vector<std::string>& list, bool byValue, int mode,
                        bool caseSensitive, TMarkMatch onMatch) {
    TVTValueEditor* grid = form->Editor;
    TStringList work;
    // Case rule and sorting are set before anything is added, so the entries go in by the same
    // order that Find searches by.
    work.SetCaseSensitive(caseSensitive);
    work.SetSorted(true);
    for (const std::string& s : list) work.Add(s);
    TMarkParams params{&work, byValue, mode, caseSensitive};
    int none = -1;
    std::string empty;
    if (onMatch) onMatch(grid, nullptr, 0, none, params, empty);
    for (auto& child : grid->Root()->Children) {
        TPropTreeNode* row = child.get();
        TValueEditRec& r = TVTValueEditor::Rec(row);
        // A copy, so the handler can change the text to be looked up without changing the row.
        std::string text = byValue ? r.Value : r.Name;
        int index = -1;
        bool answered = onMatch && onMatch(grid, row, 1, index, params, text);
        // If the handler answers true, its index stands; otherwise the text is looked up. A failed
        // search counts as -1, whatever it left in index.
        if (!answered && !work.Find(text, index)) index = -1;
        // The index may come from the handler, so it is checked against the list before Delete
        // uses it.
        const bool found = index >= 0 && index < work.Count();
        if (found) {
            // An entry is used up by the row it matches. With a single "a" in the list and two
            // rows "a", the first is marked and the second counts as not found, so mode 1 hides
            // the second.
            work.Delete(index);
            switch (mode) {
            case 0: grid->SetNodeVisible(row, false); break;
            case 2: grid->SetNodeEnabled(row, false); break;
            case 3:
                // Pinning shows the row in bold at once, but it moves to the top only at the next
                // SortRows. DoShow sorts after OnShow, so pins set in that handler still take
                // effect.
                r.Pinned = 1;
                grid->InvalidateNode(row);
                break;
            default: break;
            }
        } else if (mode == 1) {
            grid->SetNodeVisible(row, false);
        }
    }
    // By now the working list has lost the entries that were matched, so the handler can see which
    // ones found no row.
    if (onMatch) onMatch(grid, nullptr, 2, none, params, empty);
}

}  // namespace orvik

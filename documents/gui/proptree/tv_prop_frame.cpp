/*
 * Shows a manager's properties in a two-column tree and turns each accepted cell edit into a
 * change of the source text. Refresh copies values and their text positions from the manager into
 * the existing nodes, and tv1NewText later selects by those positions, so they must match the text
 * at the time of the edit. A property with children is a shorthand: DistributeValue splits its
 * value over them, and ComposeValue joins them again when one is edited. A null manager is
 * allowed; the tree then displays what its nodes already hold.
 */
#include "documents/gui/proptree/tv_prop_frame.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "documents/frames/main_form.h"
#include "documents/gui/proptree/tv_prop.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/markup/html_scanner.h"
#include "widgets/trees/string_tree.h"
#include "widgets/trees/two_combo_editor.h"

namespace orvik {

namespace {

constexpr int kSlashChildId = 21;  // the line height under the font shorthand: written after " /"

// Splits at blanks and slashes and drops empty pieces, so "12px/1.5 Arial" gives "12px", "1.5" and
// "Arial".
std::vector<std::string> ShorthandWords(const std::string& value) {
    std::vector<std::string> words;
    std::string word;
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no guaranteed content; clear() makes it empty before the
            // next word starts.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

TTVPropFrame::TTVPropFrame(QWidget* owner) : QWidget(owner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cmb1 = new QComboBox(this);
    cmb1->setObjectName("cmb1");
    Splitter1 = new QSplitter(Qt::Vertical, this);
    tv1 = new TqxVirtualStringTree(Splitter1);
    tv1->setObjectName("tv1");
    layout->addWidget(cmb1);
    layout->addWidget(Splitter1, 1);
    tv1->header()->resizeSection(0, 130);
    tv1->header()->resizeSection(1, 143);
    tv1->IsAlwaysShowEditor = true;
    tv1->IsAlwaysEndEditorOnDblEscape = true;
    tv1->IsEditOnEnter = true;

    // The callbacks hold a bare this, which is sound because the tree is a descendant widget of
    // the frame.
    tv1->OnGetText = [this](TPropTreeNode* n, int c) { return tv1GetText(n, c); };
    tv1->OnEditing = [this](TPropTreeNode* n, int c) { return tv1Editing(n, c); };
    tv1->OnEnter = [this] { tv1Enter(); };
    tv1->OnExit = [this] { tv1Exit(); };
    tv1->OnFocusChanged = [this](TPropTreeNode* n, int c) { tv1FocusChanged(n, c); };
    tv1->OnNewText = [this](TPropTreeNode* n, int c, std::string t) { tv1NewText(n, c, std::move(t)); };
    tv1->OnCreateEditor = [this](TPropTreeNode* n, int c, QWidget* p) { return tv1CreateEditor(n, c, p); };
    tv1->OnPaintBold = [this](TPropTreeNode* n) { return tv1PaintText(n); };
    tv1->OnCompareNodes = [this](TPropTreeNode* a, TPropTreeNode* b) { return tv1CompareNodes(a, b); };
    tv1->OnExpanded = [this](TPropTreeNode* n) { tv1Expanded(n); };
    tv1->OnCollapsed = [this](TPropTreeNode* n) { tv1Collapsed(n); };
}

TTVPropFrame::~TTVPropFrame() {
    // The base destructor deletes the tree after this class's members are gone. A focus change
    // during that teardown would otherwise reach tv1Exit and read Manager from a dead object.
    tv1->OnEnter = nullptr;
    tv1->OnExit = nullptr;
}

// ---- display ----

std::string TTVPropFrame::tv1GetText(TPropTreeNode* node, int column) {
    if (!node || column < 0) return {};
    return column == 0 ? node->Data.Name : node->Data.Value;
}

// A PropId of zero or below marks a group heading: bold here, not editable in tv1Editing and
// passed over by Refresh.
bool TTVPropFrame::tv1PaintText(TPropTreeNode* node) { return node && node->Data.PropId <= 0; }

int TTVPropFrame::tv1CompareNodes(TPropTreeNode* a, TPropTreeNode* b) {
    return CompareTextUTF8(a->Data.Name, b->Data.Name);
}

void TTVPropFrame::tv1Expanded(TPropTreeNode* node) {
    // Expansion is remembered by property id, not by node, and each id is held once.
    if (std::find(ExpandedIds.begin(), ExpandedIds.end(), node->Data.PropId) == ExpandedIds.end())
        ExpandedIds.push_back(node->Data.PropId);
}

void TTVPropFrame::tv1Collapsed(TPropTreeNode* node) {
    std::erase(ExpandedIds, node->Data.PropId);
}

void TTVPropFrame::GetExpandedIds(std::string& text) const {
    text.clear();
    for (size_t i = 0; i < ExpandedIds.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(ExpandedIds[i]);
    }
}

// Reads back the comma list GetExpandedIds writes, such as "3,17". It replaces the remembered ids
// only; no node is opened or closed here.
void TTVPropFrame::SetExpandedIds(const std::string& text) {
    ExpandedIds.clear();
    for (const std::string& part : SplitToArray(text, ',', true)) {
        // INT32_MIN stands for a part that is not a number; such parts and repeated ids are
        // dropped.
        const int value = StrToIntDefault(part, INT32_MIN);
        if (value != INT32_MIN &&
            std::find(ExpandedIds.begin(), ExpandedIds.end(), value) == ExpandedIds.end())
            ExpandedIds.push_back(value);
    }
}

// ---- focus ----

void TTVPropFrame::tv1Enter() {
    if (Manager) Manager->FocusChanged(true);
}

void TTVPropFrame::tv1Exit() {
    if (Manager) Manager->FocusChanged(false);
}

void TTVPropFrame::tv1FocusChanged(TPropTreeNode* node, int column) {
    if (!node) return;
    if (column == 0) {
        // The name column hands over to the value's editor.
        tv1->EditNode(node, 1);
        return;
    }
    std::string hint;
    // Without a manager, or when it has no hint to give, the property's own name is shown.
    if (!Manager || !Manager->GetHint(&node->Data, hint) || hint.empty()) hint = node->Data.Name;
    if (OnStatusHint)
        OnStatusHint(hint);
    else if (IMainForm* form = MainForm())
        form->SetStatusText(hint);
}

// ---- editing ----

bool TTVPropFrame::tv1Editing(TPropTreeNode* node, int column) {
    // Only the value column of a real property opens an editor; EditText keeps the value as it was
    // before the edit.
    if (column != 1 || !node || node->Data.PropId <= 0) return false;
    EditText = node->Data.Value;
    return true;
}

// Builds the comma-separated key handed to the value chooser. In source view, kind 9 with a
// declared value from 120 to 125 gives "file=NAME,sels=120,sele=125"; an undeclared one gives
// selsNewProp with the insert position. The tag's id and the manager's extra text follow when they
// are not empty.
std::string TTVPropFrame::ContextKey(int kind) {
    std::string key = "file=";
    std::string fileName;
    if (Manager) Manager->GetFileName(fileName);
    key += fileName;
    TPropTreeNode* node = tv1->FocusedNode();
    if (Manager && Manager->GetViewMode() == 1 && kind == 9 && node) {
        int64_t at;
        if (node->Data.ValueStart >= 0) {
            at = node->Data.ValueStart;
            key += ",sels=" + std::to_string(node->Data.ValueStart) + ",sele=" + std::to_string(node->Data.DeclEnd);
        } else {
            at = Manager->GetNewPropPos();
            key += ",selsNewProp=" + std::to_string(at);
        }
        // The id is read from the text the positions count in: the editor's (the code model's copy
        // may lag it, and a missed id gives the previewed element a second one).
        IPtr<ILangsFileItems> items;
        TLangsFilesList* files = GetLangsFilesList();
        TSourceEditor* editor = Manager->GetEditor();
        // The file items are fetched only when there is no editor, and the choice of text below
        // relies on that order. A negative position skips the lookup.
        if (at >= 0 && (editor || (files && files->GetActiveFileItems(items) && items))) {
            const std::string text = editor ? editor->GetText() : items->GetSourceText();
            THtmlParser scanner;
            if (scanner.ParseTagAt(text, size_t(at))) {
                std::string id;
                scanner.GetAttributeValue("id", id);
                if (!id.empty()) key += ",id=" + id;
            }
        }
    }
    std::string extra;
    if (Manager) Manager->GetContextExtra(extra, kind);
    if (!extra.empty()) key += "," + extra;
    return key;
}

QWidget* TTVPropFrame::tv1CreateEditor(TPropTreeNode* node, int column, QWidget* parent) {
    if (!node || column != 1) return nullptr;
    TTwoCmbInitRec init;
    init.Hint = cmb1->currentText().toStdString();
    std::string values, units, extra;
    int kind = 0;
    if (node->Data.IsBoolean) {
        values = "False\r\nTrue";
    } else if (Manager) {
        // The last argument is false for top-level properties after a Refresh, which sets their
        // ValueIndex to -2. Children filled by DistributeValue carry -1 or a list kind and pass
        // true.
        Manager->GetValueList(node->Data.PropId, values, units, extra, kind, true, node->Data.ValueIndex != -2);
    }
    init.Items = Trim(values);
    init.Units = units;
    init.Kind = kind;
    // Either line ending is accepted, so a True/False list supplied by the manager gets the toggle
    // as well.
    init.EditFlag = SameText(init.Items, "False\r\nTrue") || SameText(init.Items, "False\nTrue");
    // The toggle flips False and True; the chooser gets the context key.
    auto holder = std::make_shared<TqxVTTwoCmbEditor*>(nullptr);
    // The editor does not exist yet while its init record is built, so the handler looks it up
    // through the shared holder, filled in after construction. Index 0 becomes 1, and anything
    // else becomes 0.
    init.OnValueDblClick = [holder](QComboBox*, bool) {
        if (*holder) (*holder)->SetItemIndex((*holder)->ItemIndex() == 0 ? 1 : 0);
    };
    init.OnGetValue = [this](int k) { return ContextKey(k); };
    auto* editor = new TqxVTTwoCmbEditor(init, ForbiddenChars, node->Data.PropId > 0, DesignFlag, parent);
    // An EditLimit of -1 means no limit. With a limit of 3, an editor created at an EditCount of 4
    // no longer updates live.
    editor->SetLiveUpdate(EditCount <= EditLimit || EditLimit == -1);
    *holder = editor;
    return editor;
}

// Writes an accepted value to the text in one of three ways: replace the declared value, remove
// the whole declaration, or insert a new one at the caret. DeclStart, set by Refresh, decides
// between the first two and the last.
void TTVPropFrame::tv1NewText(TPropTreeNode* node, int column, std::string text) {
    if (!node || column != 1) return;
    if (EditLimit != -1) ++EditCount;
    text = Trim(text);
    TSourceEditor* editor = Manager ? Manager->GetEditor() : nullptr;

    // A sub-property: its shorthand is written from all its children.
    TPropTreeNode* parent = node->Parent;
    if (parent && parent != tv1->Root() && parent->Data.PropId > 0) {
        // The child's new value must be stored first, because ComposeValue reads it from the node.
        node->Data.Value = text;
        const std::string composed = ComposeValue(parent);
        // The nested call may end in Refresh. With Updating set, DistributeValue leaves the
        // children alone there, so the split just edited by hand is not guessed anew.
        Updating = true;
        tv1NewText(parent, column, composed);
        Updating = false;
        return;
    }
    // The manager gets the first chance; when it applies the edit itself, the text is not touched
    // here.
    if (Manager && Manager->SetValue(node, column, text)) return;
    if (!editor || !Manager) return;

    TTVPropDataRec& data = node->Data;
    const bool isTrue = UpperCase(text) == "TRUE";
    std::string insert;
    if (data.DeclStart >= 0) {
        // A declared switch is already True, so only another value has work to do: the emptied
        // text leads to the removal below.
        if (data.IsBoolean) {
            if (isTrue) return;
            text.clear();
        }
        if (!text.empty()) {
            // The empty name asks for the value alone, since the selection starts at ValueStart
            // and the declared name stays in place.
            Manager->FormatValue(insert, std::string(), text);
            editor->Sci(QsciScintillaBase::SCI_SETSEL, (unsigned long)data.ValueStart, long(data.DeclEnd));
        } else {
            // Removal takes one blank before the declaration along. In "<td nowrap align=left>"
            // nowrap spans 4 to 10; deleting from 3 leaves "<td align=left>" with a single space.
            int64_t start = data.DeclStart;
            const std::string before = start > 0 ? editor->GetTextRange(int(start - 1), int(start)) : std::string();
            if (before == " " || before == "\t") --start;
            editor->Sci(QsciScintillaBase::SCI_SETSEL, (unsigned long)start, long(data.DeclEnd));
        }
    } else {
        // Clearing a property that is not declared changes nothing, and neither does setting an
        // absent switch to False.
        if (text.empty()) return;
        if (data.IsBoolean) {
            if (!isTrue) return;
            insert = " " + data.Name;
            // A switch goes where a new property goes, as a valued one does.
            if (const int64_t at = Manager->GetNewPropPos(); at > 0 && Manager->GetViewMode() == 1)
                editor->SetCaretPos(int(at));
        } else {
            Manager->FormatValue(insert, data.Name, text);
        }
        // The caret is read only now because FormatValue may have moved it. The empty selection
        // there makes the replacement a pure insertion.
        const int caret = editor->CaretPos();
        editor->Sci(QsciScintillaBase::SCI_SETSEL, (unsigned long)caret, long(caret));
    }
    if (DesignFlag) {
        ReplaceEditorSelection(*editor, insert, true);
        emit editor->textChanged();
    } else {
        ReplaceEditorSelection(*editor, insert, true);
    }
    // The replacement shifts the text behind it, so the positions held in the nodes are out of
    // date until Refresh reads them again.
    if (tv1->AppliedWhileEditing) Refresh();
}

// Joins the non-empty children in tree order: "12px", the line height "1.5" and "Arial" become
// "12px /1.5 Arial". ShorthandWords splits that back into the same three words.
std::string TTVPropFrame::ComposeValue(TPropTreeNode* parent) {
    std::string out;
    for (auto& child : parent->Children) {
        if (child->Data.Value.empty()) continue;
        out += child->Data.PropId == kSlashChildId ? " /" : " ";
        out += child->Data.Value;
    }
    return Trim(out);
}

// Gives each word, from left to right, to the first child still free that accepts it, so the order
// of the children settles words that several would take.
void TTVPropFrame::DistributeValue(TPropTreeNode* parent) {
    if (Updating) return;
    for (auto& child : parent->Children) {
        child->Data.Value.clear();
        // -1 marks a child as free; a match replaces it with the kind reported for its value list.
        child->Data.ValueIndex = -1;
    }
    std::string rest;
    for (const std::string& word : ShorthandWords(parent->Data.Value)) {
        bool placed = false;
        for (auto& child : parent->Children) {
            TTVPropDataRec& d = child->Data;
            if (!d.Value.empty() || d.ValueIndex >= 0) continue;
            std::string values, units;
            int kind = 0;
            dmHtml().GetCssPropertyValues(d.PropId, values, false, true, kind, units);
            TTwoCmbInitRec init;
            init.Items = values;
            init.Units = units;
            // This parentless editor is never shown; it lives for one test and only answers
            // whether the word belongs to the child's list or units.
            TqxVTTwoCmbEditor probe(init, std::string(), false, false);
            if ((Manager && Manager->IsValidValue(d.ValueKind, word)) || probe.IsKnownValue(word)) {
                d.Value = word;
                if (d.ValueIndex == -1) d.ValueIndex = kind;
                placed = true;
                break;
            }
        }
        if (!placed) rest += " " + word;
    }
    // Words no child accepted go to the last child: "Arial" with a leftover "Helvetica" becomes
    // "Arial Helvetica". Without children they are dropped.
    if (!rest.empty() && !parent->Children.empty()) {
        TTVPropDataRec& last = parent->Children.back()->Data;
        last.Value = Trim(last.Value + rest);
    }
}

namespace {

// What a node shows and where its value lies in the text: Refresh repaints only when it changes.
struct TShownValue {
    std::string Value;
    int ValueIndex;
    int64_t DeclStart, ValueStart, DeclEnd;
    bool operator==(const TShownValue&) const = default;
};

// Refresh neither adds nor moves nodes, so two snapshots in tree order can be compared entry by
// entry.
std::vector<TShownValue> ShownValues(const TqxVirtualStringTree& tree) {
    std::vector<TShownValue> shown;
    tree.ForEach([&](TPropTreeNode* n) {
        const TTVPropDataRec& d = n->Data;
        shown.push_back({d.Value, d.ValueIndex, d.DeclStart, d.ValueStart, d.DeclEnd});
    });
    return shown;
}

}  // namespace

// Matches the loaded values to the nodes by name and updates the nodes in place, which keeps an
// open editor and the focus valid.
void TTVPropFrame::Refresh() {
    if (!Manager) return;
    const std::vector<TShownValue> before = ShownValues(*tv1);
    TStringListUTF8 names;
    LoadedValues.clear();
    Manager->LoadValues(names, LoadedValues);
    // Each loaded entry serves one node at most, so with a repeated name the second node takes the
    // second entry.
    std::vector<bool> used(LoadedValues.size(), false);
    std::vector<TPropTreeNode*> shorthands;
    tv1->ForEach([&](TPropTreeNode* node) {
        TPropTreeNode* parent = node->Parent;
        // Top-level means directly under the root or under a heading. Children of a shorthand are
        // skipped here and get their values from DistributeValue.
        const bool top = parent == tv1->Root() || (parent && parent->Data.PropId <= 0);
        if (!top || node->Data.PropId <= 0) return;
        TTVPropDataRec& d = node->Data;
        int found = -1;
        for (int i = 0; i < names.Count() && i < int(LoadedValues.size()); ++i)
            if (!used[size_t(i)] && SameTextUTF8(names[i], d.Name)) {
                found = i;
                break;
            }
        if (found >= 0) {
            const TTVPropDataRec& v = LoadedValues[size_t(found)];
            used[size_t(found)] = true;
            // For a switch, being present is the value, so whatever was loaded for it is ignored.
            d.Value = d.IsBoolean ? "True" : v.Value;
            d.DeclStart = v.DeclStart;
            d.ValueStart = v.ValueStart;
            d.DeclEnd = v.DeclEnd;
        } else {
            d.Value = d.IsBoolean ? "False" : std::string();
            // -1 marks the property as undeclared, which makes tv1NewText insert instead of
            // replace.
            d.DeclStart = d.ValueStart = d.DeclEnd = -1;
        }
        d.ValueIndex = -2;
        if (!node->Children.empty()) shorthands.push_back(node);
    });
    for (TPropTreeNode* n : shorthands) DistributeValue(n);
    // The comparison comes after the shorthands are split, so a change in a child alone also
    // repaints.
    if (ShownValues(*tv1) != before) tv1->InvalidateNode();
    // An open editor has its own copy of the text and is updated even when no node changed.
    if (IqxVTEditLink* link = tv1->EditLink())
        if (TPropTreeNode* focused = tv1->FocusedNode()) link->SetEditorText(focused->Data.Value);
    // The nodes hold copies by now; the loaded records serve only during this call.
    LoadedValues.clear();
}

}  // namespace orvik

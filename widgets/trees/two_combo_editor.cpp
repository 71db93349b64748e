/*
 * A value combo, two step arrows, a label, a unit combo and a browse button are joined into one
 * widget that reads and writes a single text. User changes reach Apply, which sends the composed
 * text to the tree through the link, or to OnApply where there is no link. FOpening is the
 * baseline for the modified test and for reverting, and FSetting mutes Apply while code fills the
 * controls. In a tree cell the link needs PrepareEdit before BeginEdit, and then EndEdit.
 * FLandedForm tells the property trees' form from the record's form, which compose and browse by
 * different rules.
 */
#include "widgets/trees/two_combo_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "codemodel/valueeditors/value_dialogs.h"
#include "codemodel/valueeditors/value_editors.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "widgets/core/qt_text.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

// The pattern tries "\r\n" before its single characters, so a Windows line end counts as one
// break. Lines are trimmed and blank ones dropped: "a\r\n\r\n b" gives "a" and "b", so neither
// combo gets an empty entry from here.
QStringList Lines(const std::string& text) {
    QStringList out;
    for (const QString& line : QString::fromStdString(text).split(QRegularExpression("\r\n|\n|\r"))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Refuses the characters a declaration cannot hold in its value.
class TForbiddenCharsValidator : public QValidator {
public:
    TForbiddenCharsValidator(const std::string& chars, QObject* parent)
        : QValidator(parent), FChars(QString::fromStdString(chars)) {}
    // The whole text is checked, not just the new character, so pasted text is covered too.
    // Invalid makes the line edit refuse the user's change.
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (FChars.contains(c)) return Invalid;
        return Acceptable;
    }

private:
    QString FChars;
};

bool IsNumberText(const QString& s) {
    bool ok = false;
    s.toDouble(&ok);
    return ok;
}

// Posts Key to the tree as a key press of its own.
void PostKey(QWidget* to, int key, Qt::KeyboardModifiers mods) {
    // The event queue takes ownership of the event and delivers it later, when the caller has
    // already closed the editor and moved the focus.
    QApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, mods));
}

}  // namespace

// ---- the simple combo ----

TSimpleCombo::TSimpleCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Without this, Enter would add the typed text to the list, and Compose would then take it for
    // one of the items.
    setInsertPolicy(QComboBox::NoInsert);
}

void TSimpleCombo::SetSimple(bool simple) {
    FSimple = simple;
    setStyleSheet(simple ? QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }") : QString());
}

// The style sheet merely hides the arrow; a key can still ask for the list, so the request itself
// is dropped here.
void TSimpleCombo::showPopup() {
    if (!FSimple) QComboBox::showPopup();
}

// ---- the editor ----

TqxVTTwoCmbEditor::TqxVTTwoCmbEditor(const TTwoCmbEditInfo& init, const std::string& forbiddenChars,
                                     bool hasProperty, bool fireEditorChange, QWidget* parent)
    : QWidget(parent), FInit(init), FFireEditorChange(fireEditorChange), FLandedForm(true), FHasProperty(hasProperty),
      FForbidden(forbiddenChars) {
    // Build reads FLandedForm and FForbidden for the button text and the validator, so both are
    // set in the initialiser list before it runs.
    Build();
    SetEditorInfo(init);
}

// FForbidden is still empty while Build runs in this form; the link installs its validator
// afterwards.
TqxVTTwoCmbEditor::TqxVTTwoCmbEditor(const TTwoCmbEditInfo& info, QWidget* parent) : QWidget(parent), FInit(info) {
    Build();
    SetEditorInfo(info);
}

// The link (a child) goes first, while this is still an editor it can let go of.
TqxVTTwoCmbEditor::~TqxVTTwoCmbEditor() { delete FLink; }

void TqxVTTwoCmbEditor::Build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    cmb1 = new TSimpleCombo(this);
    cmb1->setObjectName("cmb1");
    if (!FForbidden.empty()) cmb1->lineEdit()->setValidator(new TForbiddenCharsValidator(FForbidden, this));
    row->addWidget(cmb1, 1);
    // The up-down: two small arrows.
    ud1 = new QWidget(this);
    ud1->setObjectName("ud1");
    ud1->setFixedWidth(17);
    auto* arrows = new QVBoxLayout(ud1);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto* up = new QToolButton(ud1);
    up->setObjectName("udUp");
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(ud1);
    down->setObjectName("udDown");
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(17, 10);
        // The arrows take no focus, so a click on them leaves the keyboard in the value combo.
        b->setFocusPolicy(Qt::NoFocus);
        arrows->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    row->addWidget(ud1);
    lbl1 = new QLabel(this);
    lbl1->setObjectName("lbl1");
    row->addWidget(lbl1);
    cmb2 = new QComboBox(this);
    cmb2->setObjectName("cmb2");
    cmb2->setMaxVisibleItems(10);
    row->addWidget(cmb2);
    btn1 = new QToolButton(this);
    btn1->setObjectName("btn1");
    btn1->setText(FLandedForm ? QStringLiteral("...") : QStringLiteral(". . ."));
    row->addWidget(btn1);
    setFocusProxy(cmb1);
    // Events can land on the combo or on the line edit inside it, so both are watched, and the
    // unit combo as well.
    cmb1->installEventFilter(this);
    cmb1->lineEdit()->installEventFilter(this);
    cmb2->installEventFilter(this);

    // These signals come from the user, not from setCurrentIndex or setEditText. Code that changes
    // the value and wants it applied, as Step and SetItemIndex do, has to call Apply itself.
    connect(cmb1, &QComboBox::activated, this, [this] { Apply(); });
    connect(cmb1->lineEdit(), &QLineEdit::textEdited, this, [this] { Apply(); });
    connect(cmb2, &QComboBox::activated, this, [this] { Apply(); });
    connect(btn1, &QToolButton::clicked, this, [this] { btn1Click(); });
}

// Can be called again on a live editor: lists, label, arrows and button are all set anew from the
// record, and the opening value is replaced.
void TqxVTTwoCmbEditor::SetEditorInfo(const TTwoCmbEditInfo& info) {
    FInit = info;
    if (FInit.Kind == 4 && !FLandedForm) FInit.Kind = 0;
    FOpening = info.Value;
    FSetting = true;
    cmb1->clear();
    const QStringList items = Lines(info.Items);
    cmb1->addItems(items);
    // Filling an empty combo selects its first item. This undoes it, so a record without a value
    // opens blank instead of showing an item nobody chose.
    cmb1->setCurrentIndex(-1);
    // The property trees' form keeps its drop-down arrow even when it has no items.
    cmb1->SetSimple(items.isEmpty() && !FLandedForm);
    cmb2->clear();
    cmb2->addItems(Lines(info.Units));
    cmb2->setVisible(cmb2->count() > 0);
    lbl1->setText(ToQString(info.Caption));
    lbl1->setVisible(!info.Caption.empty());
    ud1->setVisible(info.Increment > 0);
    // The property trees' form needs a property, a kind other than 0 and EditFlag off. The
    // record's form needs just a kind above 0, and kind 4 was turned into 0 there.
    const bool browse = FLandedForm ? (FHasProperty && FInit.Kind != 0 && !FInit.EditFlag) : FInit.Kind > 0;
    btn1->setVisible(browse);
    if (!info.Value.empty()) SetEditorText(info.Value);
    FSetting = false;
}

std::string TqxVTTwoCmbEditor::Compose() const {
    QString value = cmb1->currentText().trimmed();
    if (FLandedForm) {
        // With the unit "px", "12" becomes "12px", while "auto" is no number and stays as it is.
        // "0" also stays bare, which IsKnownValue accepts in turn.
        if (cmb2->count() > 0 && cmb2->currentIndex() >= 0 && IsNumberText(value) && value != "0")
            value += cmb2->currentText();
        return value.toStdString();
    }
    // A value that is not one of the items takes the label and the unit (number and unit in one).
    if (!value.isEmpty() && cmb1->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        // With the item "auto", no label and the unit "px", a typed "12" gives "12px", while
        // "auto" and an empty text come back unchanged.
        value += lbl1->text();
        if (cmb2->count() > 0) value += cmb2->currentText();
    }
    return value.toStdString();
}

// With a link, OnApply is not used: the text goes to the tree while live update is on, and
// otherwise waits for EndEdit. Without a link, live update and a handler are both needed.
void TqxVTTwoCmbEditor::Apply() {
    if (FSetting) return;
    if (FLink) {
        if (FLink->GetLiveUpdate() && FLink->Tree && FLink->Node) {
            FLink->Committed = true;
            FLink->Tree->ApplyWhileEditing(Compose());
        }
        return;
    }
    if (!FLiveUpdate || !OnApply) return;
    OnApply(Compose());
}

void TqxVTTwoCmbEditor::Choose() {
    std::string value = EditorText();
    std::string hint = FInit.Hint;
    // The style chooser's subject is the element (the text) and it starts from the current value.
    if (FInit.Kind == 9) std::swap(value, hint);
    const std::string key = FInit.OnGetValue ? FInit.OnGetValue(FInit.Kind) : std::string();
    // False leaves the editor's text alone, because value and hint are local copies up to this
    // point.
    if (!EditValueByKind(FInit.Kind, value, hint, key)) return;
    SetEditorText(value);
    if (FLiveUpdate && OnApply) OnApply(Compose());
}

void TqxVTTwoCmbEditor::btn1Click() {
    if (FLandedForm) return Choose();
    // While FBusy is set the link's EndEdit refuses, so a dialog opened by a handler cannot end
    // the edit underneath it.
    FBusy = true;
    const std::string extra = FInit.OnGetValue ? FInit.OnGetValue(FInit.Kind) : std::string();
    // The handlers get the opening value to change and the current text beside it. If none handles
    // the kind, the text in the editor stays.
    std::string value = FOpening;
    const bool handled = CallValueEditHandlers(FInit.Kind, value, EditorText(), extra);
    FBusy = false;
    if (handled) {
        SetEditorText(value);
        Apply();
    }
    cmb1->setFocus();
}

// Starts from the number in the value combo, or from Min if the text is no whole number. With Min
// 0, Max 10 and Increment 3, "abc" steps up to 3, "9" steps up to 10, and "12" is refused with
// false.
bool TqxVTTwoCmbEditor::Step(int direction) {
    if (FInit.Increment <= 0) return false;
    bool ok = false;
    const int current = cmb1->currentText().trimmed().toInt(&ok);
    const int value = ok ? current : FInit.Min;
    // The up-down refuses a value outside its range.
    if (value < FInit.Min || value > FInit.Max) return false;
    // The range test above has also shown that Min <= Max, which std::clamp requires.
    const int next = std::clamp(value + direction * FInit.Increment, FInit.Min, FInit.Max);
    cmb1->setEditText(QString::number(next));
    Apply();
    return true;
}

void TqxVTTwoCmbEditor::SetEditorText(const std::string& text) {
    // SetEditorInfo calls this with FSetting already on. Putting the old value back, instead of
    // clearing it, keeps Apply muted until the outer call is done.
    const bool was = FSetting;
    FSetting = true;
    QString value = QString::fromStdString(text);
    // A number with one of the units is shown split into the two lists.
    if (cmb2->count() > 0 && cmb1->findText(value, Qt::MatchFixedString) < 0) {
        // "12px" becomes "12" and the unit "px"; a value that is itself an item is not split. The
        // first unit that fits wins. In the property trees' form the rest must be a number, so
        // with the units "m" and "mm" the text "5mm" passes over "m", since "5m" is no number. If
        // none fits, the unit combo keeps its choice.
        for (int i = 0; i < cmb2->count(); ++i) {
            const QString unit = cmb2->itemText(i);
            if (!unit.isEmpty() && value.endsWith(unit, Qt::CaseInsensitive) &&
                (!FLandedForm || IsNumberText(value.left(value.size() - unit.size())))) {
                cmb2->setCurrentIndex(i);
                value.chop(unit.size());
                break;
            }
        }
    }
    // An equal text is not written again, because that would move the cursor and drop the
    // selection.
    if (cmb1->currentText() != value) {
        const int at = cmb1->findText(value, Qt::MatchFixedString);
        // The index goes first: setting it replaces the edit text with the item's spelling, or
        // clears it for -1. The next line then puts the value back as given, since the search
        // ignores case.
        cmb1->setCurrentIndex(at);
        cmb1->setEditText(value);
    }
    FSetting = was;
}

std::string TqxVTTwoCmbEditor::EditorText() const { return Compose(); }

bool TqxVTTwoCmbEditor::IsModified() const { return EditorText() != FOpening; }

void TqxVTTwoCmbEditor::RevertToOpening() {
    if (FLandedForm) return;
    SetEditorText(FOpening);
}

// Takes the opening value as the editor composes it, so that differences made by showing it, such
// as trimmed blanks, do not count as a change.
void TqxVTTwoCmbEditor::OpeningValueSet() {
    FOpening = EditorText();
    FDataSet = true;
}

// False just for a link with live update and no CommitOnEnter, where EndEdit goes back to the
// opening value instead of committing.
bool TqxVTTwoCmbEditor::CommitsOnEnd() const {
    if (!FLink) return true;
    return FLink->CommitOnEnter || !FLink->GetLiveUpdate();
}

bool TqxVTTwoCmbEditor::HandlesEscape() const { return cmb1->view()->isVisible() || cmb2->view()->isVisible(); }

bool TqxVTTwoCmbEditor::IsKnownValue(const std::string& word) const {
    const QString w = QString::fromStdString(word);
    if (cmb1->findText(w, Qt::MatchFixedString) >= 0) return true;
    // A number in one of the units is a value of a list that has units.
    for (int i = 0; i < cmb2->count(); ++i) {
        const QString unit = cmb2->itemText(i);
        if (w.endsWith(unit, Qt::CaseInsensitive) && IsNumberText(w.left(w.size() - unit.size()))) return true;
    }
    // A bare "0" needs no unit, but it is known only where the editor has units at all.
    return cmb2->count() > 0 && w == "0";
}

int TqxVTTwoCmbEditor::ItemIndex() const { return cmb1->currentIndex(); }

void TqxVTTwoCmbEditor::SetItemIndex(int index) {
    cmb1->setCurrentIndex(index);
    Apply();
}

// Returns true when the key is used up and false when the combo should handle it. Nothing is taken
// before PrepareEdit has set the tree, or while a list is open, since the arrows, Enter and Escape
// then belong to that list.
bool TqxVTTwoCmbEditor::HandleNavigation(QKeyEvent* k) {
    TqxVirtualStringTree* tree = FLink ? FLink->Tree : nullptr;
    if (!tree || cmb1->view()->isVisible() || cmb2->view()->isVisible()) return false;
    TPropTreeNode* node = FLink->Node;
    const bool alt = k->modifiers() & Qt::AltModifier;
    QLineEdit* edit = cmb1->lineEdit();
    const bool atStart = cmb1->hasFocus() && edit->cursorPosition() == 0 && !edit->hasSelectedText();
    QComboBox* last = cmb2->isVisible() ? cmb2 : static_cast<QComboBox*>(cmb1);
    // Decides whether Right may leave the cell. If the unit combo is the last one visible, its
    // focus is enough; otherwise the value must be fully selected. An empty text is tested
    // separately because it has no selection to compare.
    const bool allSelected =
        last->hasFocus() && (last != cmb1 || edit->text().isEmpty() ||
                             (edit->selectionStart() == 0 && edit->selectedText() == edit->text()));
    // Ends the edit, gives the tree the focus and then posts the key, so that the tree moves by it
    // with the editor closed. In a multi-line node the key is swallowed and the editor stays open.
    auto leave = [&](bool withKey, int key, Qt::KeyboardModifiers mods) {
        if (node && node->MultiLine) return true;
        tree->InvalidateNode(node);
        tree->EndEditNode();
        tree->setFocus();
        if (withKey) PostKey(tree, key, mods);
        return true;
    };
    const int key = k->key();
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!cmb1->hasFocus()) return false;
        // The tree gets Tab as Right and Shift+Tab as Left.
        return leave(true, key == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier) ? Qt::Key_Left : Qt::Key_Right,
                     Qt::NoModifier);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (tree->IsAlwaysShowEditor) {
            // Live changes have already reached the tree, so Enter has nothing to commit.
            if (FLink->GetLiveUpdate() && !FLink->CommitOnEnter) return true;
            if (IsModified() && FLink->CommitOnEnter) {
                // Moving the baseline makes the value count as unmodified, and a later Escape
                // returns to this value and not to the one before it.
                FOpening = EditorText();
                if (tree->OnNewText) tree->OnNewText(node, FLink->Column, FOpening);
            }
            return true;
        }
        return leave(false, key, Qt::NoModifier);
    case Qt::Key_Escape: {
        // Read before CancelEdit, which puts the opening text back and so makes IsModified false.
        const bool hadChange = IsModified();
        FLink->CancelEdit();
        if (!tree->IsAlwaysShowEditor) return leave(false, key, Qt::NoModifier);
        if (!tree->IsAlwaysEndEditorOnDblEscape) return true;
        if (hadChange) return true;  // reverted; the next Escape leaves
        return leave(false, key, Qt::NoModifier);
    }
    case Qt::Key_Left:
        if (alt) {
            // Alt+Left closes an open node first; on a closed or childless one it ends the edit
            // and moves the focus to the parent, unless that is the root.
            if (node && !node->Children.empty() && tree->IsExpanded(node)) tree->SetExpanded(node, false);
            else if (node && node->Parent && node->Parent != tree->Root()) {
                TPropTreeNode* parent = node->Parent;
                leave(false, key, Qt::NoModifier);
                tree->SetFocusedNode(parent, tree->FocusedColumn());
            }
            tree->viewport()->update();
            return true;
        }
        if (atStart && tree->IsAlwaysShowEditor && FLink->Column >= 1) return leave(true, key, Qt::NoModifier);
        return false;
    case Qt::Key_Right:
        if (alt) {
            // HasChildren with an empty child list is enough to try expanding the node.
            if (node && (!node->Children.empty() || node->HasChildren) && !tree->IsExpanded(node))
                tree->SetExpanded(node, true);
            tree->viewport()->update();
            return true;
        }
        if (allSelected && tree->IsAlwaysShowEditor && FLink->Column < tree->ColumnCount() - 1)
            return leave(true, key, Qt::NoModifier);
        return false;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return leave(true, key, Qt::NoModifier);
    case Qt::Key_Up:
        if (alt || !node) return true;
        // The first top-level row has nothing above it, so Up is swallowed there and the editor
        // stays open.
        if (node->Row > 0 || (node->Parent && node->Parent != tree->Root())) return leave(true, key, Qt::NoModifier);
        return true;
    case Qt::Key_Down: {
        if (alt || !node) return true;
        TPropTreeNode* parent = node->Parent;
        // Down leaves if the node has a next sibling, open children or a parent with a next
        // sibling. For row 1 of 2 the first test is 1 + 1 < 2, which fails, so one of the others
        // must hold; otherwise the key is swallowed.
        const bool nextSibling = parent && node->Row + 1 < int(parent->Children.size());
        const bool openChildren = !node->Children.empty() && tree->IsExpanded(node);
        const bool parentNext = parent && parent != tree->Root() && parent->Parent &&
                                parent->Row + 1 < int(parent->Parent->Children.size());
        if (nextSibling || openChildren || parentNext) return leave(true, key, Qt::NoModifier);
        return true;
    }
    default:
        // With typing off, keys that carry a text are swallowed, while the navigation keys above
        // still work.
        if (!k->text().isEmpty() && !FLink->AllowTyping) return true;
        return false;
    }
}

bool TqxVTTwoCmbEditor::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Navigation sees the key first; the Ctrl+Space test below gets only what it leaves.
        if (FLink && HandleNavigation(k)) return true;
        // Ctrl+Space asks the owner to toggle a yes/no value.
        if (FInit.EditFlag && FInit.OnValueDblClick && k->key() == Qt::Key_Space &&
            k->modifiers() == Qt::ControlModifier) {
            FInit.OnValueDblClick(cmb1, FInit.EditFlag);
            return true;
        }
    }
    // The property trees' form reports a double click just for EditFlag values, the record's form
    // for any value. The handler is given the value combo even when the click was on the unit
    // combo.
    if (e->type() == QEvent::MouseButtonDblClick && FInit.OnValueDblClick && (FInit.EditFlag || !FLandedForm)) {
        FInit.OnValueDblClick(cmb1, FInit.EditFlag);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// ---- the link ----

TqxTwoCmbEditLink::TqxTwoCmbEditLink(const TTwoCmbEditInfo& info, const std::string& keyFilter, bool allowTyping,
                                     bool liveUpdate, QWidget* parent)
    : QObject(nullptr), AllowTyping(allowTyping), CommitOnEnter(info.CommitOnEnter),
      FEditor(new TqxVTTwoCmbEditor(info, parent)) {
    // The editor owns the link: both go when the view lets go of the editor (deleteLater).
    setParent(FEditor);
    FEditor->FLink = this;
    // The editor was built before the filter was known, so the filter and its validator are added
    // here.
    FEditor->FForbidden = keyFilter;
    if (!keyFilter.empty())
        FEditor->cmb1->lineEdit()->setValidator(new TForbiddenCharsValidator(keyFilter, FEditor));
    FEditor->AllowTyping = allowTyping;
    FEditor->SetLiveUpdate(liveUpdate);
}

// Also runs from the editor's destructor, while the editor's members still exist. Clearing FLink
// stops the editor from following a deleted link.
TqxTwoCmbEditLink::~TqxTwoCmbEditLink() {
    if (FEditor) FEditor->FLink = nullptr;
}

bool TqxTwoCmbEditLink::PrepareEdit(TqxVirtualStringTree* tree, TPropTreeNode* node, int column) {
    if (!tree) return false;
    Tree = tree;
    Node = node;
    Column = column;
    // The cell's text in the tree replaces the record's Value as the baseline, and BeginEdit shows
    // it.
    FEditor->FOpening = tree->GetText(node, column);
    return true;
}

bool TqxTwoCmbEditLink::BeginEdit() {
    if (Tree) Tree->EditEnded = false;
    // Ending is not reset here, so a link whose edit has ended does not start again.
    if (Ending) return false;
    FEditor->show();
    FEditor->SetEditorText(FEditor->FOpening);
    FEditor->cmb1->setFocus();
    // With everything selected, typing replaces the value and Right can move on to the next column
    // at once.
    FEditor->cmb1->lineEdit()->selectAll();
    return true;
}

bool TqxTwoCmbEditLink::EndEdit() {
    if (FEditor->Busy() || Ending) return false;
    // Set before any handler runs, so that an EndEdit called from inside OnNewText returns at once
    // and the value is not committed twice.
    Ending = true;
    // Read now, because CancelEdit below overwrites the editor's text.
    const std::string text = FEditor->EditorText();
    if (FEditor->IsModified()) {
        if (GetLiveUpdate()) {
            if (CommitOnEnter) {
                // The owner already holds live values, so it is first taken back to the opening
                // one. Opened at "10" and changed to "12", it gets "10" here and "12" from the
                // commit below, which makes one clean step from old to new.
                if (Tree && Tree->OnNewText) Tree->OnNewText(Node, Column, FEditor->FOpening);
                SetLiveUpdate(false);
            } else {
                CancelEdit();
            }
        }
        if (CommitOnEnter) {
            Committed = false;
            if (Tree) {
                Tree->EditEnded = true;
                if (Tree->OnNewText) Tree->OnNewText(Node, Column, text);
            }
        }
    }
    FEditor->hide();
    return true;
}

// Puts the opening text back but neither hides the editor nor sets Ending; closing it is up to the
// caller. With live update the owner has seen newer values, so the opening one is reported to it
// again.
bool TqxTwoCmbEditLink::CancelEdit() {
    FEditor->SetEditorText(FEditor->FOpening);
    if (Tree) Tree->EditEnded = true;
    if (GetLiveUpdate() && Tree && Tree->OnNewText) Tree->OnNewText(Node, Column, FEditor->FOpening);
    return true;
}

void TqxTwoCmbEditLink::SetBounds(QRect r) {
    if (Ending) return;
    if (r.left() < 0) r.setLeft(0);
    const int client = Tree ? Tree->viewport()->width() : r.right() + 1;
    // The right edge is cut after the minimum width is applied, so the cut wins. With a left of
    // 90, a width of 20 and a client width of 100, the width grows to 30 and is then cut to 10.
    if (r.width() < 30) r.setWidth(30);
    if (r.right() >= client) r.setRight(client - 1);
    // Moves the top edge alone, so the editor becomes two pixels taller.
    r.setTop(r.top() - 2);
    FEditor->setGeometry(r);
}

QRect TqxTwoCmbEditLink::GetBounds() const { return FEditor->geometry(); }

void TqxTwoCmbEditLink::SetLiveUpdate(bool value) { FEditor->SetLiveUpdate(value); }

bool TqxTwoCmbEditLink::GetLiveUpdate() const { return FEditor->LiveUpdate(); }

// ---- the dialog ----

bool TwoCmbEditDialog(std::string& lines, const std::string& units, const std::string& caption,
                      const std::string& text) {
    QDialog form(QApplication::activeWindow());
    form.setObjectName("TwoCmbEditorForm");
    form.setWindowTitle(ToQString(caption.empty() ? std::string("TwoCmbEditorForm") : caption));
    form.resize(227, 62);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(3, 4, 3, 4);
    TTwoCmbEditInfo info;
    info.Items = lines;
    info.Units = units;
    auto* editor = new TqxVTTwoCmbEditor(info, &form);
    editor->setObjectName("Editor");
    editor->SetEditorText(text);
    layout->addWidget(editor);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), &form);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &form);
    cancel->setObjectName("btnCancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // Escape ends the dialog with 0 and Cancel with 2, so 1 stands for OK alone.
    QObject::connect(ok, &QPushButton::clicked, &form, [&form] { form.done(1); });
    QObject::connect(cancel, &QPushButton::clicked, &form, [&form] { form.done(2); });
    editor->ValueBox()->setFocus();
    const bool accepted = form.exec() == 1;
    // Lines is overwritten in either case; a caller that needs the list afterwards must keep a
    // copy.
    lines = accepted ? editor->EditorText() : std::string();
    return accepted;
}

void InstallTwoCmbEditDialog() {
    ValueDialogHooks().EditValueWithTwoLists = [](std::string& value, const std::string& hint,
                                                  const std::string& before, const std::string& after) {
        // The dialog empties its list on Cancel, so it works on a copy and value changes only on
        // OK.
        std::string lines = before;
        if (!TwoCmbEditDialog(lines, after, hint, value)) return false;
        value = lines;
        return true;
    };
}

}  // namespace orvik

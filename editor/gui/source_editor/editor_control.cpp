/*
 * Extends the source editor with edit cells, extra carets, folding commands and shortcut routing.
 * Keys and clicks are first offered to the special modes and the main window's hook, and what is
 * left goes to the TSourceEditor base. CommandProcessor filters commands by the active mode, while
 * ExecuteCommand carries out the folding, indenting and sync-edit ones. Edit cells take precedence
 * over extra carets: Escape ends the cells first, and starting sync-edit clears the carets.
 * Comment folding goes through a view made for each command, whose state stays in the editor until
 * SetText drops it.
 */
#include "editor/gui/source_editor/editor_control.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <map>

#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/carets/multi_caret.h"
#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/source_editor/app_shortcuts.h"
#include "editor/highlighters/common_fold_highlighter.h"
#include "editor/highlighters/highlighter_services.h"
#include "platform/synedit/fold_highlighter.h"
#include "platform/synedit/fold_nodes.h"
#include "platform/synedit/fold_view.h"

namespace orvik {

namespace {

using Sci = QsciScintillaBase;

bool IsHeader(const TSourceEditor& ed, int line) {
    return (ed.Sci(Sci::SCI_GETFOLDLEVEL, line) & Sci::SC_FOLDLEVELHEADERFLAG) != 0;
}
bool IsExpanded(const TSourceEditor& ed, int line) { return ed.Sci(Sci::SCI_GETFOLDEXPANDED, line) != 0; }

// The comment-fold commands of a common fold highlighter on the editor: a folded block keeps its
// first line, a hidden one hides all its lines.
class TEditorFoldView : public ISynFoldView {
public:
    using TCollapsed = std::map<std::pair<int, int>, bool>;
    // The view lives for one command only; the collapsed map belongs to the editor and is held by
    // reference, so a later view finds what an earlier one folded.
    TEditorFoldView(TSourceEditor& editor, TSynCustomFoldHighlighter* highlighter, TCollapsed& collapsed)
        : FEditor(editor), FHighlighter(highlighter), FCollapsed(collapsed) {}
    TSynCustomFoldHighlighter* FoldHighlighter() const override { return FHighlighter; }
    int LineCount() const override { return FEditor.LineCount(); }
    void CollapseFold(int line, int nodeIndex, bool byHiding) override {
        const int end = EndLine(line, nodeIndex);
        if (end > line) FEditor.Sci(Sci::SCI_HIDELINES, byHiding ? line : line + 1, end);
        FCollapsed[{line, nodeIndex}] = byHiding;
    }
    // Shows the range from the first line on, which undoes folding and hiding alike.
    void ExpandFold(int line, int nodeIndex) override {
        const int end = EndLine(line, nodeIndex);
        if (end > line) FEditor.Sci(Sci::SCI_SHOWLINES, line, end);
        FCollapsed.erase({line, nodeIndex});
    }
    bool IsFoldCollapsed(int line, int nodeIndex) const override { return FCollapsed.count({line, nodeIndex}) != 0; }

private:
    // The node's fold index counts the opening nodes before it on the line.
    int EndLine(int line, int nodeIndex) const {
        // Node indexes count every node of the line, fold indexes only those that open a fold.
        // With the nodes open, close, open, node 2 has fold index 1.
        auto nodes = FHighlighter->FoldNodeInfo(line);
        int foldIndex = 0;
        for (int i = 0; i < nodeIndex && i < nodes->Count(); ++i) {
            const auto action = nodes->Item(i).FoldAction;
            if ((action & sfaOpen) && (action & sfaFold)) ++foldIndex;
        }
        return FHighlighter->FoldEndLine(line, foldIndex);
    }
    TSourceEditor& FEditor;
    TSynCustomFoldHighlighter* FHighlighter;
    TCollapsed& FCollapsed;
};

}  // namespace

// Without a selection the range is the whole document, so callers that want just the caret line
// must test for a selection themselves, as IndentLines does.
void GetSelectedLineRange(const TSourceEditor& editor, int& first, int& last) {
    const long start = editor.Sci(Sci::SCI_GETSELECTIONSTART);
    const long end = editor.Sci(Sci::SCI_GETSELECTIONEND);
    if (end > start) {
        first = int(editor.Sci(Sci::SCI_LINEFROMPOSITION, start));
        last = int(editor.Sci(Sci::SCI_LINEFROMPOSITION, end));
        if (last > first && editor.Sci(Sci::SCI_POSITIONFROMLINE, last) == end) --last;
    } else {
        first = 0;
        last = editor.LineCount() - 1;
    }
}

TqxSynEdit::TqxSynEdit(QWidget* parent) : TSourceEditor(parent) {
    FSyncroEdit = std::make_unique<TqxSynPluginSyncroEdit>(*this);
    FTemplateEdit = std::make_unique<TSynPluginTemplateEdit>(*this);
    FMultiCaret = std::make_unique<TqxSynPluginMultiCaret>(*this);
    FMultiCaret->DefaultMode = mcmMoveAllCarets;  // extra carets move with the main one
}

TqxSynEdit::~TqxSynEdit() = default;

// Cells, extra carets and comment folds all refer to places in the old text, so they are dropped
// before it is replaced.
void TqxSynEdit::SetText(std::string_view text) {
    if (TSynPluginEditCells* cells = ActiveCells()) cells->Stop();
    FMultiCaret->ClearCarets();
    FCommentFolds.clear();
    TSourceEditor::SetText(text);
}

TSynPluginEditCells* TqxSynEdit::ActiveCells() const {
    if (FSyncroEdit->Active()) return FSyncroEdit.get();
    if (FTemplateEdit->Active()) return FTemplateEdit.get();
    return nullptr;
}

void TqxSynEdit::CommandProcessor(TSynEditorCommand command, const std::string& chIn) {
    std::string ch = chIn;
    if (!FBeforeCommandDone && OnBeforeCommand) {
        // Called through a copy, so a handler that reassigns OnBeforeCommand does not destroy the
        // function object it is running in.
        const TBeforeCommandEvent handler = OnBeforeCommand;
        handler(*this, command, ch);
        if (command == ecNone) return;
    }
    FBeforeCommandDone = false;
    if (TSynPluginEditCells* cells = ActiveCells()) {
        // Escape arrives as a typed character, not as a command of its own. While cells are active
        // it ends them, and Tab and Shift+Tab move between groups instead of indenting.
        if (command == ecChar && ch == "\x1b") {
            cells->Stop();
            return;
        }
        if (command == ecTab || command == ecShiftTab) {
            cells->NextGroup(command == ecShiftTab);
            return;
        }
    } else if (command == ecChar && ch == "\x1b" && FMultiCaret->ActiveMode() != mcmNoCarets) {
        FMultiCaret->ClearCarets();
        return;
    }
    FBeforeCommandDone = true;
    TSourceEditor::CommandProcessor(command, ch);
    // A command can leave the caret mode on with no extra carets; the mode is then brought up to
    // date.
    if (!ActiveCells() && FMultiCaret->ActiveMode() != mcmNoCarets && FMultiCaret->ExtraCaretCount() == 0)
        FMultiCaret->UpdateMode();
}

void TqxSynEdit::ExecuteCommand(TSynEditorCommand command, const std::string& ch) {
    switch (command) {
        case ecFoldCurrent: FoldCurrent(); break;
        case ecUnFoldCurrent: UnfoldCurrent(); break;
        case ecUnfoldAll: Sci(SCI_FOLDALL, SC_FOLDACTION_EXPAND); break;
        case ecBlockIndent:
        case ecBlockUnindent: IndentLines(command == ecBlockIndent); break;
        case ecSynPSyncroEdStart:
            FMultiCaret->ClearCarets();
            FSyncroEdit->StartFromSelection();
            break;
        default:
            // Relies on the nine level commands being consecutive: ecFoldLevel3 gives level 3.
            if (command >= ecFoldLevel1 && command <= ecFoldLevel9) FoldToLevel(command - ecFoldLevel1 + 1);
            else TSourceEditor::ExecuteCommand(command, ch);
    }
}

void TqxSynEdit::FoldToLevel(int level) {
    // Headers nested level - 1 deep or deeper are collapsed, the outer ones opened.
    Sci(SCI_COLOURISE, 0, -1);
    // The whole text was coloured first because the lexer sets fold levels while styling; unstyled
    // lines would have no usable headers.
    const int count = LineCount();
    for (int line = 0; line < count; ++line) {
        if (!IsHeader(*this, line)) continue;
        // The level number starts at SC_FOLDLEVELBASE, so one above it is depth 1. For level 2,
        // headers at depth 0 are opened and those at depth 1 or more are closed.
        const int depth = int((Sci(SCI_GETFOLDLEVEL, line) & SC_FOLDLEVELNUMBERMASK) - SC_FOLDLEVELBASE);
        Sci(SCI_FOLDLINE, line, depth >= level - 1 ? SC_FOLDACTION_CONTRACT : SC_FOLDACTION_EXPAND);
    }
}

void TqxSynEdit::IndentLines(bool indent) {
    int first = CaretLine(), last = first;
    if (hasSelectedText()) GetSelectedLineRange(*this, first, last);
    // At least one column, so an indent size of 0 still moves the lines.
    const int step = std::max(1, GetIndentSize());
    Sci(SCI_BEGINUNDOACTION);
    for (int line = first; line <= last; ++line) {
        const int now = int(Sci(SCI_GETLINEINDENTATION, line));
        // Empty lines are left alone, so that indenting does not fill them with blanks.
        if (indent && GetLineText(line).empty()) continue;
        // Unindenting stops at column 0: an indentation of 2 with a step of 4 becomes 0.
        Sci(SCI_SETLINEINDENTATION, line, indent ? now + step : std::max(0, now - step));
    }
    Sci(SCI_ENDUNDOACTION);
}

// An open header under the caret is folded itself; on any other line, including a header already
// folded, the enclosing block is folded.
void TqxSynEdit::FoldCurrent() {
    const int line = CaretLine();
    int fold = -1;
    if (IsHeader(*this, line) && IsExpanded(*this, line)) fold = line;
    else fold = int(Sci(SCI_GETFOLDPARENT, line));
    if (fold >= 0) {
        Sci(SCI_FOLDLINE, fold, SC_FOLDACTION_CONTRACT);
        // The caret moves to the header, because its old line may now be hidden.
        Sci(SCI_GOTOPOS, Sci(SCI_POSITIONFROMLINE, fold));
        return;
    }
    // With no enclosing block nothing is folded; the caret just goes to the nearest open header
    // above.
    for (int l = line - 1; l >= 0; --l)
        if (IsHeader(*this, l) && IsExpanded(*this, l)) {
            Sci(SCI_GOTOPOS, Sci(SCI_POSITIONFROMLINE, l));
            return;
        }
}

void TqxSynEdit::UnfoldCurrent() {
    const int line = CaretLine();
    if (IsHeader(*this, line) && !IsExpanded(*this, line)) {
        Sci(SCI_FOLDLINE, line, SC_FOLDACTION_EXPAND);
        return;
    }
    // On a line that is not a closed header, the caret moves to the next header below, open or
    // closed, and nothing is unfolded.
    for (int l = line + 1; l < LineCount(); ++l)
        if (IsHeader(*this, l)) {
            Sci(SCI_GOTOPOS, Sci(SCI_POSITIONFROMLINE, l));
            return;
        }
}

// Works on the selected lines, or on the whole document when nothing is selected. Highlighters of
// another kind are left alone.
void TqxSynEdit::FoldComments(bool flag) {
    auto* hl = dynamic_cast<TSynCommonFoldHighlighter*>(Highlighter());
    if (!hl) return;
    int first, last;
    GetSelectedLineRange(*this, first, last);
    std::unique_ptr<ISynFoldView> view =
        FoldViewFactory ? FoldViewFactory() : std::make_unique<TEditorFoldView>(*this, hl, FCommentFolds);
    FoldCommentBlocks(*view, first, flag ? 0 : 1, last);
}

void TqxSynEdit::UnfoldComments() {
    auto* hl = dynamic_cast<TSynCommonFoldHighlighter*>(Highlighter());
    if (!hl) return;
    int first, last;
    GetSelectedLineRange(*this, first, last);
    // Chosen the same way as in FoldComments, so that unfolding sees the folds recorded there.
    std::unique_ptr<ISynFoldView> view =
        FoldViewFactory ? FoldViewFactory() : std::make_unique<TEditorFoldView>(*this, hl, FCommentFolds);
    UnfoldCommentBlocks(*view, first, last);
}

namespace {

// Drops the other flags, such as the keypad one, so that exact comparisons also hold for keypad
// keys.
Qt::KeyboardModifiers Mods(const QKeyEvent& e) {
    return e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool IsCtrlJ(const QKeyEvent& e) { return e.key() == Qt::Key_J && Mods(e) == Qt::ControlModifier; }

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

}  // namespace

bool TqxSynEdit::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // These keys are ours: the main window's shortcut handling is asked in keyPressEvent.
        if (IsCtrlJ(*k) || (HandleAppShortcuts && Mods(*k) != Qt::NoModifier && !IsModifierKey(k->key()))) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // triggering a shortcut.
            e->accept();
            return true;
        }
    }
    return TSourceEditor::event(e);
}

void TqxSynEdit::keyPressEvent(QKeyEvent* e) {
    if (HandleAppShortcuts) {
        const Qt::KeyboardModifiers mods = Mods(*e);
        // Tested before the main window is asked, so Ctrl+Shift+Up and Down add carets even if a
        // main window action uses them.
        if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            FMultiCaret->AddCaretVertical(e->key() == Qt::Key_Up);
            e->accept();
            return;
        }
        if (mods != Qt::NoModifier && !IsCtrlJ(*e) && e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control &&
            MainFormIsShortcut(*e)) {
            e->accept();
            return;
        }
    }
    if (IsCtrlJ(*e)) {
        // The window's command first: it picks sync-edit or the code template.
        if (!MainFormIsShortcut(*e)) StartSyncroEdit();
        e->accept();
        return;
    }
    TSourceEditor::keyPressEvent(e);
}

void TqxSynEdit::mousePressEvent(QMouseEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (e->button() == Qt::LeftButton && mods == Qt::AltModifier) {
        const QPoint p = e->position().toPoint();
        // The base class never sees this click, so it does not move the main caret or start a
        // selection.
        const long pos = Sci(SCI_POSITIONFROMPOINT, p.x(), p.y());
        FMultiCaret->ToggleCaretAt(int(pos));
        e->accept();
        return;
    }
    // The base goes first, since the checks below need the caret where the click put it.
    TSourceEditor::mousePressEvent(e);
    if (TSynPluginEditCells* cells = ActiveCells()) {
        // A click into a cell gives its group the carets; a click elsewhere ends the mode.
        const int group = cells->GroupAt(CaretPos());
        if (group < 0) cells->Stop();
        else if (group != cells->ActiveGroup()) cells->ActivateGroup(group, false);
    } else if (FMultiCaret->ActiveMode() != mcmNoCarets && FMultiCaret->ExtraCaretCount() == 0) {
        FMultiCaret->ClearCarets();
    }
}

// A parent owns the editor in the usual Qt way; without one the caller does. The editor is placed
// only in a box layout, which is created if the parent has no layout; with another kind of layout
// it is left for the caller to place.
TqxSynEdit* CreateEditorControl(QWidget* parent, TAlign align, bool withKeystrokes) {
    auto* editor = new TqxSynEdit(parent);
    if (parent && align != alNone) {
        auto* box = qobject_cast<QBoxLayout*>(parent->layout());
        if (!box && !parent->layout()) {
            box = new QVBoxLayout(parent);
            box->setContentsMargins(0, 0, 0, 0);
        }
        if (box) {
            // alTop goes before the existing widgets; the others are appended, and only alClient
            // gets a stretch factor to take up spare room.
            if (align == alTop) box->insertWidget(0, editor);
            else box->addWidget(editor, align == alClient ? 1 : 0);
        }
    }
    ApplyEditorDefaults(*editor, withKeystrokes);
    return editor;
}

}  // namespace orvik

// The text frame's typing aids and editor commands: brackets and quotes that close as they are
// typed (with ";" or "," in JavaScript and ":" after a Python "def"), tab-based indentation for
// documents that keep tabs (Enter, Tab, typing and pasting on blank lines), the global bookmarks,
// match bracket, the jumps to the top or bottom in the navigation history, links under the mouse,
// the replace prompt and Escape for the parameter hint.
#include "documents/gui/frames/text_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <algorithm>
#include <cctype>

#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/resolver_startup.h"
#include "documents/frames/main_form.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/gui/services/common_child.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "editor/completion/completion_settings.h"
#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/carets/multi_caret.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/plain_text.h"
#include "foundation/files/files.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "platform/synedit/custom_highlighter.h"

namespace orvik {

using Sci = QsciScintillaBase;

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }
// AutoInsertedChanged never sees this set; it names the characters that TypingCommand hands to
// AutoClose.
bool IsAutoCloseChar(char c) { return IsQuote(c) || c == '(' || c == '[' || c == '{'; }
// Whatever is no quote, "(" or "[" gets "}", so the character must have passed IsAutoCloseChar
// first, as TypingCommand sees to.
char PartnerOf(char c) { return IsQuote(c) ? c : c == '(' ? ')' : c == '[' ? ']' : '}'; }

// These types take the ";" and "," branch of AutoCloseSuffix; type 17, which gets the ":" after
// "def", is not among them, so the two branches never meet.
bool IsJavaScriptFamily(uint8_t type) {
    return type == 5 || type == 11 || type == 20 || type == 24 || type == 28 || type == 29;
}

// Tabs and spaces that reach Column (from 1) with tabs of Width.
std::string IndentFor(int column, int width) {
    // A width of 0 would divide by zero below, so it counts as 1.
    width = std::max(width, 1);
    // Column 8 with width 4 has 7 cells before it: 7 / 4 gives one tab and 7 % 4 gives three
    // spaces. Column 1 gives an empty string. A column below 1 would turn into a huge count, so
    // callers leave before that.
    return std::string(size_t((column - 1) / width), '\t') + std::string(size_t((column - 1) % width), ' ');
}

// The one undo step of an aid.
class TUndoStep {
public:
    // The step is closed by the destructor, so an early return inside the scope cannot leave
    // Scintilla's undo action open.
    explicit TUndoStep(TSourceEditor& ed) : FEd(ed) { FEd.Sci(Sci::SCI_BEGINUNDOACTION); }
    ~TUndoStep() { FEd.Sci(Sci::SCI_ENDUNDOACTION); }

private:
    TSourceEditor& FEd;
};

// The first word of Text when it is a JavaScript keyword; empty otherwise.
std::string LeadingJsKeyword(const std::string& text) {
    static const char* const kKeywords[] = {
        "async", "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete",
        "do", "else", "export", "extends", "finally", "for", "function", "if", "import", "let", "new", "return",
        "static", "switch", "throw", "try", "typeof", "var", "void", "while", "with", "yield"};
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    // The whole identifier is cut out before it is compared, so "format(" yields "format" and is
    // not taken for "for".
    size_t e = b;
    while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '_' || text[e] == '$')) ++e;
    const std::string word = text.substr(b, e - b);
    for (const char* k : kKeywords)
        if (word == k) return word;
    return std::string();
}

// Bytes outside a to z stay as they are, so UTF-8 text passes unharmed and the result does not
// depend on the locale.
std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace

// ---- the editor's events -----------------------------------------------------------------------

void TfmeChild::ConnectTypingAids() {
    // The callbacks capture this frame, so they may be called only while it lives.
    TSourceEditor& ed = *FEditor;
    ed.OnKeyDown = [this](TSourceEditor&, QKeyEvent* e) { return EditorKeyDown(e); };
    ed.OnPaste = [this](TSourceEditor&) { return EditorPaste(); };
    ed.OnReplaceText = [this](const std::string& search, const std::string& replace, int line, int column) {
        return ConfirmReplace(FEditor, search, replace, line, column);
    };
    // This handler runs once a command is done: a jump can be recorded only when the caret has
    // reached its new line, and marks on a line the caret left are dropped.
    ed.RegisterCommandHandler([this](TSourceEditor&, TSynEditorCommand command, const std::string&) {
        EditorCommandProcessed(command);
        AutoInsertedCaretMoved();
    });
    ed.SetOption(eoShowCtrlMouseLinks, true);
    // FWidget is the context of both connections, so Qt drops them when that widget is destroyed.
    QObject::connect(&ed,
                     qOverload<int, int, const char*, int, int, int, int, int, int, int>(&QsciScintillaBase::SCN_MODIFIED),
                     FWidget, [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                         AutoInsertedChanged(position, type, length);
                     });
    QObject::connect(&ed, &QsciScintillaBase::SCN_UPDATEUI, FWidget, [this](int) { AutoInsertedCaretMoved(); });
}

// The aids work out one insertion point and then set a single empty selection. With several
// carets, or with a linked edit running, that would lose the other places, so the editor handles
// the key alone.
bool TfmeChild::AidsStepAside() {
    TqxSynEdit& ed = *FEditor;
    return ed.MultiCaret().ExtraCaretCount() > 0 || ed.MultiCaret().ActiveMode() != mcmNoCarets ||
           ed.SyncroEdit().Active() || ed.TemplateEdit().Active() || ed.Sci(Sci::SCI_GETSELECTIONS) > 1;
}

// The incremental search is asked first; a command it takes never reaches the typing aids.
void TfmeChild::EditorBeforeCommand(TSynEditorCommand& command, std::string& ch) {
    if (IncrementalSearchCommand(command, ch)) return;
    TypingCommand(command, ch);
}

// Setting the command to ecNone marks it as done here; a command left as it is goes on to the
// editor. Jumps, match bracket and bookmarks come before the AidsStepAside test, so they also work
// with several carets.
void TfmeChild::TypingCommand(TSynEditorCommand& command, std::string& ch) {
    TTextFrameHooks& hooks = TextFrameHooks();
    if (command == ecEditorTop || command == ecEditorBottom) {
        // The line is kept counting from 1, so that 0 can mean that no jump is pending.
        FLineBeforeJump = FEditor->CaretLine() + 1;
        return;
    }
    if (command == ecMatchBracket) {
        FindMatchingBracket();
        command = ecNone;
        return;
    }
    if (command >= ecGotoMarker0 && command <= ecGotoMarker9) {
        // The difference is the bookmark's number: ecGotoMarker0 + 3 gives 3. The command is
        // consumed even when no hook is set.
        if (hooks.GotoGlobalBookmark) hooks.GotoGlobalBookmark(command - ecGotoMarker0);
        command = ecNone;
        return;
    }
    if (command >= ecToggleMarker0 && command <= ecToggleMarker9) {
        if (hooks.ToggleGlobalBookmark) hooks.ToggleGlobalBookmark(command - ecToggleMarker0, this);
        command = ecNone;
        return;
    }
    if (AidsStepAside()) return;
    switch (command) {
        case ecLineBreak:
            if (SmartLineBreak()) command = ecNone;
            break;
        case ecDeleteLastChar:
            if (DeleteAutoClosedPair()) command = ecNone;
            break;
        case ecChar: {
            const char c = ch.empty() ? '\0' : ch[0];
            // Stepping over must be tried before closing: otherwise the second quote typed in an
            // automatic pair would open another pair instead of leaving the first.
            if (ch.size() == 1 && StepOverAutoInserted(c)) {
                command = ecNone;
                break;
            }
            // The cast keeps bytes of UTF-8 characters above "!", where a signed char would be
            // negative. The empty text means that just the indentation is rewritten; the character
            // itself follows through AutoClose or the editor, so the result is not needed.
            if (static_cast<unsigned char>(c) >= '!') NormalizeIndentBeforeInsert(std::string());
            if (GetSmartBracket() && IsAutoCloseChar(c) && AutoClose(c)) command = ecNone;
            break;
        }
        case ecTab:
            // A Tab over a selection stays with the editor, since NormalizeTab knows nothing but
            // the caret.
            if (FEditor->Sci(Sci::SCI_GETSELECTIONEMPTY) && NormalizeTab()) command = ecNone;
            break;
        default:
            break;
    }
}

void TfmeChild::EditorCommandProcessed(TSynEditorCommand command) {
    if (command != ecEditorTop && command != ecEditorBottom) return;
    const int line = FEditor->CaretLine() + 1;
    // A jump that ends on the line it started from is not worth an entry in the history.
    if (FLineBeforeJump <= 0 || line == FLineBeforeJump) return;
    // The jump from that line to this one, in this file.
    const int32_t from = int32_t(FEditor->Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(FLineBeforeJump - 1)));
    // The entry starts at the beginning of the old line, because only the line was remembered, and
    // ends at the exact caret position.
    NavigationHistory().Record({GetFileName(), from}, {GetFileName(), int32_t(FEditor->CaretPos())});
    FLineBeforeJump = 0;
}

bool TfmeChild::EditorKeyDown(QKeyEvent* e) {
    if (auto& handler = TextFrameEditorHandlers().KeyDown; handler && handler(*this, e)) return true;
    // Hiding the hint does not consume Escape: the method still returns false, so the editor gets
    // the key as well.
    if (e->key() == Qt::Key_Escape && frmCommonChild && frmCommonChild->scpParams &&
        frmCommonChild->scpParams->isVisible())
        frmCommonChild->scpParams->hide();
    return false;
}

// True means that the text is already in the document; false leaves the paste to the editor.
bool TfmeChild::EditorPaste() {
    if (auto& handler = TextFrameEditorHandlers().Paste; handler && handler(*this)) return true;
    if (IncrementalSearchActive() || AidsStepAside()) return false;
    // The text is taken over just for a stream selection, not for a column block, and then only if
    // NormalizeIndentBeforeInsert finds a blank line in a document that keeps tabs.
    const std::string text = QApplication::clipboard()->text().toStdString();
    // Pasted on a blank line the text gets the line's indentation once, then it is in.
    return !text.empty() && FEditor->Sci(Sci::SCI_GETSELECTIONMODE) == Sci::SC_SEL_STREAM &&
           NormalizeIndentBeforeInsert(FEditor->ToDocumentBreaks(text));
}

// ---- the aids ----------------------------------------------------------------------------------

TPoint TfmeChild::InsertionPoint() {
    // Column and line count from 1. With a selection this is its start, where replacing text
    // begins; without one it is the caret, whose column may lie beyond the line's end.
    TSourceEditor& ed = *FEditor;
    if (!ed.Sci(Sci::SCI_GETSELECTIONEMPTY)) {
        const long start = ed.Sci(Sci::SCI_GETSELECTIONSTART);
        const long line = ed.Sci(Sci::SCI_LINEFROMPOSITION, (unsigned long)start);
        // Scintilla's positions are byte offsets: a selection starting at 120 on a line that
        // starts at 117 gives column 4.
        return TPoint{int(start - ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)line)) + 1, int(line) + 1};
    }
    return CaretXY(ed);
}

// Replaces a blank line by tab indentation that reaches the insertion column, followed by the
// text. False means that nothing was changed and the caller goes on as usual.
bool TfmeChild::NormalizeIndentBeforeInsert(const std::string& text) {
    TSourceEditor& ed = *FEditor;
    if (!ed.GetUseTabs()) return false;
    const TPoint p = InsertionPoint();
    if (p.X <= 1) return false;
    // An empty line passes the test below too: there the caret can stand in virtual space, and its
    // column still tells how much indentation is wanted.
    const std::string line = ed.GetLineText(p.Y - 1);
    if (!std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; }))
        return false;
    TUndoStep step(ed);
    const long start = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(p.Y - 1));
    // The end position lies before the line break, so the next line is not joined to this one.
    const long end = ed.Sci(Sci::SCI_GETLINEENDPOSITION, (unsigned long)(p.Y - 1));
    // At column 9 with width 4 the line becomes two tabs and the text, whatever mix of blanks it
    // held before.
    const std::string insert = IndentFor(p.X, ed.GetIndentSize()) + text;
    ed.Sci(Sci::SCI_SETTARGETSTART, (unsigned long)start);
    ed.Sci(Sci::SCI_SETTARGETEND, (unsigned long)end);
    ed.SendScintilla(Sci::SCI_REPLACETARGET, (unsigned long)insert.size(), insert.c_str());
    ed.Sci(Sci::SCI_SETEMPTYSELECTION, (unsigned long)(start + long(insert.size())));
    return true;
}

// Breaks the line and repeats its indentation. False leaves the break to the editor, which is the
// outcome for documents without tabs, at column 1 and on lines that have no indentation.
bool TfmeChild::SmartLineBreak() {
    TSourceEditor& ed = *FEditor;
    if (!ed.GetUseTabs()) return false;
    const TPoint p = InsertionPoint();
    if (p.X <= 1) return false;
    const std::string line = ed.GetLineText(p.Y - 1);
    std::string indent;
    if (!line.empty()) {
        // Indentation is copied no further than the caret, as the rest moves down with the text.
        // In a line of two tabs and "foo" with the caret at column 2, one tab is copied and the
        // other follows it, so "foo" keeps its two tabs.
        const size_t limit = std::min(line.size(), size_t(p.X - 1));
        size_t n = 0;
        while (n < limit && static_cast<unsigned char>(line[n]) <= 32) ++n;
        indent = line.substr(0, n);
    } else {
        // An empty line with the caret in virtual space has no blanks to copy, so the column
        // stands for them: column 9 with width 4 gives two tabs.
        indent = IndentFor(p.X, ed.GetIndentSize());
    }
    if (indent.empty()) return false;
    TUndoStep step(ed);
    // The selected text goes first, in the same undo step, so that the break lands where the
    // selection began.
    if (!ed.Sci(Sci::SCI_GETSELECTIONEMPTY)) ed.Sci(Sci::SCI_REPLACESEL, 0UL, reinterpret_cast<long>(""));
    // Virtual space before the caret is no text: the break goes at the real position.
    ed.Sci(Sci::SCI_SETEMPTYSELECTION, (unsigned long)ed.CaretPos());
    const std::string insert = ed.LineBreak() + indent;
    ed.SendScintilla(Sci::SCI_REPLACESEL, 0UL, insert.c_str());
    return true;
}

// Pressing Tab behind blanks that include a space turns this run of blanks into tabs only. False
// leaves the key to the editor.
bool TfmeChild::NormalizeTab() {
    TSourceEditor& ed = *FEditor;
    if (!ed.GetUseTabs()) return false;
    const TPoint p = CaretXY(ed);
    std::string line = ed.GetLineText(p.Y - 1);
    // Cells of virtual space before the caret count as spaces, so the padded copy has a character
    // for each column that the loop visits.
    if (int(line.size()) < p.X - 1) line.resize(size_t(p.X - 1), ' ');
    const int width = std::max(ed.GetIndentSize(), 1);
    int runWidth = 0;
    bool hasSpace = false;
    int runStart = 0;
    for (int i = 0; i < p.X - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[size_t(i)]);
        // A visible character ends the run; just the blanks directly before the caret are
        // rewritten, also in the middle of a line.
        if (c >= 33) {
            runWidth = 0;
            hasSpace = false;
            runStart = i + 1;
        } else if (c == '\t') {
            runWidth += width;
        } else {
            runWidth += 1;
            hasSpace = true;
        }
    }
    // With no blanks before the caret, or with tabs alone, there is nothing to clean up and the
    // editor's own Tab will do.
    if (runWidth <= 0 || !hasSpace) return false;
    TUndoStep step(ed);
    const long lineStart = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(p.Y - 1));
    // The length is read again because the copy above may have been padded; replacing must stay
    // inside the real text.
    const long lineLength = long(ed.GetLineText(p.Y - 1).size());
    const long from = lineStart + std::min<long>(runStart, lineLength);
    const long to = lineStart + std::min<long>(p.X - 1, lineLength);
    // One tab more than the run fills, for the key just pressed. With width 4, a tab and two
    // spaces measure 6, and 6 / 4 + 1 gives two tabs; four spaces also give two.
    const std::string tabs(size_t(runWidth / width + 1), '\t');
    ed.Sci(Sci::SCI_SETTARGETSTART, (unsigned long)from);
    ed.Sci(Sci::SCI_SETTARGETEND, (unsigned long)to);
    ed.SendScintilla(Sci::SCI_REPLACETARGET, (unsigned long)tabs.size(), tabs.c_str());
    ed.Sci(Sci::SCI_SETEMPTYSELECTION, (unsigned long)(from + long(tabs.size())));
    return true;
}

// Finds the text that goes in behind the closing partner; mostly the answer is empty. It must be
// asked before the pair is inserted, since it judges the line as it stands around the caret.
std::string TfmeChild::AutoCloseSuffix(char c) {
    TSourceEditor& ed = *FEditor;
    const uint8_t type = GetFileType();
    const TPoint caret = CaretXY(ed);
    // The search gets a copy, because the caret itself is needed unchanged below.
    TPoint next = caret;
    const char nextChar = FindCharInLinesForward(ed, next, false);
    if (IsJavaScriptFamily(type)) {
        const std::string line = ed.GetLineText(caret.Y - 1);
        const size_t lastNonBlank = line.find_last_not_of(" \t\r\n");
        // The suffix is for the end of a line only. In "x = " the last visible character has index
        // 2 and the caret at column 5 has index 4, so it is past the end; in "x = y" with the
        // caret before "y" it is not.
        const bool pastEnd = lastNonBlank == std::string::npos || size_t(caret.X - 1) > lastNonBlank;
        if (!pastEnd) return std::string();
        // A statement that goes on with one of these characters gets no ending. "}" is not among
        // them, so the last statement of a block can still be closed.
        if (nextChar != ' ' && std::string("(),:;=?[]{").find(nextChar) != std::string::npos) return std::string();
        TLangsItemInfo info;
        TPoint at = caret;
        FillItemInfo(info, at, true, true);
        // The list test comes before the keyword test: an element inside an array or call gets ","
        // even when its statement starts with "return" or "let".
        if (IsListElementAtCaret(info)) return ",";
        std::string keyword = info.DefInfo.FirstKeyword;
        // The scan of the caret context may leave the keyword unset (a statement reader that cut
        // the statement after a control header): the keyword that starts the caret's line.
        if (keyword.empty()) keyword = LeadingJsKeyword(line);
        if (keyword.empty()) keyword = LeadingJsKeyword(info.LineText);
        keyword = UpperAscii(keyword);
        // No keyword means a plain statement such as a call, which ends with ";" like a
        // declaration or a "return". After "if" or "for" a block is expected, so nothing is added.
        if (keyword.empty() || keyword == "VAR" || keyword == "CONST" || keyword == "LET" || keyword == "RETURN")
            return ";";
        return std::string();
    }
    if (type == 17 && c == '(') {
        std::string keyword;
        if (TLangsItemInfo* shared = GetSharedItemInfo(0)) {
            PrepareItemInfo(*shared, true);
            keyword = shared->DefInfo.FirstKeyword;
        }
        if (keyword.empty()) {
            // The statement's first word, when the language's scan left none.
            const std::string line = ed.GetLineText(caret.Y - 1);
            const size_t b = line.find_first_not_of(" \t");
            // When neither a blank nor "(" follows, the length comes out larger than the line and
            // substr takes the rest of it.
            if (b != std::string::npos) keyword = line.substr(b, line.find_first_of(" \t(", b) - b);
        }
        // Typing "(" after "def f" gives "def f():"; a ":" that already follows is not doubled.
        if (keyword == "def" && nextChar != ':') return ":";
    }
    return std::string();
}

bool TfmeChild::IsListElementAtCaret(TLangsItemInfo& info) {
    // Inside an array literal or a call's arguments, or in an object literal the scan saw.
    const TPoint caret = CaretXY(*FEditor);
    TBracketPos open;
    const TBracketFind f = FindBracketBackward(BracketLines(), caret.X, caret.Y, 1000, open);
    if (f != TBracketFind::Found && f != TBracketFind::FoundUnbalanced) return false;
    if (open.Kind == 2 || open.Kind == 1) return true;
    // A brace can open a block as well as an object literal, so here the scan's ObjectDepth has to
    // decide.
    return open.Kind == 0 && info.DefInfo.ObjectDepth > 0;
}

// True means that the typed character is in the text; false lets the editor insert it alone.
bool TfmeChild::AutoClose(char c) {
    TSourceEditor& ed = *FEditor;
    const char partner = PartnerOf(c);
    if (!ed.Sci(Sci::SCI_GETSELECTIONEMPTY)) {
        const long s = ed.Sci(Sci::SCI_GETSELECTIONSTART), e = ed.Sci(Sci::SCI_GETSELECTIONEND);
        const std::string selected = ed.GetTextRange(int(s), int(e));
        // A single selected quote or bracket is meant to be exchanged, not wrapped: typing a
        // single quote over a double one replaces it.
        if (selected.size() == 1 && ((IsQuote(c) && IsQuote(selected[0])) ||
                                     (!IsQuote(c) && std::string("{}[]()").find(selected[0]) != std::string::npos)))
            return false;
        TUndoStep step(ed);
        // Typing "(" over the selected text foo gives "(foo)". This partner is not recorded in
        // FAutoInserted, so it is neither stepped over nor deleted along with its opener.
        const std::string text = std::string(1, c) + selected + std::string(1, partner);
        ed.SendScintilla(Sci::SCI_REPLACESEL, 0UL, text.c_str());
        return true;
    }
    const std::string suffix = AutoCloseSuffix(c);
    {
        TUndoStep step(ed);
        // Virtual space before the caret is no text: insert at the real position.
        ed.Sci(Sci::SCI_SETEMPTYSELECTION, (unsigned long)ed.CaretPos());
        const std::string text = std::string(1, c) + std::string(1, partner) + suffix;
        // The opener lands at this position, its partner one further and the suffix after that.
        const long pos = ed.CaretPos();
        ed.SendScintilla(Sci::SCI_REPLACESEL, 0UL, text.c_str());
        ed.Sci(Sci::SCI_GOTOPOS, (unsigned long)(pos + 1));
        const int line = int(ed.Sci(Sci::SCI_LINEFROMPOSITION, (unsigned long)pos));
        // Marks are kept for one line at a time. The new ones are added after the insertion, so
        // that AutoInsertedChanged has already moved the older marks and does not move these.
        if (line != FAutoInsertedLine) FAutoInserted.clear();
        FAutoInsertedLine = line;
        const int group = ++FAutoInsertedGroup;
        // With "();" inserted at 10, the partner is marked at 11 with opener 10, and ";" at 12
        // with opener -1. The shared group number ties them together for DeleteAutoClosedPair.
        FAutoInserted.push_back({pos + 1, pos, group});
        for (size_t i = 0; i < suffix.size(); ++i) FAutoInserted.push_back({pos + 2 + long(i), -1, group});
    }
    // The parameter hint wakes on a typed "(": tell the editor's listeners it was typed.
    if (c == '(') ed.NotifyCommandHandlers(ecChar, "(");
    return true;
}

// Keeps the marks on their characters while the text changes around them, whoever changes it.
void TfmeChild::AutoInsertedChanged(int position, int type, int length) {
    if (FAutoInserted.empty() || length <= 0) return;
    const long pos = position, len = length;
    if (type & QsciScintillaBase::SC_MOD_INSERTTEXT) {
        for (TAutoInserted& a : FAutoInserted) {
            // Text inserted right at a mark pushes it on. With a pair at 10 and 11, typing "a" at
            // 11 moves the partner to 12 while the opener stays at 10, so Backspace no longer
            // takes both.
            if (a.Pos >= pos) a.Pos += len;
            if (a.OpenerPos >= pos) a.OpenerPos += len;
        }
    } else if (type & QsciScintillaBase::SC_MOD_DELETETEXT) {
        // A deleted (or overwritten) character is the user's business again.
        std::erase_if(FAutoInserted, [&](const TAutoInserted& a) { return a.Pos >= pos && a.Pos < pos + len; });
        // Marks behind the deleted range move back by its length. If the opener was inside it, the
        // partner keeps its mark with opener -1: it can still be stepped over, but not deleted as
        // a pair.
        for (TAutoInserted& a : FAutoInserted) {
            if (a.Pos >= pos + len) a.Pos -= len;
            if (a.OpenerPos >= pos + len) a.OpenerPos -= len;
            else if (a.OpenerPos >= pos) a.OpenerPos = -1;
        }
    }
}

void TfmeChild::AutoInsertedCaretMoved() {
    if (FAutoInserted.empty()) return;
    const long line = FEditor->Sci(Sci::SCI_LINEFROMPOSITION, (unsigned long)FEditor->CaretPos());
    // Once the caret leaves the line, a closing character typed there later is inserted as usual.
    if (line != FAutoInsertedLine) FAutoInserted.clear();
}

// Typing a closing character that an aid has put in moves the caret past it instead of inserting
// it twice.
bool TfmeChild::StepOverAutoInserted(char c) {
    TSourceEditor& ed = *FEditor;
    if (FAutoInserted.empty() || !ed.Sci(Sci::SCI_GETSELECTIONEMPTY)) return false;
    const long caret = ed.CaretPos();
    if (ed.Sci(Sci::SCI_LINEFROMPOSITION, (unsigned long)caret) != FAutoInsertedLine) {
        FAutoInserted.clear();
        return false;
    }
    if (char(ed.Sci(Sci::SCI_GETCHARAT, (unsigned long)caret)) != c) return false;
    // The right character under the caret is not enough: it must carry a mark, so a ")" the user
    // typed is not skipped.
    const auto it = std::find_if(FAutoInserted.begin(), FAutoInserted.end(),
                                 [&](const TAutoInserted& a) { return a.Pos == caret; });
    if (it == FAutoInserted.end()) return false;
    // A mark serves once. Within "();" at 10 the caret goes from 11 to 12 on ")" and to 13 on ";".
    FAutoInserted.erase(it);
    ed.Sci(Sci::SCI_GOTOPOS, (unsigned long)(caret + 1));
    // Listeners (the parameter hint, the completion popup) see the character as typed.
    ed.NotifyCommandHandlers(ecChar, std::string(1, c));
    return true;
}

bool TfmeChild::DeleteAutoClosedPair() {
    TSourceEditor& ed = *FEditor;
    if (FAutoInserted.empty() || !ed.Sci(Sci::SCI_GETSELECTIONEMPTY)) return false;
    const long caret = ed.CaretPos();
    // Both halves must touch the caret, so the pair is still empty.
    const auto it = std::find_if(FAutoInserted.begin(), FAutoInserted.end(), [&](const TAutoInserted& a) {
        return a.Pos == caret && a.OpenerPos == caret - 1;
    });
    if (it == FAutoInserted.end()) return false;
    // The opener, its partner and the suffix inserted with them, when it still follows.
    long end = caret + 1;
    const int group = it->Group;
    // Marks are not kept in order of position, so the passes repeat until no further suffix
    // character joins on. Something typed in between stops the run there.
    for (bool more = true; more;) {
        more = false;
        for (const TAutoInserted& a : FAutoInserted)
            if (a.Group == group && a.OpenerPos < 0 && a.Pos == end) {
                ++end;
                more = true;
            }
    }
    TUndoStep step(ed);
    // For "();" at 10 with the caret at 11, end becomes 13 and the range from 10 is 3 bytes long.
    // The marks in it go through AutoInsertedChanged when the editor reports the deletion.
    ed.Sci(Sci::SCI_DELETERANGE, (unsigned long)(caret - 1), (long)(end - caret + 1));
    return true;
}

// ---- links under the mouse ---------------------------------------------------------------------

void TfmeChild::SetLinkHandlers(bool plainText) {
    TSourceEditor& ed = *FEditor;
    // Plain text finds its links by the highlighter's style, code by looking up the item under the
    // mouse. A later call replaces both handlers together, so they always match.
    if (plainText) {
        ed.OnIsLink = [this](TSourceEditor&, int x, int y, int& start, int& end) { return UrlLinkAt(x, y, start, end); };
        ed.OnClickLink = [this](TSourceEditor&, int x, int y) { OpenUrlLinkAt(x, y); };
    } else {
        ed.OnIsLink = [this](TSourceEditor&, int x, int y, int& start, int& end) { return CodeLinkAt(x, y, start, end); };
        ed.OnClickLink = [this](TSourceEditor&, int x, int y) { GotoCodeLinkAt(x, y); };
    }
}

// x and y are column and line from 1, while start and end are positions in the document, with end
// just behind the link.
bool TfmeChild::UrlLinkAt(int x, int y, int& start, int& end) {
    // A registered handler takes over completely; its answer counts even when it is false.
    if (auto& h = TextFrameEditorHandlers().IsLink; h) return h(*this, x, y, start, end);
    TSourceEditor& ed = *FEditor;
    TSynHighlighterAttributes* attr = GetTokenAttrAt(ed, TPoint{x, y});
    if (!IsLinkAttribute(ed.Highlighter(), attr)) return false;
    // The token is the run of characters carrying the same style.
    const long lineStart = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(y - 1));
    const long lineEnd = ed.Sci(Sci::SCI_GETLINEENDPOSITION, (unsigned long)(y - 1));
    const long pos = lineStart + x - 1;
    const long style = ed.Sci(Sci::SCI_GETSTYLEAT, (unsigned long)pos);
    long s = pos, e = pos;
    while (s > lineStart && ed.Sci(Sci::SCI_GETSTYLEAT, (unsigned long)(s - 1)) == style) --s;
    while (e < lineEnd && ed.Sci(Sci::SCI_GETSTYLEAT, (unsigned long)e) == style) ++e;
    start = int(s);
    end = int(e);
    return end > start;
}

void TfmeChild::OpenUrlLinkAt(int x, int y) {
    if (auto& h = TextFrameEditorHandlers().ClickLink; h) return h(*this, x, y);
    int start = 0, end = 0;
    if (!UrlLinkAt(x, y, start, end)) return;
    TSourceEditor& ed = *FEditor;
    // The address is found anew by UrlLinkAt, so a click does not rely on an earlier mouse move.
    std::string url = ed.GetTextRange(start, end);
    auto* text = dynamic_cast<TSynTextSyn*>(ed.Highlighter());
    if (text && GetTokenAttrAt(ed, TPoint{x, y}) == text->EmailAttri) url = "mailto:" + url;
    // A link is handed to the desktop's opener, never run as a program.
    if (auto& open = TextFrameHooks().OpenUrl) open(url);
    else ShellOpen(url, "", "", false);
}

// Slot 1 belongs to the mouse and slot 0 to the caret, so pointing at an item leaves the caret's
// scan alone. The fallback is one object for all frames: its content holds only until the next
// use.
TLangsItemInfo& TfmeChild::MouseItemInfo() {
    TLangsItemInfo* shared = GetSharedItemInfo(1);
    if (shared) return *shared;
    static TLangsItemInfo own;
    return own;
}

bool TfmeChild::CodeLinkAt(int x, int y, int& start, int& end) {
    if (auto& h = TextFrameEditorHandlers().IsLink; h) return h(*this, x, y, start, end);
    TLangsItemInfo& info = MouseItemInfo();
    TPoint p{x, y};
    // The scan at the mouse has to come first; PrepareItemInfo then works on what it found.
    FillItemInfo(info, p, false, true);
    PrepareItemInfo(info, false);
    TTextFrameHooks& hooks = TextFrameHooks();
    const bool can = hooks.CanGotoDefinition ? hooks.CanGotoDefinition(info) : (info.DeclPos >= 0);
    if (!can || info.ContextName.empty()) return false;
    start = info.ContextPos;
    end = info.ContextEnd;
    return end > start;
}

void TfmeChild::GotoCodeLinkAt(int x, int y) {
    if (auto& h = TextFrameEditorHandlers().ClickLink; h) return h(*this, x, y);
    // The item is looked up again because this object is shared and may have been refilled since
    // the link was shown.
    TLangsItemInfo& info = MouseItemInfo();
    TPoint p{x, y};
    FillItemInfo(info, p, false, true);
    PrepareItemInfo(info, false);
    TTextFrameHooks& hooks = TextFrameHooks();
    if (hooks.GotoDefinition) {
        hooks.GotoDefinition(info);
        return;
    }
    // Without the definitions service: a declaration in this file.
    if (info.DeclPos >= 0 && (info.DeclFile.empty() || IsSameFileName(info.DeclFile, GetFileName()))) {
        // The starting position must be read before the caret moves, or the history would lead
        // from the declaration to itself.
        const int32_t from = int32_t(FEditor->CaretPos());
        FEditor->Sci(Sci::SCI_GOTOPOS, (unsigned long)info.DeclPos);
        NavigationHistory().Record({GetFileName(), from}, {GetFileName(), info.DeclPos});
    }
}

}  // namespace orvik

// Positions, words, character search, the view, tokens and the tab choice.
#include <algorithm>

#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_edit_scope.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/multi/multi_highlighter.h"
#include "foundation/text/text_scan.h"
#include "platform/synedit/custom_highlighter.h"
#include "platform/synedit/text_lines.h"

namespace orvik {

using namespace text_detail;
using S = QsciScintillaBase;

namespace {

// The last line has no break of its own, so the position routines add this length to reach the
// virtual line below the text.
int BreakLength(TSourceEditor& ed) { return int(ed.LineBreak().size()); }

int Utf8Length(unsigned char lead) {
    // A stray continuation byte counts as one character, so loops that step by this length still
    // move forward.
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The UTF-8 character that ends just before byte Offset of Line (empty at the start).
std::string_view CharBefore(const std::string& line, int offset) {
    if (offset <= 0 || offset > int(line.size())) return {};
    // Steps back over continuation bytes to the lead byte. In "aé", offset 3 goes from byte 2 to
    // byte 1 and the two bytes of "é" are returned.
    int b = offset - 1;
    while (b > 0 && (static_cast<unsigned char>(line[size_t(b)]) & 0xC0) == 0x80) --b;
    return std::string_view(line).substr(size_t(b), size_t(offset - b));
}

std::string_view CharAt(const std::string& line, int offset) {
    if (offset < 0 || offset >= int(line.size())) return {};
    // A character cut off by the end of the line yields only the bytes that are there.
    const int n = std::min(Utf8Length(static_cast<unsigned char>(line[size_t(offset)])), int(line.size()) - offset);
    return std::string_view(line).substr(size_t(offset), size_t(n));
}

// Blanks end words; so does every whole character of the set.
bool IsWordDelimiter(std::string_view ch, const std::string& delimiters) {
    if (ch.empty()) return false;
    // Control characters and tabs end a word as a space does, whatever the delimiter set holds.
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) <= 32) return true;
    size_t i = 0;
    while (i < delimiters.size()) {
        // The set is walked in whole characters, so a byte from the middle of one delimiter cannot
        // match by chance.
        const size_t n = size_t(Utf8Length(static_cast<unsigned char>(delimiters[i])));
        if (std::string_view(delimiters).substr(i, n) == ch) return true;
        i += n;
    }
    return false;
}

// The attribute of the token at (X, Y), scanning the editor's lines from the first with a
// highlighter of its own lines (used when the highlighter layer installed no query).
TSynHighlighterAttributes* ScanTokenAttr(TSynCustomHighlighter* hl, TSourceEditor& ed, int x, int y) {
    if (!hl || !LineExists(ed, y)) return nullptr;
    TSynEditStringList lines;
    // Highlighter state carries over from line to line, so all lines up to Y are needed; those
    // after it cannot change the answer.
    for (int i = 0; i < y; ++i) lines.Add(ed.GetLineText(i));
    TSynEditStrings* old = hl->CurrentLines();
    struct TRestore {
        TSynCustomHighlighter* H;
        TSynEditStringList* L;
        TSynEditStrings* Old;
        // Declared after the list, this guard is destroyed first, so the highlighter has let go of
        // the lines before they are freed. That also holds for the return from inside the token
        // loop.
        ~TRestore() {
            H->DetachFromLines(L);
            H->SetCurrentLines(Old);
        }
    } restore{hl, &lines, old};
    hl->AttachToLines(&lines);
    hl->SetCurrentLines(&lines);
    // The scan stores the state at the start of each line, which the jump to line Y relies on.
    hl->ScanAllRanges();
    hl->StartAtLineIndex(y - 1);
    const int offset = x - 1;
    while (!hl->GetEol()) {
        const char* start = nullptr;
        int len = 0;
        hl->GetTokenEx(start, len);
        const int pos = hl->GetTokenPos();
        // Token positions are 0-based. An empty token is treated as one byte wide, so a point on
        // it still gets an answer.
        if (offset >= pos && offset < pos + std::max(len, 1)) return hl->GetTokenAttribute();
        // The tokens have already passed the offset, so no later one can hold it.
        if (pos > offset) break;
        hl->Next();
    }
    return nullptr;
}

}  // namespace

TEditorTextHooks& EditorTextHooks() {
    // One set of hooks serves every editor, so installing a hook changes the answers for all of
    // them.
    static TEditorTextHooks hooks;
    return hooks;
}

// ---- Positions -----------------------------------------------------------------------------

int CaretXYToCharPos(TSourceEditor& ed, const TPoint& p) {
    const int count = ed.LineCount();
    // Above the text a column of 1 or more means the first character, position 1; smaller columns
    // are passed through.
    if (p.Y < 1) return std::min(p.X, 1);
    if (p.Y > count) {
        // Below the last line: every line counts with its break.
        const int last = LineStart(ed, count) + LineLength(ed, count) + BreakLength(ed);
        // For the single line "abc" with a one-byte break, last is 4, so the point (1, 2) gives
        // position 5. CharPosToCaretXY turns 5 back into (1, 2).
        return last + std::min(p.X, 1);
    }
    const std::string line = LineText(ed, p.Y);
    const int x = std::min(p.X, int(line.size()) + 1);
    if (x < 1) return LineStart(ed, p.Y) + x;
    // The added one turns the 0-based byte offset into a 1-based character position.
    return LineStart(ed, p.Y) + CharStartIn(line, x - 1) + 1;
}

TPoint CharPosToCaretXY(TSourceEditor& ed, int charPos) {
    const int count = ed.LineCount();
    if (charPos <= 0) return TPoint{charPos, 1};
    const int lastStart = LineStart(ed, count);
    const int textEnd = lastStart + LineLength(ed, count) + BreakLength(ed);
    // Anything beyond the last line and its assumed break lands on the virtual line below the
    // text, and the excess becomes the column.
    if (charPos > textEnd) return TPoint{charPos - textEnd, count + 1};
    const int pos = charPos - 1;
    // The position can still lie in the assumed break, past the real end of the text, so the line
    // is held to the last one.
    const int line = std::min(int(ed.Sci(S::SCI_LINEFROMPOSITION, pos)), count - 1);
    const int start = LineStart(ed, line + 1);
    int x = pos - start;
    const std::string text = LineText(ed, line + 1);
    // Only an offset within the line's text is moved to a character start; one inside the line
    // break keeps its distance and gives a column past the line end.
    if (x < int(text.size())) x = CharStartIn(text, x);
    return TPoint{x + 1, line + 1};
}

void CharRangeToCaretPoints(TSourceEditor& ed, TPoint& startPoint, TPoint& endPoint, int startPos, int endPos) {
    startPoint = CharPosToCaretXY(ed, startPos);
    endPoint = startPoint;
    // An empty or reversed range collapses to its start point.
    if (startPos >= endPos) return;
    // When the end falls on the same line, adding the distance saves a second lookup: positions 3
    // and 7 on a first line of 10 bytes give columns 3 and 7.
    if (LineLength(ed, startPoint.Y) >= startPoint.X + endPos - startPos)
        endPoint.X += endPos - startPos;
    else
        endPoint = CharPosToCaretXY(ed, endPos);
}

TPoint PhysicalToLogicalClamped(TSourceEditor& ed, const TPoint& screenPoint) {
    if (!LineExists(ed, screenPoint.Y)) return screenPoint;
    const int start = LineStart(ed, screenPoint.Y);
    // The message counts lines and columns from 0 and expands tabs. With a tab width of 4, screen
    // column 5 behind a leading tab is byte 1 of the line, so X becomes 2.
    const int pos = int(ed.Sci(S::SCI_FINDCOLUMN, screenPoint.Y - 1, std::max(screenPoint.X - 1, 0)));
    const int x = std::min(pos - start + 1, LineLength(ed, screenPoint.Y) + 1);
    return TPoint{x, screenPoint.Y};
}

char CharAtPoint(TSourceEditor& ed, const TPoint& screenPoint) {
    if (!LineExists(ed, screenPoint.Y)) return '\0';
    const TPoint p = PhysicalToLogicalClamped(ed, screenPoint);
    const std::string line = LineText(ed, p.Y);
    // A point beyond the text was limited to length + 1, which is one past the last character and
    // has nothing to return.
    if (p.X < 1 || p.X > int(line.size())) return '\0';
    const unsigned char c = static_cast<unsigned char>(line[size_t(p.X - 1)]);
    return c < 128 ? char(c) : '\0';
}

TPoint CaretXY(TSourceEditor& ed) {
    TPoint p = PosToPoint(ed, ed.CaretPos());
    // Virtual space is added to the column, so X may exceed the line length plus one.
    // IsCaretPastLineEnd relies on exactly that.
    p.X += int(ed.Sci(S::SCI_GETSELECTIONNCARETVIRTUALSPACE, ed.Sci(S::SCI_GETMAINSELECTION)));
    return p;
}

void SetCaretXY(TSourceEditor& ed, const TPoint& point) {
    // PointToPos limits the column to the line, so a point in virtual space puts the caret at the
    // line end.
    const int pos = PointToPos(ed, point);
    ed.Sci(S::SCI_SETSEL, pos, pos);
}

bool IsCaretPastLineEnd(TSourceEditor& ed) {
    const TPoint p = CaretXY(ed);
    return p.X > LineLength(ed, p.Y) + 1;
}

// ---- Words ---------------------------------------------------------------------------------

TPoint GetWordStartXY(TSourceEditor& ed, const TPoint& point, const std::string& delimiters) {
    TPoint result = point;
    if (!LineExists(ed, point.Y)) return result;
    const std::string line = LineText(ed, point.Y);
    // Here i is a 1-based column on a character start. In "foo.bar" with "." as delimiter, X 6
    // steps back over "b" to 5 and stops there, because "." comes before it.
    int i = CharStartIn(line, std::clamp(point.X, 1, int(line.size()) + 1) - 1) + 1;
    // Back over the word's characters to just after the delimiter before it, or to column 1.
    while (i > 1) {
        const std::string_view before = CharBefore(line, i - 1);
        if (IsWordDelimiter(before, delimiters)) break;
        i -= int(before.size());
    }
    result.X = i;
    return result;
}

TPoint GetWordEndXY(TSourceEditor& ed, const TPoint& point, const std::string& delimiters) {
    TPoint result = point;
    if (!LineExists(ed, point.Y)) return result;
    const std::string line = LineText(ed, point.Y);
    // A column past the end passes through unchanged; the loop is then skipped and the result is
    // limited to the line length plus one.
    int i = point.X < 1 ? 0 : CharStartIn(line, point.X - 1);
    while (i < int(line.size())) {
        const std::string_view ch = CharAt(line, i);
        // The result is the delimiter's own column, one past the word: in "foo.bar", X 2 gives 4.
        if (IsWordDelimiter(ch, delimiters)) break;
        i += int(ch.size());
    }
    result.X = std::min(i, int(line.size())) + 1;
    return result;
}

bool GetWordAtPoint(TSourceEditor& ed, const TPoint& point, int& startX, int& endX, std::string& word) {
    // Both bounds get a value before the line is checked, so on false they equal the point's
    // column and the word is empty.
    startX = endX = point.X;
    word.clear();
    if (!LineExists(ed, point.Y)) return false;
    const int pos = PointToPos(ed, point);
    // The last argument restricts the search to word characters. Away from a word both bounds are
    // the same, and the routine returns true with an empty word, so callers must test the word
    // too.
    const int ws = int(ed.Sci(S::SCI_WORDSTARTPOSITION, pos, 1));
    const int we = int(ed.Sci(S::SCI_WORDENDPOSITION, pos, 1));
    const int ls = LineStart(ed, point.Y);
    startX = ws - ls + 1;
    endX = we - ls + 1;
    word = ed.GetTextRange(ws, we);
    return true;
}

void SelectWordAtCaret(TSourceEditor& ed) {
    const int pos = ed.CaretPos();
    const int ws = int(ed.Sci(S::SCI_WORDSTARTPOSITION, pos, 1));
    const int we = int(ed.Sci(S::SCI_WORDENDPOSITION, pos, 1));
    // With no word at the caret, the present selection is kept.
    if (we > ws) SetSelection(ed, ws, we);
}

void SelectWordOrDeleteSelection(TSourceEditor& ed) {
    const int pos = ed.CaretPos();
    const int ws = int(ed.Sci(S::SCI_WORDSTARTPOSITION, pos, 1));
    const int we = int(ed.Sci(S::SCI_WORDENDPOSITION, pos, 1));
    // The selection is deleted only when no word touches the caret; otherwise the word takes the
    // place of whatever was selected.
    if (we == ws) {
        if (HasSelection(ed)) ed.SendScintilla(S::SCI_REPLACESEL, uintptr_t(0), "");
    } else {
        SetSelection(ed, ws, we);
    }
}

// ---- Character search ----------------------------------------------------------------------

char NextNonBlankCharInLine(TSourceEditor& ed, const TPoint& point, bool skipCurrent) {
    if (!LineExists(ed, point.Y) || point.X < 1) return ' ';
    const std::string line = LineText(ed, point.Y);
    char ch = ' ';
    NextNonBlankPos(line, ch, size_t(point.X - 1), skipCurrent);
    return ch;
}

char FindCharInLinesForward(TSourceEditor& ed, TPoint& point, bool skipCurrent) {
    if (!LineExists(ed, point.Y)) return ' ';
    const int count = ed.LineCount();
    // The start column and the skip apply to the first line alone; each later line is searched
    // from its beginning.
    size_t from = size_t(std::max(point.X - 1, 0));
    bool skip = skipCurrent;
    for (int y = point.Y; y <= count; ++y) {
        const std::string line = LineText(ed, y);
        char ch = ' ';
        const size_t pos = NextNonBlankPos(line, ch, from, skip);
        if (pos != std::string::npos) {
            point = TPoint{int(pos) + 1, y};
            return ch;
        }
        from = 0;
        skip = false;
    }
    // X 0 is no valid column, so callers can tell "none found" from a real position. Y is left
    // alone.
    point.X = 0;
    return ' ';
}

char FindCharInLinesBackward(TSourceEditor& ed, TPoint& point, bool skipCurrent) {
    if (!LineExists(ed, point.Y)) return ' ';
    bool first = true;
    for (int y = point.Y; y >= 1; --y) {
        const std::string line = LineText(ed, y);
        if (line.empty()) {
            // An empty line uses up the skip as well, so the last character of a line above it is
            // not passed over.
            first = false;
            continue;
        }
        char ch = ' ';
        // Lines above the first are searched from their end, one past the last byte.
        const size_t from = first ? size_t(std::max(point.X - 1, 0)) : line.size();
        const size_t pos = PrevNonBlankPos(line, ch, from, first && skipCurrent);
        if (pos != std::string::npos) {
            point = TPoint{int(pos) + 1, y};
            return ch;
        }
        first = false;
    }
    return ' ';
}

char NextCharFromCaret(TSourceEditor& ed, bool skipCurrent) {
    // The search moves this local point, not the caret.
    TPoint p = CaretXY(ed);
    return FindCharInLinesForward(ed, p, skipCurrent);
}

// ---- View and tokens -----------------------------------------------------------------------

int TopLine(TSourceEditor& ed) { return int(ed.Sci(S::SCI_GETFIRSTVISIBLELINE)) + 1; }

int LinesInWindow(TSourceEditor& ed) { return int(ed.Sci(S::SCI_LINESONSCREEN)); }

void CenterCaretLine(TSourceEditor& ed) {
    // Folded and wrapped lines make display lines differ from document lines, and the scroll
    // message below counts display lines.
    const int caretLine = int(ed.Sci(S::SCI_VISIBLEFROMDOCLINE, ed.CaretLine())) + 1;
    const int top = std::max(1, caretLine - LinesInWindow(ed) / 2);
    ed.Sci(S::SCI_SETFIRSTVISIBLELINE, top - 1);
}

bool IsLineVisible(TSourceEditor& ed, int line) {
    const int top = TopLine(ed);
    return top <= line && line < top + LinesInWindow(ed);
}

namespace text_detail {

int KindAtCaret(TSourceEditor& ed) {
    const auto& hooks = EditorTextHooks();
    return hooks.LanguageKindAtCaret ? hooks.LanguageKindAtCaret(ed) : LanguageKindAtCaret(&ed);
}

TSynCustomHighlighter* HighlighterAtPoint(TSourceEditor& ed, int x, int y) {
    const auto& hooks = EditorTextHooks();
    return hooks.HighlighterAt ? hooks.HighlighterAt(ed, x, y) : HighlighterAt(&ed, x, y);
}

}  // namespace text_detail

TSynHighlighterAttributes* GetTokenAttrAt(TSourceEditor& ed, const TPoint& point) {
    const auto& hooks = EditorTextHooks();
    // An installed hook decides alone, even when its answer is null.
    if (hooks.TokenAttrAt) return hooks.TokenAttrAt(ed, point.X, point.Y);
    if (!LineExists(ed, point.Y) || point.X < 1) return nullptr;
    // Styles can be trusted only when the adapter's highlighter is the one the editor uses now;
    // otherwise they would be looked up in the wrong set of attributes.
    if (TSynLexerAdapter* adapter = EditorLexerAdapter(ed); adapter && adapter->Highlighter() == ed.Highlighter()) {
        // The styles the adapter gave the text say the token's attribute.
        adapter->EnsureStyledTo(point.Y - 1);
        // At or past the line end the style would belong to the break or the next line, not to a
        // token.
        if (point.X > LineLength(ed, point.Y)) return nullptr;
        const int pos = PointToPos(ed, point);
        return adapter->AttributeOfStyle(int(ed.Sci(S::SCI_GETSTYLEAT, pos)));
    }
    // Without an adapter every call rescans from the first line, so the cost grows with the line
    // number.
    return ScanTokenAttr(HighlighterAtPoint(ed, point.X, point.Y), ed, point.X, point.Y);
}

namespace {

// The adapter whose styles say the attribute of each token; null when a hook answers instead or
// the editor's highlighter is not the adapter's.
TSynLexerAdapter* StylingAdapter(TSourceEditor& ed) {
    const auto& hooks = EditorTextHooks();
    // A hook for the highlighter also rules the adapter out, because IsStyledSymbol judges by the
    // editor's own highlighter and its schemes, which the hook may overrule.
    if (hooks.TokenAttrAt || hooks.HighlighterAt) return nullptr;
    TSynLexerAdapter* adapter = EditorLexerAdapter(ed);
    return adapter && adapter->Highlighter() == ed.Highlighter() ? adapter : nullptr;
}

// An attribute read from the styles: it came from the highlighter in force at its token, so it
// is a symbol when it is the symbol of that highlighter or of any scheme's. Asking which scheme
// holds a point would scan its line up to it.
bool IsStyledSymbol(TSourceEditor& ed, TSynHighlighterAttributes* attr) {
    if (!attr || !ed.Highlighter()) return false;
    const auto* marker = dynamic_cast<const TSynMultiHighlighterAttributes*>(attr);
    // Scheme markers have attributes of their own, which would fail the comparisons below, so
    // their tag is tested first.
    if (marker && marker->MarkerTag == MarkerTagSymbol) return true;
    auto* multi = dynamic_cast<TSynMultiSyn*>(ed.Highlighter());
    // Attributes are compared by address: being the very object the highlighter holds for symbols
    // is what counts, not looking the same.
    if (!multi) return attr == ed.Highlighter()->GetDefaultAttribute(SYN_ATTR_SYMBOL);
    if (multi->DefaultHighlighter() && attr == multi->DefaultHighlighter()->GetDefaultAttribute(SYN_ATTR_SYMBOL))
        return true;
    for (int i = 0; i < multi->SchemeCount(); ++i)
        if (TSynCustomHighlighter* s = multi->SchemeHighlighter(i); s && attr == s->GetDefaultAttribute(SYN_ATTR_SYMBOL))
            return true;
    return false;
}

}  // namespace

bool IsSymbolTokenAt(TSourceEditor& ed, const TPoint& point) {
    TSynHighlighterAttributes* attr = GetTokenAttrAt(ed, point);
    if (!attr) return false;
    // With an adapter, the highlighter at the point need not be looked up, which spares a scan of
    // the line.
    if (StylingAdapter(ed)) return IsStyledSymbol(ed, attr);
    const auto* marker = dynamic_cast<const TSynMultiHighlighterAttributes*>(attr);
    if (marker && marker->MarkerTag == MarkerTagSymbol) return true;
    TSynCustomHighlighter* hl = HighlighterAtPoint(ed, point.X, point.Y);
    return hl && attr == hl->GetDefaultAttribute(SYN_ATTR_SYMBOL);
}

TSymbolTokenTest::TSymbolTokenTest(TSourceEditor& editor) : FEditor(editor), FAdapter(StylingAdapter(editor)) {
    std::fill(std::begin(FAnswers), std::end(FAnswers), static_cast<signed char>(-1));
    // Remembering how far styling has got lets the test skip the styling request for text that
    // already has its styles.
    if (FAdapter) FStyledEnd = FEditor.Sci(S::SCI_GETENDSTYLED);
}

bool TSymbolTokenTest::operator()(int x, int y) {
    if (!FAdapter) return IsSymbolTokenAt(FEditor, TPoint{x, y});
    if (y != FLine) {
        // A search asks about many points of one line after another.
        FLine = y;
        // A line outside the text keeps -1 here, and every later question about it is answered
        // false without asking the editor again.
        FLineStart = -1;
        if (LineExists(FEditor, y)) {
            FLineStart = FEditor.Sci(S::SCI_POSITIONFROMLINE, y - 1);
            FLineLength = FEditor.Sci(S::SCI_GETLINEENDPOSITION, y - 1) - FLineStart;
            // This points into the editor's own buffer without a copy, so any change to the text
            // makes it invalid. An empty line has no pointer and answers false.
            FLineText = FLineLength > 0 ? reinterpret_cast<const char*>(FEditor.Sci(
                                              S::SCI_GETRANGEPOINTER, FLineStart, FLineLength))
                                        : nullptr;
        }
    }
    if (x < 1 || FLineStart < 0 || x > FLineLength || !FLineText) return false;
    long offset = x - 1;
    // As PointToPos: a column inside a UTF-8 character means the character's start.
    while (offset > 0 && (static_cast<unsigned char>(FLineText[offset]) & 0xC0) == 0x80) --offset;
    const long pos = FLineStart + offset;
    // Only a position beyond the known styled end asks for more styling, and the end is then read
    // again because styling may have gone further than this line.
    if (pos >= FStyledEnd) {
        FAdapter->EnsureStyledTo(y - 1);
        FStyledEnd = FEditor.Sci(S::SCI_GETENDSTYLED);
    }
    const int style = int(FEditor.Sci(S::SCI_GETSTYLEAT, pos));
    // The answers array has 256 entries, so a style outside 0 to 255 must not be used as an index.
    if (style < 0 || style > 255) return false;
    // Each style is looked up and judged once, and later points with the same style reuse the
    // answer. A changed highlighter would leave these answers stale.
    if (FAnswers[style] < 0) FAnswers[style] = IsStyledSymbol(FEditor, FAdapter->AttributeOfStyle(style)) ? 1 : 0;
    return FAnswers[style] == 1;
}

// ---- Tabs ----------------------------------------------------------------------------------

void AutoDetectTabsOption(TSourceEditor& ed) {
    // A sample of at most 101 lines from the top decides, which keeps the cost low for long texts.
    const int count = std::min(ed.LineCount(), 101);
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const std::string line = ed.GetLineText(i);
        int tabs = 0, spaces = 0;
        for (char c : line) {
            if (c == '\t')
                ++tabs;
            else if (c == ' ')
                ++spaces;
            else
                break;
        }
        // Each line casts one vote by the larger count in its indent, so a deep indent weighs no
        // more than a shallow one. Lines without an indent, or with equal counts, do not vote.
        sum += tabs > spaces ? 1 : (spaces > tabs ? -1 : 0);
    }
    TSynEditorOptions options = ed.Options();
    // With 30 tab lines and 10 space lines the sum is 20 and the option is turned off. A sum of 0,
    // as in a text without indents, keeps the present setting.
    if (sum > 0)
        options &= ~OptBit(eoTabsToSpaces);
    else if (sum < 0)
        options |= OptBit(eoTabsToSpaces);
    ed.SetOptions(options);
}

}  // namespace orvik

// Comment markers by language, commenting and uncommenting lines and blocks.
#include <algorithm>
#include <climits>
#include <vector>

#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_edit_scope.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/python_highlighter.h"
#include "platform/synedit/custom_highlighter.h"

namespace orvik {

using namespace text_detail;
using S = QsciScintillaBase;

namespace {

// Gives a 0-based byte offset, or -1 for a line that is empty or holds only spaces and tabs.
int FirstNonBlank(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t') return int(i);
    return -1;
}

bool IsBlank(const std::string& line) { return FirstNonBlank(line) < 0; }

void SelectPoints(TSourceEditor& ed, const TPoint& start, const TPoint& end) {
    // The caret goes to the end.
    SetSelection(ed, PointToPos(ed, start), PointToPos(ed, end));
}

}  // namespace

void CommentMarkersOfKind(int kind, std::string& lineMarker, std::string& blockStart, std::string& blockEnd) {
    lineMarker.clear();
    blockStart.clear();
    blockEnd.clear();
    auto set = [&](const char* l, const char* bs, const char* be) {
        lineMarker = l;
        blockStart = bs;
        blockEnd = be;
    };
    switch (kind) {
        case 3: case 6: case 8: case 13: case 19: set("//", "/*", "*/"); break;
        case 4: set("", "/*", "*/"); break;
        case 5: set("'", "", ""); break;
        case 9: case 20: set("#", "\"\"\"", "\"\"\""); break;
        case 11: set(";", "", ""); break;
        case 12: set("rem ", "", ""); break;
        case 14: set("//", "{", "}"); break;
        case 17: set("--", "--[[", "]]"); break;
        case 18: set("#", "", ""); break;
        // Any kind not listed, negative ones included, gets a block pair and no line marker, so
        // CommentSelection wraps instead of prefixing.
        default: set("", "<!--", "-->"); break;
    }
}

bool GetCommentMarkers(TSourceEditor& ed, std::string& lineMarker, std::string& blockStart, std::string& blockEnd) {
    const auto& hooks = EditorTextHooks();
    int kind = hooks.JsxCommentKindAtCaret ? hooks.JsxCommentKindAtCaret(ed) : -1;
    // A negative answer from the hook, or no hook at all, leaves the decision to the language kind
    // at the caret.
    if (kind < 0) {
        kind = KindAtCaret(ed);
    }
    CommentMarkersOfKind(kind, lineMarker, blockStart, blockEnd);
    return true;
}

void CommentSelection(TSourceEditor& ed, bool preferBlock) {
    std::string lineMarker, blockStart, blockEnd;
    GetCommentMarkers(ed, lineMarker, blockStart, blockEnd);
    if (!preferBlock && !lineMarker.empty()) {
        AddLinePrefix(ed, lineMarker, true);
    } else if (!blockStart.empty()) {
        // This acts only on a selection. With none, the wrap below puts an empty marker pair
        // around the caret.
        ExtendSelectionToLines(ed);
        WrapSelection(ed, blockStart, blockEnd, true);
    } else {
        // Reached when a block was preferred but the language has only a line marker, such as "'"
        // or ";".
        AddLinePrefix(ed, lineMarker, true);
    }
}

void UncommentSelection(TSourceEditor& ed) {
    std::string lineMarker, blockStart, blockEnd;
    GetCommentMarkers(ed, lineMarker, blockStart, blockEnd);
    if (KindAtCaret(ed) == 11) {
        // This kind has two line markers to undo. "#" is tried only when no selected line began
        // with ";".
        if (!RemoveLinePrefix(ed, ";")) RemoveLinePrefix(ed, "#");
        return;
    }
    // An empty line marker makes RemoveLinePrefix return false, so languages with only block
    // markers go on to the block search.
    if (!RemoveLinePrefix(ed, lineMarker)) RemoveBlockCommentAtCaret(ed, blockStart, blockEnd);
}

void AddLinePrefix(TSourceEditor& ed, const std::string& prefix, bool alignToIndent) {
    if (prefix.empty()) return;
    TPoint selStart, selEnd;
    SelectionPoints(ed, selStart, selEnd);
    const int len = int(prefix.size());
    // Where the prefix went on each line (its column); a remembered point at or after it moves.
    std::vector<int> at;
    {
        TUndoBlock undo(ed);
        // Only a selection within a single line comes here; blank lines inside a longer selection
        // are handled in the loop below.
        if (selStart.Y == selEnd.Y && IsBlank(ed.GetLineText(ed.CaretLine()))) {
            // A blank line: the marker goes where the selection ends.
            const int pos = PointToPos(ed, selEnd);
            SetSelection(ed, pos, pos);
            ReplaceRange(ed, pos, pos, prefix);
            at.push_back(selEnd.X);
        } else {
            int column = 1;
            if (alignToIndent) {
                int smallest = INT_MAX;
                // Finds the smallest indent among the non-blank lines, so that all markers share
                // one column. Indents of 4 and 8 give column 5. Column 1 cannot be beaten, so the
                // search stops there.
                for (int y = selStart.Y; y <= selEnd.Y && smallest > 1; ++y) {
                    const int fnb = FirstNonBlank(LineText(ed, y));
                    if (fnb >= 0) smallest = std::min(smallest, fnb + 1);
                }
                // With nothing but blank lines there is no indent to follow, and the markers go to
                // column 1.
                column = smallest == INT_MAX ? 1 : smallest;
            }
            // Line by line, so that marks on the lines stay where they are.
            for (int y = selStart.Y; y <= selEnd.Y; ++y) {
                const std::string line = LineText(ed, y);
                const int start = LineStart(ed, y);
                // An empty line is padded so that its marker lines up with the others: for column
                // 5 it gets four spaces and then the prefix.
                if (line.empty() && column > 1) {
                    ReplaceRange(ed, start, start, std::string(size_t(column - 1), ' ') + prefix);
                    at.push_back(1);  // the spaces came too
                } else {
                    // A line of blanks shorter than the common column takes the prefix at its end.
                    const int off = std::min(column - 1, int(line.size()));
                    ReplaceRange(ed, start + off, start + off, prefix);
                    at.push_back(off + 1);
                }
            }
        }
    }
    const bool hadSelection = !(selStart == selEnd);
    auto moved = [&](TPoint p, bool isStart) {
        // The vector has one entry for each line from selStart.Y on, so the difference in Y is the
        // index.
        const int col = at[size_t(p.Y - selStart.Y)];
        // A selection of whole lines keeps starting at the line start.
        const bool keep = isStart && hadSelection && col == 1 && p.X == 1;
        // With "//" put in at column 5, a point at column 7 moves to 9, while one at column 3
        // stays.
        if (p.X >= col && !keep) p.X += len;
        p.X = std::min(p.X, LineLength(ed, p.Y) + 1);
        return p;
    };
    // The points are turned into byte positions only now, after the edits, because every inserted
    // prefix shifts the lines below it.
    SelectPoints(ed, moved(selStart, true), moved(selEnd, false));
}

bool RemoveLinePrefix(TSourceEditor& ed, const std::string& prefix) {
    if (prefix.empty()) return false;
    TPoint selStart, selEnd;
    SelectionPoints(ed, selStart, selEnd);
    std::vector<int> at;  // the line's prefix offset, -1 for none
    bool changed = false;
    // The first pass only looks, so a selection without the prefix opens no undo step and the
    // caller can try another marker.
    for (int y = selStart.Y; y <= selEnd.Y; ++y) {
        const std::string line = LineText(ed, y);
        // A blank line gives -1, which becomes 0 to keep the offset valid for compare, even on an
        // empty line.
        const int fnb = std::max(FirstNonBlank(line), 0);
        const bool has = line.compare(size_t(fnb), prefix.size(), prefix) == 0;
        at.push_back(has ? fnb : -1);
        changed = changed || has;
    }
    if (!changed) return false;
    {
        TUndoBlock undo(ed);
        for (int y = selStart.Y; y <= selEnd.Y; ++y) {
            const int off = at[size_t(y - selStart.Y)];
            if (off < 0) continue;
            // The line start is read again for each line, since removals above have shifted it.
            // The offset within the line still holds.
            const int start = LineStart(ed, y) + off;
            ReplaceRange(ed, start, start + int(prefix.size()), "");
        }
    }
    // A remembered point after a removed prefix moves left with the text.
    auto movedLeft = [&](TPoint p) {
        const int off = at[size_t(p.Y - selStart.Y)];
        // With "//" removed at offset 4, column 9 becomes 7. Column 6, inside the marker, stops at
        // 5, where the marker began.
        if (off >= 0 && p.X > off + 1) p.X = std::max(off + 1, p.X - int(prefix.size()));
        return p;
    };
    SelectPoints(ed, movedLeft(selStart), movedLeft(selEnd));
    return true;
}

bool IsCommentAttri(TSynCustomHighlighter* hl, const TSynHighlighterAttributes* attr) {
    if (!hl || !attr) return false;
    if (attr == hl->GetDefaultAttribute(SYN_ATTR_COMMENT)) return true;
    // Documentation strings have an attribute of their own in the Python highlighter and count as
    // comments here.
    if (auto* py = dynamic_cast<TSynPythonSyn*>(hl)) return attr == py->DocStringAttri;
    return false;
}

void RemoveBlockCommentAtCaret(TSourceEditor& ed, const std::string& blockStart, const std::string& blockEnd) {
    if (blockStart.empty() || blockEnd.empty()) return;
    TPoint p = CaretXY(ed);
    std::string line = LineText(ed, p.Y);
    // A caret after the last character has no token under it, so the last character is asked
    // instead: in "abc", X 4 becomes 3.
    p.X = std::min(p.X, int(line.size()));
    if (line.empty()) {
        // An empty line has no token either. The end of the nearest non-empty line above stands in
        // for it; if there is none, X stays 0 and the routine returns below.
        for (int y = p.Y - 1; y >= 1; --y) {
            line = LineText(ed, y);
            if (!line.empty()) {
                p = TPoint{int(line.size()), y};
                break;
            }
        }
    }
    if (p.X < 1) return;
    TSynCustomHighlighter* hl = HighlighterAtPoint(ed, p.X, p.Y);
    if (!hl) return;
    if (IsCommentAttri(hl, GetTokenAttrAt(ed, p))) RemoveBlockMarkers(ed, blockStart, blockEnd);
}

void RemoveBlockMarkers(TSourceEditor& ed, const std::string& blockStart, const std::string& blockEnd) {
    if (blockStart.empty()) return;
    TUndoBlock undo(ed);
    int caret = ed.CaretPos();
    // No case, no whole words; the editor's own search keeps its flags.
    struct TFlags {
        TSourceEditor& Ed;
        long Old;
        // The destructor puts the old flags back on each of the returns below.
        ~TFlags() { Ed.Sci(S::SCI_SETSEARCHFLAGS, Old); }
    } flags{ed, ed.Sci(S::SCI_GETSEARCHFLAGS)};
    ed.Sci(S::SCI_SETSEARCHFLAGS, 0);
    // Backward: the target runs from the caret to the text start.
    ed.Sci(S::SCI_SETTARGETSTART, caret);
    ed.Sci(S::SCI_SETTARGETEND, 0);
    const long found = ed.SendScintilla(S::SCI_SEARCHINTARGET, uintptr_t(blockStart.size()), blockStart.c_str());
    if (found < 0) return;
    // A successful search leaves the target on the match, so replacing it with nothing deletes the
    // marker.
    ed.SendScintilla(S::SCI_REPLACETARGET, uintptr_t(0), "");
    // The caret follows its text: with "<!--" found at 10, a caret at 20 moves to 16.
    if (caret > found) caret -= std::min(int(blockStart.size()), caret - int(found));
    if (blockEnd.empty()) {
        SetSelection(ed, caret, caret);
        return;
    }
    // Forward from where the start marker was.
    ed.Sci(S::SCI_SETTARGETSTART, found);
    ed.Sci(S::SCI_SETTARGETEND, ed.Sci(S::SCI_GETLENGTH));
    const long end = ed.SendScintilla(S::SCI_SEARCHINTARGET, uintptr_t(blockEnd.size()), blockEnd.c_str());
    if (end >= 0) {
        ed.SendScintilla(S::SCI_REPLACETARGET, uintptr_t(0), "");
        // A caret inside the end marker goes to where the marker began: with "-->" at 14, a caret
        // at 15 moves to 14 and not to 12.
        if (caret > end) caret -= std::min(int(blockEnd.size()), caret - int(end));
    }
    SetSelection(ed, caret, caret);
}

void ExtendSelectionToLines(TSourceEditor& ed) {
    if (!HasSelection(ed)) return;
    TPoint start, end;
    SelectionPoints(ed, start, end);
    // Only a selection whose two ends share a column grows, as when whole lines are selected from
    // column 1 to column 1. Any other selection is kept exactly.
    if (start.X != end.X) return;
    const int fnb = FirstNonBlank(LineText(ed, start.Y));
    // Starting at the first non-blank character leaves the indent in front of the opening marker.
    start.X = fnb < 0 ? 1 : fnb + 1;
    end.X = LineLength(ed, end.Y) + 1;
    SetSelection(ed, PointToPos(ed, start), PointToPos(ed, end));
}

}  // namespace orvik

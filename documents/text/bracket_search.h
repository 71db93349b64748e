// The bracket pairs at the caret, found over a line source: the pair next to the caret and the
// pair around it. Columns and lines are 1-based (columns in bytes). Every search is bounded: at
// most 1000 bytes of a line are examined from its first scanned position, brackets count only
// where the symbol test says so except on lines over 1000 bytes (there every bracket counts and
// the search stops after that line), an optional limit of lines. The pairs at the caret look at
// most 1000 lines away in either direction; a partner beyond that is not marked.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvik {

// Kinds: 0 braces, 1 parentheses, 2 square brackets; -1 none.
int BracketKind(char c);
bool IsOpeningBracket(char c);
bool IsClosingBracket(char c);
char OpeningBracket(int kind);
char ClosingBracket(int kind);

struct TBracketLines {
    std::function<int()> Count;
    // Line Y (1-based) without its break.
    std::function<std::string_view(int y)> Line;
    // The highlighter marks (X, Y) as a symbol token.
    std::function<bool(int x, int y)> IsSymbol;
};

enum class TBracketFind { NotFound, Found, FoundUnbalanced, GaveUp };

struct TBracketPos {
    int X = 0;  // 0: none
    int Y = 0;
    int Kind = -1;
    bool Empty() const { return X == 0; }
    bool operator==(const TBracketPos& o) const { return X == o.X && Y == o.Y && Kind == o.Kind; }
};

// Backwards from just before (X, Y) for an unmatched opening bracket; forwards from (X, Y) itself
// for an unmatched closing one. LineLimit 0: none.
TBracketFind FindBracketBackward(const TBracketLines& lines, int x, int y, int lineLimit, TBracketPos& found);
TBracketFind FindBracketForward(const TBracketLines& lines, int x, int y, int lineLimit, TBracketPos& found);

struct TBracketPairs {
    TBracketPos AdjacentOpen, AdjacentClose, EnclosingOpen, EnclosingClose;
    bool AdjacentMismatch = false;
    bool EnclosingMismatch = false;
    bool operator==(const TBracketPairs& o) const {
        return AdjacentOpen == o.AdjacentOpen && AdjacentClose == o.AdjacentClose && EnclosingOpen == o.EnclosingOpen &&
               EnclosingClose == o.EnclosingClose && AdjacentMismatch == o.AdjacentMismatch &&
               EnclosingMismatch == o.EnclosingMismatch;
    }
};

// The pairs at the caret (X, Y): the adjacent pair (the closing bracket before the caret, else the
// opening one at it) and the enclosing pair, with their mismatch flags.
TBracketPairs FindBracketPairs(const TBracketLines& lines, int caretX, int caretY);

}  // namespace orvik

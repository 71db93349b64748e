/*
 * Finds bracket partners by scanning lines from a start position and counting, for each bracket
 * kind, the partners still owed. FindBracketBackward and FindBracketForward mirror each other and
 * report a bracket whose own kind has nothing owed. FindBracketPairs runs them first for the
 * bracket beside the caret and then, from the outer edges of that pair, for the pair around it.
 * Text and symbol marks come through the callbacks of TBracketLines, and no state is kept between
 * calls.
 */
#include "documents/text/bracket_search.h"

#include <algorithm>

namespace orvik {

namespace {

constexpr int kMaxBytesPerLine = 1000;
constexpr int kLongLine = 1000;
constexpr int kAdjacentMaxLine = 501;
// Every search stays within this many lines of its start: a bracket's partner is looked for
// around the caret, never over the rest of a long text (each bracket asks the highlighter, which
// would style every line up to it after each key).
constexpr int kEnclosingLineLimit = 1000;
constexpr int kPartnerLineLimit = kEnclosingLineLimit;

// A counter left above zero means that brackets of another kind were crossed without their
// partners. Scanning "(]" backwards leaves one "]" owed when "(" is reached, so the position is
// filled in but the result is FoundUnbalanced.
TBracketFind Answer(const int (&counters)[3], int x, int y, int kind, TBracketPos& found) {
    found = TBracketPos{x, y, kind};
    return counters[0] == 0 && counters[1] == 0 && counters[2] == 0 ? TBracketFind::Found
                                                                    : TBracketFind::FoundUnbalanced;
}

}  // namespace

int BracketKind(char c) {
    switch (c) {
        case '{': case '}': return 0;
        case '(': case ')': return 1;
        case '[': case ']': return 2;
        default: return -1;
    }
}

bool IsOpeningBracket(char c) { return c == '{' || c == '(' || c == '['; }
bool IsClosingBracket(char c) { return c == '}' || c == ')' || c == ']'; }
char OpeningBracket(int kind) { return kind == 0 ? '{' : kind == 1 ? '(' : kind == 2 ? '[' : ' '; }
char ClosingBracket(int kind) { return kind == 0 ? '}' : kind == 1 ? ')' : kind == 2 ? ']' : ' '; }

TBracketFind FindBracketBackward(const TBracketLines& lines, int x, int y, int lineLimit, TBracketPos& found) {
    found = TBracketPos();
    int counters[3] = {0, 0, 0};
    for (int line = y; line >= 1; --line) {
        if (lineLimit > 0 && y - line > lineLimit) return TBracketFind::GaveUp;
        const std::string_view text = lines.Line(line);
        const bool isLong = int(text.size()) > kLongLine;
        // The column x itself is left out, so a caller can pass the position of a bracket and
        // search outside it. The minimum covers a caret beyond the line end.
        const int from = line == y ? std::min(x - 1, int(text.size())) : int(text.size());
        int examined = 0;
        for (int col = from; col >= 1; --col) {
            if (++examined > kMaxBytesPerLine) return TBracketFind::GaveUp;
            const char c = text[size_t(col - 1)];
            const int kind = BracketKind(c);
            if (kind < 0) continue;
            // Asked after the cheap character test, so the highlighter is queried for brackets
            // alone.
            if (!isLong && lines.IsSymbol && !lines.IsSymbol(col, line)) continue;
            if (IsClosingBracket(c)) {
                ++counters[kind];
            } else if (counters[kind] > 0) {
                --counters[kind];
            } else {
                return Answer(counters, col, line, kind, found);
            }
        }
        // Reports NotFound, not GaveUp: FindBracketPairs treats the first as a mismatch and the
        // second as nothing to show.
        if (isLong) return TBracketFind::NotFound;
    }
    return TBracketFind::NotFound;
}

TBracketFind FindBracketForward(const TBracketLines& lines, int x, int y, int lineLimit, TBracketPos& found) {
    found = TBracketPos();
    int counters[3] = {0, 0, 0};
    const int count = lines.Count();
    for (int line = y; line <= count; ++line) {
        if (lineLimit > 0 && line - y > lineLimit) return TBracketFind::GaveUp;
        const std::string_view text = lines.Line(line);
        const bool isLong = int(text.size()) > kLongLine;
        // Column x is included here, unlike in the backward search, so a caller standing on an
        // opening bracket passes the column after it.
        const int from = line == y ? std::max(x, 1) : 1;
        int examined = 0;
        for (int col = from; col <= int(text.size()); ++col) {
            if (++examined > kMaxBytesPerLine) return TBracketFind::GaveUp;
            const char c = text[size_t(col - 1)];
            const int kind = BracketKind(c);
            if (kind < 0) continue;
            if (!isLong && lines.IsSymbol && !lines.IsSymbol(col, line)) continue;
            if (IsOpeningBracket(c)) {
                ++counters[kind];
            } else if (counters[kind] > 0) {
                --counters[kind];
            } else {
                return Answer(counters, col, line, kind, found);
            }
        }
        if (isLong) return TBracketFind::NotFound;
    }
    return TBracketFind::NotFound;
}

TBracketPairs FindBracketPairs(const TBracketLines& lines, int caretX, int caretY) {
    TBracketPairs r;
    if (caretY < 1 || caretY > lines.Count()) return r;
    const std::string_view text = lines.Line(caretY);
    auto symbolAt = [&](int x) {
        return x >= 1 && x <= int(text.size()) && (!lines.IsSymbol || lines.IsSymbol(x, caretY));
    };
    int startX = caretX, startY = caretY;
    bool adjacentMismatch = false;
    bool enclosing = true;
    const bool shortLine = int(text.size()) < kAdjacentMaxLine;
    // The byte before the caret is column caretX - 1, index caretX - 2. Lines of 501 bytes or more
    // get no adjacent pair.
    if (shortLine && caretX > 1 && caretX - 1 <= int(text.size()) && IsClosingBracket(text[size_t(caretX - 2)]) &&
        symbolAt(caretX - 1)) {
        // The closing bracket before the caret and its opening partner.
        r.AdjacentClose = TBracketPos{caretX - 1, caretY, BracketKind(text[size_t(caretX - 2)])};
        TBracketPos open;
        const TBracketFind f = FindBracketBackward(lines, caretX - 1, caretY, kPartnerLineLimit, open);
        // A partner beyond the window is neither shown nor called a mismatch.
        if (f == TBracketFind::GaveUp) return TBracketPairs();
        r.AdjacentOpen = open;
        if (f != TBracketFind::Found) {
            adjacentMismatch = true;
            enclosing = false;
        } else {
            // The enclosing search starts at the partner, so the adjacent pair is not found again
            // as its own surroundings. In "(a(b))" with the caret at column 6, the adjacent pair
            // is 3 and 5, and the enclosing pair is 1 and 6.
            startX = open.X;
            startY = open.Y;
        }
    } else if (shortLine && caretX >= 1 && caretX <= int(text.size()) && IsOpeningBracket(text[size_t(caretX - 1)]) &&
               symbolAt(caretX)) {
        r.AdjacentOpen = TBracketPos{caretX, caretY, BracketKind(text[size_t(caretX - 1)])};
        TBracketPos close;
        const TBracketFind f = FindBracketForward(lines, caretX + 1, caretY, kPartnerLineLimit, close);
        if (f == TBracketFind::GaveUp) return TBracketPairs();
        r.AdjacentClose = close;
        if (f != TBracketFind::Found) {
            adjacentMismatch = true;
            enclosing = false;
        }
    }
    // The kinds are compared too because a search can return Found with another kind: from "(" in
    // "(]" the "]" is met with all counters at zero.
    r.AdjacentMismatch = adjacentMismatch || (!r.AdjacentOpen.Empty() && !r.AdjacentClose.Empty() &&
                                              r.AdjacentOpen.Kind != r.AdjacentClose.Kind);
    if (r.AdjacentMismatch) enclosing = false;
    if (!enclosing) return r;

    TBracketPos open;
    const TBracketFind fb = FindBracketBackward(lines, startX, startY, kEnclosingLineLimit, open);
    // The adjacent pair already in r is kept; the enclosing one stays empty and without a
    // mismatch.
    if (fb == TBracketFind::GaveUp) return r;
    bool mismatch = fb != TBracketFind::Found;
    int fromX = caretX, fromY = caretY;
    if (!r.AdjacentClose.Empty()) {
        fromX = r.AdjacentClose.X + 1;
        fromY = r.AdjacentClose.Y;
    }
    TBracketPos close;
    const TBracketFind ff = FindBracketForward(lines, fromX, fromY, kEnclosingLineLimit, close);
    // If the backward search has already failed, the mismatch is certain and is reported even when
    // this search gave up.
    if (ff == TBracketFind::GaveUp && !mismatch) return r;
    if (ff != TBracketFind::Found) mismatch = true;
    r.EnclosingOpen = open;
    r.EnclosingClose = close;
    // With no bracket on either side both positions are empty and the flag is still true, so
    // readers need Empty() as well.
    r.EnclosingMismatch =
        mismatch || (!open.Empty() && !close.Empty() && open.Kind != close.Kind) || open.Empty() != close.Empty();
    return r;
}

}  // namespace orvik

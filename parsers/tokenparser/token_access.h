// What the token parser reads of a highlighter used as its lexer: the token kind, the keyword id
// of the word, the token's column and length, the line's characters, the carried-over range state
// (2..4 an open one-line string, 5 and 6 a triple-quoted one, 1 a block comment), the identifier
// table and the in-next-to-end-of-line flag. Every lexer of the parser is a common folding
// highlighter, whose scan state is public, so these read its fields directly.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

#include <string>
#include <string_view>

namespace orvik {

class THLTokenAccess {
public:
    explicit THLTokenAccess(TSynCommonFoldHighlighter* lexer = nullptr) : L(lexer) {}
    TSynCommonFoldHighlighter* L;

    int Kind() const { return L->TokenKind; }
    int KeywordId() const { return L->TokenSubKind; }
    // 0-based byte column of the token and the column after it (the run position).
    int TokenCol() const { return L->TokenStart; }
    int RunPos() const { return L->ScanPos; }
    int TokenLength() const { return L->ScanPos - L->TokenStart; }
    const char* LineChars() const { return L->Line; }
    int LineLength() const { return L->LineLen; }
    std::string_view Token() const {
        return std::string_view(L->Line + L->TokenStart, std::size_t(L->ScanPos - L->TokenStart));
    }
    // The token's first character; 0 for an empty token.
    char FirstChar() const { return L->ScanPos > L->TokenStart ? L->Line[L->TokenStart] : '\0'; }
    // The character after the token; 0 at the line's end.
    char RunChar() const { return L->ScanPos < L->LineLen ? L->Line[L->ScanPos] : '\0'; }
    unsigned RangeState() const { return L->RangeKind; }
    bool IsIdentChar(unsigned char c) const { return L->IdentTable[c]; }
    bool AtEol() const { return L->GetEol(); }
    void SetInNextToEol(bool value) { L->IsInNextToEOL = value; }
};

}  // namespace orvik

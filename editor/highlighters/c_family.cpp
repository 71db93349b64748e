/*
 * Splits a line of C-like source into tokens and guesses which identifiers name types. ScanChar
 * binds starting bytes to routines in ScanTable, and ScanToken runs the routine for the current
 * byte once the base class has declined the token. Words go through KeywordKind, which weighs the
 * RangeFlags left by earlier tokens and the text after the word. Those flags and RangeKind carry
 * state from token to token, so the tokens of a line must be scanned in order.
 */
#include "editor/highlighters/c_family.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynCBaseSyn, TSynCommonFoldHighlighter)

namespace {
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexLetter(unsigned char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
}  // namespace

TSynCBaseSyn::TSynCBaseSyn() {
    IdentTypeAttri = AddAttribute("Identifier Type");
    IdentTypeAttri->SetForeground(clBlue);
}

void TSynCBaseSyn::ScanChar(unsigned char ch) {
    TSynScanProc p;
    switch (ch) {
        case '"': case '\'': case '`': p = MakeScanProc<&TSynCommonFoldHighlighter::ScanString>(this); break;
        case '%': p = MakeScanProc<&TSynCBaseSyn::ScanPercent>(this); break;
        case '&': p = MakeScanProc<&TSynCBaseSyn::ScanAmpersand>(this); break;
        case '*': p = MakeScanProc<&TSynCBaseSyn::ScanStar>(this); break;
        case '|': p = MakeScanProc<&TSynCBaseSyn::ScanBar>(this); break;
        case '(': case '[': case '{': p = MakeScanProc<&TSynCBaseSyn::ScanOpenBracket>(this); break;
        case ')': case ']': case '}': p = MakeScanProc<&TSynCBaseSyn::ScanCloseBracket>(this); break;
        case ';': p = MakeScanProc<&TSynCBaseSyn::ScanSemicolon>(this); break;
        case '.': p = MakeScanProc<&TSynCBaseSyn::ScanPoint>(this); break;
        case '/': p = MakeScanProc<&TSynCBaseSyn::ScanSlash>(this); break;
        default:
            if (IsDigit(ch)) p = MakeScanProc<&TSynCBaseSyn::ScanCNumber>(this);
            else {
                // The base method stores its own entry in ScanTable, so the return must skip the
                // assignment below, where p would still be unset.
                TSynCommonFoldHighlighter::ScanChar(ch);
                return;
            }
    }
    ScanTable[ch] = p;
}

TSynHighlighterAttributes* TSynCBaseSyn::GetTokenAttribute() const {
    if (TokenKind == tkTypeName) return IdentTypeAttri;
    return TSynCommonFoldHighlighter::GetTokenAttribute();
}

[[gnu::hot]] bool TSynCBaseSyn::ScanToken() {
    // Read before scanning, because ScanPos moves and the last test needs the byte the token began
    // with.
    const unsigned char c = CharAt(ScanPos);
    if (!TSynCommonFoldHighlighter::ScanToken()) {
        if (RangeKind == rkBlockComment) {
            // An empty line inside a comment ends here with RangeKind kept, so the comment goes on
            // in the next line.
            if (ScanPos >= LineLen) {
                TokenKind = tkEol;
            } else {
                TokenKind = tkComment;
                ScanBlockCommentRest();
            }
        } else {
            // The member-name mark survives spaces and line ends and ends with the next real token.
            if (RangeFlags & rfAfterPoint) RangeFlags |= rfMemberName;
            ScanTable[c]();
            // In "a. b" the space keeps both flags, and b clears them after KeywordKind has used
            // them.
            if ((RangeFlags & rfMemberName) && TokenKind != tkEol && ScanPos > TokenStart &&
                (unsigned char)Line[ScanPos - 1] > ' ')
                RangeFlags &= ~(rfAfterPoint | rfMemberName);
        }
    }
    // A token that starts with punctuation breaks the chain of words; spaces and words leave these
    // two flags alone.
    if (c > ' ' && !IdentTable[c]) RangeFlags &= ~(rfAfterReserved | rfAfterTypeName);
    // Returning true keeps Next from running the table routine a second time.
    return true;
}

[[gnu::hot]] int TSynCBaseSyn::KeywordKind(const char* text, int& length) {
    const bool inLine = InLine(text);
    int kind;
    // After a point the word is measured without a keyword lookup, so a reserved word used as a
    // member name is an identifier. It can still become a type name below.
    if (inLine && (RangeFlags & rfAfterPoint)) {
        const char* p = text;
        while (p < Line + LineLen && IdentTable[(unsigned char)*p]) ++p;
        length = int(p - text);
        kind = tkIdentifier;
    } else {
        kind = TSynCommonFoldHighlighter::KeywordKind(text, length);
    }
    if (!inLine) return kind;  // a word looked up on its own changes no scan state
    if (kind == tkIdentifier) {
        bool typeName = (RangeFlags & rfTypeNameNext) != 0;
        // With no hint flags set, Foo in "Foo bar;" is followed by a space and a letter and
        // becomes tkTypeName. No space follows bar, and rfAfterTypeName is set by then, so bar
        // stays an identifier.
        if (!typeName) {
            const char* p = text + length;
            const char* end = Line + LineLen;
            while (p < end && (unsigned char)*p <= ' ' && *p != '\n' && *p != '\r' && *p != 0) ++p;
            if (p < end && *p != '\n' && *p != '\r') typeName = IsTypeIdentifier(p != text + length, p);
        }
        if (typeName) {
            kind = tkTypeName;
            RangeFlags = (RangeFlags | rfAfterTypeName) & ~rfAfterReserved;
        }
    } else if (kind == tkReservedFirst) {
        RangeFlags = (RangeFlags | rfAfterReserved) & ~rfAfterTypeName;
    }
    return kind;
}

// Reads *next directly, so KeywordKind calls it only when a character other than a line break
// follows within the line.
bool TSynCBaseSyn::IsTypeIdentifier(bool hadSpace, const char* next) {
    return hadSpace && !(RangeFlags & (rfNoTypeGuess | rfAfterTypeName)) && IdentTable[(unsigned char)*next];
}

void TSynCBaseSyn::ScanPercent() {
    TokenKind = tkSymbol;
    ++ScanPos;
    if (CharAt(ScanPos) == '=') ++ScanPos;
}

void TSynCBaseSyn::ScanAmpersand() {
    TokenKind = tkSymbol;
    ++ScanPos;
    if (CharAt(ScanPos) == '&' || CharAt(ScanPos) == '=') ++ScanPos;
}

void TSynCBaseSyn::ScanStar() {
    TokenKind = tkSymbol;
    ++ScanPos;
    if (CharAt(ScanPos) == '=') ++ScanPos;
}

void TSynCBaseSyn::ScanBar() {
    TokenKind = tkSymbol;
    ++ScanPos;
    if (CharAt(ScanPos) == '|' || CharAt(ScanPos) == '=') ++ScanPos;
}

[[gnu::hot]] void TSynCBaseSyn::ScanOpenBracket() {
    // An opening bracket ends the reach of both type hints, as do a closing bracket and a
    // semicolon.
    RangeFlags &= ~(rfTypeNameNext | rfNoTypeGuess);
    ScanOpenBrace();
}

[[gnu::hot]] void TSynCBaseSyn::ScanCloseBracket() {
    RangeFlags &= ~(rfTypeNameNext | rfNoTypeGuess);
    ScanCloseBrace();
}

[[gnu::hot]] void TSynCBaseSyn::ScanSemicolon() {
    RangeFlags &= ~(rfTypeNameNext | rfNoTypeGuess);
    // ScanSymbol runs on over characters bound to itself, so ";+" is one token, while ";;" gives
    // two because the semicolon is bound to this method.
    ScanSymbol();
}

[[gnu::hot]] void TSynCBaseSyn::ScanPoint() {
    RangeFlags |= rfAfterPoint;
    TokenKind = tkSymbol;
    // Three points form one token; two points give two tokens.
    ScanPos += CharAt(ScanPos + 1) == '.' && CharAt(ScanPos + 2) == '.' ? 3 : 1;
}

[[gnu::hot]] void TSynCBaseSyn::ScanSlash() {
    const unsigned char next = CharAt(ScanPos + 1);
    if (next == '*') {
        TokenKind = tkComment;
        TokenSubKind = CharAt(ScanPos + 2);
        RangeKind = rkBlockComment;
        // AtLineStart chooses the block type here, before StartCodeFoldBlock clears it.
        StartCodeFoldBlock(AtLineStart ? ftBlockComment : ftInlineComment6);
        ScanPos += 2;
        ScanBlockCommentRest();
    } else if (next == '/') {
        TokenKind = tkComment;
        TokenSubKind = CharAt(ScanPos + 2);
        OpenCommentRunBlock();
        while (!IsLineEndAt(ScanPos)) ++ScanPos;
    } else {
        TokenKind = tkSymbol;
        ScanPos += next == '=' ? 2 : 1;
    }
}

[[gnu::hot]] void TSynCBaseSyn::ScanCNumber() {
    TokenKind = tkNumberFirst;
    const int start = ScanPos;
    bool hex = false;
    ++ScanPos;
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        if (IsDigit(c)) {
        } else if (c == '.') {
            // "1..5" stops before the first point and gives the number 1, whereas "1.5" is one
            // token.
            if (CharAt(ScanPos + 1) == '.') break;
        } else if (c == 'x' || c == 'X') {
            const unsigned char n = CharAt(ScanPos + 1);
            // An x counts only as the second character, after a 0 and before a hexadecimal digit:
            // "0x1F" is one number, while "0xg" gives the number 0 and then the word xg.
            if (hex || ScanPos != start + 1 || Line[start] != '0' || !(IsDigit(n) || IsHexLetter(n))) break;
            hex = true;
        } else if (IsHexLetter(c)) {
            if (!hex) break;
        } else {
            break;
        }
        ++ScanPos;
    }
}

}  // namespace orvik

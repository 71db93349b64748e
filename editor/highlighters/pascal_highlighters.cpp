/*
 * Scans Pascal source and form files with one shared set of routines, which the two concrete
 * classes feed with different keywords. ScanChar fills a table with one routine per character, and
 * ScanToken calls the entry for the character at ScanPos. Block comments are the exception:
 * RangeKind keeps them open over line ends, so ScanToken looks at it before the table. Keyword
 * kinds from kwFoldOpen up also open or close folds.
 */
#include "editor/highlighters/pascal_highlighters.h"

#include <cstring>

namespace orvik {

SYN_DEFINE_ABSTRACT_CLASS(TSynPascalLikeSyn, TSynCommonFoldHighlighter)
SYN_DEFINE_CLASS(TSynPasSyn, TSynPascalLikeSyn)
SYN_DEFINE_CLASS(TSynLFMSyn, TSynPascalLikeSyn)

namespace {
bool IsHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

TSynPascalLikeSyn::TSynPascalLikeSyn() { SetCaseSensitive(false); }

void TSynPascalLikeSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '{': ScanTable[ch] = MakeScanProc<&TSynPascalLikeSyn::ScanBrace>(this); break;
        case '(': ScanTable[ch] = MakeScanProc<&TSynPascalLikeSyn::ScanParen>(this); break;
        case '/': ScanTable[ch] = MakeScanProc<&TSynPascalLikeSyn::ScanSlash>(this); break;
        case '\'': ScanTable[ch] = MakeScanProc<&TSynPascalLikeSyn::ScanPascalString>(this); break;
        // A double quote starts no string in these languages, so it is scanned as a plain symbol.
        case '"': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanSymbol>(this); break;
        case '$': ScanTable[ch] = MakeScanProc<&TSynPascalLikeSyn::ScanHexNumber>(this); break;
        case '#': ScanTable[ch] = MakeScanProc<&TSynPascalLikeSyn::ScanCharCode>(this); break;
        default: TSynCommonFoldHighlighter::ScanChar(ch);
    }
}

bool TSynPascalLikeSyn::ScanToken() {
    if (TSynCommonFoldHighlighter::ScanToken()) return true;
    // A comment is still open from an earlier token, so its text must not reach the table, where a
    // quote or a word would be scanned as code.
    if (RangeKind == rkBlockComment || RangeKind == rkStarComment) {
        if (ScanPos >= LineLen) {
            ScanEol();
        } else {
            TokenKind = tkComment;
            if (RangeKind == rkBlockComment) ScanCommentRest("}", 1);
            else ScanCommentRest("*)", 2);
        }
        return true;
    }
    ScanTable[(unsigned char)Line[ScanPos]]();
    return true;
}

void TSynPascalLikeSyn::ScanDefault() {
    int length = 0;
    const int kind = KeywordKind(Line + ScanPos, length);
    // With no word found, one character is still consumed; otherwise ScanPos would stand still and
    // the scan would not advance.
    ScanPos += length > 0 ? length : 1;
    TokenSubKind = kind;
    // Fold words carry 1000 or 1001 as their kind, which is kept in TokenSubKind, while TokenKind
    // gets the ordinary reserved-word kind. For "begin" that means subkind 1000, the look of a
    // keyword and a new fold.
    TokenKind = kind >= kwFoldOpen ? tkReservedFirst : kind;
    if (kind == kwFoldOpen) StartCodeFoldBlock(ftBracket);
    else if (kind == kwFoldClose) EndCodeFoldBlock();
}

void TSynPascalLikeSyn::OpenBlockComment(unsigned kind, int openLen) {
    const bool lineStart = AtLineStart;
    TokenKind = tkComment;
    // The opener is skipped before the search for the closer, so in "(*)" the star is not used
    // twice and the comment stays open.
    ScanPos += openLen;
    // Left set when the line ends inside the comment; ScanToken then continues it on the next
    // line.
    RangeKind = kind;
    StartCodeFoldBlock(lineStart ? ftBlockComment : ftInlineComment5);
}

// Comments do not nest: in "{a{b}c}" the first "}" ends the comment after five characters. If the
// line ends first, RangeKind and the fold both stay open, and they are closed together once the
// closer is found.
void TSynPascalLikeSyn::ScanCommentRest(const char* close, int closeLen) {
    while (ScanPos < LineLen) {
        if (std::strncmp(Line + ScanPos, close, std::size_t(closeLen)) == 0) {
            ScanPos += closeLen;
            RangeKind = rkNone;
            EndCodeFoldBlock();
            return;
        }
        ++ScanPos;
    }
}

void TSynPascalLikeSyn::ScanBrace() {
    OpenBlockComment(rkBlockComment, 1);
    ScanCommentRest("}", 1);
}

void TSynPascalLikeSyn::ScanParen() {
    if (CharAt(ScanPos + 1) == '*') {
        OpenBlockComment(rkStarComment, 2);
        ScanCommentRest("*)", 2);
    } else {
        ScanSymbol();
    }
}

void TSynPascalLikeSyn::ScanSlash() {
    if (CharAt(ScanPos + 1) == '/') ScanLineComment();
    else ScanSymbol();
}

void TSynPascalLikeSyn::ScanPascalString() {
    TokenKind = tkString;
    ++ScanPos;
    while (ScanPos < LineLen) {
        // A doubled quote is a quote inside the string: in 'it''s' the pair at 3 and 4 is skipped
        // as one, and the quote at 6 ends a token of seven characters. An unfinished string stops
        // at the line end and leaves no range open.
        if (Line[ScanPos] == '\'') {
            if (CharAt(ScanPos + 1) == '\'') {
                ScanPos += 2;
                continue;
            }
            ++ScanPos;
            return;
        }
        ++ScanPos;
    }
}

void TSynPascalLikeSyn::ScanHexNumber() {
    // A "$" without a hexadecimal digit after it is only a symbol. In "$1Fg" the number is "$1F"
    // and the "g" starts the next token.
    if (!IsHexDigit(CharAt(ScanPos + 1))) {
        ScanSymbol();
        return;
    }
    ++ScanPos;
    while (ScanPos < LineLen && IsHexDigit((unsigned char)Line[ScanPos])) ++ScanPos;
    TokenKind = tkNumberFirst;
}

void TSynPascalLikeSyn::ScanCharCode() {
    ++ScanPos;
    // Both "#13" and "#$0D" are taken whole, as string tokens like the quoted text they are joined
    // to.
    if (CharAt(ScanPos) == '$') {
        ++ScanPos;
        while (ScanPos < LineLen && IsHexDigit((unsigned char)Line[ScanPos])) ++ScanPos;
    } else {
        while (ScanPos < LineLen && Line[ScanPos] >= '0' && Line[ScanPos] <= '9') ++ScanPos;
    }
    TokenKind = tkString;
}

TSynPasSyn::TSynPasSyn() { DefaultFilter = "Pascal Files (*.pas;*.pp;*.dpr;*.lpr;*.inc)|*.pas;*.pp;*.dpr;*.lpr;*.inc"; }

void TSynPasSyn::LoadKeywords(int) {
    AddKeywords(
        "and array as class const constructor destructor dispinterface div do downto else except "
        "exports file finalization finally for function goto if implementation in inherited initialization "
        "inline interface is label library mod nil not object of or out packed procedure program property "
        "raise repeat resourcestring set shl shr string then threadvar to type unit until uses var while "
        "with xor",
        true, 6);
    // Every word that "end" closes opens a block, so that the blocks stay balanced.
    AddKeywords("begin case try record asm", false, kwFoldOpen);
    AddKeywords("end", false, kwFoldClose);
}

TSynLFMSyn::TSynLFMSyn() { DefaultFilter = "Form Files (*.lfm;*.dfm)|*.lfm;*.dfm"; }

void TSynLFMSyn::LoadKeywords(int) {
    // Here, unlike in Pascal, "object" and "inherited" open folds. Each waits for its own "end",
    // so nested components give nested folds.
    AddKeywords("object inherited inline item", true, kwFoldOpen);
    AddKeywords("end", false, kwFoldClose);
    AddKeywords("true false", false, 6);
}

}  // namespace orvik

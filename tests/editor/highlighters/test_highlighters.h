// Small highlighters on the common base for the tests: '#' line comments, braces, strings of three
// kinds, a slash-star block comment and a few keywords.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"
#include "editor/highlighters/keyword_list.h"

#include <string>
#include <vector>

namespace orvik {

class TTestSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TTestSyn)
public:
    // Chooses the scan method for one byte; bytes not listed here keep the base class's choice.
    void ScanChar(unsigned char ch) override {
        switch (ch) {
            case '#': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanLineComment>(this); break;
            case '{': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
            case '}': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
            case '"':
            case '\'': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanTripleQuotedString>(this); break;
            case '`': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanString>(this); break;
            case '/': ScanTable[ch] = MakeScanProc<&TTestSyn::ScanSlash>(this); break;
            default: TSynCommonFoldHighlighter::ScanChar(ch);
        }
    }
    // The base gets the first say. What it leaves is either the rest of a block comment carried
    // over from an earlier line or a token found through ScanTable.
    bool ScanToken() override {
        if (TSynCommonFoldHighlighter::ScanToken()) return true;
        // This test has to come before the table lookup, or the later lines of a block comment
        // would be scanned as code.
        if (RangeKind == rkBlockComment) {
            if (ScanPos >= LineLen) {
                TokenKind = tkEol;
                return true;
            }
            ScanCommentBody();
            return true;
        }
        ScanTable[(unsigned char)Line[ScanPos]]();
        return true;
    }
    void LoadKeywords(int) override { AddKeywords({"if", "else", "while"}, true, 6); }

    // A slash without a star after it is a plain symbol.
    void ScanSlash() {
        if (CharAt(ScanPos + 1) != '*') {
            ScanSymbol();
            return;
        }
        // A comment that begins its line gets a different fold type from one that follows code.
        StartCodeFoldBlock(AtLineStart ? ftBlockComment : ftInlineComment5);
        RangeKind = rkBlockComment;
        ScanPos += 2;
        ScanCommentBody();
    }
    void ScanCommentBody() {
        TokenKind = tkComment;
        ScanBlockCommentRest();
    }
};

// Not case-sensitive, keywords in lower case.
class TTestCaseInsensitiveSyn : public TTestSyn {
    SYN_DECLARE_CLASS(TTestCaseInsensitiveSyn)
public:
    TTestCaseInsensitiveSyn() { SetCaseSensitive(false); }
    void LoadKeywords(int) override { AddKeywords({"dim", "end"}, true, 6); }
};

}  // namespace orvik

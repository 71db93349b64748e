/*
 * Turns VBScript source into coloured tokens and fold blocks. ScanChar fills the table from which
 * ScanToken picks a routine by the byte at ScanPos, and ScanDefault looks words up in the lists
 * set by LoadKeywords and folds on the block words. AtLineStart decides whether an opening,
 * closing, branch, Case or End word folds, while FBranchOpened, cleared by ScanLineStart, ties an
 * ElseIf to its own Then. Block words are shown as reserved words, but TokenSubKind keeps their
 * finer kind.
 */
#include "editor/highlighters/vbscript_highlighter.h"

#include "platform/synedit/highlighter_class.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynVBScriptSyn, TSynCommonFoldHighlighter)

namespace {

bool IsEolChar(unsigned char c) { return c == 0 || c == '\n' || c == '\r'; }

const char* const kSample =
    "' Syntax highlighting\n"
    "Function PrintNumber\n"
    "  Dim Number\n"
    "  Number = 12345\n"
    "  Document.Write(\"The number is \" + Number)\n"
    "  For I = 0 To Number\n"
    "    X = X + 1\n"
    "  Next\n"
    "End Function\n";

}  // namespace

TSynVBScriptSyn::TSynVBScriptSyn() {
    DefaultFilter = "VBScript Files (*.vbs)|*.vbs";
    // The word lists are in lower case; ignoring case lets Function and function match the same
    // entry.
    SetCaseSensitive(false);
}

std::string TSynVBScriptSyn::GetSampleSource() const { return kSample; }

void TSynVBScriptSyn::LoadKeywords(int) {
    // If is a plain word here because its block opens at Then, where the rest of the line tells a
    // block If from a one-line If.
    AddKeywords({"and", "as", "boolean", "byref", "byte", "byval", "call", "class", "currency", "debug", "double",
                 "each", "empty", "endif", "enum", "eqv", "erase", "error", "event", "explicit", "false", "get",
                 "goto", "if", "imp", "implements", "in", "integer", "is", "let", "like", "long", "me", "mod", "new",
                 "not", "nothing", "null", "on", "option", "optional", "or", "paramarray", "preserve", "private",
                 "property", "public", "raiseevent", "randomize", "redim", "rem", "resume", "rset", "shared",
                 "single", "static", "stop", "to", "true", "type", "typeof", "until", "variant", "wend", "while",
                 "xor"},
                true, tkReservedFirst);
    AddKeywords({"const", "dim", "set"}, false, kwVbsDeclaration);
    AddKeywords({"do", "for", "function", "select", "sub", "with"}, false, kwVbsBlockOpen);
    AddKeywords({"loop", "next"}, false, kwVbsBlockClose);
    AddKeywords({"then"}, false, kwVbsThen);
    AddKeywords({"else", "elseif"}, false, kwVbsBranch);
    AddKeywords({"case"}, false, kwVbsCase);
    AddKeywords({"end"}, false, kwVbsEnd);
}

void TSynVBScriptSyn::ScanChar(unsigned char ch) {
    TSynScanProc p;
    if (ch == '"') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanQuotedString>(this);
    else if (ch == '#') p = MakeScanProc<&TSynVBScriptSyn::ScanDate>(this);
    else if (ch == '\'') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanLineComment>(this);
    else if (ch == '.') p = MakeScanProc<&TSynVBScriptSyn::ScanDot>(this);
    else if (ch >= '0' && ch <= '9') p = MakeScanProc<&TSynVBScriptSyn::ScanVbsNumber>(this);
    else {
        TSynCommonFoldHighlighter::ScanChar(ch);
        return;
    }
    ScanTable[ch] = p;
}

bool TSynVBScriptSyn::ScanToken() {
    // The cast keeps bytes from 128 up from becoming negative indexes where char is signed.
    ScanTable[(unsigned char)Line[ScanPos]]();
    return true;
}

void TSynVBScriptSyn::ScanLineStart(const std::string&, int) { FBranchOpened = false; }

bool TSynVBScriptSyn::IsKeyword(const std::string& word) const {
    int len = 0;
    // Block words have kinds of their own, so comparing with tkIdentifier alone covers them too.
    return const_cast<TSynVBScriptSyn*>(this)->KeywordKind(word.c_str(), len) != tkIdentifier;
}

void TSynVBScriptSyn::ScanDate() {
    TokenKind = tkString;
    ++ScanPos;
    while (ScanPos < LineLen && !IsEolChar((unsigned char)Line[ScanPos]) && Line[ScanPos] != '#') ++ScanPos;
    // The closing # joins the token, so #12:30# is one token of seven characters; without it the
    // token runs to the line end.
    if (CharAt(ScanPos) == '#' && ScanPos < LineLen) ++ScanPos;
}

void TSynVBScriptSyn::ScanDot() {
    TokenKind = tkSymbol;
    ++ScanPos;
}

void TSynVBScriptSyn::ScanVbsNumber() {
    TokenKind = tkNumberFirst;
    ++ScanPos;
    // The table entry has already matched the first digit, so the loop starts at the second
    // character; 1.5E3 becomes one token.
    for (unsigned char c = CharAt(ScanPos); (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e';
         c = CharAt(ScanPos))
        ++ScanPos;
}

bool TSynVBScriptSyn::RestIsBlank(int pos) const {
    // Tabs are blanks, and a trailing comment ends the code of the line (If x Then ' why).
    for (; pos < LineLen; ++pos) {
        const unsigned char c = (unsigned char)Line[pos];
        if (c == ' ' || c == '\t') continue;
        return c == '\'' || IsEolChar(c);
    }
    return true;
}

void TSynVBScriptSyn::EndRunsAtLineStart() {
    AtLineStart = false;
    CloseCommentRunBlock(false);
    CloseLineRunBlock(false, true);
}

void TSynVBScriptSyn::CloseForPreviousLine() {
    // With no open block PendingCloses must stay as it is, so it is lowered only after a close.
    if (TopFoldBlockType() == SynNoFoldBlock) return;
    EndCodeFoldBlock();
    --CurRange()->PendingCloses;
}

void TSynVBScriptSyn::ScanDefault() {
    int len = 0;
    const int kind = KeywordKind(Line + ScanPos, len);
    TokenKind = kind;
    TokenSubKind = kind;
    if (kind >= kwVbsDeclaration && kind <= kwVbsEnd) {
        TokenKind = tkReservedFirst;
        // Saved first, because EndRunsAtLineStart clears AtLineStart. That clearing also keeps the
        // Function of End Function from opening a block.
        const bool atStart = AtLineStart;
        switch (kind) {
            case kwVbsDeclaration:
                OpenLineRunBlock();
                break;
            case kwVbsBlockOpen:
                if (atStart) StartCodeFoldBlock(ftBracket);
                break;
            case kwVbsBlockClose:
                if (atStart) {
                    EndRunsAtLineStart();
                    EndCodeFoldBlock();
                }
                break;
            case kwVbsThen:
                // If x Then alone on its line opens a block, If x Then y = 1 does not.
                if (!FBranchOpened && RestIsBlank(ScanPos + len)) StartCodeFoldBlock(ftBracket);
                break;
            case kwVbsBranch: {
                // ElseIf always starts a new branch, whatever follows its Then.
                const bool elseIf = len == 6;
                // A plain Else must be the only code on its line to start a branch; Else y = 2
                // leaves the blocks alone.
                if (atStart && (elseIf || RestIsBlank(ScanPos + len))) {
                    EndRunsAtLineStart();
                    CloseForPreviousLine();
                    StartCodeFoldBlock(ftBracket);
                    FBranchOpened = elseIf;
                }
                break;
            }
            case kwVbsCase:
                if (atStart) {
                    EndRunsAtLineStart();
                    // A second Case closes the branch of the first, so the branches lie side by
                    // side inside the Select block.
                    if (TopFoldBlockType() == ftVbsCaseBranch) CloseForPreviousLine();
                    StartCodeFoldBlock(ftVbsCaseBranch);
                }
                break;
            case kwVbsEnd:
                if (atStart) {
                    EndRunsAtLineStart();
                    // End Select after a Case closes two blocks: the last branch here, then the
                    // Select block itself.
                    if (TopFoldBlockType() == ftVbsCaseBranch) CloseForPreviousLine();
                    EndCodeFoldBlock();
                }
                break;
        }
    }
    // Moving on comes last because RestIsBlank above needs ScanPos still at the start of the word.
    ScanPos += len;
}

void RegisterVBScriptHighlighter() { RegisterPlaceableHighlighter(TSynVBScriptSyn::StaticClass()); }

}  // namespace orvik

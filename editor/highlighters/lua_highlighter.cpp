/*
 * Scans Lua text and folds its blocks, brackets and long comments. ScanToken first continues a
 * string or long comment left open by an earlier line, then calls the handler that ScanChar put in
 * the table for the current character. Words go through ScanDefault, where each block word opens
 * or closes a fold. Two pieces of state outlive a token: RangeKind keeps a long comment open
 * across lines, and rfFunctionPending lasts from "function" to the parenthesis that ends its
 * parameters.
 */
#include "editor/highlighters/lua_highlighter.h"

namespace orvik {

namespace {

const char* const kDefaultFilter = "Lua Files (*.lua)|*.lua";

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsNumberChar(unsigned char c) {
    switch (c) {
        case '.': case 'E': case 'F': case 'L': case 'U': case 'X': case 'e': case 'f': case 'l': case 'u': case 'x':
            return true;
        default: return IsDigit(c);
    }
}

}  // namespace

SYN_DEFINE_CLASS(TSynLuaSyn, TSynCommonFoldHighlighter)

TSynLuaSyn::TSynLuaSyn() {
    DefaultFilter = kDefaultFilter;
    RenameAttribute(NonReservedKeyAttri, "Function", "Function");
    // Another pointer to the same attribute, not a second object: a change through either one
    // shows in both.
    FunctionAttri = NonReservedKeyAttri;
    FunctionAttri->SetForeground(clNavy);
    FunctionAttri->SetStyle(fsBold);
    CommentAttri->SetForeground(clGreen);
    IdentifierAttri->SetForeground(clWindowText);
    NumberAttri->SetForeground(clPurple);
    StringAttri->SetForeground(clMaroon);
    SetSampleSource(
        "-- Greets in the language asked for\n"
        "function greet(lang) if lang == \"fr\" then return \"Bonjour\" else return \"Hello\" end end\n"
        "do\n"
        "    local name = \"world\"\n"
        "    local function shout(s)\n"
        "        return s:upper() .. \"!\"\n"
        "    end\n"
        "    print(greet(\"en\") .. \", \" .. shout(name))\n"
        "end\n"
        "local ok, err = pcall(require, \"socket\")\n");
}

bool TSynLuaSyn::IsFilterStored() const { return DefaultFilter != kDefaultFilter; }

void TSynLuaSyn::LoadKeywords(int) {
    // "if", "for" and "while" are plain reserved words here because the "then" or "do" that
    // follows opens the block. If they opened one as well, a single "end" would not balance them.
    AddKeywords({
                "and", "break", "false", "for", "if", "in", "local", "null", "not", "or", "return", "true",
                "while"},
                true, 6);
    // The block words have separate codes so that ScanDefault can pick the fold action; it then
    // shows them as kind 6.
    AddKeywords({"function"}, false, lkFunction);
    AddKeywords({"do", "repeat", "then"}, false, lkOpenBlock);
    AddKeywords({"end", "until"}, false, lkCloseBlock);
    AddKeywords({"else"}, false, lkElse);
    AddKeywords({"elseif"}, false, lkElseIf);
    AddKeywords({
                "_ALERT", "_ERRORMESSAGE", "_INPUT", "_OUTPUT", "_STDERR", "_STDIN", "_STDOUT", "_VERSION",
                "abs", "acos", "appendto", "ascii", "asin", "assert", "atan", "atan2", "call", "ceil", "clock",
                "closefile", "collectgarbage", "copytagmethods", "cos", "date", "debug", "deg", "dofile",
                "dostring", "error", "execute", "exit", "exp", "floor", "flush", "foreach", "foreachi",
                "foreachvar", "format", "frexp", "gcinfo", "getargs", "getenv", "getglobal", "getinfo",
                "getlocal", "getn", "gettagmethod", "globals", "gsub", "ldexp", "log", "log10", "max", "min",
                "mod", "newtag", "next", "nextvar", "openfile", "PI", "print", "rad", "random", "randomseed",
                "rawget", "rawgetglobal", "rawgettable", "rawset", "rawsetglobal", "rawsettable", "read",
                "readfrom", "remove", "rename", "seek", "setcallhook", "setglobal", "setlinehook", "setlocal",
                "setlocale", "settag", "settagmethod", "sin", "sort", "sqrt", "strbyte", "strchar", "strfind",
                "strlen", "strlower", "strrep", "strsub", "strupper", "tag", "tan", "tinsert", "tmpname",
                "tonumber", "tostring", "tremove", "type", "write", "writeto"},
                false, lkLibrary);
}

void TSynLuaSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '"':
        case '\'': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanString>(this); break;
        case '(': ScanTable[ch] = MakeScanProc<&TSynLuaSyn::ScanOpenParen>(this); break;
        case ')': ScanTable[ch] = MakeScanProc<&TSynLuaSyn::ScanCloseParen>(this); break;
        case '[':
        case '{': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
        case ']':
        case '}': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
        case '-': ScanTable[ch] = MakeScanProc<&TSynLuaSyn::ScanMinus>(this); break;
        case '.': ScanTable[ch] = MakeScanProc<&TSynLuaSyn::ScanPoint>(this); break;
        case '!':
        case '%':
        case '*':
        case '/':
        case '=':
        case '&':
        case '|':
        case '+':
        case ':':
        case '<':
        case '>': ScanTable[ch] = MakeScanProc<&TSynLuaSyn::ScanOperator>(this); break;
        default:
            if (IsDigit(ch)) ScanTable[ch] = MakeScanProc<&TSynLuaSyn::ScanLuaNumber>(this);
            else TSynCommonFoldHighlighter::ScanChar(ch);
    }
}

bool TSynLuaSyn::ScanToken() {
    if (TSynCommonFoldHighlighter::ScanToken()) return true;  // a continued string
    if (RangeKind == rkBlockComment) {
        // Reached at the end of a line or on an empty one. RangeKind is left alone, so the comment
        // goes on in the next line.
        if (ScanPos >= LineLen) {
            TokenKind = tkEol;
            return true;
        }
        TokenKind = tkComment;
        ScanLongCommentBody();
        return true;
    }
    // Has to come before the handler runs, since ScanMinus may set RangeKind for a long comment
    // that begins here.
    RangeKind = rkNone;
    ScanTable[(unsigned char)Line[ScanPos]]();
    return true;
}

// Comments and '-' --------------------------------------------------------------------------

void TSynLuaSyn::ScanMinus() {
    if (CharAt(ScanPos + 1) == '-') {
        if (CharAt(ScanPos + 2) == '[' && CharAt(ScanPos + 3) == '[') {
            TokenKind = tkComment;
            ScanPos += 4;
            // Set before the body is scanned, because the body puts it back to rkNone when "]]" is
            // on this same line. The fold opened next is closed at that point too.
            RangeKind = rkBlockComment;
            StartCodeFoldBlock(ftBlockComment);
            ScanLongCommentBody();
        } else {
            ScanLineComment();
        }
        return;
    }
    TokenKind = tkSymbol;
    ++ScanPos;
    if (CharAt(ScanPos) == '=' || CharAt(ScanPos) == '>') ++ScanPos;
}

// Serves both the line where the comment opens and those where it continues. Without a "]]" it
// stops at the line end with the range and the fold still open, for ScanToken to resume.
void TSynLuaSyn::ScanLongCommentBody() {
    while (ScanPos < LineLen) {
        if (Line[ScanPos] == ']' && CharAt(ScanPos + 1) == ']') {
            ScanPos += 2;
            RangeKind = rkNone;
            EndCodeFoldBlock();
            return;
        }
        ++ScanPos;
    }
}

// Brackets ----------------------------------------------------------------------------------

void TSynLuaSyn::ScanOpenParen() {
    TokenKind = tkSymbol;
    ++ScanPos;
    StartCodeFoldBlock(ftBracket);
}

void TSynLuaSyn::ScanCloseParen() {
    TokenKind = tkSymbol;
    ++ScanPos;
    // The parenthesis's own fold must close before the body's opens; the other way round, this
    // call would close the body at once. In "pcall(function() end)" the depth goes 1, 2, then 1
    // and 2 at the inner ')', 1 at "end" and 0 at the last ')'.
    EndCodeFoldBlock();
    if (RangeFlags & rfFunctionPending) {
        // The parameter list ends: the function's body opens.
        RangeFlags &= ~rfFunctionPending;
        StartCodeFoldBlock(ftBracket);
    }
}

// Numbers and symbols -----------------------------------------------------------------------

void TSynLuaSyn::ScanLuaNumber() {
    TokenKind = tkNumberFirst;
    // The first character is taken unchecked, as ScanPoint also comes here with ScanPos on the '.'
    // of a number like ".5".
    ++ScanPos;
    while (ScanPos < LineLen && IsNumberChar((unsigned char)Line[ScanPos])) {
        if (Line[ScanPos] == '.' && CharAt(ScanPos + 1) == '.') break;  // "1..2": the number ends before ".."
        ++ScanPos;
    }
}

void TSynLuaSyn::ScanPoint() {
    // Three dots are tested first and make one token. In "a .. b" neither this test nor the digit
    // test holds, so the two dots become two symbols.
    if (CharAt(ScanPos + 1) == '.' && CharAt(ScanPos + 2) == '.') {
        TokenKind = tkSymbol;
        ScanPos += 3;
    } else if (IsDigit(CharAt(ScanPos + 1))) {
        ScanLuaNumber();
    } else {
        TokenKind = tkSymbol;
        ++ScanPos;
    }
}

void TSynLuaSyn::ScanOperator() {
    TokenKind = tkSymbol;
    // From here on ScanPos is at the character after the operator's first, and the cases below
    // only decide how many more belong to it.
    const unsigned char c = (unsigned char)Line[ScanPos++];
    const unsigned char next = CharAt(ScanPos);
    switch (c) {
        case '&':
        case '|':
        case '+':
            if (next == c || next == '=') ++ScanPos;
            break;
        case ':':
            if (next == ':') ++ScanPos;
            break;
        case '<':
        case '>':
            // The longest form is tried first: "<<=" takes two more characters, "<<" and "<=" one,
            // and a lone '<' none.
            if (next == c && CharAt(ScanPos + 1) == '=') ScanPos += 2;
            else if (next == c || next == '=') ++ScanPos;
            break;
        default:  // ! % * / =
            if (next == '=') ++ScanPos;
    }
}

// Words -------------------------------------------------------------------------------------

void TSynLuaSyn::CloseBranch() {
    // A branch word that begins its line ends the branch before it on the line above; one inside
    // a line (if a then b else c end) ends it on this line, so the enclosing block is untouched.
    const bool startsLine = AtLineStart;
    // At a line start the open comment and line runs are closed before the branch, so that the
    // branch is what EndCodeFoldBlock finds next.
    if (AtLineStart) {
        AtLineStart = false;
        CloseCommentRunBlock(false);
        CloseLineRunBlock(false, true);
    }
    const int before = NestFoldStackSize();
    EndCodeFoldBlock();
    // startsLine was copied because the block above clears AtLineStart. The size is compared so
    // that a stray "else" with nothing to close leaves the count unchanged.
    if (startsLine && NestFoldStackSize() < before) --CurRange()->PendingCloses;
}

void TSynLuaSyn::ScanDefault() {
    int length = 0;
    const int kind = KeywordKind(Line + ScanPos, length);
    TokenKind = kind;
    // Keeps the word's own code, since TokenKind becomes 6 for the block words below.
    TokenSubKind = kind;
    switch (kind) {
        case lkFunction:
            TokenKind = 6;
            // No fold opens yet: ScanCloseParen opens the body once the parameters end, and the
            // matching "end" closes it.
            RangeFlags |= rfFunctionPending;
            break;
        case lkOpenBlock:
            TokenKind = 6;
            StartCodeFoldBlock(ftBracket);
            break;
        case lkCloseBlock:
            TokenKind = 6;
            EndCodeFoldBlock();
            break;
        case lkElse:
            TokenKind = 6;
            // Closing and reopening leaves the depth as it was. In "if a then elseif b then else
            // end" the depth is 1 after the first "then", 0 after "elseif", 1 after the second
            // "then", still 1 after "else" and 0 after "end".
            CloseBranch();
            StartCodeFoldBlock(ftBracket);
            break;
        case lkElseIf:
            TokenKind = 6;  // its "then" opens the next branch
            CloseBranch();
            break;
        default: break;
    }
    ScanPos += length;
}

// The cast is there because KeywordKind is not const. The second range test needs the codes from
// lkFunction to lkElseIf to stay next to each other in value.
bool TSynLuaSyn::IsKeyword(const std::string& word) const {
    int length = 0;
    const int kind = const_cast<TSynLuaSyn*>(this)->KeywordKind(word.c_str(), length);
    // The block words are shown as reserved words too.
    return (kind >= tkReservedFirst && kind <= tkReservedLast) || (kind >= lkFunction && kind <= lkElseIf);
}

TSynHighlighterAttributes* TSynLuaSyn::GetTokenAttribute() const {
    // Library words are the ones that keep their own code as TokenKind, so they are answered here
    // before the base is asked.
    if (TokenKind == lkLibrary) return FunctionAttri;
    return TSynCommonFoldHighlighter::GetTokenAttribute();
}

void RegisterLuaHighlighters() { RegisterPlaceableHighlighter(TSynLuaSyn::StaticClass()); }

}  // namespace orvik

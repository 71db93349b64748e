/*
 * Scans PHP code through a table of routines, one per character, with RangeKind deciding first
 * whether a comment, a string or an interpolated variable is still open. A double-quoted string
 * comes out as several tokens: ScanString stops in front of a variable, ScanInterpolatedVariable
 * takes it and hands the rest back to ScanString. Comments and strings survive the line end
 * because RangeKind is left set until their closer is found.
 */
#include "editor/highlighters/php_highlighter.h"

#include "platform/synedit/highlighter_class.h"

#include <cstring>

namespace orvik {

SYN_DEFINE_CLASS(TSynPHPSyn, TSynCommonFoldHighlighter)

namespace {

bool IsEolChar(unsigned char c) { return c == 0 || c == '\n' || c == '\r'; }

// Judges one character at a time and does not check the form of the number, so 0x1F and 1.5e3 each
// pass as a single token.
bool IsPhpNumberChar(unsigned char c) {
    return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
           c == 'L' || c == 'l' || c == 'X' || c == 'x';
}

// Contains the kinds that have attributes of their own: variables, one of them inside a
// double-quoted string, and a lone "@".
const char* const kSample =
    "<?php\n"
    "function printNumber()\n"
    "{\n"
    "  $number = 1234;\n"
    "  print \"The number is $number\";\n"
    "  for ($i = 0; $i <= $number; $i++) {\n"
    "    $x++;\n"
    "    $x--;\n"
    "    $x += 1.0;\n"
    "  }\n"
    "}\n"
    "@ // Illegal character\n"
    "?>\n";

}  // namespace

TSynPHPSyn::TSynPHPSyn() {
    DefaultFilter = "PHP Files (*.php,*.php3,*.phtml,*.inc)|*.php;*.php3;*.phtml;*.inc";
    // Both names refer to one attribute object, so a colour or style set through either shows in
    // both.
    InvalidSymbolAttri = NonReservedKeyAttri;
    RenameAttribute(InvalidSymbolAttri, "Invalid symbol", "Invalid symbol");
    VariableAttri = AddAttribute("Variable");
    VariableAttri->SetForeground(clMaroon);
}

std::string TSynPHPSyn::GetSampleSource() const { return kSample; }

void TSynPHPSyn::LoadKeywords(int) {
    AddKeywords({"__FILE__", "__LINE__", "and", "array", "break", "case", "cfunction", "class", "const",
                 "continue", "default", "die", "do", "double", "echo", "else", "elseif", "empty", "endfor",
                 "endif", "endswitch", "endwhile", "eval", "exit", "extends", "false", "float", "for",
                 "function", "global", "highlight_file", "highlight_string", "if", "include", "int", "integer",
                 "isset", "list", "new", "object", "old_function", "or", "print", "real", "require", "return",
                 "show_source", "static", "string", "switch", "true", "unset", "var", "while", "xor"},
                true, tkReservedFirst);
}

void TSynPHPSyn::ScanChar(unsigned char ch) {
    TSynScanProc p;
    switch (ch) {
        case '!': case '%': case '*': case '^': p = MakeScanProc<&TSynPHPSyn::ScanOpAssign>(this); break;
        case '&': p = MakeScanProc<&TSynPHPSyn::ScanAmpersand>(this); break;
        case '+': p = MakeScanProc<&TSynPHPSyn::ScanPlus>(this); break;
        case '-': p = MakeScanProc<&TSynPHPSyn::ScanMinus>(this); break;
        case '<': p = MakeScanProc<&TSynPHPSyn::ScanLess>(this); break;
        case '=': p = MakeScanProc<&TSynPHPSyn::ScanEqual>(this); break;
        case '>': p = MakeScanProc<&TSynPHPSyn::ScanGreater>(this); break;
        case '|': p = MakeScanProc<&TSynPHPSyn::ScanBar>(this); break;
        case '{': p = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
        case '}': p = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
        case '@': p = MakeScanProc<&TSynPHPSyn::ScanAt>(this); break;
        case '$': p = MakeScanProc<&TSynPHPSyn::ScanVariable>(this); break;
        case '#': p = MakeScanProc<&TSynPHPSyn::ScanHashComment>(this); break;
        case '/': p = MakeScanProc<&TSynPHPSyn::ScanSlash>(this); break;
        case '\'': p = MakeScanProc<&TSynPHPSyn::ScanSingleQuote>(this); break;
        case '"': p = MakeScanProc<&TSynPHPSyn::ScanDoubleQuote>(this); break;
        default:
            if (ch >= '0' && ch <= '9') {
                p = MakeScanProc<&TSynPHPSyn::ScanPhpNumber>(this);
                break;
            }
            // The base fills the table entry itself. Returning here matters, because p has no
            // routine to store in this case.
            TSynCommonFoldHighlighter::ScanChar(ch);
            return;
    }
    ScanTable[ch] = p;
}

bool TSynPHPSyn::ScanToken() {
    // Open ranges go before the table: inside a string or comment the next character must not be
    // read as code. rkPhpVariable is left by ScanString when it has stopped just before a
    // variable.
    switch (RangeKind) {
        case rkBlockComment: ContinueBlockComment(); break;
        case rkPhpSingleQuoted:
        case rkPhpDoubleQuoted: ScanString(); break;
        case rkPhpVariable: ScanInterpolatedVariable(); break;
        default:
            RangeKind = rkNone;
            ScanTable[(unsigned char)Line[ScanPos]]();
    }
    return true;
}

TSynHighlighterAttributes* TSynPHPSyn::GetTokenAttribute() const {
    // The two kinds defined by this class are resolved first; all others are left to the base.
    if (TokenKind == tkPhpInvalidSymbol) return InvalidSymbolAttri;
    if (TokenKind == tkPhpVariable) return VariableAttri;
    return TSynCommonFoldHighlighter::GetTokenAttribute();
}

// Operators -----------------------------------------------------------------------------------

void TSynPHPSyn::ScanOperator(const char* follows) {
    TokenKind = tkSymbol;
    ++ScanPos;
    const unsigned char c = CharAt(ScanPos);
    // The zero test is needed because strchr also finds the terminating zero of its string;
    // without it, an operator at the line end would move ScanPos beyond the line.
    if (c != 0 && std::strchr(follows, c)) ++ScanPos;
}

void TSynPHPSyn::ScanOpAssign() { ScanOperator("="); }
void TSynPHPSyn::ScanAmpersand() { ScanOperator("&="); }
void TSynPHPSyn::ScanPlus() { ScanOperator("+="); }
// Gives "--", "-=" and "->" as tokens of two characters, or "-" alone.
void TSynPHPSyn::ScanMinus() { ScanOperator("-=>"); }
void TSynPHPSyn::ScanEqual() { ScanOperator("=>"); }
void TSynPHPSyn::ScanGreater() { ScanOperator("=>"); }
void TSynPHPSyn::ScanBar() { ScanOperator("|="); }

void TSynPHPSyn::ScanLess() {
    // Tested first because ScanOperator takes two characters at most and would split "<<=" into
    // "<<" and "=".
    if (CharAt(ScanPos + 1) == '<' && CharAt(ScanPos + 2) == '=') {
        TokenKind = tkSymbol;
        ScanPos += 3;
        return;
    }
    ScanOperator("<=");
}

void TSynPHPSyn::ScanAt() {
    TokenKind = tkPhpInvalidSymbol;
    ++ScanPos;
}

void TSynPHPSyn::ScanVariable() {
    TokenKind = tkPhpVariable;
    ++ScanPos;
    while (IdentTable[CharAt(ScanPos)]) ++ScanPos;
}

void TSynPHPSyn::ScanPhpNumber() {
    TokenKind = tkNumberFirst;
    ++ScanPos;
    for (unsigned char c = CharAt(ScanPos); IsPhpNumberChar(c); c = CharAt(ScanPos)) {
        if (c == '.' && CharAt(ScanPos + 1) == '.') break;  // a range "1..2" is no number part
        ++ScanPos;
    }
}

// Comments ------------------------------------------------------------------------------------

void TSynPHPSyn::ScanHashComment() {
    // Also finishes "//" comments. No range is set, so the comment ends with its line.
    TokenKind = tkComment;
    while (ScanPos < LineLen && !IsEolChar((unsigned char)Line[ScanPos])) ++ScanPos;
}

void TSynPHPSyn::ScanSlash() {
    const unsigned char next = CharAt(ScanPos + 1);
    if (next == '*') {
        // The type depends on whether code came before, so it is chosen before the block clears that.
        StartCodeFoldBlock(AtLineStart ? ftBlockComment : ftInlineComment5);
        RangeKind = rkBlockComment;
        TokenKind = tkComment;
        ScanPos += 2;
        ScanBlockCommentRest(true);
    } else if (next == '/') {
        // ScanPos still stands on the first slash, so the comment token includes both slashes.
        OpenCommentRunBlock();
        ScanHashComment();
    } else if (next == '=') {
        TokenKind = tkSymbol;
        ScanPos += 2;
    } else {
        TokenKind = tkSymbol;
        ++ScanPos;
    }
}

void TSynPHPSyn::ContinueBlockComment() {
    const unsigned char c = CharAt(ScanPos);
    // At a line end the table's routine makes the token instead of an empty comment token.
    // RangeKind is not touched, so the comment goes on in the next line.
    if (IsEolChar(c)) {
        ScanTable[c]();
        return;
    }
    TokenKind = tkComment;
    ScanBlockCommentRest(true);
}

// Strings -------------------------------------------------------------------------------------

bool TSynPHPSyn::IsEscapedAt(int pos) const {
    // Counted back to the line's first character: a continued string line may begin with one.
    int n = 0;
    for (int i = pos - 1; i >= 0 && Line[i] == '\\'; --i) ++n;
    // Backslashes pair up: one before a quote escapes it, but two are an escaped backslash and
    // leave the quote free to close the string.
    return (n & 1) != 0;
}

void TSynPHPSyn::ScanSingleQuote() {
    // Set before the call, because ScanString derives the closing quote from RangeKind. Moving
    // past the opening quote keeps it from being taken as the closer, and a lone quote at the line
    // end still becomes a string token.
    RangeKind = rkPhpSingleQuoted;
    ++ScanPos;
    ScanString();
}

void TSynPHPSyn::ScanDoubleQuote() {
    RangeKind = rkPhpDoubleQuoted;
    ++ScanPos;
    ScanString();
}

// Entered both right after an opening quote and, from ScanToken, in the middle of a string. For "a
// $b" the tokens are the quote with "a " first, then $b, then the closing quote alone.
void TSynPHPSyn::ScanString() {
    const char quote = RangeKind == rkPhpSingleQuoted ? '\'' : '"';
    if (ScanPos == TokenStart && IsEolChar(CharAt(ScanPos))) {
        // An empty or continued line: no empty string token, the string stays open.
        ScanTable[CharAt(ScanPos)]();
        return;
    }
    TokenKind = tkString;
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        if (IsEolChar(c)) break;
        if (c == (unsigned char)quote && !IsEscapedAt(ScanPos)) break;
        // A "$" followed by neither a brace nor an identifier character is ordinary text, and
        // single-quoted strings are not split at all.
        if (quote == '"' && c == '$' && (CharAt(ScanPos + 1) == '{' || IdentTable[CharAt(ScanPos + 1)])) {
            // In "{$x}" the variable token begins at the brace, so ScanPos steps back by one, but
            // not beyond the start of the current token. The escape test then applies to that
            // first character.
            const int varStart = ScanPos > TokenStart && Line[ScanPos - 1] == '{' ? ScanPos - 1 : ScanPos;
            if (!IsEscapedAt(varStart)) {
                // Ends the string token here; the next ScanToken call sees this range and scans
                // the variable.
                RangeKind = rkPhpVariable;
                ScanPos = varStart;
                // A variable right at the token's start is this token: no empty string token.
                if (ScanPos == TokenStart) ScanInterpolatedVariable();
                return;
            }
        }
        ++ScanPos;
    }
    if (ScanPos < LineLen) {
        // Only the closing quote ends the range. When the line runs out first, RangeKind stays and
        // the string continues on the next line.
        if (Line[ScanPos] == quote) RangeKind = rkNone;
        ++ScanPos;
    }
}

void TSynPHPSyn::ScanBraces() {
    // Up to the brace that closes the first one, or to the line end.
    int depth = 1;
    // Depth starts at 1 because the caller has already passed the first brace. After "{$" in
    // "{$a{0}}" it goes to 2, back to 1 and to 0 at the last brace.
    while (depth > 0 && !IsLineEndAt(ScanPos)) {
        const char c = Line[ScanPos];
        if (c == '{') ++depth;
        else if (c == '}') --depth;
        ++ScanPos;
    }
}

void TSynPHPSyn::ScanInterpolatedVariable() {
    // Set before any return, so that whichever form the variable has, the text after it is scanned
    // as string again.
    RangeKind = rkPhpDoubleQuoted;
    TokenKind = tkPhpVariable;
    if (CharAt(ScanPos) == '{' || CharAt(ScanPos + 1) == '{') {
        ScanPos += 2;  // "{$" or "${"
        ScanBraces();
        return;
    }
    ++ScanPos;  // '$'
    while (IdentTable[CharAt(ScanPos)]) ++ScanPos;
    // Accessors, each taken only when complete; the line end stops them all.
    for (;;) {
        const unsigned char c = CharAt(ScanPos);
        // p looks ahead while ScanPos stays put; ScanPos moves only once the accessor is known to
        // be complete. An unfinished "[" is thereby left to the string.
        int p = ScanPos;
        if (c == '[' && CharAt(p + 1) == '\'') {
            // In $a['k'] the bracket is at 2 and the key starts at 4. The loop stops at the quote
            // at 5, the bracket at 6 confirms it, and ScanPos becomes 7.
            p += 2;
            while (!IsLineEndAt(p) && Line[p] != '\'') ++p;
            if (CharAt(p) != '\'' || CharAt(p + 1) != ']') break;
            ScanPos = p + 2;
        } else if (c == '[') {
            ++p;
            const int nameStart = p;
            while (IdentTable[CharAt(p)]) ++p;
            // An empty "[]" or a name without its closing bracket is no accessor and ends the
            // variable before the "[".
            if (p == nameStart || CharAt(p) != ']') break;
            ScanPos = p + 1;
        } else if (c == '-' && CharAt(p + 1) == '>' && IdentTable[CharAt(p + 2)]) {
            // An arrow counts only with a name after it, so in "$a->" the arrow stays string text.
            // The loop then looks for further accessors, which makes $a->b[c] one token.
            p += 2;
            while (IdentTable[CharAt(p)]) ++p;
            ScanPos = p;
        } else {
            break;
        }
    }
}

void RegisterPHPHighlighter() { RegisterPlaceableHighlighter(TSynPHPSyn::StaticClass()); }

}  // namespace orvik

/*
 * Splits the lines of INI and batch files into coloured tokens. Each class fills ScanTable with
 * one scan routine per byte through ScanChar. ScanToken lets the base try first and otherwise
 * calls the routine for the byte at ScanPos, which sets TokenKind and moves ScanPos past the
 * token; GetTokenAttribute then turns the kind into an attribute. The INI routines decide by
 * column, since a key, section or comment can begin only at position 0. The batch routines rely on
 * FTokenSeen, which lasts for one line.
 */
#include "editor/highlighters/ini_batch_highlighters.h"

#include "platform/synedit/highlighter_class.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynIniSyn, TSynCommonFoldHighlighter)
SYN_DEFINE_CLASS(TSynBatSyn, TSynCommonFoldHighlighter)

namespace {

// Zero counts as a line end too, so the scans that test this stop at a NUL byte inside the text as
// well.
bool IsEolChar(unsigned char c) { return c == 0 || c == '\n' || c == '\r'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

const char* const kIniSample =
    "; Syntax highlighting\n"
    "[Section]\n"
    "Key=value\n"
    "String=\"Arial\"\n"
    "Number=123456\n";

const char* const kBatSample =
    "rem MS-DOS batch file\n"
    "rem copies the files named on the command line\n"
    "@echo off\n"
    "cls\n"
    "echo The arguments are %1 %2\n"
    ":: a comment line\n"
    "pause\n"
    "copy %1 %TEMP%\\%2\n"
    "if errorlevel 1 goto failed\n"
    "goto end\n"
    ":failed\n"
    "echo Copying failed\n"
    ":end\n";

}  // namespace

// INI -----------------------------------------------------------------------------------------

TSynIniSyn::TSynIniSyn() {
    DefaultFilter = "INI Files (*.ini)|*.ini";
    CommentAttri->SetStyle(fsItalic);
    CommentAttri->SetForeground(clGreen);
    // TextAttri and SectionAttri point at attributes the base already has, so restyling either one
    // also restyles whatever the base draws with it.
    TextAttri = IdentifierAttri;
    RenameAttribute(TextAttri, "Text", "Text");
    SectionAttri = NonReservedKeyAttri;
    RenameAttribute(SectionAttri, "Section", "Section");
    SectionAttri->SetStyle(fsBold);
    KeyAttri->SetForeground(clBlue);
}

std::string TSynIniSyn::GetSampleSource() const { return kIniSample; }

// The byte alone picks the routine. One entry serves both the start of a line and the middle of a
// value, so the column is tested later, inside the routine. Quotes have no such test: a line that
// begins with one starts with a string, not a key.
void TSynIniSyn::ScanChar(unsigned char ch) {
    // Every entry is its own: a value is text, not words, symbols or spaces.
    TSynScanProc p;
    if (ch == 0) p = MakeScanProc<&TSynCommonFoldHighlighter::ScanEol>(this);
    else if (ch == '\n') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanLF>(this);
    else if (ch == '\r') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanCR>(this);
    else if (ch == '"' || ch == '\'') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanQuotedString>(this);
    else if (ch == ';' || ch == '#') p = MakeScanProc<&TSynIniSyn::ScanIniComment>(this);
    else if (ch == '[') p = MakeScanProc<&TSynIniSyn::ScanSection>(this);
    else if (ch == '=') p = MakeScanProc<&TSynIniSyn::ScanEqual>(this);
    else if (IsDigit(ch)) p = MakeScanProc<&TSynIniSyn::ScanIniNumber>(this);
    else p = MakeScanProc<&TSynIniSyn::ScanIniText>(this);
    ScanTable[ch] = p;
}

bool TSynIniSyn::ScanToken() {
    // The table is consulted only when the base has not produced a token itself.
    if (!TSynCommonFoldHighlighter::ScanToken()) ScanTable[(unsigned char)Line[ScanPos]]();
    return true;
}

TSynHighlighterAttributes* TSynIniSyn::GetTokenAttribute() const {
    if (TokenKind == tkIniText) return TextAttri;
    if (TokenKind == tkIniSection) return SectionAttri;
    return TSynCommonFoldHighlighter::GetTokenAttribute();
}

// Takes everything before '=' as one token, spaces and digits included: for "Max Size=10" it stops
// at position 8 and leaves the '=' to ScanEqual. A line without '=' is a key up to its end.
void TSynIniSyn::ScanKey() {
    TokenKind = tkReservedFirst;
    while (ScanPos < LineLen && Line[ScanPos] != '=' && !IsEolChar((unsigned char)Line[ScanPos])) ++ScanPos;
}

void TSynIniSyn::ScanIniComment() {
    // Past column 0 the mark is ordinary text, so in "Key=a;b" the ';' does not turn the rest of
    // the value into a comment. Only this one character is consumed; what follows is dispatched
    // afresh.
    if (ScanPos != 0) {
        TokenKind = tkIniText;
        ++ScanPos;
        return;
    }
    TokenKind = tkComment;
    OpenCommentRunBlock();
    while (ScanPos < LineLen && !IsEolChar((unsigned char)Line[ScanPos])) ++ScanPos;
}

void TSynIniSyn::ScanSection() {
    // A '[' inside a value, as in "Key=a[1]", must neither end the current section nor open a new
    // one.
    if (ScanPos != 0) {
        TokenKind = tkIniText;
        ++ScanPos;
        return;
    }
    // The runs of comment lines before the header end first; then the section before it ends on
    // the line before the header.
    AtLineStart = false;
    CloseCommentRunBlock(false);
    CloseLineRunBlock(false, true);
    if (LineIndex() > 0 && TopFoldBlockType() != SynNoFoldBlock) {
        EndCodeFoldBlock();
        --CurRange()->PendingCloses;
    }
    TokenKind = tkIniSection;
    // This block stays open past the header line and is ended by the next header, so
    // StartCodeFoldBlock has to come after the closing steps above.
    StartCodeFoldBlock(ftBracket);
    while (ScanPos < LineLen && !IsEolChar((unsigned char)Line[ScanPos]) && Line[ScanPos] != ']') ++ScanPos;
    // The bracket belongs to the token when present. Without one the header runs to the line end;
    // text after a ']' is scanned as separate tokens.
    if (ScanPos < LineLen && Line[ScanPos] == ']') ++ScanPos;
}

void TSynIniSyn::ScanEqual() {
    TokenKind = tkSymbol;
    ++ScanPos;
}

void TSynIniSyn::ScanIniNumber() {
    // A line starting with a digit is a key, so "1st=x" yields the key "1st" and not a number.
    if (ScanPos == 0) {
        ScanKey();
        return;
    }
    TokenKind = tkNumberFirst;
    ++ScanPos;
    // Accepts digits, points and exponent letters in any order without checking the form. A sign
    // is not among them, so "1e-5" breaks after "1e".
    for (unsigned char c = CharAt(ScanPos); IsDigit(c) || c == '.' || c == 'E' || c == 'e'; c = CharAt(ScanPos))
        ++ScanPos;
    // A letter right after the digits makes the whole token text: "10px" gives "10p" as text, and
    // the "x" follows as a token of its own.
    if (IsLetter(CharAt(ScanPos))) {
        TokenKind = tkIniText;
        ++ScanPos;
    }
}

// Past column 0 text is taken one character at a time, so that a digit, quote or '=' later in the
// value still reaches its own routine through the table.
void TSynIniSyn::ScanIniText() {
    if (ScanPos == 0) {
        ScanKey();
        return;
    }
    TokenKind = tkIniText;
    ++ScanPos;
    // A UTF-8 sequence stays whole.
    while (ScanPos < LineLen && (unsigned char)Line[ScanPos] >= 128 && (unsigned char)Line[ScanPos] <= 191) ++ScanPos;
}

// Batch ---------------------------------------------------------------------------------------

TSynBatSyn::TSynBatSyn() {
    DefaultFilter = "MS-DOS Batch Files (*.bat;*.cmd)|*.bat;*.cmd";
    SetCaseSensitive(false);
    CommentAttri->SetStyle(fsBold);
    CommentAttri->SetForeground(clGreen);
    // Numbers and symbols start out in the identifier colour, so command arguments look alike
    // whatever they are made of.
    NumberAttri->SetForeground(IdentifierAttri->Foreground());
    SymbolAttri->SetForeground(IdentifierAttri->Foreground());
    VariableAttri = NonReservedKeyAttri;
    RenameAttribute(VariableAttri, "Variable", "Variable");
    VariableAttri->SetForeground(clBlue);
}

std::string TSynBatSyn::GetSampleSource() const { return kBatSample; }

void TSynBatSyn::LoadKeywords(int) {
    AddKeywords({"assoc",   "at",       "attrib",   "break",  "cacls",    "call",    "cd",      "chcp",
                 "chdir",   "chkdsk",   "chkntfs",  "cls",    "cmd",      "color",   "comp",    "compact",
                 "convert", "copy",     "date",     "del",    "dir",      "diskcomp", "diskcopy", "do",
                 "doskey",  "echo",     "endlocal", "erase",  "errorlevel", "exist", "exit",    "fc",
                 "find",    "findstr",  "for",      "format", "ftype",    "goto",    "graftabl", "help",
                 "if",      "in",       "label",    "md",     "mkdir",    "mode",    "more",    "move",
                 "off",     "on",       "path",     "pause",  "popd",     "print",   "prompt",  "pushd",
                 "rd",      "recover",  "ren",      "rename", "replace",  "rmdir",   "set",     "setlocal",
                 "shift",   "sort",     "start",    "subst",  "time",     "title",   "tree",    "type",
                 "ver",     "verify",   "vol",      "xcopy"},
                true, tkReservedFirst);
}

// Bytes from 128 up count as identifier characters, which keeps words with non-ASCII letters in
// one piece.
TSynIdentChars TSynBatSyn::GetIdentChars() const {
    TSynIdentChars t = TSynCommonFoldHighlighter::GetIdentChars();
    for (int c = 128; c < 256; ++c) t[std::size_t(c)] = true;
    return t;
}

// Only three marks differ from the base. Both cases of 'r' need an entry because batch words are
// matched without regard to case.
void TSynBatSyn::ScanChar(unsigned char ch) {
    TSynScanProc p;
    if (ch == '%') p = MakeScanProc<&TSynBatSyn::ScanPercent>(this);
    else if (ch == ':') p = MakeScanProc<&TSynBatSyn::ScanColon>(this);
    else if (ch == 'R' || ch == 'r') p = MakeScanProc<&TSynBatSyn::ScanRem>(this);
    else {
        TSynCommonFoldHighlighter::ScanChar(ch);
        return;
    }
    ScanTable[ch] = p;
}

void TSynBatSyn::SetLine(const std::string& line, int lineIndex) {
    FTokenSeen = false;  // before the base step, which scans the first token
    TSynCommonFoldHighlighter::SetLine(line, lineIndex);
}

bool TSynBatSyn::ScanToken() {
    if (!TSynCommonFoldHighlighter::ScanToken()) ScanTable[(unsigned char)Line[ScanPos]]();
    // Leading spaces do not set the flag, so an indented rem is still recognised as the first word
    // of its line.
    if (TokenKind != tkSpace) FTokenSeen = true;
    return true;
}

// Looks at the character just after the word, so text must be readable at index length. A space,
// control character or terminating zero there keeps the keyword.
int TSynBatSyn::KeywordKind(const char* text, int& length) {
    const int kind = TSynCommonFoldHighlighter::KeywordKind(text, length);
    // "echo." and "copy/b" are no commands.
    if (kind >= tkReservedFirst && kind <= tkReservedLast && (unsigned char)text[length] > ' ') return tkIdentifier;
    return kind;
}

TSynHighlighterAttributes* TSynBatSyn::GetTokenAttribute() const {
    if (TokenKind == tkBatVariable) return VariableAttri;
    return TSynCommonFoldHighlighter::GetTokenAttribute();
}

// Covers both parameter forms: "%1" ends after the digit, while "%TEMP%" also takes its closing
// '%'. In "%%i" the token is just "%%", and "i" is scanned next.
void TSynBatSyn::ScanPercent() {
    TokenKind = tkBatVariable;
    ++ScanPos;
    for (unsigned char c = CharAt(ScanPos); IsLetter(c) || IsDigit(c) || c == '_'; c = CharAt(ScanPos)) ++ScanPos;
    if (CharAt(ScanPos) == '%') ++ScanPos;
}

// One colon yields a one-character token and the label's name is scanned after it; two colons make
// the rest of the line a comment. Neither form opens a fold block here.
void TSynBatSyn::ScanColon() {
    if (CharAt(ScanPos + 1) != ':') {
        TokenKind = tkIdentifier;  // the label mark
        ++ScanPos;
        return;
    }
    TokenKind = tkComment;
    while (ScanPos < LineLen && !IsEolChar((unsigned char)Line[ScanPos])) ++ScanPos;
}

void TSynBatSyn::ScanRem() {
    // Or-ing with 0x20 folds upper case to lower, so "REM" and "Rem" match too. The fourth
    // character must be a space or below, which keeps "remove" out, and FTokenSeen keeps out the
    // second word of "echo rem".
    const bool rem = !FTokenSeen && (CharAt(ScanPos + 1) | 0x20) == 'e' && (CharAt(ScanPos + 2) | 0x20) == 'm' &&
                     CharAt(ScanPos + 3) <= ' ';
    if (!rem) {
        // Other words beginning with 'r', such as "ren" or "rmdir", reach this routine as well and
        // need the normal word scan to be found as keywords.
        ScanDefault();
        return;
    }
    TokenKind = tkComment;
    // A run of rem lines shares one block: while a comment run is on top, further rem lines join
    // it instead of nesting another.
    if (TopFoldBlockType() != ftCommentRun) StartCodeFoldBlock(ftCommentRun);
    while (ScanPos < LineLen && !IsEolChar((unsigned char)Line[ScanPos])) ++ScanPos;
}

void RegisterIniBatchHighlighters() {
    RegisterPlaceableHighlighter(TSynIniSyn::StaticClass());
    RegisterPlaceableHighlighter(TSynBatSyn::StaticClass());
}

}  // namespace orvik
